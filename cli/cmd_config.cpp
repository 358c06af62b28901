// dunelctl config save FILE | config apply FILE [--dry-run] [--yes]: a receiver's settings as a
// TOML profile, and the same profile written to another receiver, which is how one set-up is
// copied to a fleet.
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

#include "cli/config_command.h"
#include "cli/context.h"
#include "cli/exit_codes.h"
#include "cli/profile.h"
#include "ops/identity.h"
#include "ops/session.h"

namespace dunel::cli {

namespace {

// A label's value without its caption ("仪器型号：Dunel" -> "Dunel").
std::string withoutCaption(const std::optional<std::string>& label, std::string_view caption) {
    if (!label) return {};
    if (label->compare(0, caption.size(), caption) == 0) return label->substr(caption.size());
    return *label;
}

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &tm);
    return text;
}

// Writes the whole text or nothing: a temporary file of a unique name beside the target, renamed
// over it. The profile holds the VRS and VPN passwords, so the file is readable by its owner
// only (mkstemp creates it 0600), and a name of its own keeps two saves from sharing it.
bool writeWhole(const std::string& file, const std::string& text, std::string& error) {
    std::string temp = file + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const auto fail = [&] {
        error = std::strerror(errno);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    };
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail();
        }
        done += static_cast<std::size_t>(n);
    }
#ifdef _WIN32
    if (::_commit(fd) != 0) return fail();
#else
    if (::fsync(fd) != 0) return fail();
