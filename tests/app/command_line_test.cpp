// The command line (--help, --version, --port, --wire-log) and the wire log of an
// identification exchange, compared with the bytes on the wire.
#include "app/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <memory>

#include "app/connection.h"
#include "app/wire_log.h"
#include "link/receiver_frame.h"
#include "shell_harness.h"

using namespace shell_test;
using dunel::app::CommandLine;
using dunel::app::parseCommandLine;

namespace {

// Wraps a QByteArray payload as Bytes and frames it with the two command letters, so the expected
// replies are built by the same framing code the receiver side uses.
Bytes frame(char a, char b, QByteArray payload) {
    return dunel::link::buildReceiverFrame(a, b, Bytes(payload.begin(), payload.end()));
}

// The bytes of every "tx" or "rx" line of a wire log, in file order; fails the test on a
// line that is not in the format.
struct LoggedBytes {
    // Payload bytes of all "tx" lines go into sent and of all "rx" lines into received, each
    // concatenated in file order; notes holds the text of "#" lines plus the markers "BAD LINE"
    // and "TIME WENT BACK", so a test that compares notes fails on either.
    Bytes sent, received;
    QStringList notes;
};

// A missing file only warns and returns empty results, which then fail the caller's comparisons;
// the first line is taken as the header and every later non-empty line must be a data line or a
// note.
LoggedBytes readWireLog(const QString& path) {
    LoggedBytes out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("no wire log");
        return out;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // A data line is a stamp of four digits, a dot and six digits, the direction, three spaces, a
    // count right-aligned in four characters, a colon, then uppercase hex pairs each led by a
    // space, e.g. "0001.250000 tx      3: 0A 1B 2C".
    static const QRegularExpression data(
        R"(^(\d{4}\.\d{6}) (tx|rx)   ([ \d]{4}):((?: [0-9A-F]{2})+)$)");
    static const QRegularExpression note(R"(^(\d{4}\.\d{6}) # (.*)$)");
    double last = 0;
    for (int i = 0; i < lines.size(); ++i) {
        // The header is checked only by a warning and never parsed for a stamp, so it does not
        // take part in the time-order check.
        if (i == 0) {
            if (!lines[i].startsWith("# dunel-desk wire log, started ")) qWarning("no header");
            continue;
        }
        QRegularExpressionMatch m = data.match(lines[i]);
        double stamp = 0;
        if (m.hasMatch()) {
            const QStringList hex = m.captured(4).split(' ', Qt::SkipEmptyParts);
            // The count is trimmed because of its right alignment; "   3" with three hex pairs
            // passes, and any mismatch only warns.
            if (hex.size() != m.captured(3).trimmed().toInt()) qWarning("count differs");
            Bytes& into = m.captured(2) == "tx" ? out.sent : out.received;
            for (const QString& h : hex)
                into.push_back(static_cast<std::uint8_t>(h.toUInt(nullptr, 16)));
            stamp = m.captured(1).toDouble();
        } else if (QRegularExpressionMatch n = note.match(lines[i]); n.hasMatch()) {
            out.notes << n.captured(2);
            stamp = n.captured(1).toDouble();
        } else {
            qWarning("line not in the format: %s", qPrintable(lines[i]));
            out.notes << "BAD LINE";
        }
        // Equal stamps pass; only a stamp smaller than the previous one adds the marker, with last
        // starting at 0.
        if (stamp < last) out.notes << "TIME WENT BACK";
        last = stamp;
    }
    return out;
}

}  // namespace

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    // The "version" row expects this exact version in "dunel-desk 1.3.0\n".
    void initTestCase() { QCoreApplication::setApplicationVersion("1.3.0"); }
    void parse_data();
    void parse();
    void helpSaysTheWireLogIsInClear();
    void wireLogIsPrivate_data();
    void wireLogIsPrivate();
    void wireLogLeavesDevicesAndPipesAlone_data();
    void wireLogLeavesDevicesAndPipesAlone();
    void wireLogRefusesAFileItCannotMakePrivate();
    void wireLogHoldsTheIdentificationExchange();
    void portOptionPreselects();
};

