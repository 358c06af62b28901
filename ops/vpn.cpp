/*
 * Checks the VPN user name and password, as the bytes fieldBytes gives, against the link's field
 * sizes and builds the write frame. It decodes 'G' 'V' replies into either a record or an
 * acknowledgement. readVpn and writeVpn each send one frame, then take packets from the session's
 * VPN route until the wanted kind of reply arrives within a single deadline.
 */
#include "ops/vpn.h"

#include <algorithm>

#include "ops/gbk.h"
#include "ops/session.h"

namespace dunel::ops {

VpnWrite checkVpnWrite(const VpnInput& in) {
    VpnWrite out;
    link::VpnRecord record{fieldBytes(in.user), fieldBytes(in.password)};
    // The user name is checked first. When it is too long, only its message is given and the
    // password is not checked.
    if (record.user.size() > link::kVpnUserSize) {
        out.messages.emplace_back(trText("ops", kVpnUserTooLong));
        return out;
    }
    if (record.password.size() > link::kVpnPasswordSize) {
        out.messages.emplace_back(trText("ops", kVpnPasswordTooLong));
        return out;
    }
    // The frame is built before the record is moved out; swapping these would build from an
    // emptied record.
    out.frame = link::buildVpnWrite(record);
    out.record = std::move(record);
    return out;
}

std::optional<VpnReadBack> readVpnReply(std::span<const std::uint8_t> packet) {
    // A reply of another length, or an 80-byte record cut short, is ignored.
    const auto reply = link::decodeVpnReply(packet);
    if (!reply) return std::nullopt;
    // A reply without a record is the write's acknowledgement: a read-back with no fields.
    if (!reply->record) return VpnReadBack{};
    const link::VpnRecord& r = *reply->record;
    // Each ReadText pairs the received bytes with their GBK-to-UTF-8 text.
    return VpnReadBack{VpnFields{{r.user, gbkToUtf8(r.user)}, {r.password, gbkToUtf8(r.password)}}};
}

namespace {

// Waits for a 'G' 'V' reply that is a record (wantRecord) or an acknowledgement.
Result<VpnReadBack> awaitVpnReply(Session& session, int limitMs, bool wantRecord) {
    // One deadline covers the whole wait, so replies passed over do not extend it. With a limit of
    // 3000, a wrong reply at 1200 ms leaves 1800 ms, and the remainder is clamped at 0.
    const std::int64_t deadline = session.clock().nowMs() + limitMs;
    for (;;) {
        const int left =
            static_cast<int>(std::max<std::int64_t>(0, deadline - session.clock().nowMs()));
        auto packet = session.awaitPacket(link::PacketRoute::Vpn, left);
        if (!packet) return packet.failure();
        auto reply = readVpnReply(packet.value().bytes);
        // Undecodable packets and replies of the other kind are dropped, and the loop waits again.
        if (reply && reply->fields.has_value() == wantRecord) return std::move(*reply);
    }
}

}  // namespace

Result<VpnFields> readVpn(Session& session, int limitMs) {
    // A lost session fails before anything is written.
    if (session.lost()) return session.lostFailure();
    session.write(link::buildVpnReadRequest());
    auto reply = awaitVpnReply(session, limitMs, true);
    if (!reply) return reply.failure();
    return std::move(*reply.value().fields);
}

Result<Done> writeVpn(Session& session, const VpnInput& input, int limitMs) {
    VpnWrite write = checkVpnWrite(input);
    // A refused input fails as Invalid before the session is even checked, so nothing is sent.
    if (!write.record) return Failure{FailureKind::Invalid, std::move(write.messages)};
    if (session.lost()) return session.lostFailure();
    session.write(write.frame);
    auto reply = awaitVpnReply(session, limitMs, false);
    if (!reply) return reply.failure();
    return Done{};
}

}  // namespace dunel::ops
