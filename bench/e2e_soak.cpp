// End-to-end soak: the real window (offscreen) and the real device against dunel-sim on a
// faulty line (--noise, --split-ms 30, --reply-delay-ms 200), every read-back the window offers
// run 100 times each, every field checked against what the same window shows for the same
// simulator on a clean line.
//
// Prints:
//   operations           read-backs run
//   wrong_results        read-backs after which a field did not show the simulator's value
//                        (each is described on stderr)
//   unexpected_messages  message boxes during the soak that the same read-back does not show
//                        on the clean line
//   crashes              the tool (this program's worker process) or the simulator ended
//                        abnormally
//   tool_rss_growth_kb   resident memory of the tool and of the simulator at the end minus
//   sim_rss_growth_kb    after the first round
//   tool_rss_growth_late_kb  the tool's, at the end minus halfway (caches fill early; what
//                        still grows in the second half would grow without bound)
//   monitor_lines        lines in the monitor memo at the end: the noise that arrived as text
//                        (the memo keeps every line until "清除显示"; --clear-monitor presses it
//                        after every round)
//   load_threads         busy threads that spun beside the run (--load)
//   line_replies         replies found in the simulator's log
//   line_gaps_ge_interval  pauses of 50 ms or more inside one reply on the line itself, from
//                        the simulator's log: there the line split the reply, and two packets
//                        are the right reading of it
//   operations_with_line_gaps  read-backs during which such a gap happened
//   wrong_results_without_line_gap  wrong results of the other read-backs
// Target: wrong_results, unexpected_messages and crashes 0; under --load,
// wrong_results_without_line_gap 0.
//
//   e2e_soak [--rounds N] [--clear-monitor] [--load N]
//     --rounds N       N read-backs of each kind, default 100
//     --load N         N threads spin beside the run (a busy machine), default 0
//     --logs DIR       keep the simulator's log of the faulty line (sim.log) and write the
//                      tool's own (tool.log) in DIR, to see what became of a wrong result
// The simulator is build/<preset>/sim/dunel-sim next to this program's folder, or $DUNEL_SIM.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/connection.h"
#include "app/main_window.h"
#include "app/prompts.h"
#include "app/real_clock.h"
#include "app/shell_features.h"
#include "app/string_grid.h"
#include "app/wire_log.h"
#include "bench_line_gaps.h"
#include "bench_measure.h"
#include "bench_window.h"
#include "comm/platform/port_map.h"

namespace {

constexpr int kSimCrashExit = 10;          // worker exit code: 10 + the simulator's abnormal ends
constexpr double kPacketInterval = 0.050;  // the window's packet interval, in seconds

// What a field shows, and a value it cannot show after a read-back (set without signals, so
// that no field check runs).
QString textOf(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText() + "#" + QString::number(c->currentIndex());
    if (auto* b = qobject_cast<QCheckBox*>(w)) return b->isChecked() ? "checked" : "unchecked";
    if (auto* g = qobject_cast<StringGrid*>(w)) {
        QStringList cells;
        for (int r = 1; r < g->gridRows(); ++r)
            for (int c = 0; c < g->gridCols(); ++c) cells << g->cell(c, r);
        return cells.join('|');
    }
    return {};
}

void spoil(QWidget* w, const QString& reference) {
    const QSignalBlocker block(w);
    if (auto* l = qobject_cast<QLabel*>(w)) l->setText("~");
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText("~");
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        c->setCurrentIndex(-1);
        if (c->isEditable()) c->setEditText("~");
    }
    if (auto* b = qobject_cast<QCheckBox*>(w)) b->setChecked(reference != "checked");
    if (auto* g = qobject_cast<StringGrid*>(w)) {  // the data columns; column 0 holds captions
        for (int r = 1; r < g->gridRows(); ++r)
            for (int c = 1; c < g->gridCols(); ++c) g->setCell(c, r, "~");
    }
}

struct Operation {
    const char* name;
    QPushButton* button;
    std::vector<QWidget*> fields;
    std::vector<QString> reference{};
    QStringList messages{};  // message boxes the read-back shows on the clean line
};

