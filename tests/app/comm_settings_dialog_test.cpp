// The port settings dialog, offscreen: layout, texts per language, Enter order, checks,
// applying in order and putting everything back when applying fails.
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

#include "comm/RkCommDevice.h"
#include "comm/dialog/CommSettingsTarget.h"
#include "comm/dialog/RkCommDeviceSettingsDialog.h"
#include "comm/dialog/RkCommDeviceSettingsForm.h"
#include "comm/dialog/RkCommDeviceSettingsText.h"
#include "comm/platform/port_map.h"

using namespace KestrinComm32;
using platform::PortMap;
using platform::PortMapRoots;

namespace {

// A device whose settings live in plain fields; it logs every setter call and can be told to
// fail one of them.
class FakeTarget : public TCommSettingsTarget {
public:
    // These defaults are the values failureRollsBack expects the dialog to put back, such as
    // Parity=0, ByteSize=8 and AutoAnswer=0; portNo 3 matches the listed COM3.
    bool active = false;
    int portNo = 3, baud = 8, parity = 0, byteSize = 8, stopBits = 0, flowControl = 0;
    int autoAnswer = 0;
    long inBufSize = 8192, outBufSize = 8192;
    bool designing = false;
    QStringList log;
    // Compared with the exact text set() logs, such as "Active=1" or "InBufSize=5000"; while
    // empty, no setter ever throws, whatever failInRollback says.
    QString failOn;  // a setter call such as "Active=1" that throws
    QString failMessage = "open failed";
    // After the first throw, failed_ makes every later setter throw too, so the dialog's own
    // restoring calls fail as well.
    bool failInRollback = false;  // keep failing after the first failure

    bool Active() const override { return active; }
    int PortNo() const override { return portNo; }
    int Baud() const override { return baud; }
    int Parity() const override { return parity; }
    int ByteSize() const override { return byteSize; }
    int StopBits() const override { return stopBits; }
    int FlowControl() const override { return flowControl; }
    int AutoAnswer() const override { return autoAnswer; }
    long InBufSize() const override { return inBufSize; }
    long OutBufSize() const override { return outBufSize; }
    bool Designing() const override { return designing; }

    void SetActive(bool v) override { set("Active", v, active); }
    void SetPortNo(int v) override { set("PortNo", v, portNo); }
    void SetBaud(int v) override { set("Baud", v, baud); }
    void SetParity(int v) override { set("Parity", v, parity); }
    void SetByteSize(int v) override { set("ByteSize", v, byteSize); }
    void SetStopBits(int v) override { set("StopBits", v, stopBits); }
    void SetFlowControl(int v) override { set("FlowControl", v, flowControl); }
    void SetAutoAnswer(int v) override { set("AutoAnswer", v, autoAnswer); }
    void SetInBufSize(long v) override { set("InBufSize", v, inBufSize); }
    void SetOutBufSize(long v) override { set("OutBufSize", v, outBufSize); }

private:
    template <typename T, typename F>
    void set(const char* name, T value, F& field) {
        // The value goes through long so a bool logs as 0 or 1, giving "Active=1".
        const QString call = QString("%1=%2").arg(name).arg(static_cast<long>(value));
        // Logged before the failure check, so failing calls also appear in log; a throwing call
        // leaves its field unchanged.
        log << call;
        if (!failOn.isEmpty() && (call == failOn || (failInRollback && failed_))) {
            failed_ = true;
            throw std::runtime_error(failMessage.toStdString());
        }
        field = static_cast<F>(value);
    }
    bool failed_ = false;
};

// One message the dialog would have shown; the handler set in initTestCase stores it so nothing
// blocks offscreen.
struct Shown {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
};

}  // namespace

class CommSettingsDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void layoutAtRunTime();
    void layoutAtDesignTime();
    void texts_data();
    void texts();
    void showsSettings_data();
    void showsSettings();
    void enterMovesThroughTheFields();
    void enterInLastFieldApplies();
    void validation_data();
    void validation();
    void vanishedPortNeedsASelection();
    void appliesInOrder_data();
    void appliesInOrder();
    void failureRollsBack_data();
    void failureRollsBack();
    void cancelChangesNothing();
    void defaultButtonFillsDefaults();
    void settingsDialogOpensTheChosenPort();
    void settingsDialogCancelKeepsThePort();
    void failingOpenRollsEverythingBack();

private:
    template <typename T>
    T* child(QWidget& form, const char* name) {
        T* w = form.findChild<T*>(name);
        // qFatal ends the whole run, not just the current test function.
        if (!w) qFatal("no child %s", name);
        return w;
    }
    // LC_ALL and LC_MESSAGES are emptied so LANG alone decides the language the form is built in.
    static void setLanguage(const char* lang) {
        qputenv("LC_ALL", "");
        qputenv("LC_MESSAGES", "");
        qputenv("LANG", lang);
    }

    QTemporaryDir tree_;
    PortMapRoots savedRoots_;
    QList<Shown> shown_;
};

