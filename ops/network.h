// The "GPRS参数设置" page's record ('G' 'C'): the write's checks, from the page's field values to
// the frame or the refusal with its messages, and a parameter reply decoded into the texts the
// page shows. The record is long (with the server domain name) from host firmware 13 on, short
// below.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/network_records.h"
#include "ops/field_text.h"
#include "ops/result.h"
#include "ops/text.h"

namespace dunel::ops {

// Messages of the write's checks that stop it; nothing is sent after them.
inline constexpr const char* kUserGroupEmpty = DUNEL_TR_NOOP("ops", "用户组为空！");
inline constexpr const char* kSmallGroupEmpty = DUNEL_TR_NOOP("ops", "小组号为空！");
inline constexpr const char* kServerIpEmpty = DUNEL_TR_NOOP("ops", "服务器IP为空！");
inline constexpr const char* kServerPortEmpty = DUNEL_TR_NOOP("ops", "服务器端口为空！");
inline constexpr const char* kUserGroupHeadRange =
    DUNEL_TR_NOOP("ops", "用户组号前段超出范围(0-65535)！");
inline constexpr const char* kUserGroupTailRange =
    DUNEL_TR_NOOP("ops", "用户组尾号超出范围(0-255)！");
inline constexpr const char* kSmallGroupRange = DUNEL_TR_NOOP("ops", "小组号超出范围(0-255)！");
inline constexpr const char* kPortRange = DUNEL_TR_NOOP("ops", "服务器端口超出范围(0-65535)！");
inline constexpr const char* kCredentialsTooLong =
    DUNEL_TR_NOOP("ops", "用户名密码总长度超过限制！请使用短一点的用户名密码。");
inline constexpr const char* kApnTooLong =
    DUNEL_TR_NOOP("ops", "网络运营商简称超过长度(最多30字节)！");
inline constexpr const char* kSourceTableTooLong =
    DUNEL_TR_NOOP("ops", "源列表名称超过长度(最多30字节)！");
inline constexpr const char* kDomainTooLong =
    DUNEL_TR_NOOP("ops", "服务器网址超过长度(最多40字节)！");
// Shown for a server address that inet_addr does not take; the write goes on with FF FF FF FF
// when the domain name is sent instead or the text is 255.255.255.255, else it stops.
inline constexpr const char* kBadIp = DUNEL_TR_NOOP("ops", "IP输入有误！");

// Only the first bytes of the decoded credentials are used.
inline constexpr std::size_t kDecodedCredentialsLimit = 100;

// The record's mode bytes from the selected combo items (-1: none selected). Network mode: 0
// VRS (item 0), 1 QVX (anything else). Communication mode: 0 GPRS (also when none), 1 GSM, 2
// CDMA.
std::uint8_t networkModeOf(int item);
std::uint8_t commModeOf(int item);

// The page's values at the click of "设置参数".
struct NetworkInput {
    int networkModeItem = -1;
    int commModeItem = -1;
    std::string userGroup;  // the number fields' texts, UTF-8, as shown
    std::string smallGroup;
    std::string serverIp;
    std::string serverPort;
    bool gsmMaster = false;
    TextField phone;
    TextField apn;
    TextField vrsUser;
    TextField vrsPassword;
    TextField sourceTable;
    bool useDomain = false;
    TextField domain;
    // The credentials field of the last read-back: sent as it was while both the user name and
    // the password keep their read-back bytes.
    std::string credentialsRead;
    unsigned hostFirmwareVersion = 13;
};

struct NetworkWrite {
    // The messages to show, in order; a warning may come with a frame that is still sent.
    std::vector<std::string> messages;
    // The record and its frame, or nullopt when the write stops.
    std::optional<link::NetworkRecord> record;
    link::NetworkForm form = link::NetworkForm::Long;
    link::ByteVector frame;
};

NetworkWrite checkNetworkWrite(const NetworkInput& input);

// A text field as a read-back fills it: the bytes, and the text they decode to from GBK.
struct ReadText {
    std::string bytes;
    std::string text;
};

// What a parameter reply puts into the page.
struct NetworkFields {
    int networkModeItem = 1;  // 0 VRS, 1 QVX
    int commModeItem = 0;     // 0 GPRS, 1 GSM, 2 CDMA
    std::string userGroup;    // "%04u%03u"
    std::string smallGroup;   // "%03u"
    std::string serverIp;     // dotted, in received order
    std::string serverPort;
    bool gsmMaster = false;
    ReadText phone;
    ReadText apn;
    std::string credentials;  // the field as read (for a write-back)
    ReadText vrsUser;         // decoded from credentials: before the first ":"
    ReadText vrsPassword;     // after it
    ReadText sourceTable;
    // Only the long record has these; a short one leaves the page's domain fields as they are.
    struct Domain {
        bool use = false;
        ReadText name;
    };
    std::optional<Domain> domain;
};

// The number fields' input checks, run on every change of a field's text in the window and on
// the values the command line is given: the length in GBK bytes first, then the characters (the
// scan stops at the first one not allowed). The messages in order; empty when the text passes.
enum class NumberField { UserGroup, SmallGroup, ServerIp, ServerPort, Phone };
std::vector<std::string> checkNumberField(NumberField field, std::string_view text);

// The network enablement rule's mode table: which of the page's controls apply to the selected
// network and communication modes (combo items, -1: none selected). The IP field's enabled state
// then follows the domain check box alone (ipEnabled/domainEnabled below), its colour the table.
struct NetworkEnablement {
    bool groups = false;     // user group, small group
    bool ipPort = false;     // server IP (colour) and port
    bool gsmMaster = false;  // CheckBox1
    bool phone = false;
    bool apn = false;
    bool domain = false;      // CheckBox2 and the domain field (colour)
    bool vrsAccount = false;  // VRS user, password, source table
};
NetworkEnablement networkEnablement(int networkModeItem, int commModeItem);

// A 'G' 'C' reply to act on: the parameters, or (without fields) the write's acknowledgement.
struct NetworkReadBack {
    std::optional<NetworkFields> fields;
};
// nullopt for a packet that is not a complete 'G' 'C' reply of length 0, 119 or 160.
std::optional<NetworkReadBack> readNetworkReply(std::span<const std::uint8_t> packet);

// The page's values after a read-back and nothing edited: a write of them sends the record as it
// was read (text fields with their read bytes). A short record has no domain fields: they stay
// unchecked and empty.
NetworkInput inputFromFields(const NetworkFields& fields, unsigned hostFirmwareVersion);

// The receiver does not announce how long a write or a read takes; a caller without an event
// loop waits this long for the reply unless told otherwise.
inline constexpr int kNetworkReplyMs = 3000;

class Session;
struct NetworkRead {
    NetworkFields fields;
    link::NetworkForm form = link::NetworkForm::Long;  // by the reply's length
};
// "读回参数" over a session: "unlogall com1" without its NUL, at once the read request, then the
// parameter reply within limitMs (a write acknowledgement meanwhile is passed over). NoAnswer
// when none comes; PortLost when the port goes.
Result<NetworkRead> readNetwork(Session& session, int limitMs = kNetworkReplyMs);
// "设置参数" over a session: the write's checks (Invalid with their messages, nothing sent), the
// frame of the input's form, then the acknowledgement within limitMs. The warnings the window
// shows before a write that still goes out (e.g. "IP输入有误！") come back on success.
struct Written {
    std::vector<std::string> warnings;
};
Result<Written> writeNetwork(Session& session, const NetworkInput& input,
                             int limitMs = kNetworkReplyMs);

}  // namespace dunel::ops
