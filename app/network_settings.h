// The "GPRS参数设置" page: reads and writes the receiver's modem and server parameters (the 'G'
// 'C' record, long or short by the host firmware version), checks the number fields as they
// change, and owns the network enablement rule, which greys the fields that do not apply to the
// selected network and communication modes (and enables the VPN page's two fields when
// "是否使用VPN" is checked).
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/read_back_bytes.h"
#include "link/network_records.h"
#include "link/receive_dispatch.h"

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

    // Messages of the write's checks that stop it; nothing is sent after them.
    static constexpr const char* kUserGroupHeadRange = "用户组号前段超出范围(0-65535)！";
    static constexpr const char* kUserGroupTailRange = "用户组尾号超出范围(0-255)！";
    static constexpr const char* kSmallGroupRange = "小组号超出范围(0-255)！";
    static constexpr const char* kPortRange = "服务器端口超出范围(0-65535)！";
    static constexpr const char* kBadIp = "IP输入有误！";
    static constexpr const char* kCredentialsTooLong =
        "用户名密码总长度超过限制！请使用短一点的用户名密码。";
    static constexpr const char* kApnTooLong = "网络运营商简称超过长度(最多30字节)！";
    static constexpr const char* kSourceTableTooLong = "源列表名称超过长度(最多30字节)！";
    static constexpr const char* kDomainTooLong = "服务器网址超过长度(最多40字节)！";

private:
    // The check of one number field as its text changes.
    void checkField(QLineEdit* edit);
    // The write's steps by field group; each shows its message and returns false to stop.
    bool putGroups(link::NetworkRecord& r);
    bool putServer(link::NetworkRecord& r, link::NetworkForm form);
    bool putTexts(link::NetworkRecord& r, link::NetworkForm form);
    // A decimal field value within [0, max]: else the conversion's or the range message.
    std::optional<int> number(const QString& text, int max, const char* rangeMessage);
    // A text field's bytes, refused with the message when they do not fit the field.
    std::optional<std::string> fitting(const ReadBackBytes& field, std::size_t size,
                                       const char* tooLong);
    // Bytes 65 to 94: as read back while both fields are unedited, else Base64 of
    // "user:password".
    std::string credentialsField() const;
    void fillCredentials(const std::string& field);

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