void CommSettingsDialogTest::initTestCase() {
    QVERIFY(tree_.isValid());
    // Three empty files COM3, COM5 and COM12 form the port list. The form lists them as COM3,
    // COM5, COM12 (index 2 is COM12), a numeric order, since text order would put COM12 before
    // COM3.
    QDir root(tree_.path());
    QVERIFY(root.mkpath("ports"));
    QVERIFY(root.mkpath("sys"));
    for (const char* name : {"COM3", "COM5", "COM12"}) {
        QFile f(root.filePath(QString("ports/") + name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    savedRoots_ = PortMap::defaultRoots();
    // The port map looks in this temporary tree, so the form lists exactly these three ports and
    // the PtyPort links added later.
    PortMap::setDefaultRoots(
        {root.filePath("ports").toStdString(), root.filePath("sys").toStdString(), "/dev"});
    TForm_RkCommDevice_Settings::SetMessageBoxHandler(
        [this](QWidget*, QMessageBox::Icon icon, const QString& caption, const QString& text) {
            shown_.append({icon, caption, text});
        });
}

void CommSettingsDialogTest::cleanupTestCase() {
    PortMap::setDefaultRoots(savedRoots_);
    TForm_RkCommDevice_Settings::SetMessageBoxHandler({});
}

// QtTest calls init before each test function: stored messages are dropped and the C locale brings
// back the English texts the other tests compare.
void CommSettingsDialogTest::init() {
    shown_.clear();
    setLanguage("C.UTF-8");
}

void CommSettingsDialogTest::layoutAtRunTime() {
    FakeTarget target;
    TForm_RkCommDevice_Settings form(nullptr, false, target);
    // At run time (designing false) About and Default stay hidden, and OK and Cancel sit as a
    // centred pair 120 pixels apart. With a 75-pixel button, OK is at (393 - 75) / 2 - 60 = 99 and
    // Cancel at 219.
    QCOMPARE(form.size(), QSize(393, 228));
    QCOMPARE(child<QGroupBox>(form, "GboxBase")->geometry(), QRect(8, 8, 185, 185));
    QCOMPARE(child<QGroupBox>(form, "GBoxModem")->geometry(), QRect(200, 8, 185, 89));
    QCOMPARE(child<QGroupBox>(form, "GBoxBuffer")->geometry(), QRect(200, 104, 185, 89));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!child<QPushButton>(form, "BnAbout")->isVisible());
    QVERIFY(!child<QPushButton>(form, "BnDefault")->isVisible());
    auto* ok = child<QPushButton>(form, "BnOK");
    auto* cancel = child<QPushButton>(form, "BnCancel");
    QVERIFY(ok->isVisible() && cancel->isVisible());
    QVERIFY(ok->isDefault());
    QCOMPARE(ok->y(), 200);
    QCOMPARE(cancel->y(), 200);
    QCOMPARE(cancel->x() - ok->x(), 120);
    QCOMPARE(ok->x(), (form.width() - ok->width()) / 2 - 60);
    for (const char* name :
         {"CbPort", "CbSelBaud", "CbParity", "CbByteSize", "CbStopBits", "CbFlow"}) {
        auto* box = child<QComboBox>(form, name);
        QVERIFY2(!box->isEditable(), name);
        // box->geometry() is relative to the group box; shifting it by the group box's position
        // puts it in the same frame as the group box's own geometry.
        QVERIFY2(box->parentWidget()->geometry().contains(
                     box->geometry().translated(box->parentWidget()->pos())),
                 name);
    }
    // Baud has 15 rows (0 to 14) with 115200 at row 12; stop bits row 1 is 1.5; byte size starts
    // at 5, so its row is the byte size minus 5.
    QCOMPARE(child<QComboBox>(form, "CbSelBaud")->count(), 15);
    QCOMPARE(child<QComboBox>(form, "CbSelBaud")->itemText(12), QString("115200"));
    QCOMPARE(child<QComboBox>(form, "CbStopBits")->itemText(1), QString("1.5"));
    QCOMPARE(child<QComboBox>(form, "CbByteSize")->itemText(0), QString("5"));
    auto* ports = child<QComboBox>(form, "CbPort");
    QCOMPARE(ports->count(), 3);
    QCOMPARE(ports->itemText(2), QString("COM12"));
    // Each port's tool tip holds the path of its file in the ports folder.
    QVERIFY(ports->itemData(0, Qt::ToolTipRole).toString().endsWith("ports/COM3"));
}

void CommSettingsDialogTest::layoutAtDesignTime() {
    FakeTarget target;
    target.designing = true;
    // At design time all four buttons show, each starting at or right of the previous one's right
    // edge and all inside the form; About shows one Information message.
    TForm_RkCommDevice_Settings form(nullptr, false, target);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const char* names[] = {"BnAbout", "BnDefault", "BnOK", "BnCancel"};
    int lastRight = 0;
    for (const char* name : names) {
        auto* b = child<QPushButton>(form, name);
        QVERIFY2(b->isVisible(), name);
        QVERIFY2(b->x() >= lastRight, name);
        lastRight = b->geometry().right();
    }
    QVERIFY(lastRight < form.width());
    child<QPushButton>(form, "BnAbout")->click();
    QCOMPARE(shown_.size(), 1);
    QCOMPARE(shown_[0].icon, QMessageBox::Information);
}

void CommSettingsDialogTest::texts_data() {
    QTest::addColumn<QByteArray>("lang");
    // caption, lbPort, BnOK, parity row 4, flow row 3, GBoxModem, entry 17 (no port)
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("fontHint");  // part of the font family; empty: any sans

    // Column order: caption, port label, OK text, parity row 4, flow row 3, modem box title, and
    // the no-port message of table entry 17.
    const QStringList simplified{
        "端口设置",       "端口",        "确定", "Space (空格)", "RTS/CTS & Xon/Xoff (硬&软)",
        "调制解调器选项", "必须选择端口"};
    const QStringList traditional{
        "序列埠設置", "序 列 埠",      "確定", "Space (空白)", "RTS/CTS & Xon/Xoff (硬&軟)",
        "數據機選項", "必須選擇序列埠"};
    const QStringList english{"COM port Setup",      "COM port",           "&OK",
                              "Space Parity",        "RTS/CTS & Xon/Xoff", "Modem",
                              "Must select COM Port"};
    // Both simplified locales share one text set, as do both traditional ones; en_US and C both
    // give English.
    QTest::newRow("zh_CN") << QByteArray("zh_CN.UTF-8") << simplified << "CJK SC";
    QTest::newRow("zh_SG") << QByteArray("zh_SG.UTF-8") << simplified << "CJK SC";
    QTest::newRow("zh_TW") << QByteArray("zh_TW.UTF-8") << traditional << "CJK TC";
    QTest::newRow("zh_HK") << QByteArray("zh_HK.UTF-8") << traditional << "CJK TC";
    QTest::newRow("en_US") << QByteArray("en_US.UTF-8") << english << "";
    QTest::newRow("C") << QByteArray("C") << english << "";
}

void CommSettingsDialogTest::texts() {
    QFETCH(QByteArray, lang);
    QFETCH(QStringList, expected);
    QFETCH(QString, fontHint);
    setLanguage(lang.constData());
    FakeTarget target;
    target.portNo = 9;  // not listed: OK then asks for a port
    TForm_RkCommDevice_Settings form(nullptr, false, target);
    QCOMPARE(form.windowTitle(), expected[0]);
    QCOMPARE(child<QLabel>(form, "lbPort")->text(), expected[1]);
    QCOMPARE(child<QPushButton>(form, "BnOK")->text(), expected[2]);
    QCOMPARE(child<QComboBox>(form, "CbParity")->itemText(4), expected[3]);
    QCOMPARE(child<QComboBox>(form, "CbFlow")->itemText(3), expected[4]);
    QCOMPARE(child<QGroupBox>(form, "GBoxModem")->title(), expected[5]);
    // portNo 9 has no file in the list, so nothing is selected and OK reports the no-port message
    // under the form's caption.
    child<QPushButton>(form, "BnOK")->click();
    QCOMPARE(shown_.size(), 1);
    QCOMPARE(shown_[0].caption, expected[0]);
    QCOMPARE(shown_[0].text, expected[6]);
    QCOMPARE(shown_[0].icon, QMessageBox::Critical);

    // The family is checked only where the CJK font is installed; the point size (9 for Chinese
    // texts, 8 otherwise) is checked always.
    const bool cjkInstalled = QFontDatabase::families().contains("Noto Sans CJK SC");
    if (!fontHint.isEmpty() && cjkInstalled)
        QVERIFY2(form.font().family().contains(fontHint), qPrintable(form.font().family()));
    QCOMPARE(form.font().pointSize(), fontHint.isEmpty() ? 8 : 9);
}

void CommSettingsDialogTest::showsSettings_data() {
    QTest::addColumn<int>("portNo");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("byteSize");
    QTest::addColumn<int>("flow");
    QTest::addColumn<QString>("portText");
    QTest::addColumn<int>("baudRow");
    QTest::addColumn<int>("byteRow");
    QTest::addColumn<int>("flowRow");

    // TFlowControl: 0 none, 1 RTS/CTS, 2 Xon/Xoff, 3 transparent Xon/Xoff, 4 both.
    QTest::newRow("plain") << 3 << 8 << 8 << 0 << "COM3" << 8 << 3 << 0;
    QTest::newRow("two digits") << 12 << 14 << 5 << 1 << "COM12" << 14 << 0 << 1;
    QTest::newRow("tran xon/xoff shows as xon/xoff") << 5 << 0 << 7 << 3 << "COM5" << 0 << 2 << 2;
    QTest::newRow("both") << 5 << 12 << 6 << 4 << "COM5" << 12 << 1 << 3;
    QTest::newRow("port not listed, sizes out of range")
        << 4 << 15 << 9 << 2 << "" << -1 << -1 << 2;
    QTest::newRow("byte size below the list") << 3 << -1 << 4 << 0 << "COM3" << -1 << -1 << 0;
}

void CommSettingsDialogTest::showsSettings() {
    QFETCH(int, portNo);
    QFETCH(int, baud);
    QFETCH(int, byteSize);
    QFETCH(int, flow);
    QFETCH(QString, portText);
    QFETCH(int, baudRow);
    QFETCH(int, byteRow);
    QFETCH(int, flowRow);
    FakeTarget target;
    target.portNo = portNo;
    target.baud = baud;
    target.byteSize = byteSize;
    target.flowControl = flow;
    target.parity = 3;
    target.stopBits = 2;
    target.autoAnswer = 17;
    target.inBufSize = 10000;
    target.outBufSize = 4096;
    TForm_RkCommDevice_Settings form(nullptr, false, target);
    auto* ports = child<QComboBox>(form, "CbPort");
    QCOMPARE(ports->currentText(), portText);
    QCOMPARE(ports->currentIndex() < 0, portText.isEmpty());
    QCOMPARE(child<QComboBox>(form, "CbSelBaud")->currentIndex(), baudRow);
    QCOMPARE(child<QComboBox>(form, "CbByteSize")->currentIndex(), byteRow);
    QCOMPARE(child<QComboBox>(form, "CbFlow")->currentIndex(), flowRow);
    QCOMPARE(child<QComboBox>(form, "CbParity")->currentIndex(), 3);
    QCOMPARE(child<QComboBox>(form, "CbStopBits")->currentIndex(), 2);
    QCOMPARE(child<QLineEdit>(form, "EditAutoAns")->text(), QString("17"));
    QCOMPARE(child<QLineEdit>(form, "EditInBufSize")->text(), QString("10000"));
    QCOMPARE(child<QLineEdit>(form, "EditOutBufSize")->text(), QString("4096"));
    // Filling the form calls no setter.
    QVERIFY(target.log.isEmpty());
}

void CommSettingsDialogTest::enterMovesThroughTheFields() {
    FakeTarget target;
    TForm_RkCommDevice_Settings form(nullptr, false, target);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const char* order[] = {"CbPort", "CbSelBaud",   "CbParity",      "CbByteSize",    "CbStopBits",
                           "CbFlow", "EditAutoAns", "EditInBufSize", "EditOutBufSize"};
    QWidget* first = child<QWidget>(form, order[0]);
    first->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), first);
    for (std::size_t i = 1; i < std::size(order); ++i) {
        // Odd steps press Return and even steps keypad Enter, so both keys must move to the next
        // field; neither may apply the settings or show a message.
        QTest::keyClick(QApplication::focusWidget(), i % 2 ? Qt::Key_Return : Qt::Key_Enter,
                        i % 2 ? Qt::NoModifier : Qt::KeypadModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString(order[i]));
    }
    QVERIFY(target.log.isEmpty());
    QVERIFY(form.isVisible());
    QVERIFY(shown_.isEmpty());
}

