// The window against dunel-sim on a pseudo-terminal: opening reads the simulated receiver's
// identity into the labels, a silent receiver gives the time-out messages, the baud restore
// is answered, and a simulator that goes away is reported as a lost port.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/connection.h"
#include "app/identification.h"
#include "app/main_window.h"
#include "app/shell_features.h"
#include "shell_harness.h"
#include "sim_window.h"

using namespace shell_test;

class IdentificationE2eTest : public QObject {
    Q_OBJECT
private slots:
    void identityOfTheSimulator_data();
    void identityOfTheSimulator();
    void restoreBaudIsAnswered();
    void simulatorGoneIsALostPort();

private:
    // Bench only adds labels(), which collects the window's identification labels in display order
    // so that a row's expected list is compared in one step.
    struct Bench : SimWindow {
        QStringList labels() const { return identificationLabels(w()); }
    };
};

void IdentificationE2eTest::identityOfTheSimulator_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("messages");
    // The silent row expects these two time-outs in this order: the instrument query first, then
    // the product query.
    const QString instrumentTimeout = "读取仪器信息超时！\r\n请检查接收机是否连接正确！";
    const QString productTimeout = "读取产品信息超时！\r\n请检查接收机是否连接正确！";
    // The row expects firmware 13 to show as 1.3, module firmware 20 as 2.0 and hardware 10 as
    // 1.0; variant C with --variant-s is expected as the CS tail after the version.
    QTest::newRow("Dunel") << QStringList{"--machine",
                                          "5300731",
                                          "--firmware",
                                          "13",
                                          "--module-type",
                                          "4",
                                          "--module-firmware",
                                          "20",
                                          "--module-hardware",
                                          "10",
                                          "--gprs",
                                          "3",
                                          "--variant",
                                          "C",
                                          "--variant-s"}
                           << QStringList{"仪器型号：Dunel", "固件版本：1.3      CS",
                                          "机号：5300731",   "模块类型: UHF-X",
                                          "固件版本：2.0",   "硬件版本：1.0",
                                          "GPRS模块：UC864"}
                           << QStringList{};
    // No module arguments are given, so the row expects the module labels to show question marks
    // and an empty module type.
    QTest::newRow("Ardel") << QStringList{"--model",    "ardel", "--machine", "A12",
                                          "--firmware", "21",    "--gprs",    "0",
                                          "--variant",  "E"}
                           << QStringList{"仪器型号：Ardel", "固件版本：2.1      E", "机号：A12",
                                          "模块类型：",      "固件版本：？",         "硬件版本：？",
                                          "GPRS模块：?"}
                           << QStringList{};
    // --no-reply keeps the simulator quiet to SI and SH, so each label keeps only its caption and
    // both time-out messages are raised.
    QTest::newRow("silent receiver")
        << QStringList{"--no-reply", "SI,SH"}
        << QStringList{"仪器型号：", "固件版本：", "机号：",    "模块类型：",
                       "固件版本：", "硬件版本：", "GPRS模块："}
        << QStringList{instrumentTimeout, productTimeout};
}

void IdentificationE2eTest::identityOfTheSimulator() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, messages);
    Bench bench;
    QVERIFY(bench.start(args));
    // The row that expects time-outs takes a larger idle step on the manual clock, 5 ms instead of
    // 1.
    bench.clock.setIdleStepMs(messages.isEmpty() ? 1 : 5);
    bench.w().openButton->click();
    // The port stays open after identification, even in the silent row, so the button offers to
    // close it.
    QCOMPARE(bench.w().openButton->text(), QString("关闭串口"));
    QCOMPARE(bench.prompter.messages(), messages);
    QCOMPARE(bench.labels(), labels);
}

void IdentificationE2eTest::restoreBaudIsAnswered() {
    Bench bench;
    QVERIFY(bench.start({}));
    bench.w().openButton->click();
    QVERIFY(bench.prompter.messages().isEmpty());
    // The elapsed manual-clock time is checked below: under 15000 ms means the receiver's reply
    // ended the wait, not its time-out.
    const std::int64_t start = bench.clock.nowMs();
    bench.w().restoreBaudButton->click();
    QCOMPARE(bench.prompter.messages(), QStringList{"已恢复仪器内部串口波特率为默认设置！"});
    QVERIFY(bench.clock.nowMs() - start < 15000);  // the reply ended the wait
}

void IdentificationE2eTest::simulatorGoneIsALostPort() {
    Bench bench;
    QVERIFY(bench.start({}));
    bench.w().openButton->click();
    QCOMPARE(bench.w().openButton->text(), QString("关闭串口"));
    // Killing the simulator takes the pseudo-terminal away under an open port.
    bench.sim.kill();
    bench.sim.waitForFinished(5000);
    // QTRY polls for up to 10 s of real time while the window notices the loss and closes the
    // port.
    QTRY_COMPARE_WITH_TIMEOUT(bench.w().openButton->text(), QString("打开串口"), 10000);
    // After the loss, the port list can be used again to choose a port.
    QVERIFY(bench.w().portCombo->isEnabled());
    QCOMPARE(bench.prompter.messages(),
             QStringList{"串口已断开！\r\n串口设备已被移除或不再响应，请检查连接后重新打开串口。"});
}

QTEST_MAIN(IdentificationE2eTest)
#include "identification_e2e_test.moc"
