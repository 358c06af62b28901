// The "VPN参数设置" page: writes and reads the receiver's VPN user name and password (the 'G' 'V'
// record). "是否使用VPN" only enables the two fields; the texts are sent either way. A text that
// does not fit its field stops the write instead of being cut (the checks are ops/vpn.h's).
#pragma once

#include <QObject>
#include <cstdint>
#include <span>

#include "app/read_back_bytes.h"

class TForm1;

namespace dunel::app {

class ConnectionFeature;
class NetworkSettingsFeature;
class ReceiveHandler;

class VpnFeature {
public:
    VpnFeature(TForm1& form, ConnectionFeature& connection, ReceiveHandler& receiver,
               NetworkSettingsFeature& network);
    ~VpnFeature();

    VpnFeature(const VpnFeature&) = delete;
    VpnFeature& operator=(const VpnFeature&) = delete;

    // "设置VPN参数" and "读回VPN参数".
    void writeParameters();
    void readParameters();
    // The 'G' 'V' replies: a record fills the two fields and re-applies the network
    // enablement rule, length 0 acknowledges a write.
    void onReply(std::span<const std::uint8_t> packet);

private:
    TForm1& form_;
    ConnectionFeature& connection_;
    ReceiveHandler& receiver_;
    NetworkSettingsFeature& network_;
    // The two fields keep the bytes a read-back put in them until they are edited.
    ReadBackBytes user_;
    ReadBackBytes password_;
    QObject context_;
};

}  // namespace dunel::app