void CommSettingsDialogTest::enterInLastFieldApplies() {
    FakeTarget target;
    // openAfter is true, so the closed port must end up active; Return in the last field acts as
    // OK and applies COM5 as portNo 5.
    TForm_RkCommDevice_Settings form(nullptr, true, target);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto* ports = child<QComboBox>(form, "CbPort");
    ports->setCurrentIndex(ports->findText("COM5"));
    auto* last = child<QLineEdit>(form, "EditOutBufSize");
    last->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), last);
    QTest::keyClick(last, Qt::Key_Return);
    QVERIFY(shown_.isEmpty());
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(!form.isVisible());
    QCOMPARE(target.portNo, 5);
    QVERIFY(target.active);
}

void CommSettingsDialogTest::validation_data() {
    QTest::addColumn<QString>("fields");  // object names of the fields to change, comma-separated
    QTest::addColumn<QString>("value");   // new text of an edit (combo boxes lose their selection)
    QTest::addColumn<int>("message");     // text-table entry, -1 for accepted
    QTest::addColumn<QString>("focus");   // where the focus ends on failure

    // clang-format off
    QTest::newRow("no port")           << "CbPort"         << ""            << 17 << "CbPort";
    QTest::newRow("no baud")           << "CbSelBaud"      << ""            << 18 << "CbSelBaud";
    QTest::newRow("no byte size")      << "CbByteSize"     << ""            << 20 << "CbByteSize";
    QTest::newRow("no parity")         << "CbParity"       << ""            << 21 << "CbParity";
    QTest::newRow("no stop bits")      << "CbStopBits"     << ""            << 22 << "CbStopBits";
    QTest::newRow("no flow control")   << "CbFlow"         << ""            << 23 << "CbFlow";
    QTest::newRow("byte size before parity") << "CbParity,CbByteSize" << "" << 20 << "CbByteSize";
    QTest::newRow("flow before auto answer") << "EditAutoAns,CbFlow"  << "" << 23 << "CbFlow";
    QTest::newRow("auto answer 256")   << "EditAutoAns"    << "256"         << 32 << "EditAutoAns";
    QTest::newRow("auto answer -1")    << "EditAutoAns"    << "-1"          << 32 << "EditAutoAns";
    QTest::newRow("auto answer empty") << "EditAutoAns"    << ""            << 32 << "EditAutoAns";
    QTest::newRow("auto answer text")  << "EditAutoAns"    << "1a"          << 32 << "EditAutoAns";
    QTest::newRow("auto answer 255")   << "EditAutoAns"    << "255"         << -1 << "";
    QTest::newRow("auto answer blanks") << "EditAutoAns"   << " 7 "         << -1 << "";
    QTest::newRow("in buffer 4095")    << "EditInBufSize"  << "4095"        << 33 << "EditInBufSize";
    QTest::newRow("in buffer 4096")    << "EditInBufSize"  << "4096"        << -1 << "";
    QTest::newRow("in buffer empty")   << "EditInBufSize"  << ""            << 33 << "EditInBufSize";
    QTest::newRow("in buffer huge")    << "EditInBufSize"  << "99999999999" << 33 << "EditInBufSize";
    QTest::newRow("out buffer 4095")   << "EditOutBufSize" << "4095"        << 34 << "EditOutBufSize";
    QTest::newRow("out buffer 0x2000") << "EditOutBufSize" << "0x2000"      << 34 << "EditOutBufSize";
    QTest::newRow("out buffer 4096")   << "EditOutBufSize" << "4096"        << -1 << "";
    // clang-format on
}

