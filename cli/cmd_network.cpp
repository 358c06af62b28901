// dunelctl network get|set and vpn get|set: the "GPRS参数设置" and "VPN参数设置" pages. A set
// changes only the fields given: the receiver's record is read, the given values replace their
// fields, and the record goes back after the window's checks. These writes are not behind the
// window's modification password, so they need no --yes (it is accepted all the same).
#include <iostream>
#include <map>
#include <sstream>

#include "cli/context.h"
#include "cli/network_values.h"
#include "ops/text.h"

namespace dunel::cli {
namespace {

using nlohmann::json;

// The success text of both set commands, turned into its displayed form by ops::trText under the
// "ops" context when it is printed.
constexpr const char* kWritten = DUNEL_TR_NOOP("ops", "参数设置成功！");

// Strings come out bare rather than quoted as dump() would give them, booleans as yes or no, and
// anything else as its JSON text, so a port of 9000 prints 9000 and a string abc prints abc, not
// "abc".
std::string valueText(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "yes" : "no";
    return v.dump();
}

// "key: value" lines in the order given.
std::string listing(const json& doc,
                    std::initializer_list<std::pair<const char*, const char*>> rows) {
    std::ostringstream text;
    // Rows whose key the document lacks print nothing, so the text shows only the fields present,
    // in the order of the rows rather than the document's key order.
    for (const auto& [key, label] : rows)
        if (doc.contains(key)) text << label << ": " << valueText(doc.at(key)) << '\n';
    return text.str();
}

int getNetwork(Context& ctx) {
    auto session = ctx.session();
    if (!session) return ctx.fail(session.failure());
    // The reply limit goes through ctx.limitMs, as the radio commands do with their own default.
    const auto read = ops::readNetwork(*session.value(), ctx.limitMs(ops::kNetworkReplyMs));
    if (!read) return ctx.fail(read.failure());
    json doc = networkJson(read.value().fields);
    const std::string text = listing(doc, {{"network_mode", "network mode"},
                                           {"comm_mode", "communication mode"},
                                           {"user_group", "user group"},
                                           {"small_group", "small group"},
                                           {"server_ip", "server IP"},
                                           {"server_port", "server port"},
                                           {"gsm_master", "GSM dial-up master"},
                                           {"phone", "phone number"},
                                           {"apn", "APN"},
                                           {"vrs_user", "VRS user"},
                                           {"vrs_password", "VRS password"},
                                           {"source_table", "source table"},
                                           {"use_domain", "use domain name"},
                                           {"domain", "domain name"}});
    // The record form is added after the listing is built, so it appears in the JSON only, not in
    // the text.
    doc["form"] = read.value().form == link::NetworkForm::Long ? "long" : "short";
    return ctx.succeed(doc, text);
}

// The values given on the command line, as the JSON keys of `network get`.
struct NetworkOptions {
    // Text options keyed by their JSON key (server_ip, not --server-ip); a repeated option
    // replaces the earlier value in the map.
    std::map<std::string, std::string> texts;
    // The two yes/no fields stay unset unless their option is given, so an absent option leaves
    // the receiver's value alone.
    std::optional<bool> gsmMaster;
    std::optional<bool> useDomain;
    // Handed to setNetwork to choose the record form; unset lets the form follow the receiver's
    // record, as the option's help says.
    std::optional<unsigned> firmware;
    bool yes = false;

