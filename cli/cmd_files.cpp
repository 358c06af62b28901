// dunelctl files list|delete|format: the receiver's recorded files, listed in pages of eight,
// deleted by name, or all wiped by a format that waits for the receiver's echo.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "cli/context.h"
#include "ops/directory.h"
#include "ops/session.h"

namespace dunel::cli {

namespace {

// The creation time as "2009-07-15 09:05" (the entry holds no seconds).
std::string isoTime(const link::DirEntry& e) {
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", (e.date >> 9) + 1980u,
                  (e.date >> 5) & 0x0Fu, e.date & 0x1Fu, unsigned(e.time >> 11),
                  (e.time >> 5) & 0x3Fu);
    return text;
}

nlohmann::json fileJson(int number, const link::DirEntry& e) {
    return {{"number", number},      {"name", ops::entryShortName(e)},
            {"size", e.size},        {"size_text", link::fileSizeText(e.size)},
            {"created", isoTime(e)}, {"created_text", link::creationTimeText(e.date, e.time)}};
}

// A confirmation on the command line is --yes; without it nothing is sent.
int needsYes(Context& ctx, const std::string& what) {
    return ctx.fail(ops::failure(ops::FailureKind::Invalid,
                                 what + ", which cannot be undone: give --yes to confirm"));
}

int listCommand(Context& ctx) {
    auto session = ctx.session();
    if (!session) return ctx.fail(session.failure());
    const auto listed =
        ops::listDirectory(*session.value(), ctx.limitMs(ops::kDirectoryReplyLimitMs));
    if (!listed) return ctx.fail(listed.failure());
    const auto& files = listed.value().entries;
    nlohmann::json list = nlohmann::json::array();
    std::ostringstream text;
    int number = 0;
    for (const auto& e : files) {
        list.push_back(fileJson(++number, e));
        char line[64];
        std::snprintf(line, sizeof line, "%4d  %-12s  %8s  ", number,
                      ops::entryShortName(e).c_str(), link::fileSizeText(e.size).c_str());
        text << line << ops::entryTimeText(e) << '\n';
    }
    // Nothing listed: the window's status text, "没有记录文件！" for an empty receiver but
    // "已经刷新目录！" for a first reply too short to hold an entry.
    if (files.empty() && !listed.value().status.empty()) text << listed.value().status << '\n';
    return ctx.succeed({{"files", list}}, text.str());
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The entry a name given on the command line means: its name without padding ("A0010003.DAT"),
// its base name alone ("A0010003"), or its name cell with the padding; letters in any case.
const link::DirEntry* findEntry(const std::vector<link::DirEntry>& entries,
                                const std::string& name) {
    const std::string want = upper(name);
    for (const auto& e : entries) {
        const std::string shortName = upper(ops::entryShortName(e));
        const std::string base = shortName.substr(0, shortName.find('.'));
        if (want == shortName || want == base || want == upper(ops::entryNameText(e))) return &e;
    }
    return nullptr;
}

int deleteCommand(Context& ctx, const std::vector<std::string>& names, bool yes) {
    if (!yes) return needsYes(ctx, "files delete deletes the named files");
    if (names.size() > static_cast<std::size_t>(ops::kMaxDeleteFiles))
        return ctx.fail(
            ops::failure(ops::FailureKind::Invalid, ops::trText("ops", ops::kTooManyRows)));
    auto session = ctx.session();
    if (!session) return ctx.fail(session.failure());
    ops::Session& s = *session.value();
    // The names are looked up in a fresh listing: the request carries the base-name bytes as
    // the receiver sent them.
    const auto files = ops::listFiles(s, ctx.limitMs(ops::kDirectoryReplyLimitMs));
    if (!files) return ctx.fail(files.failure());
    std::vector<const link::DirEntry*> chosen;
    std::vector<std::string> missing;
    for (const auto& name : names) {
        const link::DirEntry* e = findEntry(files.value(), name);
        if (!e) {
            missing.push_back("no file " + name + " on the receiver");
            continue;
        }
        // Named twice: the request carries each base name once.
        if (std::any_of(chosen.begin(), chosen.end(),
                        [&](const link::DirEntry* c) { return c->baseName == e->baseName; }))
            continue;
        chosen.push_back(e);
    }
    if (!missing.empty()) return ctx.fail({ops::FailureKind::Invalid, missing});
    // The request lists the names as the window's grid holds them, top to bottom: in the order
    // of the listing, whatever the order on the command line.
    std::sort(chosen.begin(), chosen.end());
    std::vector<link::BaseName> baseNames;
    std::vector<std::string> shown;
    for (const link::DirEntry* e : chosen) {
        baseNames.push_back(e->baseName);
        shown.push_back(ops::entryShortName(*e));
    }
    const auto done = ops::deleteFiles(s, baseNames, ctx.limitMs(ops::kDirectoryReplyLimitMs));
    if (!done) return ctx.fail(done.failure());
    return ctx.succeed({{"deleted", shown}}, ops::trText("ops", ops::kDeleted));
}

int formatCommand(Context& ctx, bool yes) {
    if (!yes) return needsYes(ctx, "files format deletes every recorded file");
    auto session = ctx.session();
    if (!session) return ctx.fail(session.failure());
    if (ctx.showsProgress()) std::cerr << ops::trText("ops", ops::kFormatting) << std::endl;
    const auto done = ops::formatDisk(*session.value(), ctx.limitMs(ops::kFormatLimitMs));
    if (!done) {
        ops::Failure f = done.failure();
        if (f.kind == ops::FailureKind::NoAnswer)
            f.messages.push_back(
                "the receiver may still be formatting: look again later with 'dunelctl files "
                "list'");
        return ctx.fail(f);
    }
    return ctx.succeed({{"formatted", true}}, ops::trText("ops", ops::kFormatted));
}

}  // namespace

void addFilesCommands(CLI::App& app, Context& ctx) {
    auto* group = app.add_subcommand("files", "the receiver's recorded files");
    group->require_subcommand(1);

    auto* list = group->add_subcommand("list", "list the recorded files");
    list->callback([&ctx] { runCommand(ctx, [&ctx] { return listCommand(ctx); }); });

    struct DeleteArgs {
        std::vector<std::string> names;
        bool yes = false;
    };
    auto del = std::make_shared<DeleteArgs>();
    auto* d = group->add_subcommand("delete", "delete files by name (at most 29 at once)");
    d->add_option("NAME", del->names, "file name, e.g. A0010003.DAT or A0010003")->required();
    d->add_flag("--yes", del->yes, "confirm the delete");
    d->callback([&ctx, del] {
        runCommand(ctx, [&ctx, del] { return deleteCommand(ctx, del->names, del->yes); });
    });

    auto formatYes = std::make_shared<bool>(false);
    auto* f = group->add_subcommand("format", "delete every recorded file (format the storage)");
    f->add_flag("--yes", *formatYes, "confirm the format");
    f->callback([&ctx, formatYes] {
        runCommand(ctx, [&ctx, formatYes] { return formatCommand(ctx, *formatYes); });
    });
}

}  // namespace dunel::cli
