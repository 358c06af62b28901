// The "VPN参数设置" page's record ('G' 'V'): the user name and password the receiver's modem logs
// in with. A text that does not fit its field stops the write instead of being cut.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/network_records.h"
#include "ops/field_text.h"
#include "ops/network.h"  // ReadText
#include "ops/text.h"

namespace dunel::ops {

inline constexpr const char* kVpnUserTooLong =
    DUNEL_TR_NOOP("ops", "VPN用户名超过长度(最多64字节)！");
inline constexpr const char* kVpnPasswordTooLong =
    DUNEL_TR_NOOP("ops", "VPN密码超过长度(最多16字节)！");

struct VpnInput {
    TextField user;
    TextField password;
};

struct VpnWrite {
    std::vector<std::string> messages;  // to show, in order
    // The record and its frame, or nullopt when the write stops.
    std::optional<link::VpnRecord> record;
    link::ByteVector frame;
};

VpnWrite checkVpnWrite(const VpnInput& input);

struct VpnFields {
    ReadText user;
    ReadText password;
};
// A 'G' 'V' reply to act on: the record, or (without fields) the write's acknowledgement.
struct VpnReadBack {
    std::optional<VpnFields> fields;
};
// nullopt for a packet that is not a complete 'G' 'V' reply of length 0 or 80.
std::optional<VpnReadBack> readVpnReply(std::span<const std::uint8_t> packet);

class Session;
// "读回VPN参数" over a session: the read request, then the record within limitMs (an
// acknowledgement meanwhile is passed over). NoAnswer when none comes; PortLost when the port
// goes.
Result<VpnFields> readVpn(Session& session, int limitMs = kNetworkReplyMs);
// "设置VPN参数" over a session: the checks (Invalid with their message, nothing sent), the
// 89-byte frame, then the acknowledgement within limitMs.
Result<Done> writeVpn(Session& session, const VpnInput& input, int limitMs = kNetworkReplyMs);

}  // namespace dunel::ops
