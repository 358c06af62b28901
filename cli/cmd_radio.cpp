// dunelctl radio: the built-in UHF radio as the window's radio group drives it. `radio connect`
// switches the receiver's data link through to the radio (the radio answers only then, and it
// stays so); `radio channels get|set|defaults` and `radio rate get|set` speak to the radio.
// Writes that the window guards with the modification password need --yes.
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "cli/context.h"
#include "cli/radio_json.h"
#include "ops/identity.h"
#include "ops/radio.h"
#include "ops/session.h"

namespace dunel::cli {

namespace {

// The window waits for the radio without a limit; dunelctl gives each reply this long unless
// --timeout says otherwise.
constexpr int kRadioReplyMs = 3000;

// Any band text other than "230" maps to 460; the --band options are limited to those two values
// by IsMember.
ops::Band bandOf(const std::string& band) {
    return band == "230" ? ops::Band::Mhz230 : ops::Band::Mhz460;
}

// The inverse of bandOf, giving the number shown in the JSON and the text.
int bandNumber(ops::Band band) {
    return band == ops::Band::Mhz460 ? 460 : 230;
}

// One row per shown channel: the index right-aligned in 7 columns, the transmit text left-aligned
// in 8, then the receive text; std::right is restored at the end of each row so the next index
// aligns again.
std::string tableText(const ops::ChannelTexts& texts) {
    std::ostringstream out;
    out << "channel  transmit  receive\n";
    for (std::size_t k = 0; k < ops::kShownChannels; ++k)
        out << std::setw(7) << k << "  " << std::left << std::setw(8) << texts.transmit[k] << "  "
            << texts.receive[k] << std::right << '\n';
    return out.str();
}

std::string lines(const std::vector<std::string>& messages) {
    std::string text;
    for (const auto& m : messages) text += m + '\n';
    return text;
}

// Built before any session is opened, which is why the message can say that nothing was sent.
ops::Failure needsYes(const char* what) {
    return ops::failure(ops::FailureKind::Invalid,
                        std::string(what) +
                            " reprograms the radio; the window asks for the modification "
                            "password first: add --yes to go ahead (nothing was sent)");
}

ops::Failure invalid(const std::vector<FieldError>& errors) {
    ops::Failure f{ops::FailureKind::Invalid, {}};
    for (const auto& e : errors) f.messages.push_back(e.key + ": " + e.message);
    return f;
}

// Two hex digits after 0x, e.g. code 10 gives 0x0A; the 8-byte buffer holds those four characters
// and the terminator.
std::string hexCode(std::uint8_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", code);
    return text;
}

// radio connect -------------------------------------------------------------------------------

int connect(Context& ctx, const std::string& model) {
    auto session = ctx.session();
    if (!session) return ctx.fail(session.failure());
    ops::Session& s = *session.value();
    // The target byte follows the model label the window shows. Without --model the receiver is
    // asked who it is (without the opening's quieting, which the window does not repeat here);
    // a reply that does not come leaves its share of the label, and with neither the label is
    // bare, as in a window that shows no model. The pass-through frame goes out in every case.
    std::string label;
    std::vector<std::string> warnings;
    // --model dunel takes neither branch: the label stays empty and the receiver is not asked who
    // it is.
    if (model == "ardel") {
        label = ops::kArdelModelLabel;
    } else if (model.empty()) {
        const auto id = ctx.identity();
        if (!id) return ctx.fail(id.failure());
        // A missing model label falls back to the caption alone.
        label = id.value()->labels.model.value_or(std::string(link::kCaptionModel));
        // Identity replies that timed out become warnings here, not a failure, so the pass-through
        // still goes ahead.
        warnings = id.value()->timeouts;
    }
    const auto done = ops::radioConnect(s, label);
    if (!done) return ctx.fail(done.failure());
    const auto& p = done.value();
    // A target equal to kPassThroughHost is reported as "host"; every other target is reported as
    // "host-module".
    const bool host = p.target == link::kPassThroughHost;
    // Warnings go to stderr only in text mode; the JSON lists them in the document.
    if (!ctx.globals.json)
        for (const auto& w : warnings) std::cerr << "dunelctl: " << w << '\n';
    return ctx.succeed({{"target", p.target},
                        {"addressed", host ? "host" : "host-module"},
                        {"status", p.status},
                        {"warnings", warnings}},
                       p.status);
}

// radio channels ------------------------------------------------------------------------------

int getChannels(Context& ctx, ops::Band band) {
    auto session = ctx.session();
    if (!session) return ctx.fail(session.failure());
    // The table is read the same way for either band; the band only picks the default table it is
    // compared with.
    const auto table = ops::readChannels(*session.value(), ctx.limitMs(kRadioReplyMs));
    if (!table) return ctx.fail(table.failure());
    const ops::ChannelTexts texts = ops::channelTextsOf(table.value());
    const auto differences = ops::compareWithDefaults(texts, band);
    // The read message comes first, then the comparison's messages, and the text output prints
    // them all under the table.
    std::vector<std::string> messages{ops::trText("ops", ops::kChannelsRead)};
    for (auto& m : ops::comparisonMessages(differences)) messages.push_back(std::move(m));
    nlohmann::json doc{
        {"channels", channelsJson(texts)},
        {"band", bandNumber(band)},
        {"differences", {{"transmit", differences.transmit}, {"receive", differences.receive}}},
        {"messages", messages}};
    return ctx.succeed(doc, tableText(texts) + lines(messages));
}

// "N=TEXT" (transmit and receive) or "N=TX/RX".
std::vector<FieldError> parseChannelOption(const std::string& arg, GivenChannels& out) {
    const auto eq = arg.find('=');
    // The whole argument as given names the error, e.g. "--channel 3=438.125".
    const std::string k = "--channel " + arg;
    // No '=' at all, or nothing before it as in "=438.125", fails here.
    if (eq == std::string::npos || eq == 0)
        return {{k, "expected N=FREQUENCY or N=TRANSMIT/RECEIVE"}};
    const std::string n = arg.substr(0, eq);
    // At most two characters, digits only, is checked before std::stoi is called, so stoi cannot
    // throw; the range check then rejects numbers at or above kShownChannels.
    if (n.size() > 2 || n.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(n) >= static_cast<int>(ops::kShownChannels))
        return {{k, "the channel must be a number from 0 to 15"}};
    const auto channel = static_cast<std::size_t>(std::stoi(n));
    const std::string value = arg.substr(eq + 1);
    const auto slash = value.find('/');
    out.transmit[channel] = value.substr(0, slash);
    // Without a slash the single value fills both cells; with one, "3=A/B" sets transmit A and
    // receive B. The cell texts themselves are checked later by channelCellErrors.
    out.receive[channel] = slash == std::string::npos ? value : value.substr(slash + 1);
    return {};
}

std::vector<FieldError> readChannelFile(const std::string& path, GivenChannels& out) {
    std::ifstream in(path);
    if (!in) return {{path, "cannot be read"}};
    // Parsing with exceptions off yields a discarded value for bad JSON, which is reported as an
    // error instead of being thrown.
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded()) return {{path, "is not a JSON document"}};
    // The document `radio channels get --json` prints, or its "channels" array alone.
    const nlohmann::json* array = &doc;
    // An object must carry a "channels" key; anything else, such as a bare array, goes to
    // parseChannels as it stands.
    if (doc.is_object()) {
        if (!doc.contains("channels")) return {{path, "has no \"channels\" array"}};
        array = &doc["channels"];
    }
    return parseChannels(*array, false, out);
}

int setChannels(Context& ctx, const std::vector<std::string>& channelArgs, const std::string& file,
                bool yes) {
    GivenChannels given;
    std::vector<FieldError> errors;
    // The file is read first and the --channel options after it, so an option overrides the file's
    // entry for the same channel; errors from both are gathered so that one run reports all of
    // them.
    if (!file.empty()) errors = readChannelFile(file, given);
    for (const auto& arg : channelArgs) {
        auto e = parseChannelOption(arg, given);
        errors.insert(errors.end(), e.begin(), e.end());
    }
    if (!errors.empty()) return ctx.fail(invalid(errors));
    // The window's check of every cell given, before anything is sent.
    const auto cellErrors = channelCellErrors(given);
    // The cell messages are shown without a key prefix, unlike the parse errors above.
    if (!cellErrors.empty()) {
        ops::Failure f{ops::FailureKind::Invalid, {}};
        for (const auto& e : cellErrors) f.messages.push_back(e.message);
        return ctx.fail(f);
    }
    // --yes is checked only after every input check, so bad input is reported even without it, and
    // before the session is opened.
    if (!yes) return ctx.fail(needsYes("radio channels set"));

    auto session = ctx.session();
    if (!session) return ctx.fail(session.failure());
    ops::Session& s = *session.value();
    // One limit serves both the read of the current table and the write.
    const int limit = ctx.limitMs(kRadioReplyMs);
    // Channels not given keep what the radio holds.
    ops::ChannelTexts base;
    // When every channel was given, the radio's table is not read and the merge starts from an
    // empty base.
    if (!given.complete()) {
        const auto current = ops::readChannels(s, limit);
        if (!current) return ctx.fail(current.failure());
        base = ops::channelTextsOf(current.value());
    }
    // Given cells override the base; the merged table is checked as a whole by checkChannelTable
    // before it is written.
    const ops::ChannelTexts texts = mergeChannels(given, base);
    const auto table = ops::checkChannelTable(texts);
    if (!table) return ctx.fail(table.failure());
    const auto done = ops::writeChannels(s, table.value(), limit);
    if (!done) return ctx.fail(done.failure());
    // The output shows the whole merged table that was written, not only the channels given.
    return ctx.succeed({{"channels", channelsJson(texts)},
                        {"messages", {ops::trText("ops", ops::kChannelsWritten)}}},
                       ops::trText("ops", ops::kChannelsWritten));
}

// Works without a session: the defaults come from ops and nothing is sent to the radio.
int showDefaults(Context& ctx, ops::Band band) {
    const ops::ChannelTexts texts = ops::defaultChannelTable(band);
    // The window also selects 19200 as the air rate when it shows the defaults.
    nlohmann::json doc{{"band", bandNumber(band)},
                       {"note", ops::defaultsNote(band)},
                       {"channels", channelsJson(texts)},
                       {"air_rate", 19200}};
    return ctx.succeed(
        doc, std::string(ops::defaultsNote(band)) + '\n' + tableText(texts) + "air rate  19200\n");
}

// radio rate ----------------------------------------------------------------------------------

int getRate(Context& ctx) {
    auto session = ctx.session();
    if (!session) return ctx.fail(session.failure());
    const auto r = ops::readAirRate(*session.value(), ctx.limitMs(kRadioReplyMs));
    if (!r) return ctx.fail(r.failure());
    // A code without a known baud rate is a Refused failure that names the code in hex.
    if (!r.value().baud)
        return ctx.fail(
            ops::failure(ops::FailureKind::Refused,
                         "the radio reports an unknown air rate code " + hexCode(r.value().code)));
    const int baud = *r.value().baud;
    // The JSON carries both the rate and the raw code that was read.
    return ctx.succeed({{"air_rate", baud}, {"code", r.value().code}}, ops::airRateInUseText(baud));
}

int setRate(Context& ctx, int baud, bool yes) {
    // airRateCode maps the rate to the radio's code; IsMember already limits RATE, and this check
    // catches any other value that arrives here.
    const auto code = ops::airRateCode(baud);
    if (!code)
        return ctx.fail(
            ops::failure(ops::FailureKind::Invalid, "the air rate must be 9600 or 19200"));
    // The confirmation check follows the rate check, so an unknown rate is reported first.
    if (!yes) return ctx.fail(needsYes("radio rate set"));
    auto session = ctx.session();
    if (!session) return ctx.fail(session.failure());
    const auto r = ops::writeAirRate(*session.value(), *code, ctx.limitMs(kRadioReplyMs));
    if (!r) return ctx.fail(r.failure());
    const auto& reading = r.value();
    // The write returns what the radio reports afterwards; a different rate or an unknown code is
    // a Refused failure, e.g. writing 19200 and reading back 9600 gives "acknowledged the air rate
    // 19200 but reports 9600 in use".
    if (reading.baud != baud) {
        const std::string now =
            reading.baud ? std::to_string(*reading.baud) : "unknown code " + hexCode(reading.code);
        return ctx.fail(ops::failure(ops::FailureKind::Refused,
                                     "the radio acknowledged the air rate " + std::to_string(baud) +
                                         " but reports " + now + " in use"));
    }
    std::vector<std::string> messages{ops::trText("ops", ops::kAirRateWritten),
                                      ops::airRateInUseText(baud)};
    return ctx.succeed({{"air_rate", baud}, {"code", reading.code}, {"messages", messages}},
                       lines(messages));
}

}  // namespace

