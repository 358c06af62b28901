// Test helpers: dunel-sim as a child process with its own ports folder, and a client on its
// pseudo-terminal that collects what the simulator sends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dunel::sim::test {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The output of a finished program.
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs dunel-sim with the arguments to its end (for --help and bad options).
RunResult runSimToEnd(const std::vector<std::string>& args);

// Runs a program to its end with `env` entries added ("NAME=value"; "NAME=" removes NAME),
// reading its stdout and stderr; killed when it runs longer than the timeout.
RunResult runToEnd(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {},
                   milliseconds timeout = milliseconds(60000));

// Runs a command to its end; its exit code, or -1 when it could not start.
int runCommand(const std::vector<std::string>& argv);

// The command prefix that runs a program without CAP_SYS_ADMIN, as an ordinary user is; empty
// when setpriv is not there.
std::vector<std::string> withoutSysAdmin();

class SimProcess {
public:
    // Starts dunel-sim with "--ports-dir <temp>/ports" and the arguments, and reads its port
    // line. `env` entries "NAME=value" are added to the environment; withPortsDir false leaves
    // the ports folder to the simulator's default; `wrapper` is a command that runs it (such as
    // setpriv with its options).
    explicit SimProcess(std::vector<std::string> args, std::vector<std::string> env = {},
                        bool withPortsDir = true, std::vector<std::string> wrapper = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool started() const { return !ptyPath_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& line() const { return line_; }          // the whole port line
    const std::string& portName() const { return portName_; }  // "COM<n>"
    const std::string& ptyPath() const { return ptyPath_; }
    std::string portsDir() const { return dir_.path() + "/ports"; }
    const TempDir& dir() const { return dir_; }
    pid_t pid() const { return pid_; }

    // Sends the signal and waits (up to 10 s, then SIGKILL); returns the exit code, or 128 +
    // signal when the process was killed by one.
    int stop(int sig);
    // Reads what the process wrote to stderr so far (after stop(): all of it).
    std::string stderrText();

private:
    TempDir dir_;
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string line_, portName_, ptyPath_, error_, stderr_;
};

// A client on the simulator's pty, raw mode. It keeps everything received in a buffer that the
// await functions search and consume.
class PtyClient {
public:
    explicit PtyClient(const std::string& path);
    ~PtyClient();
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close();
    void write(std::span<const std::uint8_t> bytes);
    void write(std::string_view text);

    // Reads for the whole duration; appends to the buffer.
    void pump(milliseconds duration);
    // Reads until pred(buffer) holds or the timeout passes; returns pred's last result.
    bool pumpUntil(const std::function<bool(const Bytes&)>& pred, milliseconds timeout);

    // The first "$$" frame with these letters (length field + 9 bytes), consuming the buffer up
    // to its end; nullopt on timeout.
    std::optional<Bytes> awaitFrame(char first, char second,
                                    milliseconds timeout = milliseconds(3000));
    // A loader reply "$$V" + second: 9 bytes for 'S', 13 for 'X'.
    std::optional<Bytes> awaitLoaderReply(char second, milliseconds timeout = milliseconds(3000));
    // A radio frame 0x96 .. with this letter at byte 3 (byte 1 + 2 bytes long).
    std::optional<Bytes> awaitRadio(std::uint8_t letter, milliseconds timeout = milliseconds(3000));
    // A text line (up to and with its LF) that starts with the prefix.
    std::optional<std::string> awaitLine(std::string_view prefix,
                                         milliseconds timeout = milliseconds(3000));

    Bytes& buffer() { return buffer_; }
    void clear() { buffer_.clear(); }

private:
    bool readOnce(milliseconds wait);
    Bytes take(std::size_t at, std::size_t total);

    int fd_ = -1;
    Bytes buffer_;
};

// Receiver frame bytes as the tool sends them.
Bytes frame(char first, char second, const Bytes& payload = {});

// Searches needle in haystack from `from`; npos when absent.
std::size_t find(const Bytes& haystack, std::string_view needle, std::size_t from = 0);

}  // namespace dunel::sim::test