    // Only given fields appear, e.g. --server-port 9000 --use-domain true gives
    // {"server_port":"9000","use_domain":true}; the port is still a string here and its check is
    // left to checkNetworkValues. With nothing given the object is empty.
    json values() const {
        json v = json::object();
        for (const auto& [key, text] : texts) v[key] = text;
        if (gsmMaster) v["gsm_master"] = *gsmMaster;
        if (useDomain) v["use_domain"] = *useDomain;
        return v;
    }
};

// An Invalid failure of the checks: the window's messages, each after the key it concerns.
ops::Failure invalid(const std::vector<FieldError>& errors) {
    // Each message is prefixed with its key, e.g. "apn: ...", so a run with several bad fields
    // names every one of them.
    ops::Failure f{ops::FailureKind::Invalid, {}};
    for (const FieldError& e : errors) f.messages.push_back(e.key + ": " + e.message);
    return f;
}

void warn(const Context& ctx, const std::vector<std::string>& warnings) {
    // In JSON mode the warnings travel in the result document instead, so they are not printed
    // twice.
    if (ctx.globals.json) return;
    for (const std::string& w : warnings) std::cerr << "dunelctl: " << w << '\n';
}

int setNetworkCommand(Context& ctx, const NetworkOptions& options) {
    const json values = options.values();
    // An empty set is refused before any port is opened.
    if (values.empty())
        return ctx.fail(ops::failure(ops::FailureKind::Invalid,
                                     "nothing to set: give at least one field option"));
    // The local checks also run before the session opens, so values that fail them never reach the
    // receiver.
    if (auto errors = checkNetworkValues(values); !errors.empty()) return ctx.fail(invalid(errors));
    auto session = ctx.session();
    if (!session) return ctx.fail(session.failure());
    // setNetwork reads the current record, puts the given values over it and writes it back;
    // options.firmware, when set, decides the form it writes.
    const auto written =
        setNetwork(*session.value(), values, options.firmware, ctx.limitMs(ops::kNetworkReplyMs));
    if (!written) return ctx.fail(written.failure());
    warn(ctx, written.value().warnings);
    // The document echoes only the values given, not the whole record, plus any warnings
    // setNetwork returned.
    return ctx.succeed({{"written", values}, {"warnings", written.value().warnings}},
                       ops::trText("ops", kWritten));
}

int getVpn(Context& ctx) {
    auto session = ctx.session();
    if (!session) return ctx.fail(session.failure());
    const auto read = ops::readVpn(*session.value(), ctx.limitMs(ops::kNetworkReplyMs));
    if (!read) return ctx.fail(read.failure());
    // The same document feeds the JSON output and the two-line text listing of user and password.
    const json doc = vpnJson(read.value());
    return ctx.succeed(doc, listing(doc, {{"user", "VPN user"}, {"password", "VPN password"}}));
}

int setVpnCommand(Context& ctx, const std::optional<std::string>& user,
                  const std::optional<std::string>& password) {
    json values = json::object();
    if (user) values["user"] = *user;
    if (password) values["password"] = *password;
    // Same order as network set: nothing given is refused first, then the local checks, and only
    // then is the session opened.
    if (values.empty())
        return ctx.fail(ops::failure(ops::FailureKind::Invalid,
                                     "nothing to set: give --user and/or --password"));
    if (auto errors = checkVpnValues(values); !errors.empty()) return ctx.fail(invalid(errors));
    auto session = ctx.session();
    if (!session) return ctx.fail(session.failure());
    const auto written = setVpn(*session.value(), values, ctx.limitMs(ops::kNetworkReplyMs));
    if (!written) return ctx.fail(written.failure());
    return ctx.succeed({{"written", values}}, ops::trText("ops", kWritten));
}

void addNetwork(CLI::App& app, Context& ctx) {
    auto* network = app.add_subcommand("network", "GPRS/GSM/CDMA network parameters");
    // A bare network with neither get nor set is rejected by CLI11 as a usage error instead of
    // doing nothing.
    network->require_subcommand(1);
    network->add_subcommand("get", "read the network parameters")->callback([&ctx] {
        runCommand(ctx, [&ctx] { return getNetwork(ctx); });
    });

    // Shared ownership keeps the option values alive after addNetwork returns, because the option
    // lambdas and the callback run later, during parsing.
    auto options = std::make_shared<NetworkOptions>();
    auto* set = network->add_subcommand(
        "set", "change the network parameters given (the others keep the receiver's values)");
    const std::pair<const char*, const char*> texts[] = {
        {"network_mode", "VRS or QVX"},
        {"comm_mode", "GPRS, GSM or CDMA"},
        {"user_group", "user group number, up to 7 digits"},
        {"small_group", "small group number, up to 3 digits"},
        {"server_ip", "server IP address, dotted"},
        {"server_port", "server port"},
        {"phone", "base or dial-in server phone number, up to 16 digits"},
        {"apn", "operator access point name"},
        {"vrs_user", "VRS (NTRIP) user name"},
        {"vrs_password", "VRS (NTRIP) password"},
        {"source_table", "source table (mount point) name"},
        {"domain", "server domain name"}};
    for (const auto& [key, help] : texts) {
        // The flag name is the JSON key with underscores turned to hyphens, e.g. server_ip becomes
        // --server-ip.
        std::string name = std::string("--") + key;
        std::replace(name.begin(), name.end(), '_', '-');
        // The key is copied into the lambda as a std::string, so each option writes its own entry
        // of options->texts.
        set->add_option_function<std::string>(
            name,
            [options, key = std::string(key)](const std::string& v) { options->texts[key] = v; },
            help);
    }
    // The yes/no fields use CLI11's boolean parsing instead of text, so they land in their
    // optional members rather than in texts.
    set->add_option_function<bool>(
        "--gsm-master", [options](bool v) { options->gsmMaster = v; },
        "true: this receiver is the calling master (base) in GSM dial-up");
    set->add_option_function<bool>(
        "--use-domain", [options](bool v) { options->useDomain = v; },
        "true: use the server domain name instead of the IP address");
    set->add_option_function<unsigned>(
        "--firmware", [options](unsigned v) { options->firmware = v; },
        "host firmware version byte (13 for 1.3) choosing the record form; the form of "
        "the receiver's record when not given");
    set->add_flag("--yes", options->yes, "accepted; these writes need no confirmation");
    // The callback holds options by shared pointer, so the command sees every option parsed before
    // it runs.
    set->callback([&ctx, options] {
        runCommand(ctx, [&ctx, options] { return setNetworkCommand(ctx, *options); });
    });
}

void addVpn(CLI::App& app, Context& ctx) {
    auto* vpn = app.add_subcommand("vpn", "VPN user name and password");
    vpn->require_subcommand(1);
    vpn->add_subcommand("get", "read the VPN user name and password")->callback([&ctx] {
        runCommand(ctx, [&ctx] { return getVpn(ctx); });
    });
    // Held by shared pointers for the same reason as in network set: the option lambdas fill them
    // after this function returns.
    auto user = std::make_shared<std::optional<std::string>>();
    auto password = std::make_shared<std::optional<std::string>>();
    auto yes = std::make_shared<bool>(false);
    auto* set = vpn->add_subcommand("set", "change the VPN user name and/or password");
    set->add_option_function<std::string>(
        "--user", [user](const std::string& v) { *user = v; }, "VPN user name, up to 64 bytes");
    set->add_option_function<std::string>(
        "--password", [password](const std::string& v) { *password = v; },
        "VPN password, up to 16 bytes");
    set->add_flag("--yes", *yes, "accepted; this write needs no confirmation");
    // An option that was not given reaches setVpnCommand as an empty optional and is left out of
    // the written values.
    set->callback([&ctx, user, password] {
        runCommand(ctx, [&ctx, user, password] { return setVpnCommand(ctx, *user, *password); });
    });
}

}  // namespace

// Registers both command groups, network and vpn, on the top-level app.
void addNetworkCommands(CLI::App& app, Context& ctx) {
    addNetwork(app, ctx);
    addVpn(app, ctx);
}

}  // namespace dunel::cli
