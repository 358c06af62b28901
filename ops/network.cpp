#include "ops/network.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "link/board_packet.h"
#include "ops/base64.h"
#include "ops/gbk.h"
#include "ops/ipv4_text.h"
#include "ops/session.h"

namespace dunel::ops {
namespace {

// Collects the messages of one write; a step that stops returns false.
class Checks {
public:
    explicit Checks(std::vector<std::string>& messages) : messages_(messages) {}

    // A message in the chosen language (one without a translation as it is).
    void say(const std::string& message) { messages_.emplace_back(trText("ops", message.c_str())); }

    // A decimal field value within [0, max]: else the conversion's or the range message.
    std::optional<int> number(std::string_view text, int max, const char* rangeMessage) {
        const auto value = parseInteger(text);
        if (!value) {
            say(invalidIntegerMessage(text));
            return std::nullopt;
        }
        // A value the record's bytes cannot hold would reach the receiver as another number.
        if (*value < 0 || *value > max) {
            say(rangeMessage);
            return std::nullopt;
        }
        return value;
    }

    // A text field's bytes, refused with the message when they do not fit the field.
    std::optional<std::string> fitting(const TextField& field, std::size_t size,
                                       const char* tooLong) {
        std::string bytes = fieldBytes(field);
        if (bytes.size() > size) {
            say(tooLong);
            return std::nullopt;
        }
        return bytes;
    }

private:
    std::vector<std::string>& messages_;
};

// The user group's last three characters are the tail, the ones before them the head. A UTF-8
// continuation byte does not start a character.
std::size_t tailStart(std::string_view group) {
    std::size_t at = group.size();
    for (int characters = 0; characters < 3 && at > 0;) {
        --at;
        if ((static_cast<unsigned char>(group[at]) & 0xC0) != 0x80) ++characters;
    }
    return at;
}

bool putGroups(Checks& checks, const NetworkInput& in, link::NetworkRecord& r) {
    if (in.userGroup.empty()) {
        checks.say(kUserGroupEmpty);
        return false;
    }
    const std::string_view group = trimBlanks(in.userGroup);
    const std::size_t split = tailStart(group);
    const auto head = checks.number(group.substr(0, split), 0xFFFF, kUserGroupHeadRange);
    if (!head) return false;
    const auto tail = checks.number(group.substr(split), 0xFF, kUserGroupTailRange);
    if (!tail) return false;
    r.userGroupHead = static_cast<std::uint16_t>(*head);
    r.userGroupTail = static_cast<std::uint8_t>(*tail);

    if (in.smallGroup.empty()) {
        checks.say(kSmallGroupEmpty);
        return false;
    }
    const auto smallGroup = checks.number(in.smallGroup, 0xFF, kSmallGroupRange);
    if (!smallGroup) return false;
    r.smallGroup = static_cast<std::uint8_t>(*smallGroup);
    return true;
}

bool putServer(Checks& checks, const NetworkInput& in, link::NetworkForm form,
               link::NetworkRecord& r) {
    if (!in.useDomain && in.serverIp.empty()) {
        checks.say(kServerIpEmpty);
        return false;
    }
    // Converted also when the domain name is used. inet_addr's "no address" (all ones) is
    // warned about and sent as all ones; but a text that is no address at all, without a
    // domain name to go by (unchecked, or the short record that has none), would replace the
    // server's address with all ones, so the write stops there.
    const std::string ipText = utf8ToGbk(trimBlanks(in.serverIp));
    // The text up to a NUL, as the C library's inet_addr reads it.
    const auto address = parseIpv4(std::string_view(ipText.c_str()));
    constexpr std::array<std::uint8_t, 4> kAllOnes = {0xFF, 0xFF, 0xFF, 0xFF};
    if (!address || *address == kAllOnes) {
        checks.say(kBadIp);
        const bool domainSent = in.useDomain && form == link::NetworkForm::Long;
        const bool allOnes = address.has_value();
        if (!domainSent && !allOnes) return false;
        r.ip = kAllOnes;
    } else {
        std::copy(address->begin(), address->end(), r.ip.begin());  // network order: as written
    }

    if (in.serverPort.empty()) {
        checks.say(kServerPortEmpty);
        return false;
    }
    const auto port = checks.number(trimBlanks(in.serverPort), 0xFFFF, kPortRange);
    if (!port) return false;
    r.port = static_cast<std::uint16_t>(*port);
    return true;
}

// Bytes 65 to 94: as read back while both fields are unedited, else Base64 of
// "user:password".
std::string credentialsField(const NetworkInput& in) {
    if (in.vrsUser.readBytes && in.vrsPassword.readBytes) return in.credentialsRead;
    return base64Encode(fieldBytes(in.vrsUser) + ':' + fieldBytes(in.vrsPassword));
}

bool putTexts(Checks& checks, const NetworkInput& in, link::NetworkForm form,
              link::NetworkRecord& r) {
    r.gsmMaster = in.gsmMaster ? 1 : 0;
    // The phone field warns while it is typed; what does not fit is left out.
    r.phone = in.phone.readBytes ? *in.phone.readBytes
                                 : utf8ToGbkFitting(trimBlanks(in.phone.text), link::kPhoneSize);
    const auto apn = checks.fitting(in.apn, link::kApnSize, kApnTooLong);
    if (!apn) return false;
    r.apn = *apn;

    r.credentials = credentialsField(in);
    if (r.credentials.size() > link::kCredentialsSize) {
        checks.say(kCredentialsTooLong);
        return false;
    }
    const auto sourceTable =
        checks.fitting(in.sourceTable, link::kSourceTableSize, kSourceTableTooLong);
    if (!sourceTable) return false;
    r.sourceTable = *sourceTable;

    r.useDomain = in.useDomain ? 1 : 0;
    if (form == link::NetworkForm::Long) {  // the short record has no domain name
        const auto domain = checks.fitting(in.domain, link::kDomainSize, kDomainTooLong);
        if (!domain) return false;
        r.domain = *domain;
    }
    return true;
}

ReadText readText(std::string bytes) {
    std::string text = gbkToUtf8(bytes);
    return {std::move(bytes), std::move(text)};
}

std::string printed(const char* format, unsigned a, unsigned b = 0) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

void putCredentials(NetworkFields& f, const std::string& field) {
    std::string credentials = base64DecodeLenient(field);
    credentials.resize(std::min(credentials.size(), kDecodedCredentialsLimit));
    const std::size_t colon = credentials.find(':');
    f.credentials = field;
    f.vrsUser = readText(credentials.substr(0, colon));
    f.vrsPassword =
        readText(colon == std::string::npos ? std::string() : credentials.substr(colon + 1));
}

struct NumberFieldRule {
    std::size_t maxBytes;
    const char* tooLong;
    bool dotAllowed;
};

NumberFieldRule ruleOf(NumberField field) {
    switch (field) {
        case NumberField::UserGroup:
            return {7, DUNEL_TR_NOOP("ops", "用户组号超过长度！"), false};
        case NumberField::SmallGroup:
            return {3, DUNEL_TR_NOOP("ops", "小组号超过长度！"), false};
        case NumberField::ServerIp:
            return {15, DUNEL_TR_NOOP("ops", "IP超过长度！"), true};
        case NumberField::ServerPort:
            return {5, DUNEL_TR_NOOP("ops", "端口超过长度！"), false};
        case NumberField::Phone:
            break;
    }
    return {16, DUNEL_TR_NOOP("ops", "电话号码超过长度！"), false};
}

// What is left of a wait until `deadline` (never negative).
int remainingMs(Session& session, std::int64_t deadline) {
    return static_cast<int>(std::max<std::int64_t>(0, deadline - session.clock().nowMs()));
}

}  // namespace

std::vector<std::string> checkNumberField(NumberField field, std::string_view text) {
    const NumberFieldRule rule = ruleOf(field);
    std::vector<std::string> messages;
    if (gbkLength(text) > rule.maxBytes) messages.emplace_back(trText("ops", rule.tooLong));
    // A byte of a multi-byte character is never a digit or a dot.
    for (const char c : text) {
        if ((c >= '0' && c <= '9') || (rule.dotAllowed && c == '.')) continue;
        messages.emplace_back(trText("ops", kNotDigits));
        break;
    }
    return messages;
}

NetworkEnablement networkEnablement(int networkModeItem, int commModeItem) {
    const bool vrs = networkModeOf(networkModeItem) == 0;
    const int comm = commModeOf(commModeItem);
    const bool gsm = comm == 1;
    const bool gprs = comm == 0;
    NetworkEnablement e;
    e.groups = !vrs && !gsm;
    e.ipPort = !gsm;
    e.gsmMaster = gsm;
    e.phone = gsm;
    e.apn = gprs;
    e.domain = !gsm;
    e.vrsAccount = vrs && !gsm;
    return e;
}

NetworkInput inputFromFields(const NetworkFields& f, unsigned hostFirmwareVersion) {
    NetworkInput in;
    in.networkModeItem = f.networkModeItem;
    in.commModeItem = f.commModeItem;
    in.userGroup = f.userGroup;
    in.smallGroup = f.smallGroup;
    in.serverIp = f.serverIp;
    in.serverPort = f.serverPort;
    in.gsmMaster = f.gsmMaster;
    auto read = [](const ReadText& t) { return TextField{t.text, t.bytes}; };
    in.phone = read(f.phone);
    in.apn = read(f.apn);
    in.vrsUser = read(f.vrsUser);
    in.vrsPassword = read(f.vrsPassword);
    in.credentialsRead = f.credentials;
    in.sourceTable = read(f.sourceTable);
    if (f.domain) {
        in.useDomain = f.domain->use;
        in.domain = read(f.domain->name);
    }
    in.hostFirmwareVersion = hostFirmwareVersion;
    return in;
}

Result<NetworkRead> readNetwork(Session& session, int limitMs) {
    if (session.lost()) return session.lostFailure();
    session.write(link::kUnlogallCom1NoNul.bytes());
    session.write(link::buildNetworkReadRequest());
    const std::int64_t deadline = session.clock().nowMs() + limitMs;
    for (;;) {
        auto packet =
            session.awaitPacket(link::PacketRoute::Network, remainingMs(session, deadline));
        if (!packet) return packet.failure();
        const auto reply = readNetworkReply(packet.value().bytes);
        // An acknowledgement (or a record cut short) is not the answer to a read.
        if (!reply || !reply->fields) continue;
        // Only the long record carries the domain fields.
        const link::NetworkForm form =
            reply->fields->domain ? link::NetworkForm::Long : link::NetworkForm::Short;
        return NetworkRead{*reply->fields, form};
    }
}

Result<Written> writeNetwork(Session& session, const NetworkInput& input, int limitMs) {
    NetworkWrite write = checkNetworkWrite(input);
    if (!write.record) return Failure{FailureKind::Invalid, std::move(write.messages)};
    if (session.lost()) return session.lostFailure();
    session.write(write.frame);
    const std::int64_t deadline = session.clock().nowMs() + limitMs;
    for (;;) {
        auto packet =
            session.awaitPacket(link::PacketRoute::Network, remainingMs(session, deadline));
        if (!packet) return packet.failure();
        const auto reply = readNetworkReply(packet.value().bytes);
        if (reply && !reply->fields) return Written{std::move(write.messages)};
    }
}

std::uint8_t networkModeOf(int item) {
    return item == 0 ? 0 : 1;
}

std::uint8_t commModeOf(int item) {
    return static_cast<std::uint8_t>(item < 0 ? 0 : item);
}

NetworkWrite checkNetworkWrite(const NetworkInput& in) {
    NetworkWrite out;
    out.form = link::networkFormFor(in.hostFirmwareVersion);
    Checks checks(out.messages);
    link::NetworkRecord r;
    r.networkMode = networkModeOf(in.networkModeItem);
    r.commMode = commModeOf(in.commModeItem);
    if (!putGroups(checks, in, r) || !putServer(checks, in, out.form, r) ||
        !putTexts(checks, in, out.form, r))
        return out;
    out.frame = link::buildNetworkWrite(r, out.form);
    out.record = std::move(r);
    return out;
}

std::optional<NetworkReadBack> readNetworkReply(std::span<const std::uint8_t> packet) {
    // A reply of another length, or one shorter than its length field announces, is ignored.
    const auto reply = link::decodeNetworkReply(packet);
    if (!reply) return std::nullopt;
    if (!reply->record) return NetworkReadBack{};
    const link::NetworkRecord& r = *reply->record;
    NetworkFields f;
    f.networkModeItem = r.networkMode == 0 ? 0 : 1;
    f.commModeItem = r.commMode <= 2 ? r.commMode : 0;
    f.userGroup = printed("%04u%03u", r.userGroupHead, r.userGroupTail);
    f.smallGroup = printed("%03u", r.smallGroup);
    f.serverIp = std::to_string(r.ip[0]) + '.' + std::to_string(r.ip[1]) + '.' +
                 std::to_string(r.ip[2]) + '.' + std::to_string(r.ip[3]);
    f.serverPort = std::to_string(r.port);
    f.gsmMaster = r.gsmMaster == 1;
    f.phone = readText(r.phone);
    f.apn = readText(r.apn);
    putCredentials(f, r.credentials);
    f.sourceTable = readText(r.sourceTable);
    if (reply->form == link::NetworkForm::Long)
        f.domain = NetworkFields::Domain{r.useDomain == 1, readText(r.domain)};
    return NetworkReadBack{std::move(f)};
}

}  // namespace dunel::ops
