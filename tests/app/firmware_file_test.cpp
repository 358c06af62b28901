// "选择文件", the upgrade-device combo box and the checks of "开始升级", on the real window with
// a scripted receiver: every refusal with its message and nothing sent, and the hand-over to
// the transfer when the checks pass.
#include "app/firmware_file.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/firmware_transfer.h"
#include "firmware_harness.h"
#include "link/receiver_frame.h"
#include "shell_harness.h"

using namespace shell_test;
using dunel::app::FirmwareFileFeature;
using dunel::app::FirmwareTransferFeature;

namespace {

// The first four bytes of each handshake frame in acceptedStartsTheTransfer_data; finding them in
// the peer's record means a handshake went out.
const Bytes kHandshakeMark{0x24, 0x24, 'V', 'S'};

// True when needle occurs as a contiguous run in haystack. An empty needle matches any non-empty
// haystack.
bool contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

}  // namespace

// init and cleanup give each test function a new window and a new temporary folder.
class FirmwareFileTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void chooseFile();
    void deviceCombo();
    void typeCode_data();
    void typeCode();
    void refusals_data();
    void refusals();
    void acceptedStartsTheTransfer_data();
    void acceptedStartsTheTransfer();
    void ardelReminderAfterTheFileOpened();

private:
    // The window on a scripted receiver that answers the identification, port open.
    void openWindow() { QVERIFY(win_->openPort()); }
    // The file feature of the current window, looked up fresh on each call.
    FirmwareFileFeature& files() { return *win_->form->feature<FirmwareFileFeature>(); }
    // Writes a firmware image of size bytes at relative inside the temporary folder and returns
    // the full path.
    QString tempFile(const QString& relative, std::size_t size = 100);

    std::unique_ptr<PeerWindow> win_;
    std::unique_ptr<QTemporaryDir> dir_;
};

// The identity answer is scripted before create, so a later openPort finds the receiver answering
// its identification.
void FirmwareFileTest::init() {
    dir_ = firmware_test::firmwareFolder();
    win_ = std::make_unique<PeerWindow>();
    answerIdentity(win_->peer, instrumentPayload(0));
    win_->create();
}

// The window goes before the folder, since a transfer started in a test holds its firmware file
// open inside that folder.
void FirmwareFileTest::cleanup() {
    win_.reset();
    dir_.reset();
}

QString FirmwareFileTest::tempFile(const QString& relative, std::size_t size) {
    const QString path = dir_->filePath(relative);
    // Makes any subfolder in the relative path, such as "XWfiles" for "XWfiles/main.098.kxb".
    QDir().mkpath(QFileInfo(path).path());
    firmware_test::writeFile(path, firmware_test::firmwareImage(size));
    return path;
}

void FirmwareFileTest::chooseFile() {
    auto& w = win_->w();
    const QString startText = w.firmwarePathEdit->text();
    QCOMPARE(startText, QString("选择固件文件路径，升级前请关闭接收机！"));
    const QString startStatus = win_->form->status();

    // No open-file answer is scripted, so the dialog counts as cancelled: one OpenFile prompt is
    // recorded, and the path text and status stay as they were.
    w.chooseFileButton->click();  // cancelled
    QCOMPARE(win_->prompter.prompts().size(), 1);
    QCOMPARE(win_->prompter.prompts()[0].kind, ScriptedPrompter::Kind::OpenFile);
    QCOMPARE(win_->prompter.prompts()[0].text,
             QString("Dunel固件文件(*.098.kxb)|*.098.kxb|Ardel固件文件(*.088.kxb)|*.088.kxb|"
                     "所有文件(*.*)|*.*"));
    QCOMPARE(w.firmwarePathEdit->text(), startText);
    QCOMPARE(win_->form->status(), startStatus);

    win_->prompter.answerOpenFile("/data/fw/main.098.kxb");
    w.chooseFileButton->click();
    QCOMPARE(w.firmwarePathEdit->text(), QString("/data/fw/main.098.kxb"));
    QCOMPARE(win_->form->status(), QString("升级前请关闭接收机电源！"));
}

void FirmwareFileTest::deviceCombo() {
    auto& w = win_->w();
    // Combo index 0 gives device 1 and index 1 gives device 2, while index -1 falls back to device
    // 1.
    QCOMPARE(files().upgradeDevice(), 1);
    w.upgradeDeviceCombo->setCurrentIndex(1);
    QCOMPARE(files().upgradeDevice(), 2);
    w.upgradeDeviceCombo->setCurrentIndex(-1);  // no selection: the host
    QCOMPARE(files().upgradeDevice(), 1);
    w.upgradeDeviceCombo->setCurrentIndex(1);
    // An index beyond the two devices is refused and the device stays.
    w.upgradeDeviceCombo->addItem("?");
    w.upgradeDeviceCombo->setCurrentIndex(2);
    QCOMPARE(win_->prompter.messages(), QStringList{"设备选择错误"});
    QCOMPARE(files().upgradeDevice(), 2);
    w.upgradeDeviceCombo->setCurrentIndex(0);
    QCOMPARE(files().upgradeDevice(), 1);
}

