#include "ops/vpn.h"

#include "ops/gbk.h"

namespace dunel::ops {

VpnWrite checkVpnWrite(const VpnInput& in) {
    VpnWrite out;
    link::VpnRecord record{fieldBytes(in.user), fieldBytes(in.password)};
    if (record.user.size() > link::kVpnUserSize) {
        out.messages.emplace_back(kVpnUserTooLong);
        return out;
    }
    if (record.password.size() > link::kVpnPasswordSize) {
        out.messages.emplace_back(kVpnPasswordTooLong);
        return out;
    }
    out.frame = link::buildVpnWrite(record);
    out.record = std::move(record);
    return out;
}

std::optional<VpnReadBack> readVpnReply(std::span<const std::uint8_t> packet) {
    // A reply of another length, or an 80-byte record cut short, is ignored.
    const auto reply = link::decodeVpnReply(packet);
    if (!reply) return std::nullopt;
    if (!reply->record) return VpnReadBack{};
    const link::VpnRecord& r = *reply->record;
    return VpnReadBack{VpnFields{{r.user, gbkToUtf8(r.user)}, {r.password, gbkToUtf8(r.password)}}};
}

}  // namespace dunel::ops