std::vector<QString> snapshot(const Operation& op) {
    std::vector<QString> s;
    for (QWidget* w : op.fields) s.push_back(textOf(w));
    return s;
}

void pumpFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

// Runs one read-back: spoils the fields, clicks, and waits until they show the reference (at
// most `limitMs`), then a little longer, so that a late packet that changes them is seen too.
std::vector<QString> readBack(Operation& op, int limitMs, int settleMs) {
    for (std::size_t i = 0; i < op.fields.size(); ++i)
        spoil(op.fields[i], op.reference.empty() ? QString() : op.reference[i]);
    op.button->click();
    QElapsedTimer t;
    t.start();
    std::vector<QString> last = snapshot(op);
    QElapsedTimer stable;
    stable.start();
    while (t.elapsed() < limitMs) {
        pumpFor(20);
        const auto now = snapshot(op);
        if (now != last) {
            last = now;
            stable.restart();
        }
        if (!op.reference.empty() && now == op.reference) break;
        if (op.reference.empty() && stable.elapsed() >= settleMs && t.elapsed() > settleMs) break;
    }
    pumpFor(settleMs);
    return snapshot(op);
}

class Simulator {
public:
    explicit Simulator(const QString& portsDir) : portsDir_(portsDir) {}
    ~Simulator() { stop(); }
    bool start(const QStringList& faults) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(simPath(), QStringList{"--port", "COM7", "--ports-dir", portsDir_} + faults);
        if (!process_.waitForStarted(10000)) return false;
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(portsDir_ + "/COM7") && t.elapsed() < 10000) QThread::msleep(20);
        return QFileInfo::exists(portsDir_ + "/COM7");
    }
    // True when the simulator was still running (it did not end on its own).
    bool stop() {
        if (process_.state() == QProcess::NotRunning)
            return process_.exitStatus() == QProcess::NormalExit;
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
        return true;
    }
    bool running() const { return process_.state() == QProcess::Running; }
    qint64 pid() const { return process_.processId(); }

private:
    QString portsDir_;
    QProcess process_;
};

