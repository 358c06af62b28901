// dunelctl gga com1|com2|off and monitor: the diagnostics page's GGA buttons, and its monitor
// memo as a stream on stdout (with --nmea, GGA sentences decoded into their fix).
#include <csignal>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "cli/context.h"
#include "ops/console.h"
#include "ops/nmea.h"

namespace dunel::cli {
namespace {

using nlohmann::json;

// The target is one of com1, com2 or off, as the option's check allows only these; anything that
// is neither com1 nor com2 selects Off. The steps are written without waiting for replies, and the
// report counts their bytes.
int ggaCommand(Context& ctx, const std::string& target) {
    const ops::GgaOutput output = target == "com1"   ? ops::GgaOutput::Com1
                                  : target == "com2" ? ops::GgaOutput::Com2
                                                     : ops::GgaOutput::Off;
    auto session = ctx.session();
    if (!session) return ctx.fail(session.failure());
    ops::Session& s = *session.value();
    // The steps are kept in a variable so the byte count covers exactly what was sent.
    const auto steps = ops::ggaOutputSteps(output);
    ops::runConsoleSteps(s, steps);
    // Nothing answers these lines: done means that every byte has gone to the port.
    if (!s.flush()) return ctx.fail(s.lostFailure());
    // The count sums every step's bytes: two steps of 10 and 14 bytes report 24.
    std::size_t bytes = 0;
    for (const auto& step : steps) bytes += step.bytes.size();
    const std::string text =
        output == ops::GgaOutput::Off
            ? "GPRS output off: sent \"Unlogall\" (every log stopped) and the board's "
              "output-off packet"
            : "GGA output on " + std::string(target == "com1" ? "COM1" : "COM2") +
                  " switched on and saved";
    return ctx.succeed({{"output", target}, {"bytes_written", bytes}}, text);
}

// The handler is the only thing that sets this flag; it is volatile sig_atomic_t so the loop sees
// the handler's write. Each monitor run clears it first.
volatile std::sig_atomic_t stopRequested = 0;

extern "C" void onStopSignal(int) {
    stopRequested = 1;
}

// The seconds use %05.2f, a width of five including two decimals: 7.5 becomes "07.50", giving
// "09:05:07.50".
std::string timeText(const ops::GgaFix::Time& t) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%05.2f", t.hours, t.minutes, t.seconds);
    return buffer;
}

// An absent field becomes JSON null rather than being left out, so every fix object has the same
// keys.
template <class T>
json orNull(const std::optional<T>& v) {
    return v ? json(*v) : json(nullptr);
}

json fixJson(const ops::GgaFix& f) {
    return {{"talker", f.talker},
            {"time", f.time ? json(timeText(*f.time)) : json(nullptr)},
            {"quality", f.quality},
            {"quality_name", ops::fixQualityName(f.quality)},
            {"satellites", orNull(f.satellites)},
            {"hdop", orNull(f.hdop)},
            {"latitude", orNull(f.latitude)},
            {"longitude", orNull(f.longitude)},
            {"height", orNull(f.height)},
            {"geoid_separation", orNull(f.geoidSeparation)},
            {"age_of_corrections", orNull(f.ageOfCorrections)},
            {"station", orNull(f.station)}};
}

// An absent value shows as "-". A negative decimals count keeps the stream's default format;
// otherwise the value is fixed to that many places, as with eight for latitude and longitude.
template <class T>
std::string shown(const std::optional<T>& v, int decimals = -1) {
    if (!v) return "-";
    std::ostringstream out;
    if (decimals >= 0) out.setf(std::ios::fixed), out.precision(decimals);
    out << *v;
    return out.str();
}

// One line per fix: time, quality, satellites, HDOP, position, height, age of corrections.
std::string fixText(const ops::GgaFix& f) {
    std::ostringstream out;
    out << (f.time ? timeText(*f.time) : std::string("--:--:--")) << "  "
        << ops::fixQualityName(f.quality) << "  sats " << shown(f.satellites) << "  hdop "
        << shown(f.hdop) << "  lat " << shown(f.latitude, 8) << "  lon " << shown(f.longitude, 8)
        << "  height " << shown(f.height, 3) << " m  age " << shown(f.ageOfCorrections)
        << (f.ageOfCorrections ? " s" : "");
    if (f.station) out << "  station " << *f.station;
    return out.str();
}

// Any status other than BadChecksum is called malformed; the caller only asks for statuses that
// are neither Ok nor NotGga.
const char* invalidGgaText(ops::GgaStatus status) {
    return status == ops::GgaStatus::BadChecksum ? "GGA with a bad checksum: " : "malformed GGA: ";
}

// The handlers are installed first, then packets are read until a stop signal, the deadline or a
// read failure. The old handlers are restored before any return, including a failure.
int monitorCommand(Context& ctx, bool nmea, double durationS) {
    auto session = ctx.session();
    if (!session) return ctx.fail(session.failure());
    ops::Session& s = *session.value();

    stopRequested = 0;
#ifdef _WIN32
    // Ctrl+C, Ctrl+Break and a termination request through the C library's handlers.
    using Handler = void (*)(int);
    const Handler oldInt = std::signal(SIGINT, onStopSignal);
    const Handler oldTerm = std::signal(SIGTERM, onStopSignal);
    const Handler oldBreak = std::signal(SIGBREAK, onStopSignal);
#else
    // Value-initialisation leaves sa_flags at zero, and the mask is emptied so no extra signals
    // are blocked during the handler.
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction oldInt {
    }, oldTerm{};
    sigaction(SIGINT, &action, &oldInt);
    sigaction(SIGTERM, &action, &oldTerm);
#endif

    json lines = json::array();
    json fixes = json::array();
    std::size_t invalid = 0;
    const std::int64_t start = s.clock().nowMs();
    // A duration of 0, the option's default, means no end. For example, 2.5 s gives start + 2500
    // ms.
    const std::int64_t end =
        durationS > 0 ? start + static_cast<std::int64_t>(durationS * 1000.0) : INT64_MAX;
    std::optional<ops::Failure> failure;
    while (!stopRequested) {
        const std::int64_t now = s.clock().nowMs();
        if (now >= end) break;
        // The wait is at most 200 ms, so the stop flag is checked at least that often. Near the
        // end the wait shrinks: with 80 ms left it waits 80.
        auto next = s.nextPacket(static_cast<int>(std::min<std::int64_t>(200, end - now)));
        if (!next) {
            failure = next.failure();
            break;
        }
        // An empty value means no packet arrived within the wait, so the loop checks the flag and
        // deadline again.
        if (!next.value()) continue;
        const auto text = ops::monitorLine(next.value()->bytes);
        // Packets that carry no monitor text are skipped.
        if (!text) continue;
        std::istringstream split(*text);
        // One packet may hold several lines. Each line is recorded raw in the document even when
        // it is shown decoded.
        for (std::string line; std::getline(split, line);) {
            lines.push_back(line);
            std::string shownLine = line;
            if (nmea) {
                const ops::GgaDecode gga = ops::decodeGga(line);
                if (gga.status == ops::GgaStatus::Ok) {
                    fixes.push_back(fixJson(gga.fix));
                    shownLine = fixText(gga.fix);
                } else if (gga.status != ops::GgaStatus::NotGga) {
                    ++invalid;
                    shownLine = invalidGgaText(gga.status) + line;
                }
            }
            // With --json nothing streams; only the final document is printed.
            if (!ctx.globals.json) std::cout << shownLine << '\n' << std::flush;
        }
    }
#ifdef _WIN32
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    std::signal(SIGBREAK, oldBreak);
#else
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
#endif
    // On a read failure, the lines collected so far are not reported.
    if (failure) return ctx.fail(*failure);

    // The elapsed time comes from the session clock, so it also covers runs ended by a signal.
    json doc{{"seconds", static_cast<double>(s.clock().nowMs() - start) / 1000.0},
             {"lines", lines}};
    if (nmea) {
        doc["fixes"] = fixes;
        doc["invalid_gga"] = invalid;
    }
    // The text is empty because every line was already printed as it came.
    return ctx.succeed(doc, "");
}

}  // namespace

