// The network and VPN records as dunelctl shows and takes them: the JSON of `network get` and
// `vpn get` (also the "network" and "vpn" sections of a profile), the checks of given values
// (the window's messages, per key), and a write that changes only the values given: the
// receiver's record is read first and written back with those values replaced, as the window
// writes what a read-back put into its page.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "cli/profile_section.h"
#include "ops/network.h"
#include "ops/vpn.h"

namespace dunel::cli {

// {"network_mode": "VRS"|"QVX", "comm_mode": "GPRS"|"GSM"|"CDMA", "user_group": "0020001",
//  "small_group": "001", "server_ip", "server_port": 9000, "gsm_master": false, "phone", "apn",
//  "vrs_user", "vrs_password", "source_table", "use_domain": false, "domain"}; the last two only
// for the long record.
nlohmann::json networkJson(const ops::NetworkFields& fields);
// Unknown keys, wrong types, values outside the choices, and the window's input checks and
// length limits of each key given.
std::vector<FieldError> checkNetworkValues(const nlohmann::json& values);
// Puts checked values into the page's input; a text given replaces what was read.
void applyNetworkValues(const nlohmann::json& values, ops::NetworkInput& input);
// Reads the receiver's record, applies the values and writes it in the form it was read in (or
// the form of the host firmware version given). Invalid when the window's write checks refuse.
ops::Result<ops::Written> setNetwork(ops::Session& session, const nlohmann::json& values,
                                     std::optional<unsigned> hostFirmwareVersion, int limitMs);

// {"user", "password"}.
nlohmann::json vpnJson(const ops::VpnFields& fields);
std::vector<FieldError> checkVpnValues(const nlohmann::json& values);
// Reads the receiver's record when not both values are given, then writes.
ops::Result<ops::Done> setVpn(ops::Session& session, const nlohmann::json& values, int limitMs);

}  // namespace dunel::cli