int runWorker(int argc, char** argv, int rounds, bool clearMonitor, const std::string& logs) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    const std::filesystem::path root = dir.path().toStdString();
    std::filesystem::create_directories(root / "ports");
    KestrinComm32::platform::PortMap::setDefaultRoots(
        {(root / "ports").string(), (root / "missing").string(), "/dev"});
    const QString portsDir = QString::fromStdString((root / "ports").string());

    // The window lists the ports once, when it is made: the simulator comes first.
    const QStringList common{"--files", "20", "--seed", "5"};
    auto clean = std::make_unique<Simulator>(portsDir);
    if (!clean->start(common)) {
        std::fprintf(stderr, "e2e_soak: the simulator did not start (set DUNEL_SIM)\n");
        return 1;
    }
    BenchPrompter prompter;
    RealClock clock;
    TForm1 form(prompter, clock);
    dunel::app::installShellFeatures(form);
    const auto& w = form.widgets();

    std::vector<Operation> ops = {
        {"identity",
         w.refreshInfoButton,
         {w.modelLabel, w.hostFirmwareLabel, w.machineNumberLabel, w.moduleTypeLabel,
          w.moduleFirmwareLabel, w.moduleHardwareLabel, w.gprsModuleLabel}},
        {"recording_parameters",
         w.readStaticButton,
         {w.intervalEdit, w.cutoffEdit, w.prefixEdit, w.fileSnEdit}},
        {"directory", w.refreshDirButton, {w.fileGrid}},
        {"network",
         w.readGprsButton,
         {w.networkModeCombo, w.commModeCombo, w.userGroupEdit, w.smallGroupEdit, w.serverIpEdit,
          w.serverPortEdit, w.useDomainCheck, w.domainEdit, w.gsmMasterCheck, w.phoneEdit,
          w.apnEdit, w.vrsUserEdit, w.vrsPasswordEdit, w.sourceTableEdit}},
        {"vpn", w.readVpnButton, {w.vpnUserEdit, w.vpnPasswordEdit}},
        // The radio answers once the receiver passes the line through (pressed after opening).
        {"radio_table", w.readChannelsButton, {w.channelGrid}},
        {"air_rate", w.queryAirRateButton, {w.statusLabel}},
    };

    auto open = [&]() {
        const int i = w.portCombo->findText("COM7");
        if (i < 0) return false;
        w.portCombo->setCurrentIndex(i);
        w.openButton->click();
        if (w.openButton->text() != QStringLiteral("关闭串口")) return false;
        w.passThroughButton->click();
        pumpFor(300);
        return true;
    };

    // The reference: the same read-backs against the simulator on a clean line.
    {
        if (!open()) {
            std::fprintf(stderr, "e2e_soak: the clean simulator did not answer\n");
            return 1;
        }
        for (Operation& op : ops) {
            const qsizetype before = prompter.messages.size();
            op.reference = readBack(op, 5000, 600);
            op.messages = prompter.messages.mid(before);
            std::fprintf(
                stderr, "e2e_soak: %s reference: %s\n", op.name,
                qPrintable(
                    QStringList(op.reference.begin(), op.reference.end()).join(" / ").left(300)));
        }
        w.openButton->click();  // close
        pumpFor(100);
        clean->stop();
        clean.reset();
    }
    if (!prompter.messages.isEmpty())
        std::fprintf(stderr, "e2e_soak: messages on the clean line: %s\n",
                     qPrintable(prompter.messages.join(" | ")));

    const QString logDir = logs.empty() ? dir.path() : QString::fromStdString(logs);
    const QString simLog = logDir + "/sim.log";
    if (!logs.empty()) {
        auto wireLog = std::make_shared<dunel::app::WireLog>();
        auto* connection = form.feature<dunel::app::ConnectionFeature>();
        if (!connection || !wireLog->open((logDir + "/tool.log").toStdString())) {
            std::fprintf(stderr, "e2e_soak: cannot write the logs in %s\n", logs.c_str());
            return 1;
        }
        connection->setWireLog(wireLog);
    }
    Simulator faulty(portsDir);
    if (!faulty.start(common + QStringList{"--noise", "--split-ms", "30", "--reply-delay-ms", "200",
                                           "--log", simLog}) ||
        !open()) {
        std::fprintf(stderr, "e2e_soak: the faulty simulator did not answer\n");
        return 1;
    }
    LineGaps lineGaps(simLog.toStdString(), kPacketInterval);
    lineGaps.update();  // what opening the port brought
    prompter.messages.clear();
    int operations = 0, wrong = 0, simCrashes = 0, unexpected = 0;
    int gapOperations = 0, wrongWithoutGap = 0;
    long toolRss0 = -1, simRss0 = -1, toolRssHalf = -1;
    const std::string simProc = std::to_string(faulty.pid());
    for (int round = 0; round < rounds; ++round) {
        if (round == 1) {
            toolRss0 = rssKb("self");
            simRss0 = rssKb(simProc);
        }
        if (round == rounds / 2) toolRssHalf = rssKb("self");
        for (Operation& op : ops) {
            const qsizetype before = prompter.messages.size();
            const auto got = readBack(op, 5000, 300);
            ++operations;
            const int gaps = lineGaps.update();
            if (gaps > 0) {
                ++gapOperations;
                std::fprintf(stderr, "e2e_soak: round %d %s: %d gap(s) on the line\n", round,
                             op.name, gaps);
            }
            QStringList expected = op.messages;
            for (const QString& m : prompter.messages.mid(before)) {
                if (expected.removeOne(m)) continue;
                ++unexpected;
                std::fprintf(stderr, "e2e_soak: round %d %s message: %s\n", round, op.name,
                             qPrintable(m));
            }
            if (got != op.reference) {
                ++wrong;
                if (gaps == 0) ++wrongWithoutGap;
                for (std::size_t i = 0; i < got.size(); ++i)
                    if (got[i] != op.reference[i])
                        std::fprintf(stderr,
                                     "e2e_soak: round %d %s field %zu: \"%s\", not \"%s\"\n", round,
                                     op.name, i, qPrintable(got[i].left(200)),
                                     qPrintable(op.reference[i].left(200)));
            }
            if (!faulty.running()) {
                ++simCrashes;
                std::fprintf(stderr, "e2e_soak: the simulator ended in round %d\n", round);
                faulty.stop();
                return kSimCrashExit + simCrashes;
            }
        }
        if (clearMonitor) w.clearMonitorButton->click();
    }
    std::printf("operations=%d\n", operations);
    std::printf("wrong_results=%d\n", wrong);
    std::printf("line_replies=%ld\n", lineGaps.replies());
    std::printf("line_gaps_ge_interval=%d\n", lineGaps.gaps());
    std::printf("operations_with_line_gaps=%d\n", gapOperations);
    std::printf("wrong_results_without_line_gap=%d\n", wrongWithoutGap);
    std::printf("unexpected_messages=%d\n", unexpected);
    std::printf("monitor_lines=%d\n", w.monitorMemo->blockCount());
    std::printf("tool_rss_growth_kb=%ld\n", rounds > 1 ? rssKb("self") - toolRss0 : 0);
    std::printf("tool_rss_growth_late_kb=%ld\n", rounds > 1 ? rssKb("self") - toolRssHalf : 0);
    std::printf("sim_rss_growth_kb=%ld\n", rounds > 1 ? rssKb(simProc) - simRss0 : 0);
    std::fflush(stdout);
    w.openButton->click();
    pumpFor(100);
    return faulty.stop() ? 0 : kSimCrashExit + 1;
}

}  // namespace