void CommSettingsDialogTest::validation() {
    QFETCH(QString, fields);
    QFETCH(QString, value);
    QFETCH(int, message);
    QFETCH(QString, focus);
    FakeTarget target;
    TForm_RkCommDevice_Settings form(nullptr, false, target);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Combo boxes are cleared to no selection; edits get the row's value.
    for (const QString& name : fields.split(',')) {
        QWidget* w = child<QWidget>(form, name.toLatin1().constData());
        if (auto* box = qobject_cast<QComboBox*>(w))
            box->setCurrentIndex(-1);
        else
            qobject_cast<QLineEdit*>(w)->setText(value);
    }
    child<QPushButton>(form, "BnOK")->click();
    if (message < 0) {
        QVERIFY(shown_.isEmpty());
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // An accepted form calls all ten setters.
        QCOMPARE(target.log.size(), 10);
        return;
    }
    QCOMPARE(shown_.size(), 1);
    // Compared with the English table text because init set the C locale; no setter may run on a
    // refused form.
    QCOMPARE(shown_[0].text, SettingsText(message, platform::UiLanguage::English));
    QCOMPARE(shown_[0].caption, QString("COM port Setup"));
    QCOMPARE(shown_[0].icon, QMessageBox::Critical);
    QVERIFY(target.log.isEmpty());
    QVERIFY(form.isVisible());
    QCOMPARE(form.focusWidget()->objectName(), focus);
}

