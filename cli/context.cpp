/*
 * Maps failure kinds to exit codes and JSON names, and implements Context. The session is opened
 * on first use from --device or a COM<n> name and kept for the rest of the command. The identity
 * read is kept the same way on top of that session. Results leave through report and fail, which
 * print either one JSON document on stdout or text, with failure messages on stderr. runCommand
 * wraps each subcommand body, storing its exit code and turning any std::exception into
 * kExitInternal.
 */
#include "cli/context.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>

#include "cli/exit_codes.h"
#include "comm/RkCommDevice.h"
#include "ops/text.h"

namespace dunel::cli {

// Every enumerator has its own case; only a value outside them reaches the kExitInternal after the
// switch.
int exitCodeFor(ops::FailureKind kind) {
    switch (kind) {
        case ops::FailureKind::Invalid:
            return kExitUsage;
        case ops::FailureKind::OpenFailed:
            return kExitOpenFailed;
        case ops::FailureKind::NoAnswer:
            return kExitNoAnswer;
        case ops::FailureKind::PortLost:
            return kExitPortLost;
        case ops::FailureKind::Refused:
            return kExitRefused;
    }
    return kExitInternal;
}

const char* failureKindName(ops::FailureKind kind) {
    switch (kind) {
        case ops::FailureKind::Invalid:
            return "invalid";
        case ops::FailureKind::OpenFailed:
            return "open-failed";
        case ops::FailureKind::NoAnswer:
            return "no-answer";
        case ops::FailureKind::PortLost:
            return "port-lost";
        case ops::FailureKind::Refused:
            return "refused";
    }
    return "internal";
}

namespace {

// "COM<n>" with n from 1 to 255 -> n; nullopt for anything else.
std::optional<int> portNumber(const std::string& name) {
    // A length of 4 to 6 allows one to three digits after the case-sensitive "COM": "com3" and
    // "COM1000" are refused here, while "COM0" passes this test and is refused by the range check
    // below.
    if (name.size() < 4 || name.size() > 6 || name.compare(0, 3, "COM") != 0) return std::nullopt;
    int n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
        // At most three digits, so n stays at or below 999 before the range check.
        n = n * 10 + (name[i] - '0');
    }
    if (n < 1 || n > 255) return std::nullopt;
    return n;
}

}  // namespace

ops::Result<ops::Session*> Context::session() {
    // A failed open is not kept, so a later call in the same command tries again.
    if (session_) return session_.get();
    ops::SessionOptions options;
    options.baud = globals.baud;
    // --device wins over --port; main.cpp also declares the two options as excluding each other.
    if (!globals.device.empty()) {
        options.port.device = globals.device;
    } else if (globals.port.empty()) {
        return ops::failure(ops::FailureKind::Invalid,
                            "no port chosen: give --port COM<n> or --device PATH");
    } else if (auto n = portNumber(globals.port)) {
        options.port.portNo = *n;
    } else {
        return ops::failure(ops::FailureKind::Invalid,
                            "'" + globals.port + "' is not a port name (COM1 to COM255)");
    }
    auto opened = ops::Session::open(options, clock_);
    if (!opened) return opened.failure();
    session_ = std::move(opened).value();
    return session_.get();
}

int Context::limitMs(int protocolMs) const {
    // Example: --timeout 2.5 gives lround(2500.0) = 2500 ms for every exchange, whatever
    // protocolMs the caller passes; with the default 0 the protocol's value stands.
    if (globals.timeoutS <= 0) return protocolMs;
    return static_cast<int>(std::lround(globals.timeoutS * 1000.0));
}

std::optional<std::int64_t> Context::timeoutMs() const {
    if (globals.timeoutS <= 0) return std::nullopt;
    return std::llround(globals.timeoutS * 1000.0);
}

ops::Result<const ops::Identity*> Context::identity() {
    // Only a successful read is kept; a failure is returned and the next call reads again.
    if (identity_) return &*identity_;
    auto opened = session();
    if (!opened) return opened.failure();
    auto read = ops::readIdentity(*opened.value(), timeoutMs());
    if (!read) return read.failure();
    identity_ = std::move(read).value();
    return &*identity_;
}

std::string checkBaudRate(const std::string& text) {
    namespace kc = KestrinComm32;
    std::size_t used = 0;
    long value = 0;
    try {
        // std::stol throws when there are no digits or the value is out of range; used = 0 then
        // fails the test below.
        value = std::stol(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // The whole text must be digits, so "19200x" is refused, and the value must survive the round
    // trip through the driver's rate enum.
    if (used == text.size() && value > 0 && value <= 4000000 &&
        kc::BaudRateValue(kc::BaudRateFromValue(static_cast<int>(value))) == value)
        return {};
    std::string rates;
    // Walks the enumerators from br110 through br256000 as consecutive integers to list the
    // accepted rates in the message.
    for (int r = kc::br110; r <= kc::br256000; ++r)
        rates += (rates.empty() ? "" : ", ") +
                 std::to_string(kc::BaudRateValue(static_cast<kc::TBaudRate>(r)));
    return "'" + text + "' is not a line rate the serial driver supports (" + rates + ")";
}

int Context::succeed(nlohmann::json data, const std::string& text) {
    return report(std::move(data), text, kExitOk);
}

int Context::report(nlohmann::json data, const std::string& text, int code) {
    if (globals.json) {
        // An array or scalar is wrapped under "result" so that "ok" can be added as a key.
        if (!data.is_object()) data = nlohmann::json{{"result", std::move(data)}};
        // "ok" is true only for kExitOk; report called with kExitDifferences prints false.
        data["ok"] = code == kExitOk;
        std::cout << data.dump(2) << '\n';
    } else if (!text.empty()) {
        std::cout << text;
        if (text.back() != '\n') std::cout << '\n';
    }
    std::cout.flush();
    return code;
}

int Context::fail(const ops::Failure& failure) {
    return fail(failure, nlohmann::json::object());
}

// Keys of `details` are copied into "error" after "kind" and "messages", so a detail with either
// name replaces it.
int Context::fail(const ops::Failure& failure, const nlohmann::json& details) {
    if (globals.json) {
        nlohmann::json error{{"kind", failureKindName(failure.kind)},
                             {"messages", failure.messages}};
        if (details.is_object())
            for (const auto& [k, v] : details.items()) error[k] = v;
        nlohmann::json doc{{"ok", false}, {"error", std::move(error)}};
        std::cout << doc.dump(2) << '\n';
        std::cout.flush();
    } else {
        // In text mode stdout stays empty; each message goes to stderr on its own line.
        for (const auto& m : failure.messages) std::cerr << "dunelctl: " << m << '\n';
    }
    return exitCodeFor(failure.kind);
}

bool Context::showsProgress() const {
    return !globals.json && isatty(STDERR_FILENO) == 1;
}

void runCommand(Context& ctx, const std::function<int()>& body) {
    // A JSON document is data that scripts compare: its texts (the serial library's included)
    // stay in their source language whatever the language of the messages a person reads.
    if (ctx.globals.json) ops::applyTextLanguage(ops::TextLanguage::SimplifiedChinese);
    try {
        ctx.exitCode = body();
    } catch (const std::exception& e) {
        std::cerr << "dunelctl: internal error: " << e.what() << '\n';
        ctx.exitCode = kExitInternal;
    }
}

}  // namespace dunel::cli