// Threads that keep the cores busy until they are destroyed: a loaded machine, on which the
// tool's reader and framer threads wait for their turn.
class BusyThreads {
public:
    explicit BusyThreads(int n) {
        for (int i = 0; i < n; ++i)
            threads_.emplace_back([this] {
                unsigned long spins = 0;
                while (!stop_.load(std::memory_order_relaxed)) ++spins;
                sink_ += spins;
            });
    }
    ~BusyThreads() {
        stop_ = true;
        for (std::thread& t : threads_) t.join();
    }
    BusyThreads(const BusyThreads&) = delete;
    BusyThreads& operator=(const BusyThreads&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::atomic<unsigned long> sink_{0};
    std::vector<std::thread> threads_;
};

int main(int argc, char** argv) {
    int rounds = 100;
    int load = 0;
    bool worker = false;
    bool clearMonitor = false;
    std::string logs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--load") == 0 && i + 1 < argc)
            load = std::max(0, std::atoi(argv[++i]));
        if (std::strcmp(argv[i], "--logs") == 0 && i + 1 < argc) logs = argv[++i];
        if (std::strcmp(argv[i], "--worker") == 0) worker = true;
        if (std::strcmp(argv[i], "--clear-monitor") == 0) clearMonitor = true;
    }
    if (worker) return runWorker(argc, argv, rounds, clearMonitor, logs);

    // The window runs in a worker process, so that a crash of the tool is counted, not fatal.
    const pid_t pid = ::fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        std::string r = std::to_string(rounds);
        std::vector<char*> args{argv[0], const_cast<char*>("--worker"),
                                const_cast<char*>("--rounds"), r.data()};
        if (clearMonitor) args.push_back(const_cast<char*>("--clear-monitor"));
        if (!logs.empty()) {
            args.push_back(const_cast<char*>("--logs"));
            args.push_back(logs.data());
        }
        args.push_back(nullptr);
        ::execv("/proc/self/exe", args.data());
        _exit(127);
    }
    int status = 0;
    {
        const BusyThreads busy(load);  // started after the fork: the worker has none of them
        ::waitpid(pid, &status, 0);
    }
    std::printf("load_threads=%d\n", load);
    int crashes = 0;
    if (WIFSIGNALED(status)) {
        crashes = 1;
        std::fprintf(stderr, "e2e_soak: the tool ended by signal %d\n", WTERMSIG(status));
    } else if (WEXITSTATUS(status) >= kSimCrashExit) {
        crashes = WEXITSTATUS(status) - kSimCrashExit;
    }
    std::printf("crashes=%d\n", crashes);
    return crashes == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