void CommSettingsDialogTest::vanishedPortNeedsASelection() {
    FakeTarget target;
    target.portNo = 4;
    // portNo 4 is not listed, so the box starts empty; the port check runs first, and nothing is
    // applied.
    target.autoAnswer = 300;  // a later field is bad too: the port is reported first
    TForm_RkCommDevice_Settings form(nullptr, false, target);
    QCOMPARE(child<QComboBox>(form, "CbPort")->currentIndex(), -1);
    child<QPushButton>(form, "BnOK")->click();
    QCOMPARE(shown_.size(), 1);
    QCOMPARE(shown_[0].text, QString("Must select COM Port"));
    QVERIFY(target.log.isEmpty());
}

void CommSettingsDialogTest::appliesInOrder_data() {
    QTest::addColumn<bool>("wasActive");
    QTest::addColumn<bool>("openAfter");
    QTest::addColumn<bool>("active");
    // The port ends active if it was active before or openAfter asks for it.
    QTest::newRow("closed, stay closed") << false << false << false;
    QTest::newRow("closed, open after") << false << true << true;
    QTest::newRow("open, reopen") << true << false << true;
}

void CommSettingsDialogTest::appliesInOrder() {
    QFETCH(bool, wasActive);
    QFETCH(bool, openAfter);
    QFETCH(bool, active);
    FakeTarget target;
    target.active = wasActive;
    TForm_RkCommDevice_Settings form(nullptr, openAfter, target);
    child<QComboBox>(form, "CbPort")->setCurrentIndex(2);      // COM12
    child<QComboBox>(form, "CbSelBaud")->setCurrentIndex(10);  // 56000
    child<QComboBox>(form, "CbParity")->setCurrentIndex(2);    // even
    child<QComboBox>(form, "CbByteSize")->setCurrentIndex(2);  // 7
    child<QComboBox>(form, "CbStopBits")->setCurrentIndex(1);  // 1.5
    child<QComboBox>(form, "CbFlow")->setCurrentIndex(3);      // RTS/CTS & Xon/Xoff
    child<QLineEdit>(form, "EditAutoAns")->setText("2");
    child<QLineEdit>(form, "EditInBufSize")->setText("5000");
    child<QLineEdit>(form, "EditOutBufSize")->setText("6000");
    child<QPushButton>(form, "BnOK")->click();
    QVERIFY(shown_.isEmpty());
    QCOMPARE(form.result(), int(QDialog::Accepted));
    // Setters run in field order with Active last, and no close comes before the changes even when
    // the port was open. Combo rows are logged as values: baud row 10 as 10, byte size row 2 as 7,
    // stop bits row 1 as 1, flow row 3 as 4.
    const QStringList expected{"PortNo=12",       "Baud=10",
                               "Parity=2",        "ByteSize=7",
                               "StopBits=1",      "FlowControl=4",
                               "AutoAnswer=2",    "InBufSize=5000",
                               "OutBufSize=6000", QString("Active=%1").arg(int(active))};
    QCOMPARE(target.log, expected);
}