// port and wireLog are compared only in rows where the parse does not ask to exit; output is a
// substring the printed text must contain, the empty string matching anything.
void CommandLineTest::parse_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("wireLog");
    QTest::addColumn<bool>("exits");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");  // a part of the printed text

    QTest::newRow("none") << QStringList{} << ""
                          << "" << false << 0 << "";
    QTest::newRow("port and log") << QStringList{"--port", "COM12", "--wire-log", "/tmp/w.log"}
                                  << "COM12"
                                  << "/tmp/w.log" << false << 0 << "";
    // The "--opt=value" form is accepted and the port name is expected in upper case.
    QTest::newRow("port in lower case") << QStringList{"--port=com3"} << "COM3"
                                        << "" << false << 0 << "";
    QTest::newRow("help") << QStringList{"--help"} << ""
                          << "" << true << 0 << "--wire-log <FILE>";
    QTest::newRow("version") << QStringList{"--version"} << ""
                             << "" << true << 0 << "dunel-desk 1.3.0\n";
    QTest::newRow("not a port") << QStringList{"--port", "LPT1"} << ""
                                << "" << true << 1 << "COM<n>";
    QTest::newRow("COM0 is no port") << QStringList{"--port", "COM0"} << ""
                                     << "" << true << 1 << "COM<n>";
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << ""
                                    << "" << true << 1 << "frobnicate";
    QTest::newRow("missing value") << QStringList{"--wire-log"} << ""
                                   << "" << true << 1 << "wire-log";
    QTest::newRow("stray argument") << QStringList{"COM3"} << ""
                                    << "" << true << 1 << "COM3";
}

void CommandLineTest::parse() {
    QFETCH(QStringList, args);
    QFETCH(QString, port);
    QFETCH(QString, wireLog);
    QFETCH(bool, exits);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    // The program name is prepended as the first argument, as an argv would have it.
    const CommandLine cl = parseCommandLine(QStringList{"dunel-desk"} + args);
    QCOMPARE(cl.exit, exits);
    QCOMPARE(cl.exitCode, exitCode);
    // help and version exit with code 0 and no error; every failing row exits with 1 and the error
    // flag set.
    QCOMPARE(cl.error, exitCode != 0);
    QVERIFY2(cl.output.contains(output), qPrintable(cl.output));
    if (!exits) {
        QCOMPARE(cl.port, port);
        QCOMPARE(cl.wireLog, wireLog);
    }
}

void CommandLineTest::helpSaysTheWireLogIsInClear() {
    const CommandLine cl = parseCommandLine({"dunel-desk", "--help"});
    // simplified() turns every run of whitespace, line breaks included, into one space, so the
    // wrapped sentence matches as one line.
    const QString help = cl.output.simplified();  // the help text wraps long descriptions
    QVERIFY2(help.contains("The file holds every byte in clear, credentials included; it is "
                           "made readable by its owner only."),
             qPrintable(cl.output));
    QVERIFY2(help.contains("明文"), qPrintable(cl.output));
}

// The log holds passwords in clear: 0600 whatever the umask, and an existing file that others
// could read is made private before anything is written to it.
void CommandLineTest::wireLogIsPrivate_data() {
    QTest::addColumn<int>("existingMode");  // -1: no file yet
    QTest::addColumn<int>("umask");
    QTest::newRow("new file") << -1 << 022;
    QTest::newRow("new file, no umask") << -1 << 0;
    QTest::newRow("existing 0644") << 0644 << 022;
    QTest::newRow("existing 0666") << 0666 << 0;
}