#endif
    if (::close(fd) != 0) {
        error = std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
#ifdef _WIN32
    // rename() on Windows refuses an existing target; this replaces it in one step.
    if (!::MoveFileExA(temp.c_str(), file.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error =
            "cannot replace " + file + " (Windows error " + std::to_string(::GetLastError()) + ")";
#else
    if (std::rename(temp.c_str(), file.c_str()) != 0) {
        error = std::strerror(errno);
#endif
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// A section's failure: which section first, then the messages as the window shows them.
ops::Failure sectionFailure(const ops::Failure& f, const std::string& lead) {
    ops::Failure out{f.kind, {lead}};
    out.messages.insert(out.messages.end(), f.messages.begin(), f.messages.end());
    return out;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

std::string shown(const nlohmann::json& v) {
    if (v.is_null()) return "(missing)";
    return v.dump();
}

}  // namespace

int saveProfile(Context& ctx, const std::vector<ProfileSection>& sections,
                const std::string& file) {
    auto opened = ctx.session();
    if (!opened) return ctx.fail(opened.failure());
    ops::Session& session = *opened.value();
    ops::quieten(session);
    // Kept in the context: the radio section's pass-through reuses it.
    const auto id = ctx.identity();
    if (!id) return ctx.fail(id.failure());
    if (!id.value()->complete()) return ctx.fail(id.value()->timeoutFailure());
    const auto& labels = id.value()->labels;
    const std::string model = withoutCaption(labels.model, link::kCaptionModel);
    const std::string machine = withoutCaption(labels.machineNumber, link::kCaptionMachineNumber);
    const std::string firmware = withoutCaption(labels.hostFirmware, link::kCaptionHostFirmware);

    std::vector<std::pair<std::string, nlohmann::json>> values;
    nlohmann::json profile = nlohmann::json::object();
    std::vector<std::string> names;
    for (const ProfileSection& s : sections) {
        auto read = s.read(ctx, session);
        if (!read) {
            std::vector<std::string> others;
            for (const ProfileSection& o : sections)
                if (o.name != s.name) others.push_back(o.name);
            std::string lead =
                "section [" + s.name + "] cannot be read; " + file + " was not written";
            if (!others.empty()) {
                std::string list;
                for (const auto& n : others) list += (list.empty() ? "" : ",") + n;
                lead += " (--only " + list + " saves the others without it)";
            }
            return ctx.fail(sectionFailure(read.failure(), lead), {{"section", s.name}});
        }
        profile[s.name] = read.value();
        values.emplace_back(s.name, std::move(read).value());
        names.push_back(s.name);
    }
    const std::vector<std::string> header{
        "Dunel Desk receiver profile: dunelctl config apply FILE writes it to a receiver.",
        "Saved by dunelctl " DUNEL_VERSION " on " + utcNow() + " from:",
        "  model: " + (model.empty() ? std::string("?") : model),
        "  machine number: " + (machine.empty() ? std::string("?") : machine),
        "  host firmware: " + (firmware.empty() ? std::string("?") : firmware)};
    std::string error;
    if (!writeWhole(file, profileText(header, values), error))
        return ctx.fail(
            ops::failure(ops::FailureKind::Invalid, "cannot write " + file + ": " + error));
    nlohmann::json doc{{"file", file},
                       {"model", model},
                       {"machine_number", machine},
                       {"host_firmware", firmware},
                       {"sections", names},
                       {"profile", profile}};
    const std::string what = names.empty() ? "the identity only (no section is readable yet)"
                                           : "section(s) " + joined(names);
    return ctx.succeed(doc, "saved " + what + " of " + model + " " + machine + " to " + file);
}

int applyProfile(Context& ctx, const std::vector<ProfileSection>& sections,
                 const ApplyOptions& options) {
    std::ifstream in(options.file, std::ios::binary);
    if (!in)
        return ctx.fail(ops::failure(ops::FailureKind::Invalid,
                                     "cannot read " + options.file + ": " + std::strerror(errno)));
    std::ostringstream text;
    text << in.rdbuf();
    ParsedProfile parsed = parseProfile(text.str(), sections);
    if (!options.only.empty()) {
        // Only the sections named: the others of the file are neither checked nor written.
        const auto named = [&](const std::string& n) {
            return std::find(options.only.begin(), options.only.end(), n) != options.only.end();
        };
        std::erase_if(parsed.sections,
                      [&](const ProfileValues& p) { return !named(p.section->name); });
        std::erase_if(parsed.errors, [&](const ProfileError& e) {
            return !e.section.empty() && !named(e.section);
        });
        if (parsed.sections.empty() && parsed.errors.empty())
            parsed.errors.push_back(
                {0, {}, {}, "the profile holds none of the sections --only names"});
    }

    std::vector<ProfileError> errors = parsed.errors;
    std::vector<std::string> names;
    for (const auto& p : parsed.sections) {
        names.push_back(p.section->name);
        if (p.section->needsYes && !options.yes && !options.dryRun)
            errors.push_back({0,
                              p.section->name,
                              {},
                              "the window asks for the modification password before these "
                              "writes: add --yes to go ahead"});
    }
    if (!errors.empty()) {
        ops::Failure f{ops::FailureKind::Invalid, {}};
        nlohmann::json list = nlohmann::json::array();
        for (const auto& e : errors) {
            f.messages.push_back(errorText(options.file, e));
            list.push_back(
                {{"line", e.line}, {"section", e.section}, {"key", e.key}, {"message", e.message}});
        }
        f.messages.push_back("nothing was sent");
        return ctx.fail(f, {{"errors", list}});
    }
    if (options.dryRun) {
        nlohmann::json doc{{"file", options.file}, {"dry_run", true}, {"sections", names}};
        return ctx.succeed(
            doc, options.file + ": no errors; apply would write section(s) " + joined(names));
    }

    auto opened = ctx.session();
    if (!opened) return ctx.fail(opened.failure());
    ops::Session& session = *opened.value();
    ops::quieten(session);
    // Each section is written and read back before the next. The sections come in their known
    // order, [radio] last: its pass-through stays on, and a receiver passing its data link
    // through to the radio may not answer the "$$" frames of the other sections' read-backs.
    std::vector<std::string> written;
    std::vector<Difference> diffs;
    for (const auto& p : parsed.sections) {
        const auto done = p.section->write(ctx, session, p.values);
        if (!done) {
            const std::string before =
                written.empty() ? "none before it" : "written before it: " + joined(written);
            return ctx.fail(sectionFailure(done.failure(), "section [" + p.section->name +
                                                               "] not written (" + before + ")"),
                            {{"section", p.section->name}, {"written", written}});
        }
        written.push_back(p.section->name);
        auto back = p.section->read(ctx, session);
        if (!back)
            return ctx.fail(
                sectionFailure(back.failure(), "section [" + p.section->name +
                                                   "] was written but cannot be read back"),
                {{"section", p.section->name}, {"written", written}});
        auto d = differences(p.section->name, p.values, back.value());
        diffs.insert(diffs.end(), d.begin(), d.end());
    }
    nlohmann::json list = nlohmann::json::array();
    std::ostringstream out;
    for (const auto& d : diffs) {
        list.push_back({{"section", d.section},
                        {"key", d.key},
                        {"expected", d.expected},
                        {"actual", d.actual}});
        out << "[" << d.section << "] " << d.key << ": profile " << shown(d.expected)
            << ", receiver " << shown(d.actual) << '\n';
    }
    nlohmann::json doc{{"file", options.file}, {"sections", written}, {"differences", list}};
    if (diffs.empty())
        return ctx.succeed(
            doc, "applied section(s) " + joined(written) + "; every value reads back as written");
    out << diffs.size() << " value(s) read back other than written";
    return ctx.report(doc, out.str(), kExitDifferences);
}

namespace {

// --only SECTION[,SECTION...]: the names are those of the profile's sections.
void addOnlyOption(CLI::App* command, std::vector<std::string>& only, const char* what) {
    std::vector<std::string> names;
    for (const ProfileSection& s : profileSections()) names.push_back(s.name);
    command->add_option("--only", only, what)
        ->delimiter(',')
        ->type_name("SECTION[,SECTION...]")
        ->check(CLI::IsMember(names));
}

}  // namespace

std::vector<ProfileSection> onlySections(std::vector<ProfileSection> sections,
                                         const std::vector<std::string>& only) {
    if (only.empty()) return sections;
    std::erase_if(sections, [&](const ProfileSection& s) {
        return std::find(only.begin(), only.end(), s.name) == only.end();
    });
    return sections;
}

void addConfigCommands(CLI::App& app, Context& ctx) {
    auto* config = app.add_subcommand("config", "receiver profiles: save one, apply one");
    config->require_subcommand(1);

    auto saveFile = std::make_shared<std::string>();
    auto saveOnly = std::make_shared<std::vector<std::string>>();
    auto* save = config->add_subcommand("save", "read every setting into a TOML profile");
    save->add_option("FILE", *saveFile, "the profile to write")->required();
    addOnlyOption(save, *saveOnly, "read and save only these sections");
    save->callback([&ctx, saveFile, saveOnly] {
        runCommand(ctx, [&ctx, saveFile, saveOnly] {
            return saveProfile(ctx, onlySections(profileSections(), *saveOnly), *saveFile);
        });
    });

    auto options = std::make_shared<ApplyOptions>();
    auto* apply = config->add_subcommand(
        "apply", "check a profile, write it, read it back and show what differs");
    apply->add_option("FILE", options->file, "the profile to apply")->required();
    apply->add_flag("--dry-run", options->dryRun, "check the file only; nothing is sent");
    addOnlyOption(apply, options->only, "check and write only these sections of the file");
    apply->add_flag("--yes", options->yes,
                    "write the sections the window guards with its password (radio)");
    apply->callback([&ctx, options] {
        runCommand(ctx, [&ctx, options] { return applyProfile(ctx, profileSections(), *options); });
    });
}

}  // namespace dunel::cli