void CommSettingsDialogTest::failureRollsBack_data() {
    QTest::addColumn<QString>("failOn");
    QTest::addColumn<bool>("failInRollback");
    QTest::addColumn<QString>("message");
    // Failures at the open, at a buffer size, and at a setter that keeps failing during rollback;
    // the last row checks an empty exception text is shown as an empty message.
    QTest::newRow("open fails") << "Active=1" << false << "Cannot open COM5";
    QTest::newRow("buffer fails") << "InBufSize=5000" << false << "Out of memory";
    QTest::newRow("rollback fails too") << "Baud=0" << true << "Bad baud";
    QTest::newRow("no message") << "Active=1" << false << "";
}

void CommSettingsDialogTest::failureRollsBack() {
    QFETCH(QString, failOn);
    QFETCH(bool, failInRollback);
    QFETCH(QString, message);
    FakeTarget target;
    target.active = true;
    target.portNo = 3;
    target.baud = 12;
    // The list can show only Xon/Xoff for this value, so the rollback must log FlowControl=3, not
    // the listed row.
    target.flowControl = 3;  // transparent Xon/Xoff: put back as it was, not as the list shows
    target.failOn = failOn;
    target.failInRollback = failInRollback;
    target.failMessage = message;
    TForm_RkCommDevice_Settings form(nullptr, false, target);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    child<QComboBox>(form, "CbPort")->setCurrentIndex(1);  // COM5
    child<QComboBox>(form, "CbSelBaud")->setCurrentIndex(0);
    child<QLineEdit>(form, "EditInBufSize")->setText("5000");
    // Focus is put elsewhere so the move to CbPort after the failure is observable.
    child<QLineEdit>(form, "EditAutoAns")->setFocus();
    child<QPushButton>(form, "BnOK")->click();

    QCOMPARE(shown_.size(), 1);
    QCOMPARE(shown_[0].text, message);
    QCOMPARE(shown_[0].caption, QString("COM port Setup"));
    QCOMPARE(shown_[0].icon, QMessageBox::Critical);
    QVERIFY(form.isVisible());
    QVERIFY(form.result() != QDialog::Accepted);
    QCOMPARE(form.focusWidget()->objectName(), QString("CbPort"));
    // After the failing call, all ten setters must run with the values from before OK, Active
    // last. With failInRollback every one of them throws, yet all ten must still be logged and
    // only one message shown.
    const QStringList rollback{"PortNo=3",        "Baud=12",       "Parity=0",     "ByteSize=8",
                               "StopBits=0",      "FlowControl=3", "AutoAnswer=0", "InBufSize=8192",
                               "OutBufSize=8192", "Active=1"};
    const int failedAt = target.log.indexOf(failOn);
    QVERIFY(failedAt >= 0);
    QCOMPARE(target.log.mid(failedAt + 1), rollback);
    // Field values are checked only when the restoring calls could succeed.
    if (!failInRollback) {
        QCOMPARE(target.portNo, 3);
        QCOMPARE(target.baud, 12);
        QCOMPARE(target.flowControl, 3);
        QCOMPARE(target.inBufSize, 8192L);
        QVERIFY(target.active);
    }
}