void CommandLineTest::wireLogIsPrivate() {
    QFETCH(int, existingMode);
    QFETCH(int, umask);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = dir.filePath("wire.log").toLocal8Bit();
    // The old file gets content and a loose mode first, so the check below shows the mode was
    // tightened and the content replaced.
    if (existingMode >= 0) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old secrets\n");
        old.close();
        QCOMPARE(::chmod(path.constData(), static_cast<mode_t>(existingMode)), 0);
    }
    // The umask is restored right after open and before any QVERIFY can return early, so a failing
    // row does not leave its mask for later tests.
    const mode_t savedMask = ::umask(static_cast<mode_t>(umask));
    dunel::app::WireLog log;
    const bool opened = log.open(path.toStdString());
    ::umask(savedMask);
    QVERIFY(opened);
    struct stat st {};
    QCOMPARE(::stat(path.constData(), &st), 0);
    // Masking with 07777 drops the file-type bits, leaving permission and special bits; 0600
    // prints as "600".
    QCOMPARE(QString::number(st.st_mode & 07777, 8), QString("600"));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The file begins with the header rather than "old secrets", so the earlier content is not
    // kept ahead of the log.
    QVERIFY(written.readAll().startsWith("# dunel-desk wire log, started "));
}

// A device or a pipe is written to as it is: its mode stays (/dev/null must stay 0666) and it
// is not truncated (which fails on both).
void CommandLineTest::wireLogLeavesDevicesAndPipesAlone_data() {
    QTest::addColumn<QString>("target");  // a path, or "fifo": a FIFO in a temp folder
    QTest::newRow("/dev/null") << "/dev/null";
    QTest::newRow("FIFO") << "fifo";
}

void CommandLineTest::wireLogLeavesDevicesAndPipesAlone() {
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray path = target.toLocal8Bit();
    // The reader opens non-blocking so it does not wait for a writer, and while it is open a
    // write-only open of the FIFO can succeed.
    int reader = -1;  // a FIFO opens for writing only once someone reads it
    if (target == "fifo") {
        path = dir.filePath("wire.fifo").toLocal8Bit();
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        // The FIFO is set to 0644, unlike the 0600 the log gives files, so a chmod by the log
        // would show up as a mode change.
        QCOMPARE(::chmod(path.constData(), 0644), 0);
        reader = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
    }
    struct stat before {};
    QCOMPARE(::stat(path.constData(), &before), 0);
    // Run as root, a wrong chmod would lock everyone else out of /dev/null: put it back.
    auto restore = qScopeGuard([&] {
        struct stat now {};
        if (::stat(path.constData(), &now) == 0 && now.st_mode != before.st_mode)
            ::chmod(path.constData(), before.st_mode & 07777);
        if (reader >= 0) ::close(reader);
    });
    {
        dunel::app::WireLog log;
        // The log lives only in this block, so it is gone before the mode and the FIFO contents
        // are checked.
        QVERIFY2(log.open(path.toStdString()), std::strerror(errno));
        log.note("COM7 opening");
    }
    struct stat after {};
    QCOMPARE(::stat(path.constData(), &after), 0);
    // The full st_mode is compared, type bits included, so both the permissions and the kind of
    // file must be unchanged.
    QCOMPARE(QString::number(after.st_mode, 8), QString::number(before.st_mode, 8));
    if (reader >= 0) {
        char buf[512] = {};
        // At most 511 bytes are read, so the zeroed buffer always ends in a terminator for
        // QByteArray(buf).
        const ssize_t n = ::read(reader, buf, sizeof buf - 1);
        QVERIFY(n > 0);
        QVERIFY(QByteArray(buf).startsWith("# dunel-desk wire log, started "));
        QVERIFY(QByteArray(buf).contains("# COM7 opening\n"));
    }
}