// typeCodeOf reads the three characters before the given index as an integer and keeps its low 8
// bits: "356" gives 356 − 256 = 100 and "-12" gives 256 − 12 = 244. With fewer than three
// characters before, the first three of the path are read, so "98.kxb" reads "98." and gives 0,
// while "123.kxb" gives 123.
void FirmwareFileTest::typeCode_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("code");
    QTest::newRow("098") << "D:\\fw\\main.098.kxb" << 98;
    QTest::newRow("088") << "D:\\fw\\XW2.088.kxb" << 88;
    QTest::newRow("not a number") << "D:\\fw\\main.kxb" << 0;
    QTest::newRow("low 8 bits") << "/fw/a.356.kxb" << 100;
    QTest::newRow("negative") << "/fw/a-12.kxb" << 244;
    QTest::newRow("digits and a letter") << "/fw/a.9x8.kxb" << 0;
    QTest::newRow("two characters before: the first three of the path") << "98.kxb" << 0;
    QTest::newRow("path starting with digits, short name") << "123.kxb" << 123;
    // indexOf finds the first ".kxb" at 2, so "/a." is read and the code is 0.
    QTest::newRow("only the first .kxb counts") << "/a.kxb/b.098.kxb" << 0;
}

void FirmwareFileTest::typeCode() {
    QFETCH(QString, path);
    QFETCH(int, code);
    QCOMPARE(int(FirmwareFileFeature::typeCodeOf(path, path.indexOf(".kxb"))), code);
}

void FirmwareFileTest::refusals_data() {
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QString>("path");  // relative paths are made in the temporary folder
    QTest::addColumn<int>("deviceIndex");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("typeCode");  // after the click; -1: not updated (stays 0)
    QTest::addColumn<int>("fileSize");  // of the file made in the temporary folder
    const QString notKxb = "文件路径有误或者升级文件不是kxb文件！";
    // The closed port is reported before the path is looked at.
    QTest::newRow("port closed") << false << "main.098.kxb" << 0 << "串口未打开!请先打开串口" << -1
                                 << 100;
    QTest::newRow("start-up text") << true << "" << 0 << notKxb << -1 << 100;
    QTest::newRow("upper-case extension") << true << "main.098.KXB" << 0 << notKxb << -1 << 100;
    // Code 98 after the click shows the type is read before the device mismatch is refused.
    QTest::newRow("host file for the module")
        << true << "main.098.kxb" << 1 << "请注意!当前文件不是模块固件!" << 98 << 100;
    QTest::newRow("module file for the host")
        << true << "XW2.088.kxb" << 0 << "请注意!当前文件不是主机固件!" << 88 << 100;
    // A path with an XW folder counts as a module file, so the host refuses it despite type 98.
    QTest::newRow("host file in an XW folder")
        << true << "XWfiles/main.098.kxb" << 0 << "请注意!当前文件不是主机固件!" << 98 << 100;
    QTest::newRow("file missing") << true << "/nonexistent/main.098.kxb" << 0
                                  << "未能打开升级文件！" << 98 << 100;
    QTest::newRow("empty file") << true << "main.098.kxb" << 0 << "固件文件为空！" << 98 << 0;
}

void FirmwareFileTest::refusals() {
    QFETCH(bool, portOpen);
    QFETCH(QString, path);
    QFETCH(int, deviceIndex);
    QFETCH(QString, message);
    QFETCH(int, typeCode);
    QFETCH(int, fileSize);
    auto& w = win_->w();
    if (portOpen) openWindow();
    // An empty path keeps the start-up text. Paths starting with '/' are used as given, and others
    // are made in the folder with fileSize bytes.
    if (!path.isEmpty())
        w.firmwarePathEdit->setText(path.startsWith('/') ? path : tempFile(path, fileSize));
    w.upgradeDeviceCombo->setCurrentIndex(deviceIndex);
    const QString status = win_->form->status();

    w.startUpgradeButton->click();
    QCOMPARE(win_->prompter.messages(), QStringList{message});
    // A refusal that comes before the type is read leaves hardwareType at 0.
    QCOMPARE(int(files().hardwareType()), typeCode < 0 ? 0 : typeCode);
    // Nothing started, nothing sent.
    QVERIFY(!win_->form->feature<FirmwareTransferFeature>()->running());
    QVERIFY(!w.handshakeTimer->isActive());
    QVERIFY(!win_->form->upgradeInProgress);
    QVERIFY(w.startUpgradeButton->isEnabled());
    QVERIFY(w.upgradeDeviceCombo->isEnabled());
    QCOMPARE(win_->form->status(), status);
    // A real 100 ms lets any stray handshake reach the peer before its record is searched.
    QTest::qWait(100);
    QVERIFY(!contains(win_->peer.received(), kHandshakeMark));
}

