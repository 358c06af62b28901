// Identification through the real window and device, against a scripted receiver on a pty:
// the labels after Dunel and Ardel identities, the time-outs, the short 'S' 'I' reply and the
// refresh button.
#include "app/identification.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/main_window.h"
#include "link/receiver_frame.h"
#include "shell_harness.h"

using namespace shell_test;
using dunel::app::IdentificationFeature;

namespace {

// The scripted peer answers a request only when it receives these exact bytes, so the replies
// below are keyed to the window's identity requests.
const Bytes kSiRequest = dunel::link::buildReceiverFrame('S', 'I');
const Bytes kShRequest = dunel::link::buildReceiverFrame('S', 'H');

// Builds a 30-byte 'S' 'I' payload, zero except where filled: machine number in bytes 0–6 (at most
// 7 characters, NUL-padded), host firmware at 7, model at 8, module firmware at 24, module
// hardware at 25 and module type at 26.
QByteArray si(const char* machine, int host, int model, int moduleFw, int moduleHw, int type) {
    QByteArray p(30, '\0');
    for (int i = 0; machine[i] && i < 7; ++i) p[i] = machine[i];
    p[7] = char(host);
    p[8] = char(model);
    p[24] = char(moduleFw);
    p[25] = char(moduleHw);
    p[26] = char(type);
    return p;
}

// Builds a 16-byte 'S' 'H' payload, zero except where filled: machine number in bytes 0–6, host
// firmware at 7, variant at 9, model at 10, GPRS module at 13 and a flag at 15.
QByteArray sh(const char* machine, int host, int variant, int model, int gprs, int sFlag) {
    QByteArray p(16, '\0');
    for (int i = 0; machine[i] && i < 7; ++i) p[i] = machine[i];
    p[7] = char(host);
    p[9] = char(variant);
    p[10] = char(model);
    p[13] = char(gprs);
    p[15] = char(sFlag);
    return p;
}

Bytes frame(char a, char b, const QByteArray& payload) {
    return dunel::link::buildReceiverFrame(a, b, Bytes(payload.begin(), payload.end()));
}

// The time-out boxes, as the user reads them.
const QString kInstrumentTimeout = "读取仪器信息超时！\r\n请检查接收机是否连接正确！";
const QString kProductTimeout = "读取产品信息超时！\r\n请检查接收机是否连接正确！";

}  // namespace

class IdentificationTest : public QObject {
    Q_OBJECT
private slots:
    void labelsAfterOpening_data();
    void labelsAfterOpening();
    void shortInstrumentReplyWaitsForOneSecond();
    void refresh();

private:
    using Window = PeerWindow;
};

