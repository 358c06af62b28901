// dunelctl restore-baud | gprs-signal start|stop: two service jobs of the window without a
// record to read or write. restore-baud asks the receiver to set its internal port back to the
// default baud rate ("$$SRST", then "$$SR" awaited for up to 15 s, the same message either way,
// as the window shows it). gprs-signal starts or stops the GPRS modem's signal-strength test
// ('G' 'Q' frames); the receiver's report comes as plain text, which `dunelctl monitor` shows.
#include <iostream>

#include "cli/context.h"
#include "link/board_packet.h"
#include "link/network_records.h"
#include "link/sync_reply.h"
#include "ops/console.h"
#include "ops/sync_wait.h"

namespace dunel::cli {

namespace {

// The window's status lines of the signal test, without their line break.
std::string statusLine(const char* text) {
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

int restoreBaud(Context& ctx) {
    auto opened = ctx.session();
    if (!opened) return ctx.fail(opened.failure());
    ops::Session& session = *opened.value();
    if (ctx.showsProgress())
        std::cerr << ops::trText("ops", ops::kRestoringBaudStatus) << '\n' << std::flush;
    const ops::SyncResult r = session.syncExchange(link::kRestoreBaudRequest,
                                                   link::SyncReply::RestoreBaud, ctx.timeoutMs());
    if (r.outcome == ops::WaitOutcome::PortLost) return ctx.fail(session.lostFailure());
    // The window shows the same message whether the reply came or the time ran out; the JSON
    // tells the two apart.
    const bool answered = r.outcome == ops::WaitOutcome::Done;
    return ctx.succeed(
        {{"answered", answered}, {"message", ops::trText("ops", ops::kRestoredBaudMessage)}},
        std::string(ops::trText("ops", ops::kRestoredBaudMessage)) +
            (answered ? "" : "\n(the receiver did not answer within the time limit)"));
}

int signalTest(Context& ctx, bool start) {
    auto opened = ctx.session();
    if (!opened) return ctx.fail(opened.failure());
    ops::Session& session = *opened.value();
    session.write(link::signalTestFrame(start));
    // Nothing answers the frame itself: done means that it has gone to the port.
    if (!session.flush()) return ctx.fail(session.lostFailure());
    const std::string status = statusLine(
        ops::trText("ops", start ? ops::kSignalTestStartedStatus : ops::kSignalTestStoppedStatus));
    return ctx.succeed({{"test", start ? "start" : "stop"}, {"message", status}}, status);
}

}  // namespace

void addReceiverCommands(CLI::App& app, Context& ctx) {
    auto* restore = app.add_subcommand(
        "restore-baud", "set the receiver's internal port back to its default baud rate");
    restore->callback([&ctx] { runCommand(ctx, [&ctx] { return restoreBaud(ctx); }); });

    auto* signal = app.add_subcommand("gprs-signal", "the GPRS modem's signal-strength test");
    signal->require_subcommand(1);
    for (const bool start : {true, false}) {
        auto* sub = signal->add_subcommand(
            start ? "start" : "stop",
            start ? "start the test (its report: dunelctl monitor)" : "stop the test");
        sub->callback(
            [&ctx, start] { runCommand(ctx, [&ctx, start] { return signalTest(ctx, start); }); });
    }
}

}  // namespace dunel::cli
