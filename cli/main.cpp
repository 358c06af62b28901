// dunelctl: every job of the window from the command line. Global options choose the port and
// the output form; each subcommand is one operation of the operations core.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>

#include "cli/context.h"
#include "cli/exit_codes.h"
#include "ops/text.h"

namespace {

// Binds the global options straight into ctx.globals, which every command reads through its
// Context.
void addGlobalOptions(CLI::App& app, dunel::cli::Globals& g) {
    auto* port = app.add_option("--port", g.port, "the port, COM<n>");
    app.add_option("--device", g.device, "a serial device file instead of a port name")
        ->excludes(port);
    app.add_option("--baud", g.baud, "line rate in bit/s (default 19200)")
        ->check(CLI::Validator([](std::string& v) { return dunel::cli::checkBaudRate(v); }, "RATE",
                               "rate"));
    app.add_flag("--json", g.json, "one JSON document on stdout");
    app.add_option("--timeout", g.timeoutS,
                   "time limit of each exchange in seconds (default: the protocol's own)")
        ->check(CLI::Validator(
            [](std::string& v) {
                char* end = nullptr;
                const double s = std::strtod(v.c_str(), &end);
                // strtod must consume the whole text and give a value above 0 and at most 86400,
                // so "0" and "1s" are refused; a given --timeout is therefore always positive,
                // which limitMs and timeoutMs rely on to tell it from the default 0.
                if (end != v.c_str() && *end == '\0' && s > 0 && s <= 86400) return std::string();
                return "'" + v + "' is not a time limit in seconds (above 0, at most 86400)";
            },
            "SECONDS", "seconds"));
    // The language of the receiver's and the window's messages (dunelctl's own stay English).
    app.add_option("--lang", "en, zh_TW or zh_CN (default: from LC_ALL, LC_MESSAGES, LANG)")
        ->check(CLI::Validator(
            [](std::string& v) {
                if (dunel::ops::parseTextLanguage(v)) return std::string();
                return "'" + v + "' is not a language (en, zh_TW or zh_CN)";
            },
            "LANG", "language"))
        ->each([](const std::string& v) {
            // The check above has already accepted v, so parseTextLanguage yields a value here.
            dunel::ops::applyTextLanguage(*dunel::ops::parseTextLanguage(v));
        });
}

}  // namespace

int main(int argc, char** argv) {
    using namespace dunel::cli;
    // The locale's language is applied first; a --lang given on the command line is applied during
    // parse and replaces it.
    dunel::ops::applyTextLanguage(dunel::ops::localeTextLanguage());
    Context ctx;
    CLI::App app{"dunelctl: manage a Dunel or Ardel GNSS receiver over a serial port", "dunelctl"};
    app.set_version_flag("--version", std::string("dunelctl ") + DUNEL_VERSION);
    app.require_subcommand(1);
    addGlobalOptions(app, ctx.globals);
    addPortsCommand(app, ctx);
    addInfoCommand(app, ctx);
    addStaticCommands(app, ctx);
    addFilesCommands(app, ctx);
    addNetworkCommands(app, ctx);
    addGgaCommands(app, ctx);
    addRadioCommands(app, ctx);
    addFirmwareCommand(app, ctx);
    addConfigCommands(app, ctx);
    addReceiverCommands(app, ctx);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help, version or error; it returns 0 for --help and --version, which
        // become kExitOk, and every other parse error becomes kExitUsage.
        const int rc = app.exit(e);
        return rc == 0 ? kExitOk : kExitUsage;
    }
    // kUnset remains only when no command body ran through runCommand; that is reported as an
    // internal fault.
    return ctx.exitCode == Context::kUnset ? kExitInternal : ctx.exitCode;
}