void CommSettingsDialogTest::cancelChangesNothing() {
    FakeTarget target;
    // Even with openAfter true, Cancel calls no setter.
    TForm_RkCommDevice_Settings form(nullptr, true, target);
    child<QComboBox>(form, "CbSelBaud")->setCurrentIndex(0);
    child<QPushButton>(form, "BnCancel")->click();
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QVERIFY(target.log.isEmpty());
}

void CommSettingsDialogTest::defaultButtonFillsDefaults() {
    FakeTarget target;
    target.designing = true;
    target.portNo = 5;
    target.baud = 2;
    target.parity = 1;
    target.byteSize = 7;
    target.stopBits = 2;
    target.flowControl = 1;
    target.autoAnswer = 9;
    target.inBufSize = 5000;
    target.outBufSize = 6000;
    TForm_RkCommDevice_Settings form(nullptr, false, target);
    // Default keeps the chosen port (COM5) and resets every other field; nothing is applied until
    // OK.
    child<QPushButton>(form, "BnDefault")->click();
    QCOMPARE(child<QComboBox>(form, "CbPort")->currentText(), QString("COM5"));
    QCOMPARE(child<QComboBox>(form, "CbSelBaud")->currentText(), QString("115200"));
    QCOMPARE(child<QComboBox>(form, "CbParity")->currentIndex(), 0);
    QCOMPARE(child<QComboBox>(form, "CbByteSize")->currentText(), QString("8"));
    QCOMPARE(child<QComboBox>(form, "CbStopBits")->currentText(), QString("1"));
    QCOMPARE(child<QComboBox>(form, "CbFlow")->currentIndex(), 0);
    QCOMPARE(child<QLineEdit>(form, "EditAutoAns")->text(), QString("0"));
    QCOMPARE(child<QLineEdit>(form, "EditInBufSize")->text(), QString("8192"));
    QCOMPARE(child<QLineEdit>(form, "EditOutBufSize")->text(), QString("8192"));
    QVERIFY(target.log.isEmpty());
}

// ---- with the real component on pseudo-terminals -----------------------------------------

namespace {

// A pseudo-terminal registered as a virtual port COM<n> in the ports folder.
class PtyPort {
public:
    // The link COM<n> in the ports folder points at the slave's tty name, so the port map lists
    // it; the result of link() is not checked.
    PtyPort(const QString& portsDir, int number)
        : link_(QString("%1/COM%2").arg(portsDir).arg(number)) {
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) qFatal("openpty failed");
        QFile::link(QString::fromLocal8Bit(::ttyname(slave_)), link_);
    }
    ~PtyPort() {
        unregister();
        ::close(master_);
        ::close(slave_);
    }
    // Removes only the link; the pty stays open, so a port can vanish from the folder while the
    // form still lists it.
    void unregister() { QFile::remove(link_); }
    // Everything the port has sent so far (waits up to a few seconds for the first byte).
    QByteArray received(int expected) {
        QByteArray data;
        QDeadlineTimer deadline(5000);
        while (data.size() < expected && !deadline.hasExpired()) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buf[256];
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n > 0) data.append(buf, n);
            }
        }
        return data;
    }

private:
    QString link_;
    int master_ = -1;
    int slave_ = -1;
};

}  // namespace

