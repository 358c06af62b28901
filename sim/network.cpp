#include "network.h"

#include <algorithm>
#include <string_view>

namespace dunel::sim {
namespace {

template <std::size_t N>
void putText(std::array<std::uint8_t, N>& rec, std::size_t at, std::string_view text) {
    std::copy(text.begin(), text.end(), rec.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

NetworkSettings::NetworkSettings(std::uint8_t firmware)
    : recordSize_(firmware >= 13 ? kNetworkLong : kNetworkShort) {
    // Payload offsets (frame byte - 6): modes, groups, address, port, phone, APN, credentials.
    network_[0] = 1;     // network mode QVX
    network_[1] = 0;     // GPRS
    network_[2] = 0x00;  // user group 0020001: 0020 -> 00 14, 001 -> 01
    network_[3] = 0x14;
    network_[4] = 0x01;
    network_[5] = 1;   // small group 001
    network_[6] = 58;  // server 58.60.12.201
    network_[7] = 60;
    network_[8] = 12;
    network_[9] = 201;
    network_[10] = 9000 >> 8;  // port, high byte first
    network_[11] = 9000 & 0xFF;
    network_[12] = 0;                                // not the GSM master
    putText(network_, 13, "1234567890");             // phone, 16 bytes
    putText(network_, 29, "CMNET");                  // APN, 30 bytes
    putText(network_, 59, "MTIzOjU4Nw==");           // Base64 of "123:587", 30 bytes
    putText(network_, 89, "RTCM");                   // source table, 30 bytes
    network_[119] = 0;                               // domain name not used
    putText(network_, 120, "caster.dunel-gnss.cn");  // 40 bytes

    putText(vpn_, 0, "surveyor");  // user name, 64 bytes
    putText(vpn_, 64, "lynx");     // password, 16 bytes
}

std::optional<ByteVector> NetworkSettings::onNetworkRequest(const ByteVector& payload) {
    if (payload.empty())
        return link::buildReceiverFrame(
            'G', 'C', std::span<const std::uint8_t>(network_.data(), recordSize_));
    if (payload.size() == recordSize_) {
        std::copy(payload.begin(), payload.end(), network_.begin());
        return link::buildReceiverFrame('G', 'C');
    }
    return std::nullopt;
}

std::optional<ByteVector> NetworkSettings::onVpnRequest(const ByteVector& payload) {
    if (payload.empty()) return link::buildReceiverFrame('G', 'V', vpn_);
    if (payload.size() == kVpnRecord) {
        std::copy(payload.begin(), payload.end(), vpn_.begin());
        return link::buildReceiverFrame('G', 'V');
    }
    return std::nullopt;
}

}  // namespace dunel::sim
