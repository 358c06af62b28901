// The window against dunel-sim's built-in radio: after pass-through the channel table is read,
// written and read back, and the air rate is set and reported.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <thread>

#include "app/main_window.h"
#include "app/radio_channels.h"
#include "app/radio_link.h"
#include "app/shell_features.h"
#include "shell_harness.h"
#include "sim_window.h"

using namespace shell_test;
using dunel::app::RadioChannelsFeature;
using dunel::app::RadioLinkFeature;

class RadioE2eTest : public QObject {
    Q_OBJECT
private slots:
    void channelTableRoundTrip_data();
    void channelTableRoundTrip();
    void airRateSetAndReported();

private:
    // The simulator on COM7, the window, and the port open (the simulator answers the
    // identification).
    struct Bench : SimWindow {
        bool start(const QStringList& args) { return SimWindow::start(args) && openPort(); }
        QString cell(int col, int row) const { return w().channelGrid->cell(col, row); }
    };
};

void RadioE2eTest::channelTableRoundTrip_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("passThroughStatus");
    QTest::newRow("Dunel") << "dunel"
                           << "主机模块已进入数据链直通方式！";
    QTest::newRow("Ardel") << "ardel"
                           << "主机已进入数据链直通方式！";
}

void RadioE2eTest::channelTableRoundTrip() {
    QFETCH(QString, model);
    QFETCH(QString, passThroughStatus);
    Bench b;
    QVERIFY(b.start({"--model", model}));
    b.w().passThroughButton->click();
    QCOMPARE(b.form->status(), passThroughStatus);

    // The radio starts with the 460 MHz defaults.
    b.w().readChannelsButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(b.prompter.messages(),
                              QStringList{"读回频率成功，而且频率值为默认值！"}, 10000);
    QCOMPARE(b.form->status(), QString("读回各频道频率成功!"));
    QCOMPARE(b.cell(1, 1), QString("459.225"));
    QCOMPARE(b.cell(2, 16), QString("460.725"));

    // Write two changed channels; the radio keeps what it was sent.
    b.w().channelGrid->setCell(1, 1, "463.130");
    b.w().channelGrid->setCell(2, 2, "X");
    b.prompter.clearRecord();
    b.prompter.answerPermission(true);
    b.w().writeChannelsButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(b.prompter.messages(), QStringList{"写频道频率成功!"}, 10000);
    QCOMPARE(b.form->status(), QString("写频道频率成功!"));

    b.prompter.clearRecord();
    b.w().readChannelsButton->click();
    const QStringList differences{"请注意：频道 0,  发射频率非默认值！",
                                  "请注意：频道 1,  接收频率非默认值！"};
    QTRY_COMPARE_WITH_TIMEOUT(b.prompter.messages(), differences, 10000);
    QCOMPARE(b.cell(1, 1), QString("463.125"));
    QCOMPARE(b.cell(2, 1), QString("459.225"));
    QCOMPARE(b.cell(2, 2), QString("000.000"));
}

void RadioE2eTest::airRateSetAndReported() {
    Bench b;
    QVERIFY(b.start({}));
    // The 500 ms pause really passes, so the radio's two answers arrive as two packets.
    b.clock.onPause([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
    b.w().passThroughButton->click();

    b.w().queryAirRateButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(b.form->status(), QString("现用电台空中波特率：19200"), 10000);

    b.w().airRateCombo->setCurrentIndex(0);
    b.prompter.answerPermission(true);
    b.w().setAirRateButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(b.form->status(), QString("现用电台空中波特率：9600"), 10000);
    QCOMPARE(b.prompter.messages(), QStringList{"写电台空中波特率成功!"});
}

QTEST_MAIN(RadioE2eTest)
#include "radio_e2e_test.moc"
