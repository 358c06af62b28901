// The "network" section of a receiver profile: the keys of `network get` (without "form").
// The VRS password is part of it, as the receiver holds it.
#include "cli/context.h"
#include "cli/network_values.h"
#include "cli/profile_section.h"

namespace dunel::cli {

ProfileSection networkProfileSection() {
    ProfileSection s;
    s.name = "network";
    s.read = [](Context& ctx, ops::Session& session) -> ops::Result<nlohmann::json> {
        const auto read = ops::readNetwork(session, ctx.limitMs(ops::kNetworkReplyMs));
        if (!read) return read.failure();
        return networkJson(read.value().fields);
    };
    s.check = checkNetworkValues;
    // Keys left out keep the receiver's values; the record keeps the form it was read in.
    s.write = [](Context& ctx, ops::Session& session,
                 const nlohmann::json& values) -> ops::Result<ops::Done> {
        const auto written =
            setNetwork(session, values, std::nullopt, ctx.limitMs(ops::kNetworkReplyMs));
        if (!written) return written.failure();
        return ops::Done{};
    };
    return s;
}

}  // namespace dunel::cli