// An empty payload scripts no reply for that request, so its time-out box is expected. `version`
// is `hostFirmwareVersion` after opening: the product reply's host byte wins when both come (13
// and 123 give 123, shown "1.23"). The 77 set before opening stays when neither reply comes.
void IdentificationTest::labelsAfterOpening_data() {
    QTest::addColumn<QByteArray>("siPayload");  // empty: no reply
    QTest::addColumn<QByteArray>("shPayload");
    QTest::addColumn<QStringList>("labels");  // model, host, machine, type, fw, hw, GPRS
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("Dunel with UHF-X module")
        << si("D123456", 13, 0x3C, 11, 21, 4) << sh("D123456", 13, 1, 4, 2, 1)
        << QStringList{"仪器型号：Dunel", "固件版本：1.3      CS", "机号：D123456",
                       "模块类型: UHF-X", "固件版本：1.1",         "硬件版本：2.1",
                       "GPRS模块：Q64"}
        << 13 << QStringList{};
    QTest::newRow("Ardel") << si("A000042", 21, 0x33, 0, 0, 0) << sh("A000042", 21, 0, 1, 0, 0)
                           << QStringList{"仪器型号：Ardel", "固件版本：2.1      E",
                                          "机号：A000042",   "模块类型：",
                                          "固件版本：？",    "硬件版本：？",
                                          "GPRS模块：?"}
                           << 21 << QStringList{};
    QTest::newRow("unknown module type, product model 0 keeps the model")
        << si("D1", 13, 0x3C, 11, 0, 9) << sh("D1", 123, 2, 0, 200, 0)
        << QStringList{"仪器型号：Dunel", "固件版本：1.23", "机号：D1",   "模块类型：",
                       "固件版本：",      "硬件版本：",     "GPRS模块：?"}
        << 123 << QStringList{};
    QTest::newRow("DunelS over Dunel, GC864, variant S")
        << si("D7", 13, 0x3C, 12, 0, 5) << sh("D7", 14, 7, 5, 4, 1)
        << QStringList{"仪器型号：DunelS", "固件版本：1.4S", "机号：D7",       "模块类型：UHF-P",
                       "固件版本：1.2",    "硬件版本：",     "GPRS模块：GC864"}
        << 14 << QStringList{};
    {
        // The machine number ends at its first NUL even when text follows it.
        QByteArray siNul = si("ABxCDEF", 13, 0x3C, 11, 21, 3);
        QByteArray shNul = sh("ABxCDEF", 13, 2, 4, 1, 0);
        // Byte 2 is set to NUL in both payloads, so the label shows "AB" although "CDEF" still
        // follows in the bytes.
        siNul[2] = shNul[2] = '\0';
        QTest::newRow("machine number stops at its first NUL")
            << siNul << shNul
            << QStringList{"仪器型号：Dunel", "固件版本：1.3", "机号：AB",      "模块类型：UHF",
                           "固件版本：1.1",   "硬件版本：2.1", "GPRS模块：GR64"}
            << 13 << QStringList{};
        QTest::newRow("machine number from S I alone stops at its first NUL")
            << siNul << QByteArray()
            << QStringList{"仪器型号：Dunel", "固件版本：1.3", "机号：AB",  "模块类型：UHF",
                           "固件版本：1.1",   "硬件版本：2.1", "GPRS模块："}
            << 13 << QStringList{kProductTimeout};
    }
    QTest::newRow("no product reply")
        << si("D123456", 13, 0x3C, 11, 21, 1) << QByteArray()
        << QStringList{"仪器型号：Dunel", "固件版本：1.3", "机号：D123456", "模块类型：XW-200",
                       "固件版本：1.1",   "硬件版本：2.1", "GPRS模块："}
        << 13 << QStringList{kProductTimeout};
    QTest::newRow("no instrument reply")
        << QByteArray() << sh("D123456", 13, 0, 6, 5, 0)
        << QStringList{"仪器型号：Evrin", "固件版本：1.3      E", "机号：D123456",    "模块类型：",
                       "固件版本：",      "硬件版本：",           "GPRS模块：DTL800C"}
        << 13 << QStringList{kInstrumentTimeout};
    QTest::newRow("no reply at all")
        << QByteArray() << QByteArray()
        << QStringList{"仪器型号：", "固件版本：", "机号：",    "模块类型：",
                       "固件版本：", "硬件版本：", "GPRS模块："}
        << 77 << QStringList{kInstrumentTimeout, kProductTimeout};
}

// The checks come straight after the click, so opening runs the whole identification, time-outs
// included, before `click` returns; its waits pass on the window's manual clock.
void IdentificationTest::labelsAfterOpening() {
    QFETCH(QByteArray, siPayload);
    QFETCH(QByteArray, shPayload);
    QFETCH(QStringList, labels);
    QFETCH(int, version);
    QFETCH(QStringList, messages);
    Window win;
    if (!siPayload.isEmpty()) win.peer.answer(kSiRequest, frame('S', 'I', siPayload));
    if (!shPayload.isEmpty()) win.peer.answer(kShRequest, frame('S', 'H', shPayload));
    win.create();
    // Set after `create` so that the row with no replies shows the version is left as it was.
    win.form->hostFirmwareVersion = 77;
    // Time-outs run on coarse idle steps; replies arrive within a few fine ones.
    win.clock.setIdleStepMs(messages.isEmpty() ? 1 : 5);
    win.w().openButton->click();
    QCOMPARE(win.prompter.messages(), messages);
    QCOMPARE(win.labels(), labels);
    QCOMPARE(int(win.form->hostFirmwareVersion), version);
}

