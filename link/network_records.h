// The receiver's network records: the modem and server parameters ('G' 'C', a 119-byte short
// record for host firmware below 13 and a 160-byte long record with the server domain name
// from 13 on) and the VPN log-in ('G' 'V', 80 bytes), with their read requests, write frames and
// reply decoders.
//
// Text fields are carried as the bytes that go on the line (the application encodes them).
// A field is cut to its size when written and zero-filled; a field read back ends at its first
// 0x00 or 0xFF byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "link/receiver_frame.h"

namespace dunel::link {

// Payload lengths of the network record.
inline constexpr std::size_t kNetworkShortLength = 119;
inline constexpr std::size_t kNetworkLongLength = 160;
// Host firmware versions from this one on use the long record.
inline constexpr unsigned kNetworkLongFromFirmware = 13;

// Field sizes, in bytes.
inline constexpr std::size_t kPhoneSize = 16;
inline constexpr std::size_t kApnSize = 30;
inline constexpr std::size_t kCredentialsSize = 30;
inline constexpr std::size_t kSourceTableSize = 30;
inline constexpr std::size_t kDomainSize = 40;

enum class NetworkForm { Short, Long };

// Long from kNetworkLongFromFirmware on, short below.
NetworkForm networkFormFor(unsigned hostFirmwareVersion);
std::size_t networkLength(NetworkForm form);

// The network record, frame bytes 6 to 124 (short) or 6 to 165 (long).
struct NetworkRecord {
    std::uint8_t networkMode = 1;      // byte 6: 0 VRS, 1 QVX
    std::uint8_t commMode = 0;         // byte 7: 0 GPRS, 1 GSM, 2 CDMA
    std::uint16_t userGroupHead = 0;   // bytes 8, 9, high byte first
    std::uint8_t userGroupTail = 0;    // byte 10
    std::uint8_t smallGroup = 0;       // byte 11
    std::array<std::uint8_t, 4> ip{};  // bytes 12 to 15, in written order
    std::uint16_t port = 0;            // bytes 16, 17, high byte first
    std::uint8_t gsmMaster = 0;        // byte 18
    std::string phone;                 // bytes 19 to 34
    std::string apn;                   // bytes 35 to 64
    std::string credentials;           // bytes 65 to 94: Base64 of "user:password"
    std::string sourceTable;           // bytes 95 to 124
    std::uint8_t useDomain = 0;        // byte 125, long form only
    std::string domain;                // bytes 126 to 165, long form only

    bool operator==(const NetworkRecord&) const = default;
};

// The VPN record, frame bytes 6 to 85.
inline constexpr std::size_t kVpnLength = 80;
inline constexpr std::size_t kVpnUserSize = 64;
inline constexpr std::size_t kVpnPasswordSize = 16;

struct VpnRecord {
    std::string user;      // bytes 6 to 69
    std::string password;  // bytes 70 to 85

    bool operator==(const VpnRecord&) const = default;
};

// 24 24 47 43 00 00 04 0D 0A.
ByteVector buildNetworkReadRequest();
// The write frame of the given form: 128 bytes (short) or 169 bytes (long). In the short form
// the domain flag and the domain name are not sent.
ByteVector buildNetworkWrite(const NetworkRecord& record, NetworkForm form);

// 24 24 47 56 00 00 11 0D 0A.
ByteVector buildVpnReadRequest();
// 89 bytes.
ByteVector buildVpnWrite(const VpnRecord& record);

// The GPRS signal-strength test frames: 'G' 'Q' with the payload 0x03 (start) or 0x00 (stop),
// written as their first 8 bytes, ending at the checksum, without CR LF.
inline constexpr std::size_t kSignalTestFrameSize = 8;
std::array<std::uint8_t, kSignalTestFrameSize> signalTestFrame(bool start);

// A 'G' 'C' reply: the write acknowledgement (length 0, no record) or the receiver's record.
struct NetworkReply {
    std::optional<NetworkRecord> record;
    NetworkForm form = NetworkForm::Long;  // of the record
};
// A 'G' 'V' reply: the write acknowledgement (length 0, no record) or the receiver's record.
struct VpnReply {
    std::optional<VpnRecord> record;
};

// nullopt for a packet that is not "$$" 'G' 'C', has a length other than 0, 119 or 160, or is
// shorter than the header and the payload its length field announces.
std::optional<NetworkReply> decodeNetworkReply(std::span<const std::uint8_t> packet);
// nullopt for a packet that is not "$$" 'G' 'V', has a length other than 0 or 80, or is shorter
// than the header and the payload its length field announces.
std::optional<VpnReply> decodeVpnReply(std::span<const std::uint8_t> packet);

}  // namespace dunel::link
