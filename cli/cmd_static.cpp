// dunelctl static get|set: the recording interval, cut-off angle, file-name prefix and file
// serial number, read and written with the window's requests, pauses and checks.
#include <sstream>

#include "cli/context.h"
#include "cli/static_values.h"
#include "ops/session.h"

namespace dunel::cli {

nlohmann::json staticJson(const ops::StaticParams& p) {
    return {{"interval", p.interval},
            {"cutoff", p.cutoff},
            {"prefix", ops::prefixText(p)},
            {"file_sn", ops::fileSnText(p)}};
}

namespace {

// Texts that pass every check, for the values not given (they are replaced by the receiver's
// before anything is written).
ops::StaticFieldTexts textsOf(const StaticChoice& c) {
    return {c.interval.value_or("5"),
            c.cutoff.value_or("12"),
            {c.prefix.value_or("0")},
            {c.fileSn.value_or("001")}};
}

}  // namespace

std::optional<std::string> staticValueRefusal(const std::string& key, const std::string& text) {
    StaticChoice c;
    if (key == "interval") c.interval = text;
    if (key == "cutoff") c.cutoff = text;
    if (key == "prefix") c.prefix = text;
    if (key == "file_sn") c.fileSn = text;
    const auto r = ops::staticParamsFromTexts(textsOf(c));
    if (r) return std::nullopt;
    return r.failure().messages.front();
}

ops::Result<ops::StaticParams> checkStaticChoice(const StaticChoice& choice) {
    return ops::staticParamsFromTexts(textsOf(choice));
}

ops::Result<ops::StaticParams> writeStaticChoice(Context& ctx, ops::Session& session,
                                                 const StaticChoice& choice) {
    auto checked = checkStaticChoice(choice);
    if (!checked) return checked.failure();
    ops::StaticParams params = checked.value();
    const int limit = ctx.limitMs(ops::kStaticReplyLimitMs);
    if (!choice.complete()) {
        const auto current = ops::readStaticParams(session, limit);
        if (!current) return current.failure();
        const ops::StaticParams& now = current.value();
        if (!choice.interval) params.interval = now.interval;
        if (!choice.cutoff) params.cutoff = now.cutoff;
        if (!choice.prefix) params.prefix = now.prefix;
        if (!choice.fileSn) params.fileSn = now.fileSn;
    }
    const auto done = ops::writeStaticParams(session, params, limit);
    if (!done) return done.failure();
    return params;
}

namespace {

std::string staticText(const ops::StaticParams& p) {
    std::ostringstream text;
    text << "interval: " << int(p.interval) << " s\n"
         << "cutoff: " << int(p.cutoff) << " deg\n"
         << "prefix: " << ops::prefixText(p) << '\n'
         << "file_sn: " << ops::fileSnText(p) << '\n';
    return text.str();
}

int getStatic(Context& ctx) {
    auto session = ctx.session();
    if (!session) return ctx.fail(session.failure());
    const auto p = ops::readStaticParams(*session.value(), ctx.limitMs(ops::kStaticReplyLimitMs));
    if (!p) return ctx.fail(p.failure());
    return ctx.succeed(staticJson(p.value()), staticText(p.value()));
}

int setStatic(Context& ctx, const StaticChoice& choice) {
    if (choice.empty())
        return ctx.fail(ops::failure(ops::FailureKind::Invalid,
                                     "nothing to set: give --interval, --cutoff, --prefix or "
                                     "--file-sn"));
    // Everything given is checked before the port is opened: a refused value sends nothing.
    if (auto checked = checkStaticChoice(choice); !checked) return ctx.fail(checked.failure());
    auto session = ctx.session();
    if (!session) return ctx.fail(session.failure());
    const auto written = writeStaticChoice(ctx, *session.value(), choice);
    if (!written) return ctx.fail(written.failure());
    return ctx.succeed(staticJson(written.value()),
                       std::string(ops::kStaticWritten) + "\n" + staticText(written.value()));
}

}  // namespace

void addStaticCommands(CLI::App& app, Context& ctx) {
    auto* group = app.add_subcommand("static", "the static recording parameters");
    group->require_subcommand(1);

    auto* get =
        group->add_subcommand("get", "read interval, cut-off angle, prefix and serial number");
    get->callback([&ctx] { runCommand(ctx, [&ctx] { return getStatic(ctx); }); });

    auto choice = std::make_shared<StaticChoice>();
    auto* set = group->add_subcommand(
        "set", "write the values given; the others keep what the receiver holds");
    set->add_option("--interval", choice->interval, "recording interval in seconds, 0 to 60");
    set->add_option("--cutoff", choice->cutoff, "elevation cut-off angle in degrees, 0 to 89");
    set->add_option("--prefix", choice->prefix, "file-name prefix, one character");
    set->add_option("--file-sn", choice->fileSn,
                    "file serial number, one to three characters (zeros put in front)");
    // The window writes these without a confirmation; --yes is taken so that scripts may give it
    // to every write.
    set->add_flag("--yes", choice->yes, "accepted; the write needs no confirmation");
    set->callback(
        [&ctx, choice] { runCommand(ctx, [&ctx, choice] { return setStatic(ctx, *choice); }); });
}

}  // namespace dunel::cli