void addGgaCommands(CLI::App& app, Context& ctx) {
    // The shared pointers keep the option storage alive after this function returns, because the
    // callbacks run later, during parsing.
    auto target = std::make_shared<std::string>();
    auto* gga = app.add_subcommand(
        "gga",
        "GGA output: on the receiver's COM1 or COM2 (and saved), or off with the GPRS output");
    gga->add_option("target", *target, "com1, com2 or off")
        ->required()
        ->check(CLI::IsMember({"com1", "com2", "off"}));
    gga->callback(
        [&ctx, target] { runCommand(ctx, [&ctx, target] { return ggaCommand(ctx, *target); }); });

    auto nmea = std::make_shared<bool>(false);
    auto duration = std::make_shared<double>(0);
    auto* monitor = app.add_subcommand(
        "monitor", "print the receiver's text as it comes, until Ctrl-C or the duration");
    monitor->add_flag("--nmea", *nmea, "decode GGA sentences into their fix");
    monitor->add_option("--duration", *duration, "stop after this many seconds")
        ->check(CLI::PositiveNumber);
    monitor->callback([&ctx, nmea, duration] {
        runCommand(ctx, [&ctx, nmea, duration] { return monitorCommand(ctx, *nmea, *duration); });
    });
}

}  // namespace dunel::cli
