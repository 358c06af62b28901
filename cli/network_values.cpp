/*
 * Converts between the receiver's network and VPN fields and the JSON tables of a profile.
 * networkJson and vpnJson render the fields as JSON. The check functions collect per-key errors
 * without touching the port. setNetwork and setVpn read what the receiver holds, lay the given
 * keys over it and write the result. The apply side assumes the checks passed: it reads types with
 * get<> and maps names with itemOf without checking them again.
 */
#include "cli/network_values.h"

#include <algorithm>
#include <array>

#include "ops/base64.h"
#include "ops/gbk.h"
#include "ops/text.h"

namespace dunel::cli {
namespace {

using nlohmann::json;

// A name's position in each array is its item index in the fields and input; networkJson indexes
// these arrays directly with networkModeItem and commModeItem.
constexpr std::array<const char*, 2> kNetworkModes = {"VRS", "QVX"};
constexpr std::array<const char*, 3> kCommModes = {"GPRS", "GSM", "CDMA"};

template <std::size_t N>
int itemOf(const std::array<const char*, N>& items, const std::string& name) {
    for (std::size_t i = 0; i < N; ++i)
        if (name == items[i]) return static_cast<int>(i);
    return -1;
}

// Collects the errors of one section.
class Errors {
public:
    // The window's messages in the chosen language; dunelctl's own stay as they are.
    void add(const std::string& key, const std::string& message) {
        // Every message goes through trText in the "ops" domain, dunelctl's own ones such as
        // "unknown key" included.
        list.push_back({key, ops::trText("ops", message.c_str())});
    }
    bool isString(const json& values, const std::string& key) {
        if (values.at(key).is_string()) return true;
        add(key, "must be a string");
        return false;
    }
    bool isBool(const json& values, const std::string& key) {
        if (values.at(key).is_boolean()) return true;
        add(key, "must be true or false");
        return false;
    }
    // A text field whose trimmed GBK bytes must fit in `size`.
    void fits(const json& values, const std::string& key, std::size_t size, const char* message) {
        // Absent keys are skipped and a non-string is already reported by isString. The size is
        // measured after trimming blanks and converting to GBK, where a common Chinese character
        // takes two bytes against three in UTF-8.
        if (!values.contains(key) || !isString(values, key)) return;
        const std::string text = values.at(key).get<std::string>();
        if (ops::utf8ToGbk(ops::trimBlanks(text)).size() > size) add(key, message);
    }
    std::vector<FieldError> list;
};

// The only keys a network table may hold; any other key is reported as "unknown key".
const char* const kNetworkKeys[] = {"network_mode", "comm_mode",   "user_group",   "small_group",
                                    "server_ip",    "server_port", "gsm_master",   "phone",
                                    "apn",          "vrs_user",    "vrs_password", "source_table",
                                    "use_domain",   "domain"};

// The server port as text: a JSON number, or a string as the window's field holds it.
std::string portText(const json& value) {
    // A string is taken as it stands and a number becomes its decimal text, e.g. 2101 -> "2101".
    return value.is_string() ? value.get<std::string>() : std::to_string(value.get<long long>());
}

std::string textOf(const json& values, const char* key) {
    return values.at(key).get<std::string>();
}

ops::TextField edited(const json& values, const char* key) {
    return ops::TextField{textOf(values, key), std::nullopt};
}

}  // namespace

json networkJson(const ops::NetworkFields& f) {
    json doc{{"network_mode", kNetworkModes[static_cast<std::size_t>(f.networkModeItem)]},
             {"comm_mode", kCommModes[static_cast<std::size_t>(f.commModeItem)]},
             {"user_group", f.userGroup},
             {"small_group", f.smallGroup},
             {"server_ip", f.serverIp},
             {"server_port", std::stoi(f.serverPort)},
             {"gsm_master", f.gsmMaster},
             {"phone", f.phone.text},
             {"apn", f.apn.text},
             {"vrs_user", f.vrsUser.text},
             {"vrs_password", f.vrsPassword.text},
             {"source_table", f.sourceTable.text}};
    // The domain fields appear only when the fields carry a domain part.
    if (f.domain) {
        doc["use_domain"] = f.domain->use;
        doc["domain"] = f.domain->name.text;
    }
    return doc;
}

std::vector<FieldError> checkNetworkValues(const json& values) {
    Errors e;
    // A table that is not an object gets one error under "network" and no further checks.
    if (!values.is_object()) {
        e.add("network", "must be a table");
        return e.list;
    }
    for (const auto& [key, value] : values.items())
        if (std::find(std::begin(kNetworkKeys), std::end(kNetworkKeys), key) ==
            std::end(kNetworkKeys))
            e.add(key, "unknown key");
    auto choice = [&](const char* key, auto items, const char* names) {
        if (!values.contains(key) || !e.isString(values, key)) return;
        if (itemOf(items, textOf(values, key)) < 0) e.add(key, std::string("must be ") + names);
    };
    choice("network_mode", kNetworkModes, "VRS or QVX");
    choice("comm_mode", kCommModes, "GPRS, GSM or CDMA");

    // The number fields: the input checks, then the write's "empty" refusals.
    struct NumberKey {
        const char* key;
        ops::NumberField field;
        const char* empty;
    };
    const NumberKey numbers[] = {
        {"user_group", ops::NumberField::UserGroup, ops::kUserGroupEmpty},
        {"small_group", ops::NumberField::SmallGroup, ops::kSmallGroupEmpty},
        {"server_ip", ops::NumberField::ServerIp, nullptr},
        {"server_port", ops::NumberField::ServerPort, ops::kServerPortEmpty},
        {"phone", ops::NumberField::Phone, nullptr}};
    for (const NumberKey& n : numbers) {
        if (!values.contains(n.key)) continue;
        const json& v = values.at(n.key);
        std::string text;
        // Only server_port may be a JSON number; it must be whole and within 0 to 65535 before it
        // becomes text, so 2101.5 and -1 are refused here.
        if (n.field == ops::NumberField::ServerPort && v.is_number()) {
            if (!v.is_number_integer()) {
                e.add(n.key, "must be a whole number");
                continue;
            }
            if (v.get<long long>() < 0 || v.get<long long>() > 0xFFFF) {
                e.add(n.key, ops::kPortRange);
                continue;
            }
            text = portText(v);
        } else if (!e.isString(values, n.key)) {
            continue;
        } else {
            text = v.get<std::string>();
        }
        // An empty text is refused with the field's own message for user_group, small_group and
        // server_port; server_ip and phone have none and go on to checkNumberField.
        if (text.empty() && n.empty) {
            e.add(n.key, n.empty);
            continue;
        }
        for (std::string& m : ops::checkNumberField(n.field, text)) e.add(n.key, std::move(m));
    }
    // These two keys only need to be booleans.
    for (const char* key : {"gsm_master", "use_domain"})
        if (values.contains(key)) e.isBool(values, key);
    e.fits(values, "apn", link::kApnSize, ops::kApnTooLong);
    e.fits(values, "source_table", link::kSourceTableSize, ops::kSourceTableTooLong);
    e.fits(values, "domain", link::kDomainSize, ops::kDomainTooLong);
    // The credentials can be measured only with both halves; with one, the write checks them.
    for (const char* key : {"vrs_user", "vrs_password"})
        if (values.contains(key)) e.isString(values, key);
    // Example: a 10-byte user and a 10-byte password make 21 bytes, whose base64 is 28 characters,
    // which must not exceed kCredentialsSize; an excess is reported under vrs_password.
    if (values.contains("vrs_user") && values.contains("vrs_password") &&
        values.at("vrs_user").is_string() && values.at("vrs_password").is_string()) {
        const std::string credentials =
            ops::utf8ToGbk(ops::trimBlanks(textOf(values, "vrs_user"))) + ':' +
            ops::utf8ToGbk(ops::trimBlanks(textOf(values, "vrs_password")));
        if (ops::base64Encode(credentials).size() > link::kCredentialsSize)
            e.add("vrs_password", ops::kCredentialsTooLong);
    }

    // The write's own refusals (ranges, an address that does not convert): each number key that
    // passed the checks above goes through the write's checks beside values they accept, so a
    // refusal belongs to that key and nothing is sent. A domain name is taken as sent when the
    // profile turns it on (the long record; a short one is refused at write time).
    ops::NetworkInput accepted;
    // Values that pass the write's checks, so each trial below changes one field and any refusal
    // can belong only to that key.
    accepted.userGroup = "0000000";
    accepted.smallGroup = "000";
    accepted.serverIp = "0.0.0.0";
    accepted.serverPort = "0";
    // use_domain is taken from the table, because it changes the record the write would build.
    accepted.useDomain = values.contains("use_domain") && values.at("use_domain").is_boolean() &&
                         values.at("use_domain").get<bool>();
    const std::pair<const char*, std::string ops::NetworkInput::*> written[] = {
        {"user_group", &ops::NetworkInput::userGroup},
        {"small_group", &ops::NetworkInput::smallGroup},
        {"server_ip", &ops::NetworkInput::serverIp},
        {"server_port", &ops::NetworkInput::serverPort}};
    // Errors found so far are snapshotted: a key already refused is not tried again, so it gets no
    // second message for the same fault.
    const std::vector<FieldError> before = e.list;
    for (const auto& [key, member] : written) {
        if (!values.contains(key)) continue;
        const bool failed = std::any_of(before.begin(), before.end(),
                                        [&](const FieldError& f) { return f.key == key; });
        if (failed) continue;
        ops::NetworkInput in = accepted;
        // portText returns a string key's text unchanged and turns a numeric server_port into its
        // decimal text.
        in.*member = portText(values.at(key));
        ops::NetworkWrite check = ops::checkNetworkWrite(in);
        // A record means the write would still go out, so its messages are dropped.
        if (check.record) continue;  // warnings of a write that still goes out are not errors
        for (std::string& m : check.messages) e.add(key, std::move(m));
    }
    return e.list;
}

void applyNetworkValues(const json& values, ops::NetworkInput& in) {
    // Assumes checkNetworkValues found no errors: names map to valid indices and the booleans are
    // booleans.
    if (values.contains("network_mode"))
        in.networkModeItem = itemOf(kNetworkModes, textOf(values, "network_mode"));
    if (values.contains("comm_mode"))
        in.commModeItem = itemOf(kCommModes, textOf(values, "comm_mode"));
    if (values.contains("user_group")) in.userGroup = textOf(values, "user_group");
    if (values.contains("small_group")) in.smallGroup = textOf(values, "small_group");
    if (values.contains("server_ip")) in.serverIp = textOf(values, "server_ip");
    if (values.contains("server_port")) in.serverPort = portText(values.at("server_port"));
    if (values.contains("gsm_master")) in.gsmMaster = values.at("gsm_master").get<bool>();
    if (values.contains("use_domain")) in.useDomain = values.at("use_domain").get<bool>();
    const std::pair<const char*, ops::TextField ops::NetworkInput::*> texts[] = {
        {"phone", &ops::NetworkInput::phone},
        {"apn", &ops::NetworkInput::apn},
        {"vrs_user", &ops::NetworkInput::vrsUser},
        {"vrs_password", &ops::NetworkInput::vrsPassword},
        {"source_table", &ops::NetworkInput::sourceTable},
        {"domain", &ops::NetworkInput::domain}};
    // edited gives each given text no bytes, unlike fields kept from the read-back, which keep the
    // bytes read.
    for (const auto& [key, member] : texts)
        if (values.contains(key)) in.*member = edited(values, key);
}

ops::Result<ops::Written> setNetwork(ops::Session& session, const json& values,
                                     std::optional<unsigned> hostFirmwareVersion, int limitMs) {
    auto current = ops::readNetwork(session, limitMs);
    if (!current) return current.failure();
    // The record just read tells the form the receiver keeps (long with the domain fields, or
    // short); the write uses the same one unless a firmware version is given.
    if (!hostFirmwareVersion)
        hostFirmwareVersion = current.value().form == link::NetworkForm::Long
                                  ? link::kNetworkLongFromFirmware
                                  : link::kNetworkLongFromFirmware - 1;
    // The read-back values come first, so keys absent from the table keep what the receiver holds.
    ops::NetworkInput input = ops::inputFromFields(current.value().fields, *hostFirmwareVersion);
    applyNetworkValues(values, input);
    return ops::writeNetwork(session, input, limitMs);
}

json vpnJson(const ops::VpnFields& f) {
    return {{"user", f.user.text}, {"password", f.password.text}};
}

std::vector<FieldError> checkVpnValues(const json& values) {
    Errors e;
    if (!values.is_object()) {
        e.add("vpn", "must be a table");
        return e.list;
    }
    for (const auto& [key, value] : values.items())
        if (key != "user" && key != "password") e.add(key, "unknown key");
    e.fits(values, "user", link::kVpnUserSize, ops::kVpnUserTooLong);
    e.fits(values, "password", link::kVpnPasswordSize, ops::kVpnPasswordTooLong);
    return e.list;
}

ops::Result<ops::Done> setVpn(ops::Session& session, const json& values, int limitMs) {
    ops::VpnInput input;
    // The receiver is read only when one half is missing; with both given no read exchange takes
    // place.
    if (!values.contains("user") || !values.contains("password")) {
        auto current = ops::readVpn(session, limitMs);
        if (!current) return current.failure();
        const ops::VpnFields& f = current.value();
        // A half kept from the read-back keeps both its text and its bytes as read.
        input.user = {f.user.text, f.user.bytes};
        input.password = {f.password.text, f.password.bytes};
    }
    if (values.contains("user")) input.user = edited(values, "user");
    if (values.contains("password")) input.password = edited(values, "password");
    return ops::writeVpn(session, input, limitMs);
}

}  // namespace dunel::cli
