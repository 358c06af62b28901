// Opening a port the user may not use: refused for permission (the open runs in a child
// process dropped to an unprivileged user) and refused because another process holds the
// port, each with the message that says what to do.
#include "comm/platform/port_access.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/open_failure.h"
#include "comm/RkCommDevice.h"
#include "comm/platform/port_map.h"
#include "comm/platform/serial_port.h"
#include "shell_harness.h"

using namespace shell_test;
namespace kp = KestrinComm32::platform;

namespace {

constexpr const char* kHoldMode = "--hold-port";
constexpr const char* kOpenMode = "--open-port";
constexpr uid_t kNobody = 65534;

// Child mode: holds the device as the tool would (exclusive, locked) until stdin closes.
int holdPort(const char* device) {
    auto opened = kp::openSerialPort(device);
    if (!opened.port) return 2;
    std::puts("held");
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}

// Child mode: opens COM<n> of the ports folder with the window's device and prints the
// message the window would show (nothing when it opened).
int openPort(const char* portsDir, int portNo) {
    kp::PortMap::setDefaultRoots({portsDir, std::string(portsDir) + "/no-sysfs", "/dev"});
    KestrinComm32::TRkCommDevice device;
    device.setPortNo(portNo);
    try {
        device.setActive(true);
    } catch (const KestrinComm32::EComm32Error& e) {
        std::fputs(
            dunel::app::openFailureText(QString::fromUtf8(e.what()), portNo).toUtf8().constData(),
            stdout);
    }
    return 0;
}

// The fixed text with the device's open error, in the library's language of this process.
QString partText() {
    return "打开串口时发生错误： " +
           QString::fromStdString(KestrinComm32::EComm32Error::Message(4)) +
           "\r\n可能该串口不存在或正在使用中!\r\n";
}

// Lets the holding child go on every way out of the test.
struct Release {
    QProcess& process;
    ~Release() {
        process.closeWriteChannel();
        process.waitForFinished(20000);
    }
};

}  // namespace

class PortAccessTest : public QObject {
    Q_OBJECT
private slots:
    void adviceFollowsWhoMayUseTheDevice_data();
    void adviceFollowsWhoMayUseTheDevice();
    void refusedForPermissionNamesTheGroup();
    void refusedBecauseAnotherProcessHoldsIt();
};

// The advice after "当前用户 ... 没有读写设备 ... 的权限。": joining the device's group only
// when that group may read and write it and is not root's.
void PortAccessTest::adviceFollowsWhoMayUseTheDevice_data() {
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("groupMayUse");
    QTest::addColumn<QString>("advice");
    const QString admin =
        "请让管理员为该设备开放读写权限（Debian 上串口设备通常属于用户组 "
        "dialout：加入该组后注销并重新登录）。";
    QTest::newRow("group may read and write")
        << "dialout" << true
        << "该设备属于用户组 dialout：请把用户 alice 加入该组（sudo usermod -aG dialout alice），"
           "然后注销并重新登录。";
    QTest::newRow("the serial group may not")
        << "dialout" << false
        << "该设备属于用户组 dialout，但该组也没有读写权限：请让管理员为该设备开放读写权限。";
    QTest::newRow("another group may not")
        << "uucp" << false
        << "该设备属于用户组 uucp，但该组也没有读写权限：请让管理员为该设备开放读写权限。";
    QTest::newRow("root's group") << "root" << true << admin;
    QTest::newRow("root's group may not") << "root" << false << admin;
    QTest::newRow("group unknown") << "" << false << admin;
}

void PortAccessTest::adviceFollowsWhoMayUseTheDevice() {
    QFETCH(QString, group);
    QFETCH(bool, groupMayUse);
    QFETCH(QString, advice);
    kp::PortAccess access;
    access.kind = kp::PortAccess::Kind::NoPermission;
    access.device = "/dev/ttyUSB0";
    access.user = "alice";
    access.group = group.toStdString();
    access.groupMayUse = groupMayUse;
    QCOMPARE(
        dunel::app::openFailureText("E", access),
        "打开串口时发生错误： E\r\n可能该串口不存在或正在使用中!\r\n当前用户 alice 没有读写设备 "
        "/dev/ttyUSB0 的权限。" +
            advice);
}

void PortAccessTest::refusedForPermissionNamesTheGroup() {
    if (::geteuid() != 0) QSKIP("dropping to another user needs root");
    const group* dialout = ::getgrnam("dialout");
    if (!dialout) QSKIP("no dialout group on this system");
    PtyPeer peer;
    QVERIFY(peer.ok());
    // The device as Debian sets up a serial port: root:dialout, mode 0660.
    QCOMPARE(::chown(peer.slaveName().c_str(), 0, dialout->gr_gid), 0);
    QCOMPARE(::chmod(peer.slaveName().c_str(), 0660), 0);

    // Everything the unprivileged child needs is where it may read it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(::chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
    const QString ports = dir.filePath("ports");
    QVERIFY(QDir().mkpath(ports));
    std::filesystem::create_symlink(peer.slaveName(), (ports + "/COM4").toStdString());
    const QString program = dir.filePath("child");
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));

    QProcess child;
    child.setChildProcessModifier([] {
        // Down to nobody, without root's supplementary groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(3);
    });
    child.start(program, {kOpenMode, ports, "4"});
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitCode(), 0);
    const QString text = QString::fromUtf8(child.readAllStandardOutput());
    const QString device = QString::fromStdString(peer.slaveName());
    QVERIFY2(text.startsWith(partText()), qPrintable(text));
    QVERIFY2(text.contains("当前用户 nobody 没有读写设备 " + device + " 的权限。"),
             qPrintable(text));
    QVERIFY2(text.contains("该设备属于用户组 dialout：请把用户 nobody 加入该组（sudo usermod "
                           "-aG dialout nobody），然后注销并重新登录。"),
             qPrintable(text));
}

void PortAccessTest::refusedBecauseAnotherProcessHoldsIt() {
    PeerWindow win;
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(),
                 {kHoldMode, QString::fromStdString(win.peer.slaveName())});
    Release release{holder};
    QVERIFY(holder.waitForReadyRead(20000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

    win.create();
    win.clock.setIdleStepMs(100);  // the identification waits run out quickly
    win.prompter.clearRecord();
    win.w().openButton->click();
    QCOMPARE(win.w().openButton->text(), QString("打开串口"));
    QCOMPARE(win.prompter.messages().size(), 1);
    const QString text = win.prompter.messages().first();
    const QString device = QString::fromStdString(win.peer.slaveName());
    QVERIFY2(text.startsWith(partText()), qPrintable(text));
    // Which process holds it shows where /proc lets the tool see it (always as root).
    const QString named = QString("设备 %1 正被其他程序占用：").arg(device);
    const QString unnamed = QString("设备 %1 正被其他程序占用。").arg(device);
    QVERIFY2(text.contains(named) || text.contains(unnamed), qPrintable(text));
    if (::geteuid() == 0)
        QVERIFY2(text.contains(QString("(pid %1)").arg(holder.processId())), qPrintable(text));
    QVERIFY2(text.endsWith("请先关闭该程序，再打开串口。"), qPrintable(text));

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(20000));
    // Free again: the port opens.
    win.prompter.clearRecord();
    win.w().openButton->click();
    QCOMPARE(win.w().openButton->text(), QString("关闭串口"));
    win.w().openButton->click();
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kHoldMode) == 0) return holdPort(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], kOpenMode) == 0)
        return openPort(argv[2], std::atoi(argv[3]));
    QApplication app(argc, argv);
    PortAccessTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "port_access_test.moc"
