// The network, VPN and diagnostics pages against dunel-sim on a pseudo-terminal: the network
// record of the firmware's form is written and read back, the VPN record likewise, and the GGA
// and signal-test output of the simulated receiver shows in the monitor memo. The user group
// keeps its tail below 256: the record carries only its low byte.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/main_window.h"
#include "app/shell_features.h"
#include "shell_harness.h"
#include "sim_window.h"

using namespace shell_test;

class NetworkE2eTest : public QObject {
    Q_OBJECT
private slots:
    void networkRecordRoundTrip_data();
    void networkRecordRoundTrip();
    void vpnRecordRoundTrip();
    void ggaAndSignalTestInTheMonitor();

private:
    // The simulator on COM7, the window, and the port open.
    struct Bench : SimWindow {
        // Short-circuits: openPort runs only after start has built the window, and either failing
        // gives false.
        bool open(const QStringList& args) { return start(args) && openPort(); }
    };
};

void NetworkE2eTest::networkRecordRoundTrip_data() {
    QTest::addColumn<int>("firmware");
    QTest::newRow("firmware 13: long record") << 13;
    QTest::newRow("firmware 12: short record") << 12;
}

void NetworkE2eTest::networkRecordRoundTrip() {
    QFETCH(int, firmware);
    Bench b;
    QVERIFY(b.open({"--firmware", QString::number(firmware)}));
    // Opening the port ran identification, which stored the simulator's firmware number in the
    // form.
    QCOMPARE(b.form->hostFirmwareVersion, unsigned(firmware));
    const auto& w = b.w();
    // Firmware 13 and above uses the long record; only the long record carries the domain check
    // box and the domain text.
    const bool longForm = firmware >= 13;

    // The simulator's own record.
    w.readGprsButton->click();
    // The reply arrives asynchronously, so the status text is polled as the sign that the read
    // finished.
    QTRY_COMPARE_WITH_TIMEOUT(b.form->status(), QString("参数读取完毕！"), 10000);
    QCOMPARE(w.serverIpEdit->text(), QString("58.60.12.201"));
    QCOMPARE(w.vrsUserEdit->text() + ":" + w.vrsPasswordEdit->text(), QString("123:587"));
    // The simulator's default domain differs with the record form it was started with.
    QCOMPARE(w.domainEdit->text(),
             QString(longForm ? "caster.dunel-gnss.cn" : "caster.example.com"));

    // Written in the firmware's form (the simulator acknowledges only that one) ...
    w.networkModeCombo->setCurrentIndex(0);
    w.commModeCombo->setCurrentIndex(2);
    w.userGroupEdit->setText("1234201");
    // The leading zero is expected to survive the round trip as "042".
    w.smallGroupEdit->setText("042");
    w.serverIpEdit->setText("10.20.30.40");
    w.serverPortEdit->setText("2101");
    w.apnEdit->setText("3GNET");
    w.vrsUserEdit->setText("surveyor");
    w.vrsPasswordEdit->setText("pw1");
    w.sourceTableEdit->setText("MOUNT2");
    w.useDomainCheck->setChecked(true);
    w.domainEdit->setText("rtk.example.org");
    w.setGprsButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(b.form->status(), QString("参数设置成功！"), 10000);

    // ... and read back.
    w.networkModeCombo->setCurrentIndex(1);
    w.commModeCombo->setCurrentIndex(0);
    for (QLineEdit* e : {w.userGroupEdit, w.smallGroupEdit, w.serverIpEdit, w.serverPortEdit})
        e->setText("1");
    for (QLineEdit* e : {w.apnEdit, w.vrsUserEdit, w.vrsPasswordEdit, w.sourceTableEdit})
        e->setText("x");
    // With the short record the domain is not read back: the check box stays unchecked and
    // "kept.example.org" remains, so both checks depend on longForm.
    w.useDomainCheck->setChecked(false);
    w.domainEdit->setText("kept.example.org");
    w.readGprsButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(b.form->status(), QString("参数读取完毕！"), 10000);
    const QStringList got = {w.networkModeCombo->currentText(),
                             w.commModeCombo->currentText(),
                             w.userGroupEdit->text(),
                             w.smallGroupEdit->text(),
                             w.serverIpEdit->text(),
                             w.serverPortEdit->text(),
                             w.apnEdit->text(),
                             w.vrsUserEdit->text(),
                             w.vrsPasswordEdit->text(),
                             w.sourceTableEdit->text()};
    QCOMPARE(got, (QStringList{"VRS", "CDMA", "1234201", "042", "10.20.30.40", "2101", "3GNET",
                               "surveyor", "pw1", "MOUNT2"}));
    QCOMPARE(w.useDomainCheck->isChecked(), longForm);
    QCOMPARE(w.domainEdit->text(), QString(longForm ? "rtk.example.org" : "kept.example.org"));
    // A correct round trip raises no message box.
    QVERIFY(b.prompter.messages().isEmpty());
}

void NetworkE2eTest::vpnRecordRoundTrip() {
    Bench b;
    QVERIFY(b.open({}));
    const auto& w = b.w();
    w.readVpnButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(b.form->status(), QString("参数读取完毕！"), 10000);
    // These are the simulator's default VPN credentials.
    QCOMPARE(w.vpnUserEdit->text() + "/" + w.vpnPasswordEdit->text(), QString("surveyor/lynx"));

    w.vpnUserEdit->setText("fieldcrew");
    w.vpnPasswordEdit->setText("otter");
    w.setVpnButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(b.form->status(), QString("参数设置成功！"), 10000);
    // The edits are emptied so the values checked below must come from the read.
    w.vpnUserEdit->clear();
    w.vpnPasswordEdit->clear();
    w.readVpnButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(b.form->status(), QString("参数读取完毕！"), 10000);
    QCOMPARE(w.vpnUserEdit->text() + "/" + w.vpnPasswordEdit->text(), QString("fieldcrew/otter"));
}

void NetworkE2eTest::ggaAndSignalTestInTheMonitor() {
    Bench b;
    QVERIFY(b.open({}));
    const auto& w = b.w();
    QPlainTextEdit* memo = w.monitorMemo;

    w.gga2Button->click();
    QTRY_VERIFY_WITH_TIMEOUT(memo->toPlainText().contains("$GPGGA,"), 10000);

    // Output off; once the VPN acknowledgement after it has come, no sentence follows.
    w.gprsOutputOffButton->click();
    // Its acknowledgement serves as a marker: once it has arrived, the output-off command before
    // it has also been handled.
    w.setVpnButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(b.form->status(), QString("参数设置成功！"), 10000);
    memo->clear();
    // Waits 2.5 s of real time; any GGA sentence in that span would fill the emptied memo.
    QTest::qWait(2500);
    QCOMPARE(memo->toPlainText(), QString());

    // The first click starts the signal test and the second stops it, which puts the button's
    // start caption back.
    w.signalTestButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(memo->toPlainText().contains("+CSQ: "), 10000);
    w.signalTestButton->click();
    QCOMPARE(w.signalTestButton->text(), QString("测试GPRS信号强度"));
    // No message box is raised by the GGA output or the signal test.
    QVERIFY(b.prompter.messages().isEmpty());
}

QTEST_MAIN(NetworkE2eTest)
#include "network_e2e_test.moc"
