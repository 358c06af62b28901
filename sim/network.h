// The network settings record 'G' 'C' and the VPN record 'G' 'V'. The
// receiver keeps the long 160-byte network record; firmware below 13 speaks only its first 119
// bytes (the short form).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "request.h"

namespace dunel::sim {

inline constexpr std::size_t kNetworkLong = 160;
inline constexpr std::size_t kNetworkShort = 119;
inline constexpr std::size_t kVpnRecord = 80;

class NetworkSettings {
public:
    explicit NetworkSettings(std::uint8_t firmware);

    // 'G' 'C': an empty request reads, a record of the firmware's form writes (ack length 0);
    // any other length is ignored (nullopt).
    std::optional<ByteVector> onNetworkRequest(const ByteVector& payload);
    // 'G' 'V': an empty request reads, an 80-byte record writes.
    std::optional<ByteVector> onVpnRequest(const ByteVector& payload);

    std::size_t recordSize() const { return recordSize_; }
    const std::array<std::uint8_t, kNetworkLong>& network() const { return network_; }
    const std::array<std::uint8_t, kVpnRecord>& vpn() const { return vpn_; }

private:
    std::size_t recordSize_;
    std::array<std::uint8_t, kNetworkLong> network_{};
    std::array<std::uint8_t, kVpnRecord> vpn_{};
};

}  // namespace dunel::sim
