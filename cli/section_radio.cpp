// The profile section "radio": the channel table (all 16 channels, the texts of the window's
// grid) and the air rate.
//
//   [radio]
//   air_rate = 19200
//   [[radio.channels]]
//   channel = 0
//   transmit = "459.225"
//   receive = "459.225"
//   ...
//
// The radio answers only through the receiver's pass-through, so the first read or write of the
// section in a command identifies the receiver (its model chooses the pass-through target, as
// in the window) and switches the data link through; it stays so afterwards, as after
// "连接内置电台".
#include "cli/context.h"
#include "cli/profile_section.h"
#include "cli/radio_json.h"
#include "ops/identity.h"
#include "ops/radio.h"
#include "ops/session.h"

namespace dunel::cli {

namespace {

constexpr int kRadioReplyMs = 3000;
// The window leaves the receiver a user's click between "连接内置电台" and a radio request;
// dunelctl gives it this long to switch before the first radio frame.
constexpr int kPassThroughSettleMs = 500;

// Once per command: the identity (kept in the context, a partial one accepted as by `radio
// connect`), the pass-through frame and the settling pause.
ops::Result<ops::Done> passThrough(Context& ctx, ops::Session& session) {
    if (ctx.radioPassThroughOn) return ops::Done{};
    const auto id = ctx.identity();
    if (!id) return id.failure();
    const auto done = ops::radioConnect(
        session, id.value()->labels.model.value_or(std::string(link::kCaptionModel)));
    if (!done) return done.failure();
    session.pauseMs(kPassThroughSettleMs);
    ctx.radioPassThroughOn = true;
    return ops::Done{};
}

ops::Result<nlohmann::json> readSection(Context& ctx, ops::Session& session) {
    if (auto on = passThrough(ctx, session); !on) return on.failure();
    const int limit = ctx.limitMs(kRadioReplyMs);
    const auto table = ops::readChannels(session, limit);
    if (!table) return table.failure();
    const auto rate = ops::readAirRate(session, limit);
    if (!rate) return rate.failure();
    if (!rate.value().baud)
        return ops::failure(
            ops::FailureKind::Refused,
            "the radio reports an unknown air rate code " + std::to_string(rate.value().code));
    return nlohmann::json{{"channels", channelsJson(ops::channelTextsOf(table.value()))},
                          {"air_rate", *rate.value().baud}};
}

std::vector<FieldError> checkSection(const nlohmann::json& section) {
    if (!section.is_object()) return {{"radio", "must be a table"}};
    std::vector<FieldError> errors;
    for (const auto& [name, value] : section.items()) {
        if (name == "channels") {
            GivenChannels given;
            auto e = parseChannels(value, true, given);
            if (e.empty()) e = channelCellErrors(given);
            errors.insert(errors.end(), e.begin(), e.end());
        } else if (name == "air_rate") {
            if (!value.is_number_integer() || !ops::airRateCode(value.get<int>()))
                errors.push_back({"air_rate", "must be 9600 or 19200"});
        } else {
            errors.push_back({name, "unknown key"});
        }
    }
    return errors;
}

ops::Result<ops::Done> writeSection(Context& ctx, ops::Session& session,
                                    const nlohmann::json& section) {
    if (auto on = passThrough(ctx, session); !on) return on.failure();
    const int limit = ctx.limitMs(kRadioReplyMs);
    if (section.contains("channels")) {
        GivenChannels given;
        parseChannels(section["channels"], true, given);
        const auto table = ops::checkChannelTable(mergeChannels(given, {}));
        if (!table) return table.failure();
        if (auto done = ops::writeChannels(session, table.value(), limit); !done)
            return done.failure();
    }
    if (section.contains("air_rate")) {
        const int baud = section["air_rate"].get<int>();
        const auto code = ops::airRateCode(baud);
        if (!code)
            return ops::failure(ops::FailureKind::Invalid, "air_rate: must be 9600 or 19200");
        const auto r = ops::writeAirRate(session, *code, limit);
        if (!r) return r.failure();
        if (r.value().baud != baud)
            return ops::failure(ops::FailureKind::Refused, "the radio acknowledged the air rate " +
                                                               std::to_string(baud) +
                                                               " but reports another one in use");
    }
    return ops::Done{};
}

}  // namespace

ProfileSection radioProfileSection() {
    return {"radio", readSection, checkSection, writeSection};
}

}  // namespace dunel::cli
