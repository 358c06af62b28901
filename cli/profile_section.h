// One section of a receiver profile (a TOML table of `dunelctl config`), and the same values as
// the JSON of the section's `get` command: flat keys with numbers, booleans, strings or arrays
// of tables. Each area of commands provides its section; `config save` reads every section,
// `config apply` checks the whole file first and then writes and reads back the sections present.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ops/result.h"

namespace dunel::ops {
class Session;
}

namespace dunel::cli {

class Context;

// A value of the profile that fails the checks: the key it is under (dotted for nested keys,
// "channels[3].frequency" for an array element) and the message.
struct FieldError {
    std::string key;
    std::string message;
};

struct ProfileSection {
    std::string name;  // the TOML table's name: "static", "network", "vpn", "radio"
    // Reads the receiver's values of the section.
    std::function<ops::Result<nlohmann::json>(Context&, ops::Session&)> read;
    // Checks a section's values without sending anything: unknown keys, types, ranges and the
    // window's rules. Empty when everything may be written.
    std::function<std::vector<FieldError>(const nlohmann::json&)> check;
    // Writes the values (already checked) to the receiver.
    std::function<ops::Result<ops::Done>(Context&, ops::Session&, const nlohmann::json&)> write;
    // The window guards these writes with the modification password: `config apply` writes
    // the section only with --yes.
    bool needsYes = false;
};

// Every section, in the order a profile lists them.
std::vector<ProfileSection> profileSections();

// Each area's section (defined with the area's commands).
ProfileSection staticProfileSection();
ProfileSection networkProfileSection();
ProfileSection vpnProfileSection();
ProfileSection radioProfileSection();

}  // namespace dunel::cli