void addRadioCommands(CLI::App& app, Context& ctx) {
    auto* radio = app.add_subcommand("radio", "the built-in UHF radio");
    // Each group demands exactly one subcommand, so a bare radio or radio channels is a usage
    // error.
    radio->require_subcommand(1);

    auto* connectCmd = radio->add_subcommand(
        "connect", "pass the receiver's data link through to the radio (needed first)");
    // Empty by default, which makes connect identify the receiver to choose the label.
    auto model = std::make_shared<std::string>();
    connectCmd
        ->add_option("--model", *model,
                     "dunel or ardel: the model that chooses the target (default: identify)")
        ->check(CLI::IsMember({"dunel", "ardel"}));
    connectCmd->callback(
        [&ctx, model] { runCommand(ctx, [&ctx, model] { return connect(ctx, *model); }); });

    auto* channels = radio->add_subcommand("channels", "the radio's channel table");
    channels->require_subcommand(1);
    // Shared pointers keep the option storage alive for the callbacks that CLI11 runs after this
    // function returns.
    auto band = std::make_shared<std::string>("460");
    auto* get = channels->add_subcommand("get", "read the table and compare it with the defaults");
    get->add_option("--band", *band, "460 or 230: the default table to compare with")
        ->check(CLI::IsMember({"460", "230"}));
    get->callback([&ctx, band] {
        runCommand(ctx, [&ctx, band] { return getChannels(ctx, bandOf(*band)); });
    });

    // The storage for set's options; --channel may repeat, and each occurrence adds to channels.
    struct SetArgs {
        std::vector<std::string> channels;
        std::string file;
        bool yes = false;
    };
    auto setArgs = std::make_shared<SetArgs>();
    auto* set = channels->add_subcommand("set", "write the table (channels left out keep theirs)");
    auto* channelOpt = set->add_option("--channel", setArgs->channels,
                                       "N=FREQUENCY or N=TRANSMIT/RECEIVE, as xxx.xxx or X");
    auto* fromOpt =
        set->add_option("--from", setArgs->file,
                        "a JSON file with a \"channels\" array (as 'channels get' prints)");
    set->add_flag("--yes", setArgs->yes, "write without the window's password question");
    set->callback([&ctx, setArgs, channelOpt, fromOpt] {
        // count() reports whether each option appeared at all, so a run with neither source fails
        // before setChannels is called.
        runCommand(ctx, [&] {
            // At least one of the two sources.
            if (channelOpt->count() == 0 && fromOpt->count() == 0)
                return ctx.fail(ops::failure(ops::FailureKind::Invalid,
                                             "radio channels set: give --channel or --from"));
            return setChannels(ctx, setArgs->channels, setArgs->file, setArgs->yes);
        });
    });

    // Storage separate from get's band, so each subcommand keeps its own default of 460.
    auto defaultsBand = std::make_shared<std::string>("460");
    auto* defaults = channels->add_subcommand("defaults", "show a default table (nothing is sent)");
    defaults->add_option("--band", *defaultsBand, "460 or 230")
        ->check(CLI::IsMember({"460", "230"}));
    defaults->callback([&ctx, defaultsBand] {
        runCommand(ctx, [&ctx, defaultsBand] { return showDefaults(ctx, bandOf(*defaultsBand)); });
    });

    auto* rate = radio->add_subcommand("rate", "the radio's air rate");
    rate->require_subcommand(1);
    auto* rateGet = rate->add_subcommand("get", "read the air rate in use");
    rateGet->callback([&ctx] { runCommand(ctx, [&ctx] { return getRate(ctx); }); });
    struct RateArgs {
        int baud = 0;
        bool yes = false;
    };
    auto rateArgs = std::make_shared<RateArgs>();
    auto* rateSet = rate->add_subcommand("set", "write the air rate and read it back");
    // A required positional argument, limited to the two supported rates before the callback runs.
    rateSet->add_option("RATE", rateArgs->baud, "9600 or 19200")
        ->required()
        ->check(CLI::IsMember({9600, 19200}));
    rateSet->add_flag("--yes", rateArgs->yes, "write without the window's password question");
    rateSet->callback([&ctx, rateArgs] {
        runCommand(ctx, [&ctx, rateArgs] { return setRate(ctx, rateArgs->baud, rateArgs->yes); });
    });
}

}  // namespace dunel::cli
