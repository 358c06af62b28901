// The "vpn" section of a receiver profile: "user" and "password" (the password is part of the
// profile, as the receiver holds it).
#include "cli/context.h"
#include "cli/network_values.h"
#include "cli/profile_section.h"

namespace dunel::cli {

ProfileSection vpnProfileSection() {
    ProfileSection s;
    s.name = "vpn";
    s.read = [](Context& ctx, ops::Session& session) -> ops::Result<nlohmann::json> {
        const auto read = ops::readVpn(session, ctx.limitMs(ops::kNetworkReplyMs));
        if (!read) return read.failure();
        return vpnJson(read.value());
    };
    s.check = checkVpnValues;
    s.write = [](Context& ctx, ops::Session& session,
                 const nlohmann::json& values) -> ops::Result<ops::Done> {
        return setVpn(session, values, ctx.limitMs(ops::kNetworkReplyMs));
    };
    return s;
}

}  // namespace dunel::cli