// An existing file of another user that we may write but not chmod: the log is refused and the
// file keeps its bytes (it is not emptied first).
void CommandLineTest::wireLogRefusesAFileItCannotMakePrivate() {
    if (::geteuid() != 0) QSKIP("only root can write as another user to a file it made");
    constexpr uid_t kOtherUid = 65534;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The directory is opened to 0755 so the other user can reach the file inside it.
    QCOMPARE(::chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
    const QByteArray path = dir.filePath("shared.log").toLocal8Bit();
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("someone else's notes\n");
    }
    QCOMPARE(::chmod(path.constData(), 0666), 0);
    // Under this effective uid the 0666 file, owned by root, can be written but not chmodded, and
    // open is expected to fail with EPERM.
    QCOMPARE(::seteuid(kOtherUid), 0);
    dunel::app::WireLog log;
    const bool opened = log.open(path.toStdString());
    // errno is saved before seteuid, which could change it.
    const int err = errno;
    QCOMPARE(::seteuid(0), 0);
    QVERIFY(!opened);
    QCOMPARE(err, EPERM);
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("someone else's notes\n"));
    struct stat st {};
    QCOMPARE(::stat(path.constData(), &st), 0);
    // Both the content and the 0666 mode must be exactly as before the refused open.
    QCOMPARE(QString::number(st.st_mode & 07777, 8), QString("666"));
}

// Every byte the tool wrote is in the log as "tx" and every byte the receiver answered as
// "rx", in order, with nothing else.
void CommandLineTest::wireLogHoldsTheIdentificationExchange() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("wire.log");
    // The log is shared with the connection feature, while the test reads the file back by its
    // path.
    auto log = std::make_shared<dunel::app::WireLog>();
    QVERIFY(log->open(path.toStdString()));

    PeerWindow win;
    // The SI payload is 30 bytes and the SH payload 16, each starting with "D123456" followed by
    // fixed byte values.
    QByteArray si(30, '\0');
    si.replace(0, 7, "D123456");
    si[7] = 13;
    si[8] = 0x3C;
    QByteArray sh(16, '\0');
    sh.replace(0, 7, "D123456");
    sh[7] = 13;
    const Bytes siReply = frame('S', 'I', si);
    const Bytes shReply = frame('S', 'H', sh);
    // The peer answers each framed request with the matching prepared reply.
    win.peer.answer(dunel::link::buildReceiverFrame('S', 'I'), siReply);
    win.peer.answer(dunel::link::buildReceiverFrame('S', 'H'), shReply);
    win.create();
    win.feature<dunel::app::ConnectionFeature>().setWireLog(log);
    win.clock.setIdleStepMs(1);
    // The first click opens the port, and the identification exchange has finished once the model
    // label shows the model.
    win.w().openButton->click();
    QCOMPARE(win.w().modelLabel->text(), QString("仪器型号：Dunel"));
    win.w().openButton->click();  // closed: the writer has handed over everything

    const Bytes onWire = win.peer.received();
    QVERIFY(onWire.size() > 16 + 16 + 19);  // two unlogall lines, the board packet, requests
    const LoggedBytes logged = readWireLog(path);
    // sent must equal exactly what the peer received, and received must be the SI reply followed
    // by the SH reply, so no byte is lost, added or reordered.
    QCOMPARE(logged.sent, onWire);
    QCOMPARE(logged.received, siReply + shReply);
    // Any bad line or backward timestamp would add a marker to notes and fail this comparison.
    QCOMPARE(logged.notes, (QStringList{"COM7 opening", "COM7 closed"}));
}

void CommandLineTest::portOptionPreselects() {
    PeerWindow win(false);
    for (const char* name : {"COM1", "COM3", "COM5"}) win.map.addName(name);
    win.create();
    auto& connection = win.feature<dunel::app::ConnectionFeature>();
    // A listed name is selected in the combo and selectPort reports true; an unlisted name returns
    // false and leaves the earlier selection as it was.
    QVERIFY(connection.selectPort("COM3"));
    QCOMPARE(win.w().portCombo->currentText(), QString("COM3"));
    QVERIFY(!connection.selectPort("COM4"));
    QCOMPARE(win.w().portCombo->currentText(), QString("COM3"));
}

// QTEST_MAIN supplies main(), and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp.
QTEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
