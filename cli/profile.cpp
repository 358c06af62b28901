/*
 * Turns profile TOML into JSON for each section, turns JSON sections back into TOML, and compares
 * written values with the values read back. parseProfile parses the text with toml++, converts
 * each known section with toJson, runs that section's check, and maps each FieldError key back to
 * a source line through lineOfKey. profileText goes the other way through insertJson and pushJson.
 * differences walks the expected JSON with compare, which uses sameValue for numbers so an integer
 * and an equal float match.
 */
#include "cli/profile.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace dunel::cli {

namespace {

int lineOf(const toml::node& node) {
    return static_cast<int>(node.source().begin.line);
}

// A TOML value as JSON; false (with the offending node) for the types profiles do not use.
bool toJson(const toml::node& node, nlohmann::json& out, const toml::node*& bad) {
    // Recurses depth first and stops at the first date or time. `bad` then points at that node,
    // and `out` holds a partial value that the caller drops.
    if (const auto* t = node.as_table()) {
        out = nlohmann::json::object();
        for (const auto& [k, v] : *t) {
            nlohmann::json child;
            if (!toJson(v, child, bad)) return false;
            out[std::string(k.str())] = std::move(child);
        }
        return true;
    }
    if (const auto* a = node.as_array()) {
        out = nlohmann::json::array();
        for (const auto& v : *a) {
            nlohmann::json child;
            if (!toJson(v, child, bad)) return false;
            out.push_back(std::move(child));
        }
        return true;
    }
    if (const auto* s = node.as_string()) {
        out = s->get();
        return true;
    }
    // TOML integers arrive as signed JSON integers and floats stay floats, which is why sameValue
    // must treat 5 and 5.0 alike.
    if (const auto* i = node.as_integer()) {
        out = i->get();
        return true;
    }
    if (const auto* f = node.as_floating_point()) {
        out = f->get();
        return true;
    }
    if (const auto* b = node.as_boolean()) {
        out = b->get();
        return true;
    }
    bad = &node;  // a date, a time or a date-time
    return false;
}

// JSON values as TOML (null has no TOML form and is left out).
void insertJson(toml::table& table, const std::string& key, const nlohmann::json& v);

// Converts by pushing onto an array, since a toml::array accepts each value kind through
// push_back. Objects and arrays recurse; null and any other JSON kind push nothing.
void pushJson(toml::array& array, const nlohmann::json& v) {
    if (v.is_object()) {
        toml::table t;
        for (const auto& [k, child] : v.items()) insertJson(t, k, child);
        array.push_back(std::move(t));
    } else if (v.is_array()) {
        toml::array a;
        for (const auto& child : v) pushJson(a, child);
        array.push_back(std::move(a));
    } else if (v.is_boolean()) {
        array.push_back(v.get<bool>());
    } else if (v.is_number_integer()) {
        array.push_back(v.get<std::int64_t>());
    } else if (v.is_number()) {
        array.push_back(v.get<double>());
    } else if (v.is_string()) {
        array.push_back(v.get<std::string>());
    }
}

// Reuses pushJson's conversion: the value goes into a one-element holder and is moved out under
// the key. A null, or a kind pushJson skips, leaves the holder empty, so the key is simply absent
// from the written table.
void insertJson(toml::table& table, const std::string& key, const nlohmann::json& v) {
    if (v.is_null()) return;
    toml::array holder;
    pushJson(holder, v);
    if (holder.empty()) return;
    table.insert_or_assign(key, std::move(*holder.get(0)));
}

// The line of a section's key: the key's own node, else its nearest enclosing node that the
// file has (a key that is missing is reported at its table).
int lineOfKey(const toml::table& root, const std::string& section, const std::string& key) {
    // Example: section "radio" with key "channels[3].transmit" tries "radio.channels[3].transmit",
    // then "radio.channels[3]", then "radio.channels", then "radio". An empty key starts at the
    // section itself.
    std::string path = key.empty() ? section : section + "." + key;
    for (;;) {
        if (auto node = toml::at_path(root, path); node.node()) return lineOf(*node.node());
        const auto cut = path.find_last_of(".[");
        // With no separator left, or only a leading one, nothing on the path exists. The result is
        // 0 (no line), which errorText leaves out.
        if (cut == std::string::npos || cut == 0) return 0;
        path.resize(cut);
    }
}

bool sameValue(const nlohmann::json& a, const nlohmann::json& b) {
    if (a.is_number() && b.is_number()) {
        // A float on either side makes both compare as doubles, so 5 and 5.0 are equal.
        if (a.is_number_float() || b.is_number_float()) return a.get<double>() == b.get<double>();
        // Mixed signed and unsigned values must be equal as doubles and also agree on sign when
        // read as int64.
        if (a.is_number_unsigned() || b.is_number_unsigned())
            return a.get<double>() == b.get<double>() &&
                   (a.get<std::int64_t>() >= 0) == (b.get<std::int64_t>() >= 0);
        return a.get<std::int64_t>() == b.get<std::int64_t>();
    }
    return a == b;
}

void compare(const std::string& section, const std::string& key, const nlohmann::json& expected,
             const nlohmann::json* actual, std::vector<Difference>& out) {
    // Tables recurse over the expected keys only, so keys the receiver has but the profile omits
    // never count. A key missing on the actual side recurses with null and ends as a Difference
    // whose actual is null.
    if (expected.is_object()) {
        for (const auto& [k, v] : expected.items()) {
            const nlohmann::json* a = nullptr;
            if (actual && actual->is_object() && actual->contains(k)) a = &(*actual)[k];
            compare(section, key.empty() ? k : key + "." + k, v, a, out);
        }
        return;
    }
    // Arrays that hold tables or arrays are compared element by element under "key[i]", e.g.
    // "channels[3].transmit". Elements past the end of the actual array compare against null, and
    // extra actual elements are ignored.
    if (expected.is_array() && !expected.empty() &&
        std::any_of(expected.begin(), expected.end(),
                    [](const nlohmann::json& e) { return e.is_object() || e.is_array(); })) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const nlohmann::json* a = nullptr;
            if (actual && actual->is_array() && i < actual->size()) a = &(*actual)[i];
            compare(section, key + "[" + std::to_string(i) + "]", expected[i], a, out);
        }
        return;
    }
    // Arrays of plain values compare as a whole: they need the same length and sameValue for each
    // element, otherwise one Difference carries both whole arrays. An empty expected array matches
    // only an empty actual array.
    if (expected.is_array() && actual && actual->is_array() && actual->size() == expected.size()) {
        bool same = true;
        for (std::size_t i = 0; i < expected.size() && same; ++i)
            same = sameValue(expected[i], (*actual)[i]);
        if (same) return;
    } else if (actual && sameValue(expected, *actual)) {
        return;
    }
    out.push_back({section, key, expected, actual ? *actual : nlohmann::json(nullptr)});
}

}  // namespace

