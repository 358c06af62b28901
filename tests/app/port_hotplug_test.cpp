// The port lists read again when they open: the main window's (while the port is closed) and
// the port settings dialog's; the tooltips with the device and a USB adapter's maker and
// product.
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "app/connection.h"
#include "comm/dialog/CommSettingsTarget.h"
#include "comm/dialog/RkCommDeviceSettingsForm.h"
#include "shell_harness.h"

using namespace shell_test;
using dunel::app::ConnectionFeature;

namespace {

QStringList items(const QComboBox* combo) {
    QStringList list;
    for (int i = 0; i < combo->count(); ++i) list << combo->itemText(i);
    return list;
}

// Opens the list as a click would, then closes it again.
void openList(QComboBox* combo) {
    combo->showPopup();
    combo->hidePopup();
}

// The dialog only needs the component's settings to show; nothing is applied here.
class IdleTarget : public KestrinComm32::TCommSettingsTarget {
public:
    bool Designing() const override { return false; }
    bool Active() const override { return false; }
    int PortNo() const override { return 3; }
    int Baud() const override { return 8; }
    int Parity() const override { return 0; }
    int ByteSize() const override { return 8; }
    int StopBits() const override { return 0; }
    int FlowControl() const override { return 0; }
    int AutoAnswer() const override { return 0; }
    long InBufSize() const override { return 8192; }
    long OutBufSize() const override { return 8192; }
    void SetActive(bool) override {}
    void SetPortNo(int) override {}
    void SetBaud(int) override {}
    void SetParity(int) override {}
    void SetByteSize(int) override {}
    void SetStopBits(int) override {}
    void SetFlowControl(int) override {}
    void SetAutoAnswer(int) override {}
    void SetInBufSize(long) override {}
    void SetOutBufSize(long) override {}
};

}  // namespace

class PortHotplugTest : public QObject {
    Q_OBJECT
private slots:
    void portAddedAfterStartUpAppearsWhenTheListOpens();
    void listKeepsItsRulesWhenReadAgain();
    void listIsNotReadWhileThePortIsOpen();
    void tooltipsNameDeviceAndUsbAdapter();
    void settingsDialogListIsReadAgain();
};

void PortHotplugTest::portAddedAfterStartUpAppearsWhenTheListOpens() {
    PeerWindow win(false);
    win.map.addName("COM3");
    win.map.addName("COM5");
    win.create();
    QComboBox* combo = win.w().portCombo;
    QCOMPARE(items(combo), (QStringList{"COM3", "COM5"}));
    combo->setCurrentIndex(1);  // the user chose COM5

    win.map.addName("COM4");  // an adapter plugged in after start-up
    openList(combo);
    QCOMPARE(items(combo), (QStringList{"COM3", "COM4", "COM5"}));
    QCOMPARE(combo->currentText(), QString("COM5"));
    QCOMPARE(win.form->status(), QString("请先打开对应串口！"));

    // The chosen port unplugged: the first entry is chosen instead.
    win.map.removeName("COM5");
    openList(combo);
    QCOMPARE(items(combo), (QStringList{"COM3", "COM4"}));
    QCOMPARE(combo->currentText(), QString("COM3"));
}

void PortHotplugTest::listKeepsItsRulesWhenReadAgain() {
    PeerWindow win(false);
    win.create();
    QComboBox* combo = win.w().portCombo;
    QCOMPARE(combo->count(), 0);
    // Twelve ports appear: the first nine of the map, sorted as at start-up.
    for (int i = 1; i <= 12; ++i) win.map.addName(QString("COM%1").arg(i).toStdString());
    openList(combo);
    QCOMPARE(items(combo),
             (QStringList{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"}));
    QCOMPARE(combo->currentText(), QString("COM1"));

    // The map becomes unreadable, then readable again: the start-up texts follow it, and the
    // last operation's status is left alone otherwise.
    win.map.makeUnreadable();
    openList(combo);
    QCOMPARE(combo->count(), 0);
    QCOMPARE(win.form->status(), QString("该电脑无可用串口！"));
    KestrinComm32::platform::PortMap::setDefaultRoots(
        {win.map.portsDir(), win.map.portsDir() + "/../sys", "/dev"});
    openList(combo);
    QCOMPARE(combo->count(), 9);
    QCOMPARE(win.form->status(), QString("请先打开对应串口！"));
    win.form->setStatus("已关闭串口!");
    openList(combo);
    QCOMPARE(win.form->status(), QString("已关闭串口!"));
}

void PortHotplugTest::listIsNotReadWhileThePortIsOpen() {
    PeerWindow win;
    win.create();
    win.clock.setIdleStepMs(100);  // the identification waits run out quickly
    win.w().openButton->click();
    QCOMPARE(win.w().openButton->text(), QString("关闭串口"));
    win.map.addName("COM2");
    openList(win.w().portCombo);
    QCOMPARE(items(win.w().portCombo), (QStringList{"COM7"}));
    win.w().openButton->click();
}

void PortHotplugTest::tooltipsNameDeviceAndUsbAdapter() {
    PeerWindow win;
    win.map.addUsbAdapter("ttyUSB0", "FTDI", "FT232R USB UART");
    win.create();
    QComboBox* combo = win.w().portCombo;
    QCOMPARE(items(combo), (QStringList{"COM33", "COM7"}));
    QCOMPARE(combo->itemData(0, Qt::ToolTipRole).toString(),
             QString("/dev/ttyUSB0\nFTDI FT232R USB UART"));
    QCOMPARE(combo->itemData(1, Qt::ToolTipRole).toString(),
             QString::fromStdString(win.map.portsDir() + "/COM7 -> " + win.peer.slaveName()));

    IdleTarget target;
    KestrinComm32::TForm_RkCommDevice_Settings dialog(nullptr, false, target);
    auto* ports = dialog.findChild<QComboBox*>("CbPort");
    QVERIFY(ports);
    const int usb = ports->findText("COM33");
    QVERIFY(usb >= 0);
    QCOMPARE(ports->itemData(usb, Qt::ToolTipRole).toString(),
             QString("/dev/ttyUSB0\nFTDI FT232R USB UART"));
}

void PortHotplugTest::settingsDialogListIsReadAgain() {
    PeerWindow win(false);
    win.map.addName("COM3");
    IdleTarget target;  // its port is COM3
    KestrinComm32::TForm_RkCommDevice_Settings dialog(nullptr, false, target);
    auto* ports = dialog.findChild<QComboBox*>("CbPort");
    QVERIFY(ports);
    QCOMPARE(items(ports), (QStringList{"COM3"}));
    win.map.addName("COM12");
    win.map.addName("COM2");
    openList(ports);
    QCOMPARE(items(ports), (QStringList{"COM2", "COM3", "COM12"}));
    QCOMPARE(ports->currentText(), QString("COM3"));
    QVERIFY(!ports->itemData(2, Qt::ToolTipRole).toString().isEmpty());
}

QTEST_MAIN(PortHotplugTest)
#include "port_hotplug_test.moc"
