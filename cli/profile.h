// Receiver profiles: the TOML file of `dunelctl config save` and `config apply`. Parsing and
// checking a profile, writing one, and comparing what was written with what the receiver reads
// back are plain functions over the sections they are given, so they work without a port.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/profile_section.h"

namespace dunel::cli {

// One thing wrong in a profile: the line it is on (0 when no line can be named), the section
// and key it concerns (empty when none), and the message.
struct ProfileError {
    int line = 0;
    std::string section;
    std::string key;
    std::string message;
};

// A section of a profile with its values (the JSON form the sections read and write).
struct ProfileValues {
    const ProfileSection* section = nullptr;
    nlohmann::json values;
};

struct ParsedProfile {
    std::vector<ProfileValues> sections;  // in the order of `known`
    std::vector<ProfileError> errors;     // in line order; empty when the profile may be applied
};

// Parses the whole text and checks every section present: syntax, values outside a section,
// unknown sections, values TOML has but profiles do not (dates and times), and each section's
// own checks, each error with its line. A profile without any section is an error too.
ParsedProfile parseProfile(std::string_view text, const std::vector<ProfileSection>& known);

// The profile as TOML: the comment lines first ("# " added to each), then one table per
// section in the order given.
std::string profileText(const std::vector<std::string>& comments,
                        const std::vector<std::pair<std::string, nlohmann::json>>& sections);

// A value that reads back other than it was written: the key as the section's FieldError names
// it ("channels[3].transmit"), what the profile says and what the receiver has.
struct Difference {
    std::string section;
    std::string key;
    nlohmann::json expected;
    nlohmann::json actual;  // null when the receiver's values lack the key
};

// Compares the keys the profile gives (recursively through tables and arrays) with the values
// read back; keys the profile leaves out are not compared. Numbers compare by value (5 and 5.0
// are the same).
std::vector<Difference> differences(const std::string& section, const nlohmann::json& expected,
                                    const nlohmann::json& actual);

// "FILE:LINE: [section] key: message" (the parts that are known).
std::string errorText(const std::string& file, const ProfileError& e);

}  // namespace dunel::cli