// Host rows of type 98 and type 0 expect the same bytes and the module row differs, so the
// handshake follows the chosen device, not the file's type code.
void FirmwareFileTest::acceptedStartsTheTransfer_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("deviceIndex");
    QTest::addColumn<int>("typeCode");
    QTest::addColumn<QByteArray>("handshake");
    QTest::newRow("host, type 98")
        << "main.098.kxb" << 0 << 98 << QByteArray("\x24\x24\x56\x53\x01\x00\x01\x05\x0D\x0A", 10);
    QTest::newRow("module, type 88")
        << "XW2.088.kxb" << 1 << 88 << QByteArray("\x24\x24\x56\x53\x01\x00\x00\x04\x0D\x0A", 10);
    QTest::newRow("name without a number, type 0")
        << "main.kxb" << 0 << 0 << QByteArray("\x24\x24\x56\x53\x01\x00\x01\x05\x0D\x0A", 10);
}

void FirmwareFileTest::acceptedStartsTheTransfer() {
    QFETCH(QString, name);
    QFETCH(int, deviceIndex);
    QFETCH(int, typeCode);
    QFETCH(QByteArray, handshake);
    auto& w = win_->w();
    openWindow();
    w.firmwarePathEdit->setText(tempFile(name, 1234));
    w.upgradeDeviceCombo->setCurrentIndex(deviceIndex);
    // A 20 ms interval makes the repeated handshakes arrive quickly.
    w.handshakeTimer->setInterval(20);

    w.startUpgradeButton->click();
    QVERIFY(win_->prompter.messages().isEmpty());
    QCOMPARE(int(files().hardwareType()), typeCode);
    QVERIFY(win_->form->feature<FirmwareTransferFeature>()->running());
    QVERIFY(win_->form->upgradeInProgress);
    QCOMPARE(win_->form->status(), QString("请打开接收机电源！"));
    QVERIFY(w.handshakeTimer->isActive());
    for (QPushButton* b : win_->form->allButtons()) QVERIFY(!b->isEnabled());
    QVERIFY(!w.upgradeDeviceCombo->isEnabled());
    // The progress bar's maximum is the file size, 1234 bytes, and it starts at 0.
    QCOMPARE(w.progressBar->maximum(), 1234);
    QCOMPARE(w.progressBar->value(), 0);
    // The handshake goes out on the timer, again and again while nobody answers.
    const Bytes expected(handshake.begin(), handshake.end());
    // Waits for two frames' worth of bytes, then checks both are the handshake, back to back.
    QTRY_VERIFY_WITH_TIMEOUT(win_->peer.received().size() >= 2 * expected.size(), 5000);
    const Bytes got = win_->peer.received();
    QCOMPARE(Bytes(got.begin(), got.begin() + long(expected.size())), expected);
    QCOMPARE(Bytes(got.begin() + long(expected.size()), got.begin() + long(2 * expected.size())),
             expected);
}

void FirmwareFileTest::ardelReminderAfterTheFileOpened() {
    auto& w = win_->w();
    openWindow();
    // The Ardel model text on the label is what brings up the power-off reminder.
    w.modelLabel->setText("仪器型号：Ardel");
    // A file that does not open: only the refusal, no reminder.
    w.firmwarePathEdit->setText("/nonexistent/main.098.kxb");
    w.startUpgradeButton->click();
    QCOMPARE(win_->prompter.messages(), QStringList{"未能打开升级文件！"});

    // A file that opens: the reminder, and the transfer starts once it is closed.
    win_->prompter.clearRecord();
    const QString path = tempFile("main.098.kxb");
    w.firmwarePathEdit->setText(path);
    bool startedBeforeReminder = true;
    bool fileOpenAtReminder = false;
    // Runs when the reminder appears, noting whether the transfer had started and whether exactly
    // one descriptor on the file was open.
    win_->prompter.onPrompt([&](const ScriptedPrompter::Prompt&) {
        startedBeforeReminder = win_->form->feature<FirmwareTransferFeature>()->running();
        fileOpenAtReminder = firmware_test::openDescriptors(path) == 1;
    });
    w.startUpgradeButton->click();
    QCOMPARE(win_->prompter.messages(), QStringList{"请确认接收机电源已经关闭！"});
    // The order is: file opened, then the reminder, then the transfer started once the reminder
    // closed.
    QVERIFY(!startedBeforeReminder);
    QVERIFY(fileOpenAtReminder);
    QVERIFY(win_->form->feature<FirmwareTransferFeature>()->running());
}

QTEST_MAIN(FirmwareFileTest)
#include "firmware_file_test.moc"
