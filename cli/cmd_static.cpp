// dunelctl static get|set: the recording interval, cut-off angle, file-name prefix and file
// serial number, read and written with the window's requests, pauses and checks.
#include <iostream>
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
    // A prefix or serial number that the window would cut is named by its option.
    std::vector<std::string> messages;
    if (choice.interval)
        if (auto m = ops::numberRefusal(ops::kIntervalField, *choice.interval))
            messages.push_back(*m);
    if (choice.cutoff)
        if (auto m = ops::numberRefusal(ops::kCutoffField, *choice.cutoff)) messages.push_back(*m);
    if (choice.prefix)
        if (auto m = ops::prefixRefusal("--prefix", *choice.prefix)) messages.push_back(*m);
    if (choice.fileSn)
        if (auto m = ops::fileSnRefusal("--file-sn", *choice.fileSn)) messages.push_back(*m);
    if (!messages.empty()) return ops::Failure{ops::FailureKind::Invalid, std::move(messages)};
    return ops::staticParamsFromTexts(textsOf(choice));
}

ops::Result<StaticWritten> writeStaticChoice(Context& ctx, ops::Session& session,
                                             const StaticChoice& choice) {
    auto checked = checkStaticChoice(choice);
    if (!checked) return checked.failure();
    StaticWritten written{checked.value(), {}};
    ops::StaticParams& params = written.params;
    const int limit = ctx.limitMs(ops::kStaticReplyLimitMs);
    if (!choice.complete()) {
        const auto current = ops::readStaticParams(session, limit);
        if (!current) return current.failure();
        // The values kept are those the window's fields would hold after the read-back: one
        // that the field check refuses goes back as the field's reset value.
        const ops::StaticShown now = ops::staticAsShown(current.value());
        if (!choice.interval) params.interval = now.params.interval;
        if (!choice.cutoff) params.cutoff = now.params.cutoff;
        if (!choice.prefix) params.prefix = now.params.prefix;
        if (!choice.fileSn) params.fileSn = now.params.fileSn;
        for (const auto& reset : now.resets) {
            const bool given =
                std::string(reset.key) == "interval" ? bool(choice.interval) : bool(choice.cutoff);
            if (!given) written.resets.push_back(reset);
        }
    }
    const auto done = ops::writeStaticParams(session, params, limit);
    if (!done) return done.failure();
    return written;
}

nlohmann::json resetsJson(const std::vector<ops::StaticReset>& resets) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& r : resets)
        list.push_back(
            {{"key", r.key}, {"receiver", r.received}, {"value", r.shown}, {"message", r.message}});
    return list;
}

void noteResets(const Context& ctx, const std::vector<ops::StaticReset>& resets, const char* what) {
    if (ctx.globals.json) return;
    for (const auto& r : resets)
        std::cerr << "dunelctl: warning: " << r.message << " (the receiver holds " << r.key << ' '
                  << r.received << "; " << r.shown << ' ' << what << ")\n";
}

namespace {

// The values one a line; a value reset by the field check shows the receiver's own beside it.
std::string staticText(const ops::StaticParams& p,
                       const std::vector<ops::StaticReset>& resets = {}) {
    auto beside = [&](const char* key) {
        for (const auto& r : resets)
            if (std::string(r.key) == key)
                return " (receiver holds " + std::to_string(r.received) + ")";
        return std::string();
    };
    std::ostringstream text;
    text << "interval: " << int(p.interval) << " s" << beside("interval") << '\n'
         << "cutoff: " << int(p.cutoff) << " deg" << beside("cutoff") << '\n'
         << "prefix: " << ops::prefixText(p) << '\n'
         << "file_sn: " << ops::fileSnText(p) << '\n';
    return text.str();
}

int getStatic(Context& ctx) {
    auto session = ctx.session();
    if (!session) return ctx.fail(session.failure());
    const auto p = ops::readStaticParams(*session.value(), ctx.limitMs(ops::kStaticReplyLimitMs));
    if (!p) return ctx.fail(p.failure());
    // Shown as the window shows it: a value its field check refuses is shown as the reset
    // value, with the receiver's own and the check's message as a warning.
    const ops::StaticShown shown = ops::staticAsShown(p.value());
    noteResets(ctx, shown.resets, "shown");
    nlohmann::json doc = staticJson(shown.params);
    if (!shown.resets.empty()) doc["warnings"] = resetsJson(shown.resets);
    return ctx.succeed(doc, staticText(shown.params, shown.resets));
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
    const StaticWritten& w = written.value();
    noteResets(ctx, w.resets, "written");
    nlohmann::json doc = staticJson(w.params);
    if (!w.resets.empty()) doc["warnings"] = resetsJson(w.resets);
    return ctx.succeed(
        doc, std::string(ops::trText("ops", ops::kStaticWritten)) + "\n" + staticText(w.params));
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
