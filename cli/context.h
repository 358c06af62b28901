// What every dunelctl command shares: the global options, the session on the chosen port
// (opened on first use), and the output in the chosen form (text or one JSON document).
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "ops/clock.h"
#include "ops/identity.h"
#include "ops/result.h"
#include "ops/session.h"

namespace dunel::cli {

struct Globals {
    std::string port;    // "COM<n>"
    std::string device;  // a device file, instead of a port name
    int baud = 19200;
    bool json = false;
    double timeoutS = 0;  // 0: each exchange keeps the protocol's own time limit
};

// CLI11's check of --baud: the rates the serial driver lists, with an English message.
std::string checkBaudRate(const std::string& text);

class Context {
public:
    Globals globals;

    ::Clock& clock() { return clock_; }
    // The session on the chosen port, opened on first use. Invalid when no port was chosen;
    // OpenFailed with the window's explanation when it cannot be opened.
    ops::Result<ops::Session*> session();
    // The time limit of an exchange: the protocol's own, or --timeout when given.
    int limitMs(int protocolMs) const;
    // --timeout in milliseconds when given (for exchanges whose limit lives in a rule table).
    std::optional<std::int64_t> timeoutMs() const;
    // The receiver's identity ('S' 'I' then 'S' 'H', within --timeout when given), read once per
    // command on the session and kept, a partial one included (see ops::Identity::timeouts).
    // Fails as session() does, or with PortLost.
    ops::Result<const ops::Identity*> identity();
    // Set once the receiver passes its data link through to the radio during this command, so
    // that the radio's sections switch it only once.
    bool radioPassThroughOn = false;

    // Ends a command with success: prints `data` (as one JSON document, with "ok": true
    // added) or `text` (as it is, followed by a newline when it lacks one). Returns 0.
    int succeed(nlohmann::json data, const std::string& text);
    // Ends a command with the failure: messages on stderr (JSON: {"ok": false, "error":
    // {"kind", "messages"}} on stdout). Returns the exit code of its kind.
    int fail(const ops::Failure& failure);
    // The same with more fields in the JSON "error" object (such as a profile's errors).
    int fail(const ops::Failure& failure, const nlohmann::json& details);
    // Ends a command that has a result to show but does not end with success (config apply
    // with differences): prints `data` ("ok": false added) or `text` on stdout, returns `code`.
    int report(nlohmann::json data, const std::string& text, int code);
    // Progress on stderr, only when stderr is a terminal and the output is not JSON.
    bool showsProgress() const;

    // The exit code of the command that ran (set by runCommand).
    int exitCode = kUnset;
    static constexpr int kUnset = -1;

private:
    ops::SteadyClock clock_;
    std::unique_ptr<ops::Session> session_;
    std::optional<ops::Identity> identity_;
};

// Runs a command's body and keeps its exit code; an exception becomes an internal fault
// reported like any failure. With --json the texts of the window keep their source language.
void runCommand(Context& ctx, const std::function<int()>& body);

// Each file of commands adds its subcommands to the application.
void addPortsCommand(CLI::App& app, Context& ctx);
void addInfoCommand(CLI::App& app, Context& ctx);
void addStaticCommands(CLI::App& app, Context& ctx);    // static get|set
void addFilesCommands(CLI::App& app, Context& ctx);     // files list|delete|format
void addNetworkCommands(CLI::App& app, Context& ctx);   // network get|set, vpn get|set
void addGgaCommands(CLI::App& app, Context& ctx);       // gga com1|com2|off, monitor
void addRadioCommands(CLI::App& app, Context& ctx);     // radio connect|channels|rate
void addFirmwareCommand(CLI::App& app, Context& ctx);   // firmware FILE --target
void addConfigCommands(CLI::App& app, Context& ctx);    // config save|apply
void addReceiverCommands(CLI::App& app, Context& ctx);  // restore-baud, gprs-signal start|stop

}  // namespace dunel::cli