void IdentificationTest::shortInstrumentReplyWaitsForOneSecond() {
    Window win;
    // 22 collected bytes: the length field and 20 payload bytes, nothing after them.
    QByteArray shortSi = si("D123456", 13, 0x3C, 11, 21, 4).left(20);
    // Unlike `frame`, this reply has no checksum or CR LF after the 20 payload bytes, so nothing
    // in the data ends it.
    Bytes reply = bytesOf("$$SI") + Bytes{20, 0} + Bytes(shortSi.begin(), shortSi.end());
    win.peer.answer(kSiRequest, reply);
    win.peer.answer(kShRequest, frame('S', 'H', sh("D123456", 13, 2, 0, 1, 0)));
    win.create();
    const std::int64_t start = win.clock.nowMs();
    win.w().openButton->click();
    // Takes 800 ms (100 + 100 + 100 + 500) off the clock's advance as other waits of the opening.
    // What remains, expected between 1 s and 3 s, is the wait for the reply that never completes.
    const std::int64_t waited = win.clock.nowMs() - start - (100 + 100 + 100 + 500);
    // No time-out box: the 20 bytes that did arrive are used. They still hold the machine number,
    // host byte 13 ("1.3") and model 0x3C ("Dunel").
    QVERIFY(win.prompter.messages().isEmpty());
    QVERIFY2(waited > 1000 && waited < 3000, qPrintable(QString::number(waited)));
    // The module bytes were not in the reply: those labels keep their bare captions.
    QCOMPARE(win.labels(),
             (QStringList{"仪器型号：Dunel", "固件版本：1.3", "机号：D123456", "模块类型：",
                          "固件版本：", "硬件版本：", "GPRS模块：GR64"}));
}

void IdentificationTest::refresh() {
    Window win;
    win.peer.answer(kSiRequest, frame('S', 'I', si("D123456", 13, 0x3C, 11, 21, 3)));
    win.peer.answer(kShRequest, frame('S', 'H', sh("D123456", 13, 2, 4, 3, 0)));
    win.create();

    // Closed port: the labels are reset all the same, then the guard speaks.
    win.w().modelLabel->setText("仪器型号：Dunel");
    win.w().moduleTypeLabel->setText("模块类型：UHF");
    win.w().refreshInfoButton->click();
    QCOMPARE(win.prompter.messages(), QStringList{"串口未打开!请先打开串口"});
    QCOMPARE(win.w().modelLabel->text(), QString("仪器型号："));
    QCOMPARE(win.w().moduleTypeLabel->text(), QString("模块类型："));
    QVERIFY(win.peer.received().empty());
    win.prompter.clearRecord();

    win.w().openButton->click();
    // Waits until the opening's traffic has reached its full 69 bytes. Clearing the record then
    // leaves only what the refresh sends.
    QTRY_COMPARE_WITH_TIMEOUT(win.peer.received().size(), std::size_t(69), 10000);
    win.peer.clearReceived();
    win.w().refreshInfoButton->click();
    QVERIFY(win.prompter.messages().isEmpty());
    // A refresh sends exactly the 'S' 'I' request followed by the 'S' 'H' request, with nothing
    // else.
    QTRY_VERIFY_WITH_TIMEOUT(win.peer.received() == kSiRequest + kShRequest, 10000);
    // From the scripted replies, module type 3 shows "UHF" and GPRS code 3 shows "UC864".
    QCOMPARE(win.w().moduleTypeLabel->text(), QString("模块类型：UHF"));
    QCOMPARE(win.w().gprsModuleLabel->text(), QString("GPRS模块：UC864"));
}

QTEST_MAIN(IdentificationTest)
#include "identification_test.moc"
