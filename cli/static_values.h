// The static recording parameters as dunelctl and its profiles carry them: the JSON object
// {interval, cutoff, prefix, file_sn} (the same keys in `static get --json` and the profile's
// [static] table), the check of each given value, and a write of the values given that keeps
// the receiver's own for the rest.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ops/result.h"
#include "ops/static_params.h"

namespace dunel::ops {
class Session;
}

namespace dunel::cli {

class Context;

// The values to write, as texts; a value not given keeps what the receiver holds.
struct StaticChoice {
    std::optional<std::string> interval;
    std::optional<std::string> cutoff;
    std::optional<std::string> prefix;
    std::optional<std::string> fileSn;
    bool yes = false;  // given on the command line; a static write needs no confirmation

    bool empty() const { return !interval && !cutoff && !prefix && !fileSn; }
    bool complete() const { return interval && cutoff && prefix && fileSn; }
};

nlohmann::json staticJson(const ops::StaticParams& p);

// The refusal of one value (key "interval", "cutoff", "prefix" or "file_sn"), or nullopt. The
// window's messages for the numbers.
std::optional<std::string> staticValueRefusal(const std::string& key, const std::string& text);

// What a write sent, and the receiver's values that were kept but refused by the window's field
// check, so that their reset values were sent instead.
struct StaticWritten {
    ops::StaticParams params;
    std::vector<ops::StaticReset> resets;
};

// Checks every given value (Invalid with all the messages, nothing sent), reads the receiver's
// values first when some are not given, then writes and awaits both acknowledgements.
ops::Result<StaticWritten> writeStaticChoice(Context& ctx, ops::Session& session,
                                             const StaticChoice& choice);
// The resets as JSON: [{"key", "receiver", "value", "message"}].
nlohmann::json resetsJson(const std::vector<ops::StaticReset>& resets);
// Each reset as a warning on stderr (not with --json): the check's message, the receiver's value
// and the value `what` ("shown", "written").
void noteResets(const Context& ctx, const std::vector<ops::StaticReset>& resets, const char* what);
// Only the check of writeStaticChoice; a refused prefix or serial number is named by its option.
ops::Result<ops::StaticParams> checkStaticChoice(const StaticChoice& choice);

}  // namespace dunel::cli