ParsedProfile parseProfile(std::string_view text, const std::vector<ProfileSection>& known) {
    ParsedProfile result;
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& e) {
        // A syntax error ends parsing: there is one error at the parser's line and no sections.
        result.errors.push_back(
            {static_cast<int>(e.source().begin.line), {}, {}, std::string(e.description())});
        return result;
    }
    std::vector<std::pair<const ProfileSection*, const toml::table*>> present;
    for (const auto& [k, v] : root) {
        const std::string name(k.str());
        const auto* table = v.as_table();
        const auto it = std::find_if(known.begin(), known.end(),
                                     [&](const ProfileSection& s) { return s.name == name; });
        // A top-level value outside any table carries its name as the key but no section, so
        // errorText prints just the message, which names it.
        if (!table) {
            result.errors.push_back(
                {lineOf(v), {}, name, "a value outside any section (" + name + ")"});
        } else if (it == known.end()) {
            std::string names;
            for (const auto& s : known) names += (names.empty() ? "" : ", ") + s.name;
            result.errors.push_back(
                {lineOf(v), name, {}, "unknown section [" + name + "] (known: " + names + ")"});
        } else {
            present.emplace_back(&*it, table);
        }
    }
    // In the order the sections are known in, which is the order they are written in.
    std::sort(present.begin(), present.end(), [&](const auto& a, const auto& b) {
        // Both pointers come from find_if over `known`, so their difference is the section's index
        // there.
        return a.first - known.data() < b.first - known.data();
    });
    for (const auto& [section, table] : present) {
        nlohmann::json values;
        const toml::node* bad = nullptr;
        // A section holding a date or time is reported once, at that node, and left out of
        // `sections`. The other sections are still processed.
        if (!toJson(*table, values, bad)) {
            result.errors.push_back(
                {lineOf(*bad), section->name, {}, "dates and times have no meaning in a profile"});
            continue;
        }
        // Sections with check errors still go into `sections`; only an empty `errors` lets the
        // profile be applied. Each error's key is placed at the line lineOfKey finds.
        for (const FieldError& e : section->check(values))
            result.errors.push_back(
                {lineOfKey(root, section->name, e.key), section->name, e.key, e.message});
        result.sections.push_back({section, std::move(values)});
    }
    // This is added only when nothing else is wrong; a file of unknown sections already has errors
    // that explain it.
    if (present.empty() && result.errors.empty())
        result.errors.push_back({0, {}, {}, "the profile holds no section to apply"});
    // The sort is stable, so errors on one line keep their order, and line-0 errors come first.
    std::stable_sort(result.errors.begin(), result.errors.end(),
                     [](const ProfileError& a, const ProfileError& b) { return a.line < b.line; });
    return result;
}

std::string profileText(const std::vector<std::string>& comments,
                        const std::vector<std::pair<std::string, nlohmann::json>>& sections) {
    std::ostringstream out;
    for (const auto& c : comments) out << "# " << c << '\n';
    for (const auto& [name, values] : sections) {
        // Each section is formatted in its own root table so it prints under its own [name]
        // header, in the given order, after a blank line. A value that is not an object gives an
        // empty table.
        toml::table root;
        toml::table section;
        if (values.is_object())
            for (const auto& [k, v] : values.items()) insertJson(section, k, v);
        root.insert_or_assign(name, std::move(section));
        out << '\n' << toml::toml_formatter(root) << '\n';
    }
    return out.str();
}

std::vector<Difference> differences(const std::string& section, const nlohmann::json& expected,
                                    const nlohmann::json& actual) {
    std::vector<Difference> out;
    // Starts with an empty key, so the section's top keys are reported bare ("air_rate") rather
    // than dotted.
    compare(section, {}, expected, &actual, out);
    return out;
}

std::string errorText(const std::string& file, const ProfileError& e) {
    std::string text = file;
    if (e.line > 0) text += ":" + std::to_string(e.line);
    text += ": ";
    if (!e.section.empty()) text += "[" + e.section + "] ";
    // The key is shown only together with a section; a value outside any section already names
    // itself in its message.
    if (!e.key.empty() && !e.section.empty()) text += e.key + ": ";
    return text + e.message;
}

}  // namespace dunel::cli
