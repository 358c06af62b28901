/*
 * Builds and decodes the receiver's 'G' 'C' network record and 'G' 'V' VPN record, and makes the
 * 'G' 'Q' signal-test frames. Field offsets are frame offsets, so the decoders index the received
 * packet directly, while the builders subtract 6 to index the payload that buildReceiverFrame
 * wraps in its header. On a write, the form comes from networkFormFor and the host firmware
 * version; on a read, it comes from the reply's length field. Only the long form carries the
 * domain flag and the domain name.
 */
#include "network_records.h"

#include <algorithm>

#include "bytes.h"

namespace dunel::link {
namespace {

// Frame offsets of the network record's fields.
constexpr std::size_t kNetworkModeAt = 6;
constexpr std::size_t kCommModeAt = 7;
constexpr std::size_t kUserGroupHeadAt = 8;
constexpr std::size_t kUserGroupTailAt = 10;
constexpr std::size_t kSmallGroupAt = 11;
constexpr std::size_t kIpAt = 12;
constexpr std::size_t kPortAt = 16;
constexpr std::size_t kGsmMasterAt = 18;
constexpr std::size_t kPhoneAt = 19;
constexpr std::size_t kApnAt = 35;
constexpr std::size_t kCredentialsAt = 65;
constexpr std::size_t kSourceTableAt = 95;
constexpr std::size_t kUseDomainAt = 125;
constexpr std::size_t kDomainAt = 126;

// The VPN offsets start again at 6 because 'G' 'V' is a frame of its own: the user fills payload
// bytes 0 to 63 and the password bytes 64 to 79.
constexpr std::size_t kVpnUserAt = 6;
constexpr std::size_t kVpnPasswordAt = 70;

// Writes `text` into the payload at frame offset `at`, cut to `size` bytes; the rest of the
// field stays zero.
void putText(ByteVector& payload, std::size_t at, std::size_t size, const std::string& text) {
    // Text longer than the field is cut: a 40-byte APN keeps its first 30 bytes, at payload 29 to
    // 58. The caller's payload is zero-filled, so shorter text leaves zeros after it.
    const std::size_t n = std::min(size, text.size());
    std::copy_n(text.begin(), n, payload.begin() + static_cast<std::ptrdiff_t>(at - 6));
}

// The bytes of a field up to its first 0x00 or 0xFF.
std::string getText(Bytes packet, std::size_t at, std::size_t size) {
    // subspan relies on the decoder having checked that the packet holds the whole payload. A
    // field with no 0x00 or 0xFF yields all of its size bytes.
    const auto field = packet.subspan(at, size);
    const auto end = std::find_if(field.begin(), field.end(),
                                  [](std::uint8_t b) { return b == 0x00 || b == 0xFF; });
    return std::string(field.begin(), end);
}

// The length field of a "$$" packet with the given letters, when the packet holds the header
// and the whole payload it announces.
std::optional<std::size_t> completeLength(Bytes packet, char first, char second) {
    const auto header = readFrameHeader(packet);
    // A packet with other letters, or one cut before the end of the payload it announces, gives
    // nullopt, so the decoders never read past the packet.
    if (!header || header->first != first || header->second != second) return std::nullopt;
    if (packet.size() < kFrameHeaderSize + header->length) return std::nullopt;
    return header->length;
}

}  // namespace

NetworkForm networkFormFor(unsigned hostFirmwareVersion) {
    // Firmware 12 gives Short (119 bytes); 13 and above give Long (160 bytes).
    return hostFirmwareVersion >= kNetworkLongFromFirmware ? NetworkForm::Long : NetworkForm::Short;
}

std::size_t networkLength(NetworkForm form) {
    return form == NetworkForm::Long ? kNetworkLongLength : kNetworkShortLength;
}

ByteVector buildNetworkReadRequest() {
    return buildReceiverFrame('G', 'C');
}

ByteVector buildNetworkWrite(const NetworkRecord& r, NetworkForm form) {
    // Zero-filled, so text fields shorter than their size end in zeros.
    ByteVector payload(networkLength(form), 0);
    auto at = [&payload](std::size_t frameOffset) -> std::uint8_t& {
        // Frame byte 6 is payload[0], so kIpAt 12 maps to payload[6].
        return payload[frameOffset - 6];
    };
    at(kNetworkModeAt) = r.networkMode;
    at(kCommModeAt) = r.commMode;
    // High byte first: 0x1234 puts 0x12 at byte 8 and 0x34 at byte 9. The port at 16 and 17 uses
    // the same order.
    at(kUserGroupHeadAt) = static_cast<std::uint8_t>(r.userGroupHead >> 8);
    at(kUserGroupHeadAt + 1) = static_cast<std::uint8_t>(r.userGroupHead & 0xFF);
    at(kUserGroupTailAt) = r.userGroupTail;
    at(kSmallGroupAt) = r.smallGroup;
    for (std::size_t i = 0; i < r.ip.size(); ++i) at(kIpAt + i) = r.ip[i];
    at(kPortAt) = static_cast<std::uint8_t>(r.port >> 8);
    at(kPortAt + 1) = static_cast<std::uint8_t>(r.port & 0xFF);
    at(kGsmMasterAt) = r.gsmMaster;
    putText(payload, kPhoneAt, kPhoneSize, r.phone);
    putText(payload, kApnAt, kApnSize, r.apn);
    putText(payload, kCredentialsAt, kCredentialsSize, r.credentials);
    putText(payload, kSourceTableAt, kSourceTableSize, r.sourceTable);
    // The short payload ends at frame byte 124, so byte 125 and the domain at 126 would fall
    // outside its 119 bytes.
    if (form == NetworkForm::Long) {
        at(kUseDomainAt) = r.useDomain;
        putText(payload, kDomainAt, kDomainSize, r.domain);
    }
    return buildReceiverFrame('G', 'C', payload);
}

ByteVector buildVpnReadRequest() {
    return buildReceiverFrame('G', 'V');
}

ByteVector buildVpnWrite(const VpnRecord& r) {
    ByteVector payload(kVpnLength, 0);
    putText(payload, kVpnUserAt, kVpnUserSize, r.user);
    putText(payload, kVpnPasswordAt, kVpnPasswordSize, r.password);
    return buildReceiverFrame('G', 'V', payload);
}

std::array<std::uint8_t, kSignalTestFrameSize> signalTestFrame(bool start) {
    // Start sends 0x03 and stop sends 0x00 as the single payload byte.
    const std::uint8_t payload[] = {static_cast<std::uint8_t>(start ? 0x03 : 0x00)};
    const ByteVector frame = buildReceiverFrame('G', 'Q', payload);
    std::array<std::uint8_t, kSignalTestFrameSize> head{};
    // Keeps the first kSignalTestFrameSize bytes of the built frame, which end at the checksum;
    // the trailing CR LF is dropped.
    std::copy_n(frame.begin(), head.size(), head.begin());
    return head;
}

std::optional<NetworkReply> decodeNetworkReply(std::span<const std::uint8_t> packet) {
    const auto length = completeLength(packet, 'G', 'C');
    if (!length) return std::nullopt;
    // Length 0 is the write acknowledgement, which carries no record; form keeps its default,
    // Long.
    if (*length == 0) return NetworkReply{};
    // Only the two record lengths pass, so every offset read below lies inside the length-checked
    // packet.
    if (*length != kNetworkShortLength && *length != kNetworkLongLength) return std::nullopt;

    NetworkReply reply;
    // The form follows the reply's own length, whatever the host firmware version.
    reply.form = *length == kNetworkLongLength ? NetworkForm::Long : NetworkForm::Short;
    NetworkRecord& r = reply.record.emplace();
    r.networkMode = packet[kNetworkModeAt];
    r.commMode = packet[kCommModeAt];
    r.userGroupHead = be16(packet, kUserGroupHeadAt);
    r.userGroupTail = packet[kUserGroupTailAt];
    r.smallGroup = packet[kSmallGroupAt];
    for (std::size_t i = 0; i < r.ip.size(); ++i) r.ip[i] = packet[kIpAt + i];
    r.port = be16(packet, kPortAt);
    r.gsmMaster = packet[kGsmMasterAt];
    r.phone = getText(packet, kPhoneAt, kPhoneSize);
    r.apn = getText(packet, kApnAt, kApnSize);
    r.credentials = getText(packet, kCredentialsAt, kCredentialsSize);
    r.sourceTable = getText(packet, kSourceTableAt, kSourceTableSize);
    if (reply.form == NetworkForm::Long) {
        r.useDomain = packet[kUseDomainAt];
        r.domain = getText(packet, kDomainAt, kDomainSize);
    }
    return reply;
}

std::optional<VpnReply> decodeVpnReply(std::span<const std::uint8_t> packet) {
    const auto length = completeLength(packet, 'G', 'V');
    if (!length) return std::nullopt;
    // As with 'G' 'C', length 0 is the acknowledgement and any length but kVpnLength is rejected.
    if (*length == 0) return VpnReply{};
    if (*length != kVpnLength) return std::nullopt;
    VpnReply reply;
    VpnRecord& r = reply.record.emplace();
    r.user = getText(packet, kVpnUserAt, kVpnUserSize);
    r.password = getText(packet, kVpnPasswordAt, kVpnPasswordSize);
    return reply;
}

}  // namespace dunel::link
