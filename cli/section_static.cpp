// The profile section "static": the recording interval, cut-off angle, file-name prefix and file
// serial number.
#include <set>

#include "cli/context.h"
#include "cli/profile_section.h"
#include "cli/static_values.h"
#include "ops/gbk.h"
#include "ops/session.h"

namespace dunel::cli {

namespace {

const std::set<std::string> kNumberKeys{"interval", "cutoff"};
const std::set<std::string> kTextKeys{"prefix", "file_sn"};

// The value of a key as the text the window's field would hold; nullopt for a wrong type.
std::optional<std::string> textOf(const std::string& key, const nlohmann::json& v) {
    if (kNumberKeys.count(key)) {
        if (!v.is_number_integer()) return std::nullopt;
        return std::to_string(v.get<long long>());
    }
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

std::vector<FieldError> checkSection(const nlohmann::json& values) {
    std::vector<FieldError> errors;
    if (!values.is_object()) return {{"static", "must be a table"}};
    for (const auto& [key, v] : values.items()) {
        if (!kNumberKeys.count(key) && !kTextKeys.count(key)) {
            errors.push_back({key, "unknown key"});
            continue;
        }
        const auto text = textOf(key, v);
        if (!text) {
            errors.push_back(
                {key, kNumberKeys.count(key) ? "must be an integer" : "must be a string"});
            continue;
        }
        // A profile holds what `config save` wrote: exactly the receiver's three serial-number
        // characters and one prefix character, so the length rule comes first.
        if (key == "file_sn" && ops::gbkLength(*text) != 3) {
            // The receiver holds three characters: "7" would be written as "007" and then read
            // back as a difference.
            errors.push_back({key, "the file serial number is three characters, e.g. \"007\""});
        } else if (key == "prefix" && ops::gbkLength(*text) != 1) {
            errors.push_back({key, "the file-name prefix is a single character"});
        } else if (auto m = staticValueRefusal(key, *text)) {
            errors.push_back({key, *m});
        }
    }
    return errors;
}

StaticChoice choiceOf(const nlohmann::json& values) {
    StaticChoice c;
    auto take = [&](const char* key, std::optional<std::string>& into) {
        if (values.contains(key)) into = textOf(key, values.at(key));
    };
    take("interval", c.interval);
    take("cutoff", c.cutoff);
    take("prefix", c.prefix);
    take("file_sn", c.fileSn);
    return c;
}

}  // namespace

ProfileSection staticProfileSection() {
    ProfileSection s;
    s.name = "static";
    s.read = [](Context& ctx, ops::Session& session) -> ops::Result<nlohmann::json> {
        auto p = ops::readStaticParams(session, ctx.limitMs(ops::kStaticReplyLimitMs));
        if (!p) return p.failure();
        // Saved as the window shows it: a value its field check refuses becomes the reset value.
        const ops::StaticShown shown = ops::staticAsShown(p.value());
        noteResets(ctx, shown.resets, "saved");
        return staticJson(shown.params);
    };
    s.check = checkSection;
    s.write = [](Context& ctx, ops::Session& session,
                 const nlohmann::json& values) -> ops::Result<ops::Done> {
        const StaticChoice choice = choiceOf(values);
        if (choice.empty()) return ops::Done{};
        auto written = writeStaticChoice(ctx, session, choice);
        if (!written) return written.failure();
        noteResets(ctx, written.value().resets, "written");
        return ops::Done{};
    };
    return s;
}

}  // namespace dunel::cli
