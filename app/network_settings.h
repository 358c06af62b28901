// The "GPRS参数设置" page: reads and writes the receiver's modem and server parameters (the 'G'
// 'C' record, long or short by the host firmware version), checks the number fields as they
// change, and owns the network enablement rule, which greys the fields that do not apply to the
// selected network and communication modes (and enables the VPN page's two fields when
// "是否使用VPN" is checked). The write's checks, the reading of a reply, the input checks and the
// enablement rule's table are ops/network.h's: this page gathers its fields for them and shows
// what they decide.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <cstdint>
#include <span>
#include <string>

#include "app/read_back_bytes.h"
#include "link/receive_dispatch.h"
#include "ops/network.h"

class QLineEdit;
class TForm1;

namespace dunel::app {

class ConnectionFeature;
class ReceiveHandler;

class NetworkSettingsFeature {
public:
    // Applies the enablement rule at once (the window's start-up state).
    NetworkSettingsFeature(TForm1& form, ConnectionFeature& connection, ReceiveHandler& receiver);
    ~NetworkSettingsFeature();

    NetworkSettingsFeature(const NetworkSettingsFeature&) = delete;
    NetworkSettingsFeature& operator=(const NetworkSettingsFeature&) = delete;

    // "读回参数": the console line without its NUL, then the read request.
    void readParameters();
    // "设置参数".
    void writeParameters();
    // The 'G' 'C' replies: a record fills the page, length 0 acknowledges a write.
    void onReply(std::span<const std::uint8_t> packet);

    // The network enablement rule: the mode table, then the IP/domain step, then the VPN
    // fields.
    void applyEnablement();
    // The IP/domain step alone (a click on "使用服务器网址方式").
    void applyDomainStep();

    // Background of an enabled edit field (the buttons' highlight colour) and of a disabled one
    // (the button face).
    static QColor onColour();
    static QColor offColour();

    // Network mode: 0 VRS, 1 QVX (also when no item is selected). Communication mode: 0 GPRS
    // (also when none), 1 GSM, 2 CDMA.
    int networkMode() const;
    int commMode() const;

private:
    // The check of one number field as its text changes.
    void checkField(QLineEdit* edit);
    // The page's values as the write's checks take them.
    ops::NetworkInput input() const;

    TForm1& form_;
    ConnectionFeature& connection_;
    ReceiveHandler& receiver_;
    ReadBackBytes phone_;
    ReadBackBytes apn_;
    ReadBackBytes vrsUser_;
    ReadBackBytes vrsPassword_;
    ReadBackBytes sourceTable_;
    ReadBackBytes domain_;
    // The credentials field of the last read-back (valid while user and password keep theirs).
    std::string credentialsRead_;
    QObject context_;
};

}  // namespace dunel::app