void CommSettingsDialogTest::settingsDialogOpensTheChosenPort() {
    PtyPort pty(QDir(tree_.path()).filePath("ports"), 21);
    TRkCommDevice device;
    device.setPortNo(3);
    // Registers the provider that SettingsDialog uses; the zero-delay timer fires inside the modal
    // loop and drives the form shown there.
    InstallRkCommDeviceSettingsDialog();
    QVERIFY(TRkCustomCommDevice::HasSettingsDialogProvider());

    bool driven = false;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TForm_RkCommDevice_Settings*>(QApplication::activeModalWidget());
        // Without a modal form the timer does nothing, and the driven check then fails.
        if (!form) return;
        auto* ports = child<QComboBox>(*form, "CbPort");
        ports->setCurrentIndex(ports->findText("COM21"));
        // Baud enum values double as rows of the baud box, as showsSettings shows for rows 0 to
        // 14.
        child<QComboBox>(*form, "CbSelBaud")->setCurrentIndex(br57600);
        child<QPushButton>(*form, "BnOK")->click();
        driven = true;
    });
    QVERIFY(device.SettingsDialog(nullptr, true));
    QVERIFY(driven);
    QVERIFY(shown_.isEmpty());
    QCOMPARE(device.PortNo(), 21);
    QCOMPARE(device.Baud(), br57600);
    QVERIFY(device.Active());
    QCOMPARE(device.Write("ping", 4), 4);
    // The bytes must arrive at the master of the pty behind COM21.
    QCOMPARE(pty.received(4), QByteArray("ping"));
    // Closed while the pty still exists.
    device.setActive(false);
}

void CommSettingsDialogTest::settingsDialogCancelKeepsThePort() {
    TRkCommDevice device;
    device.setPortNo(5);
    device.setBaud(br9600);
    InstallRkCommDeviceSettingsDialog();
    QTimer::singleShot(0, [&] {
        if (auto* form = QApplication::activeModalWidget()) {
            child<QComboBox>(*form, "CbSelBaud")->setCurrentIndex(br115200);
            child<QPushButton>(*form, "BnCancel")->click();
        }
    });
    // Cancel makes SettingsDialog return false and leaves port, baud and the closed state as they
    // were.
    QVERIFY(!device.SettingsDialog(nullptr, true));
    QCOMPARE(device.PortNo(), 5);
    QCOMPARE(device.Baud(), br9600);
    QVERIFY(!device.Active());
}

void CommSettingsDialogTest::failingOpenRollsEverythingBack() {
    const QString ports = QDir(tree_.path()).filePath("ports");
    PtyPort current(ports, 21);
    PtyPort vanishing(ports, 22);
    TRkCommDevice device;
    device.setPortNo(21);
    device.setBaud(br19200);
    device.setStopBits(sbTwoStopBit);
    device.setFlowControl(fcRtsCts);
    device.setAutoAnswer(3);
    device.setInBufSize(5000);
    device.setActive(true);

    // The form works on the real device directly, which serves as its settings target.
    TForm_RkCommDevice_Settings form(nullptr, false, device);
    auto* portBox = child<QComboBox>(form, "CbPort");
    QCOMPARE(portBox->currentText(), QString("COM21"));
    portBox->setCurrentIndex(portBox->findText("COM22"));
    child<QComboBox>(form, "CbSelBaud")->setCurrentIndex(br115200);
    child<QComboBox>(form, "CbStopBits")->setCurrentIndex(sbOneStopBit);
    child<QComboBox>(form, "CbParity")->setCurrentIndex(ptMarkParity);
    child<QComboBox>(form, "CbFlow")->setCurrentIndex(0);
    child<QLineEdit>(form, "EditAutoAns")->setText("0");
    child<QLineEdit>(form, "EditInBufSize")->setText("9000");
    // COM22 is still listed but its link is gone, so opening it on OK fails.
    vanishing.unregister();  // the port goes away between listing and OK
    child<QPushButton>(form, "BnOK")->click();

    QCOMPARE(shown_.size(), 1);
    // The message is the library's text for error 4, and it must not be empty.
    QCOMPARE(shown_[0].text, QString::fromStdString(EComm32Error::Message(4)));
    QVERIFY(!shown_[0].text.isEmpty());
    QCOMPARE(shown_[0].caption, QString("COM port Setup"));
    QCOMPARE(shown_[0].icon, QMessageBox::Critical);
    QVERIFY(form.result() != QDialog::Accepted);
    QCOMPARE(device.PortNo(), 21);
    QCOMPARE(device.Baud(), br19200);
    // Parity was never set, so it must be back at no parity, not mark parity.
    QCOMPARE(device.Parity(), ptNoParity);
    QCOMPARE(device.StopBits(), sbTwoStopBit);
    QCOMPARE(device.FlowControl(), fcRtsCts);
    QCOMPARE(device.AutoAnswer(), 3);
    QCOMPARE(device.InBufSize(), 5000);
    QVERIFY(device.Active());  // reopened on its former port
    QCOMPARE(device.Write("back", 4), 4);
    // Bytes reach the COM21 pty, showing the device reopened the former port.
    QCOMPARE(current.received(4), QByteArray("back"));
    device.setActive(false);
}

QTEST_MAIN(CommSettingsDialogTest)
#include "comm_settings_dialog_test.moc"
