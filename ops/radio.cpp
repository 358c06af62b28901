/*
 * Radio page operations: cell texts of the channel table become link cell codes or per-cell
 * messages, tables are compared with the band's defaults, and air-rate choices map to codes. Each
 * operation on a Session first fails on a lost session, writes a frame built by link, then
 * collects the wanted reply letters through awaitRadioReplies against one deadline and decodes the
 * kept packets. writeAirRate sends the set frame, pauses, then queries, and waits for both
 * replies.
 */
#include "ops/radio.h"

#include <algorithm>

#include "ops/session.h"

namespace dunel::ops {

namespace {

// UTF-8 to code points; a byte that does not start a well-formed sequence stands for one
// U+FFFD, so that it counts as one character and fails as a character that is not a digit.
std::u32string codePoints(std::string_view utf8) {
    std::u32string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        std::size_t n = 0;
        char32_t c = 0;
        // The lead byte gives the length and its payload bits. Example: "é" is C3 A9, giving (0x03
        // << 6) | 0x29 = U+00E9.
        if (b < 0x80) {
            n = 1;
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            n = 2;
            c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            n = 3;
            c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            n = 4;
            c = b & 0x07;
        }
        // A truncated sequence or a byte that is not 10xxxxxx fails. Only one byte is consumed
        // then, so the next byte is decoded afresh. E4 B8 at the end gives two U+FFFD.
        bool ok = n > 0 && i + n <= utf8.size();
        for (std::size_t j = 1; ok && j < n; ++j) {
            const auto t = static_cast<unsigned char>(utf8[i + j]);
            if ((t & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (t & 0x3F);
        }
        if (!ok) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(c);
        i += n;
    }
    return out;
}

// Used only when the shared deadline passes before every wanted letter has arrived.
Failure noRadioAnswer(const char* what) {
    return failure(FailureKind::NoAnswer,
                   std::string("the radio did not answer ") + what +
                       " in time (is the receiver passing the data link through? see "
                       "'radio connect')");
}

// Waits until every wanted reply letter has come or the time runs out; the packets of the
// wanted letters are kept by letter. Other packets (late replies, text) are passed over.
Result<std::vector<Packet>> awaitRadioReplies(Session& session, std::string_view letters,
                                              int limitMs, const char* what) {
    // Indexed by the letter's position in `letters`; for "qs", 'q' is slot 0 and 's' is slot 1.
    std::vector<Packet> got(letters.size());
    std::vector<bool> seen(letters.size(), false);
    // The deadline is fixed once, so passed-over packets do not extend the wait. A limit of 0 or
    // less fails at once without reading.
    const std::int64_t deadline = session.clock().nowMs() + std::max(limitMs, 0);
    while (std::find(seen.begin(), seen.end(), false) != seen.end()) {
        const std::int64_t left = deadline - session.clock().nowMs();
        if (left <= 0) return noRadioAnswer(what);
        auto next = session.nextPacket(static_cast<int>(left));
        // A session failure, such as a lost port, comes back as it is.
        if (!next) return next.failure();
        // No packet within the time left: loop and recheck the deadline.
        if (!next.value()) continue;
        Packet& p = *next.value();
        if (p.kind.route != link::PacketRoute::RadioChannels &&
            p.kind.route != link::PacketRoute::RadioLink)
            continue;
        const auto at = letters.find(static_cast<char>(p.kind.radioCommand));
        // Only the first packet of each letter is kept; repeats are skipped.
        if (at == std::string_view::npos || seen[at]) continue;
        // A reply too short for its data is not read (the window ignores it too).
        if (p.kind.radioCommand == 'd' && !link::decodeChannelTableReply(p.bytes)) continue;
        if (p.kind.radioCommand == 's' && !link::decodeAirRateReply(p.bytes)) continue;
        seen[at] = true;
        got[at] = std::move(p);
    }
    return got;
}

// Needs an 's' packet that has passed decodeAirRateReply in awaitRadioReplies.
AirRateReading readingOf(const Packet& s) {
    AirRateReading r;
    r.code = *link::decodeAirRateReply(s.bytes);
    r.baud = link::airRateBaud(r.code);
    return r;
}

}  // namespace

std::string channelCellMessage(int channel, bool transmit, link::CellTextError error) {
    std::string m = formatText(transmit ? trText("ops", "频道%1发射频率输入有误！")
                                        : trText("ops", "频道%1接收频率输入有误！"),
                               {std::to_string(channel)});
    // Only the character failure runs on without a line break.
    if (error != link::CellTextError::Character) m += "\r\n";
    m += trText("ops", "频率格式为：xxx.xxx(x只能是0~9数字）\r\n必须按格式输入！");
    return m;
}

link::CellCode channelCellCode(std::string_view text) {
    // Code points make each non-ASCII character count once in the cell rules.
    return link::cellTextToCode(codePoints(text));
}

// Collects every bad cell, transmit before receive within each channel. If channel 3's receive
// cell and channel 5's transmit cell are bad, the order is (3, receive), (5, transmit).
std::vector<ChannelCellError> channelTableErrors(const ChannelTexts& texts) {
    std::vector<ChannelCellError> errors;
    for (std::size_t k = 0; k < kShownChannels; ++k) {
        for (const bool transmit : {true, false}) {
            const link::CellCode c =
                channelCellCode(transmit ? texts.transmit[k] : texts.receive[k]);
            if (!c.error) continue;
            const int channel = static_cast<int>(k);
            errors.push_back(
                {channel, transmit, *c.error, channelCellMessage(channel, transmit, *c.error)});
        }
    }
    return errors;
}

// Same order as channelTableErrors, but stops at the first bad cell with Invalid. The table is
// returned only when every cell passes.
Result<link::ChannelTable> checkChannelTable(const ChannelTexts& texts) {
    link::ChannelTable table;
    for (std::size_t k = 0; k < kShownChannels; ++k) {
        for (const bool transmit : {true, false}) {
            const link::CellCode c =
                channelCellCode(transmit ? texts.transmit[k] : texts.receive[k]);
            if (c.error)
                return failure(FailureKind::Invalid,
                               channelCellMessage(static_cast<int>(k), transmit, *c.error));
            (transmit ? table.transmit : table.receive)[k] = c.code;
        }
    }
    return table;
}

ChannelTexts channelTextsOf(const link::ChannelTable& table) {
    ChannelTexts texts;
    for (std::size_t k = 0; k < kShownChannels; ++k) {
        texts.transmit[k] = link::frequencyTextOfCode(table.transmit[k]);
        texts.receive[k] = link::frequencyTextOfCode(table.receive[k]);
    }
    return texts;
}

ChannelTexts defaultChannelTable(Band band) {
    const auto defaults = link::defaultChannelTexts(band);
    ChannelTexts texts;
    // The band's default list fills both the transmit and the receive columns.
    std::copy(defaults.begin(), defaults.end(), texts.transmit.begin());
    std::copy(defaults.begin(), defaults.end(), texts.receive.begin());
    return texts;
}

const char* defaultsNote(Band band) {
    return trText("ops", band == Band::Mhz460 ? kDefaultsNote460 : kDefaultsNote230);
}

DefaultDifferences compareWithDefaults(const ChannelTexts& texts, Band band) {
    const auto defaults = link::defaultChannelTexts(band);
    DefaultDifferences d;
    for (std::size_t k = 0; k < kShownChannels; ++k) {
        // The comparison is exact text, so another spelling of the same frequency counts as a
        // difference.
        if (texts.transmit[k] != defaults[k]) d.transmit.push_back(static_cast<int>(k));
        if (texts.receive[k] != defaults[k]) d.receive.push_back(static_cast<int>(k));
    }
    return d;
}

std::string differenceMessage(const std::vector<int>& channels, bool transmit) {
    std::string list;
    // Example: channels {2, 5} give "2, 5, " in Chinese, and "2, 5" after the trim for any other
    // language.
    for (const int k : channels) list += std::to_string(k) + ", ";
    // The source text keeps the receiver tool's trailing separator; a translation reads
    // without it.
    if (textLanguage() != TextLanguage::SimplifiedChinese && list.size() >= 2)
        list.resize(list.size() - 2);
    return formatText(transmit ? trText("ops", "请注意：频道 %1 发射频率非默认值！")
                               : trText("ops", "请注意：频道 %1 接收频率非默认值！"),
                      {list});
}

std::vector<std::string> comparisonMessages(const DefaultDifferences& differences) {
    // Transmit message first, then receive. The all-default note is added only when none() holds.
    std::vector<std::string> messages;
    if (!differences.transmit.empty())
        messages.push_back(differenceMessage(differences.transmit, true));
    if (!differences.receive.empty())
        messages.push_back(differenceMessage(differences.receive, false));
    if (differences.none()) messages.emplace_back(trText("ops", kChannelsAllDefault));
    return messages;
}

std::uint8_t airRateCodeOfItem(int selectedItem) {
    // Item 0 selects 9600; any other item, including -1 (none selected), selects 19200.
    return selectedItem == 0 ? link::kAirRateCode9600 : link::kAirRateCode19200;
}

std::optional<std::uint8_t> airRateCode(int baud) {
    // Only 9600 and 19200 have codes; any other baud gives nullopt.
    if (baud == 9600) return link::kAirRateCode9600;
    if (baud == 19200) return link::kAirRateCode19200;
    return std::nullopt;
}

std::string airRateInUseText(int baud) {
    return trText("ops", kAirRateInUse) + std::to_string(baud);
}

std::uint8_t passThroughTarget(std::string_view modelLabel) {
    // Only an exact match of the label picks the host; any other label picks the host module.
    return modelLabel == kArdelModelLabel ? link::kPassThroughHost : link::kPassThroughHostModule;
}

const char* passThroughStatus(std::uint8_t target) {
    return trText("ops",
                  target == link::kPassThroughHost ? kHostPassThrough : kHostModulePassThrough);
}

// No reply is awaited here; only the session state before and after the write decides the result.
Result<PassThrough> radioConnect(Session& session, std::string_view modelLabel) {
    if (session.lost()) return session.lostFailure();
    const std::uint8_t target = passThroughTarget(modelLabel);
    session.write(link::buildPassThroughFrame(target));
    if (session.lost()) return session.lostFailure();
    return PassThrough{target, passThroughStatus(target)};
}

Result<link::ChannelTable> readChannels(Session& session, int limitMs) {
    if (session.lost()) return session.lostFailure();
    session.write(link::buildReadChannelsFrame());
    auto replies = awaitRadioReplies(session, "d", limitMs, "the channel table request");
    if (!replies) return replies.failure();
    // The 'd' packet was kept only after it decoded, so the dereference holds.
    return *link::decodeChannelTableReply(replies.value()[0].bytes);
}

Result<Done> writeChannels(Session& session, const link::ChannelTable& table, int limitMs) {
    if (session.lost()) return session.lostFailure();
    session.write(link::buildWriteChannelsFrame(table.transmit, table.receive));
    // The 'b' acknowledgement's content is not examined; its arrival is enough.
    auto replies = awaitRadioReplies(session, "b", limitMs, "the channel table write");
    if (!replies) return replies.failure();
    return Done{};
}

Result<AirRateReading> readAirRate(Session& session, int limitMs) {
    if (session.lost()) return session.lostFailure();
    session.write(link::buildQueryAirRateFrame());
    auto replies = awaitRadioReplies(session, "s", limitMs, "the air rate query");
    if (!replies) return replies.failure();
    return readingOf(replies.value()[0]);
}

Result<AirRateReading> writeAirRate(Session& session, std::uint8_t rateCode, int limitMs) {
    if (session.lost()) return session.lostFailure();
    session.write(link::buildSetAirRateFrame(rateCode));
    // The query goes out only after this pause. Both 'q' and 's' must then arrive within limitMs.
    session.pauseMs(kAirRateQueryDelayMs);
    session.write(link::buildQueryAirRateFrame());
    auto replies = awaitRadioReplies(session, "qs", limitMs, "the air rate write");
    if (!replies) return replies.failure();
    // Slot 1 is 's': the rate the radio reports after the set, not the code that was requested.
    return readingOf(replies.value()[1]);
}

}  // namespace dunel::ops
