/*
 * Turns the static parameter fields' texts (interval, cutoff, file-name prefix, file serial
 * number) into the bytes that are written, and checks them. planStaticWrite fills empty fields
 * with defaults and derives the bytes. The prefix and serial checks compare the given text with
 * what such a plan would send, and staticParamsFromTexts gathers every refusal before it plans.
 * readStaticParams and writeStaticParams send the interval frame, pause, send the prefix frame,
 * and then wait in awaitBoth until both replies have been accepted.
 */
#include "ops/static_params.h"

#include <algorithm>
#include <cstdio>
#include <variant>

#include "link/static_frames.h"
#include "ops/gbk.h"
#include "ops/session.h"

namespace dunel::ops {

namespace {

// Bytes past the end read as 0, so a field shorter than its frame slot fills the rest with zero
// bytes.
std::uint8_t byteAt(const std::string& b, std::size_t i) {
    return i < b.size() ? static_cast<std::uint8_t>(b[i]) : 0;
}

// The byte of a number field: the low byte of its trimmed text's value. The check lets only
// digits stay in the field; a text that does not convert counts as the default.
std::uint8_t numberByte(const LimitedNumber& field, const std::string& text) {
    // The text is trimmed and converted to GBK before parsing; a text that does not parse falls
    // back to the field's default text, and only the low byte is kept, so a value of 300 sends 44.
    auto value = parseInteger(utf8ToGbk(trimBlanks(text)));
    if (!value) value = parseInteger(field.defaultText);
    return static_cast<std::uint8_t>(*value & 0xFF);
}

// A serial number of one or two characters (GBK bytes, untrimmed) gets zeros in front.
std::string paddedSerial(const std::string& text) {
    const std::size_t length = gbkLength(text);
    // "5" becomes "005" and "12" becomes "012"; every other length stays as given.
    if (length == 1) return "00" + text;
    if (length == 2) return "0" + text;
    return text;
}

}  // namespace

std::optional<std::string> numberRefusal(const LimitedNumber& field, std::string_view text) {
    const std::string b = utf8ToGbk(text);
    // An empty text is never refused here; planStaticWrite puts the default in its place.
    if (b.empty()) return std::nullopt;
    // The length is checked before the digits, so any text of three or more GBK bytes, "007"
    // included, gets the too-large message.
    if (b.size() >= 3) return std::string(trText("ops", field.tooLargeMessage));
    int value = 0;
    for (const char c : b) {
        // A GBK byte above 0x7F, read as a char, is refused here as not a digit.
        if (c < '0' || c > '9') return std::string(trText("ops", kNotDigits));
        value = value * 10 + (c - '0');
    }
    if (value > field.max) return std::string(trText("ops", field.tooLargeMessage));
    return std::nullopt;
}

StaticShown staticAsShown(const StaticParams& received) {
    StaticShown shown{received, {}};
    // The read-back sets each field's text to the byte's decimal value, which runs the check.
    auto check = [&](const char* key, const LimitedNumber& field, std::uint8_t& value) {
        const auto m = numberRefusal(field, std::to_string(value));
        if (!m) return;
        const int reset = static_cast<int>(*parseInteger(field.defaultText));
        shown.resets.push_back({key, value, reset, *m});
        value = static_cast<std::uint8_t>(reset);
    };
    check("interval", kIntervalField, shown.params.interval);
    check("cutoff", kCutoffField, shown.params.cutoff);
    return shown;
}

namespace {

// Bytes for a message: printable ASCII in quotes, anything else as hex.
std::string bytesForMessage(const std::string& b) {
    // An empty string counts as plain and is shown as a pair of quotes.
    const bool plain =
        std::all_of(b.begin(), b.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    if (plain) return "\"" + b + "\"";
    std::string out;
    char hex[8];
    // Each byte is written as 0xNN with a space between, so the bytes 0xB0 0x41 give "0xB0 0x41".
    for (const char c : b) {
        std::snprintf(hex, sizeof hex, "%s0x%02X", out.empty() ? "" : " ",
                      static_cast<unsigned>(static_cast<std::uint8_t>(c)));
        out += hex;
    }
    return out;
}

}  // namespace

std::optional<std::string> prefixRefusal(const std::string& label, const std::string& text) {
    if (text.empty()) return std::nullopt;  // the field's default "0"
    // A plan with only this field set gives the byte the window would send; the trimmed GBK text
    // must equal that one byte, and a text that trims to nothing gets its own wording.
    const StaticParams p = planStaticWrite({"", "", TextField{text}, TextField{}}).params;
    const std::string given = utf8ToGbk(trimBlanks(text));
    const std::string sent(1, static_cast<char>(p.prefix));
    if (given == sent) return std::nullopt;
    return label + (given.empty() ? " takes one character, not blanks" : " takes one character") +
           " (the window would send " + bytesForMessage(sent) + ")";
}

std::optional<std::string> fileSnRefusal(const std::string& label, const std::string& text) {
    if (text.empty()) return std::nullopt;  // the field's default "000"
    const StaticParams p = planStaticWrite({"", "", TextField{}, TextField{text}}).params;
    // The text is padded as the plan pads it, then trimmed and converted, so a serial of one or
    // two characters matches the plan's zero-filled bytes; over three GBK bytes gets the at-most-3
    // wording.
    const std::string given = utf8ToGbk(trimBlanks(paddedSerial(text)));
    const std::string sent(p.fileSn.begin(), p.fileSn.end());
    if (given == sent) return std::nullopt;
    return label +
           (given.size() > 3 ? " takes at most 3 characters"
                             : " takes 1 to 3 characters, not blanks") +
           " (the window would send " + bytesForMessage(sent) + ")";
}

std::string prefixText(const StaticParams& p) {
    // The stored bytes are GBK and are turned back into UTF-8 for the grid.
    return gbkToUtf8(std::string(1, static_cast<char>(p.prefix)));
}

std::string fileSnText(const StaticParams& p) {
    return gbkToUtf8(std::string(p.fileSn.begin(), p.fileSn.end()));
}

StaticWritePlan planStaticWrite(const StaticFieldTexts& fields) {
    StaticWritePlan plan;
    // An empty number field takes its default text, which is both kept in the plan and used for
    // the byte.
    plan.interval = fields.interval.empty() ? kIntervalField.defaultText : fields.interval;
    plan.cutoff = fields.cutoff.empty() ? kCutoffField.defaultText : fields.cutoff;
    plan.params.interval = numberByte(kIntervalField, plan.interval);
    plan.params.cutoff = numberByte(kCutoffField, plan.cutoff);

    // Putting a default into an empty field edits it: read-back bytes no longer count.
    TextField prefix = fields.prefix;
    if (prefix.text.empty()) prefix = TextField{"0"};
    plan.prefix = prefix.text;
    // Only the first byte of the field is sent as the prefix.
    plan.params.prefix = byteAt(fieldBytes(prefix), 0);

    TextField fileSn = fields.fileSn;
    if (fileSn.text.empty()) fileSn = TextField{"000"};
    // Bytes kept from a read-back go back as they are, without padding.
    if (!fileSn.readBytes) fileSn.text = paddedSerial(fileSn.text);
    plan.fileSn = fileSn.text;
    const std::string serial = fieldBytes(fileSn);
    // Three bytes are sent: a shorter field ends in zero bytes, and a longer one is cut after
    // three.
    plan.params.fileSn = {byteAt(serial, 0), byteAt(serial, 1), byteAt(serial, 2)};
    return plan;
}

Result<StaticParams> staticParamsFromTexts(const StaticFieldTexts& fields) {
    std::vector<std::string> messages;
    // Every check runs, so all refusals come back together in field order; fields that hold
    // read-back bytes skip their text checks.
    if (auto m = numberRefusal(kIntervalField, fields.interval)) messages.push_back(*m);
    if (auto m = numberRefusal(kCutoffField, fields.cutoff)) messages.push_back(*m);
    if (!fields.prefix.readBytes) {
        if (auto m = prefixRefusal("the file-name prefix", fields.prefix.text))
            messages.push_back(*m);
    }
    if (!fields.fileSn.readBytes) {
        if (auto m = fileSnRefusal("the file serial number", fields.fileSn.text))
            messages.push_back(*m);
    }
    if (!messages.empty()) return Failure{FailureKind::Invalid, std::move(messages)};
    return planStaticWrite(fields).params;
}

link::ByteVector intervalWriteFrame(const StaticParams& p) {
    return link::buildIntervalWriteRequest(p.interval, p.cutoff);
}

link::ByteVector prefixWriteFrame(const StaticParams& p) {
    return link::buildPrefixWriteRequest(p.prefix, p.fileSn);
}

namespace {

// Waits until both replies have been taken by `take` (which returns true for a packet it
// wanted), or the limit passes. Other packets are passed over.
template <class Take>
Result<Done> awaitBoth(Session& session, int limitMs, Take take) {
    // The limit covers both replies together, and each nextPacket call gets only what is left of
    // it.
    const std::int64_t deadline = session.clock().nowMs() + limitMs;
    bool interval = false;
    bool prefix = false;
    while (!interval || !prefix) {
        const auto left = std::max<std::int64_t>(0, deadline - session.clock().nowMs());
        auto next = session.nextPacket(static_cast<int>(left));
        if (!next) return next.failure();
        if (!next.value()) return failure(FailureKind::NoAnswer, trText("ops", "接收机没有应答"));
        const Packet& p = *next.value();
        // A reply that take rejects, and any packet of another route, is dropped here rather than
        // passed to the other-packet sink, and the wait goes on; a second reply of a route already
        // taken goes through take again.
        if (p.kind.route == link::PacketRoute::StaticInterval && take(p, true)) {
            interval = true;
        } else if (p.kind.route == link::PacketRoute::StaticPrefix && take(p, false)) {
            prefix = true;
        }
    }
    return Done{};
}

}  // namespace

Result<StaticParams> readStaticParams(Session& session, int limitMs) {
    // Nothing is written on a lost port; the two read requests are kept apart by
    // kStaticReadPauseMs.
    if (session.lost()) return session.lostFailure();
    session.write(link::buildIntervalReadRequest());
    session.pauseMs(kStaticReadPauseMs);
    session.write(link::buildPrefixReadRequest());
    StaticParams params;
    auto done = awaitBoth(session, limitMs, [&](const Packet& p, bool isInterval) {
        if (isInterval) {
            const auto r = link::decodeIntervalReply(p.bytes);
            const auto* v = r ? std::get_if<link::IntervalValues>(&*r) : nullptr;
            // A reply that does not decode, or decodes to something other than values, returns
            // false, so the wait goes on for a proper one.
            if (!v) return false;
            params.interval = v->interval;
            params.cutoff = v->cutoff;
            return true;
        }
        const auto r = link::decodePrefixReply(p.bytes);
        const auto* v = r ? std::get_if<link::PrefixValues>(&*r) : nullptr;
        if (!v) return false;
        params.prefix = v->prefix;
        params.fileSn = v->serial;
        return true;
    });
    if (!done) return done.failure();
    return params;
}

Result<Done> writeStaticParams(Session& session, const StaticParams& params, int limitMs) {
    // Nothing is written on a lost port; the two write frames are kept apart by
    // kStaticWritePauseMs.
    if (session.lost()) return session.lostFailure();
    session.write(intervalWriteFrame(params));
    session.pauseMs(kStaticWritePauseMs);
    session.write(prefixWriteFrame(params));
    return awaitBoth(session, limitMs, [](const Packet& p, bool isInterval) {
        if (isInterval) {
            const auto r = link::decodeIntervalReply(p.bytes);
            // Only a WriteAcknowledged decoding counts; any other reply on these routes leaves the
            // wait running until the limit, which then ends as NoAnswer.
            return r && std::holds_alternative<link::WriteAcknowledged>(*r);
        }
        const auto r = link::decodePrefixReply(p.bytes);
        return r && std::holds_alternative<link::WriteAcknowledged>(*r);
    });
}

}  // namespace dunel::ops
