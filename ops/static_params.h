// The static recording parameters: interval and cut-off ('F' 'J'), file-name prefix and file
// serial number ('F' 'K'). The input checks of the two number fields with the window's
// messages, what "设置参数" makes of the four field texts (defaults for empty fields, the serial
// number padded with zeros, read-back bytes sent as read), and the exchanges over a Session.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/receiver_frame.h"
#include "ops/field_text.h"
#include "ops/result.h"
#include "ops/text.h"

namespace dunel::ops {

class Session;

inline constexpr const char* kIntervalTooLarge = DUNEL_TR_NOOP("ops", "采集间隔不能大于60秒！");
inline constexpr const char* kCutoffTooLarge = DUNEL_TR_NOOP("ops", "截止角不能大于89度！");
// Status texts of the two buttons and the two acknowledged replies.
inline constexpr const char* kStaticReading = DUNEL_TR_NOOP("ops", "读截止角和采集间隔参数！");
inline constexpr const char* kStaticWriting =
    DUNEL_TR_NOOP("ops", "设置截止角和采集间隔参数......");
inline constexpr const char* kStaticWritten = DUNEL_TR_NOOP("ops", "已设置截止角和采集间隔参数！");
inline constexpr const char* kStaticRead = DUNEL_TR_NOOP("ops", "已读取设置参数！");
// The pause between the two requests of "读回参数" and of "设置参数".
inline constexpr int kStaticReadPauseMs = 400;
inline constexpr int kStaticWritePauseMs = 500;
// The window waits for these replies without a limit; a caller without an event loop gives up
// after this long unless it chooses its own limit.
inline constexpr int kStaticReplyLimitMs = 3000;

// A number field of at most two digits with an upper limit: the text it is reset to and the
// message of a value that is too large.
struct LimitedNumber {
    int max;
    const char* defaultText;
    const char* tooLargeMessage;
};
inline constexpr LimitedNumber kIntervalField{60, "5", kIntervalTooLarge};
inline constexpr LimitedNumber kCutoffField{89, "12", kCutoffTooLarge};

// The check run on every change of a number field's text (UTF-8). Counted in GBK bytes: three
// or more bytes are too large, a byte that is not a decimal digit is refused (a Chinese
// character is two such bytes), an empty text passes. The refusal's message, or nullopt.
std::optional<std::string> numberRefusal(const LimitedNumber& field, std::string_view text);

// What the receiver holds, as it travels.
struct StaticParams {
    std::uint8_t interval = 5;  // seconds
    std::uint8_t cutoff = 12;   // degrees
    std::uint8_t prefix = '0';
    std::array<std::uint8_t, 3> fileSn{'0', '0', '1'};

    bool operator==(const StaticParams&) const = default;
};

// A value read from the receiver that its field's check refuses (an interval above 60, a
// cut-off above 89): the field shows its reset value instead, after the check's message, and a
// later "设置参数" sends that reset value.
struct StaticReset {
    const char* key;  // "interval" or "cutoff"
    int received;
    int shown;
    std::string message;
};
// What the fields show after a read-back: the values as the checks leave them, and the resets
// (interval first, as the reply fills that field first).
struct StaticShown {
    StaticParams params;
    std::vector<StaticReset> resets;
};
StaticShown staticAsShown(const StaticParams& received);

// The prefix and serial number as text (decoded from GBK; a byte that is not GBK shows as
// U+FFFD).
std::string prefixText(const StaticParams& p);
std::string fileSnText(const StaticParams& p);

// The four fields at a click of "设置参数". The prefix and serial number are hidden fields that
// a read-back fills: unedited since, they go back with the bytes that were read.
struct StaticFieldTexts {
    std::string interval;
    std::string cutoff;
    TextField prefix;
    TextField fileSn;
};

// What "设置参数" makes of them: the texts the fields show afterwards (an empty field gets its
// default "5", "12", "0" or "000"; a serial number of one or two characters gets zeros in
// front) and the values sent. A number's byte is the low byte of the trimmed text's value; the
// prefix is the first byte of its trimmed GBK text, the serial number the first three (0x00 for
// missing bytes).
struct StaticWritePlan {
    std::string interval;
    std::string cutoff;
    std::string prefix;
    std::string fileSn;
    StaticParams params;
};
StaticWritePlan planStaticWrite(const StaticFieldTexts& fields);

// The window keeps the first byte of the trimmed prefix and the first three of the trimmed,
// padded serial number ("12345" goes out as '1' '2' '3'). A text that would not go out whole is
// refused, the message naming it by `label` and saying what the window would send: printable
// ASCII in quotes ("\"123\""), other bytes as hex ("0x30 0x31 0x00"). nullopt when the text
// goes out as given (an empty text becomes the field's default, as in the window).
std::optional<std::string> prefixRefusal(const std::string& label, const std::string& text);
std::optional<std::string> fileSnRefusal(const std::string& label, const std::string& text);

// The write's values from texts given all at once (the command line, a profile), checked as the
// window checks typed text; a prefix or serial number that the window would cut or fill is
// refused too, so that nothing given changes silently. Invalid with the window's message, or an
// English one for the prefix and serial number, which the window does not check.
Result<StaticParams> staticParamsFromTexts(const StaticFieldTexts& fields);

// "$$FJ" write, then "$$FK" write.
link::ByteVector intervalWriteFrame(const StaticParams& p);
link::ByteVector prefixWriteFrame(const StaticParams& p);

// "读回参数" as the window sequences it ('F' 'J' read, 400 ms, 'F' 'K' read), then both replies
// awaited for up to limitMs. An acknowledgement of an earlier write is passed over.
Result<StaticParams> readStaticParams(Session& session, int limitMs = kStaticReplyLimitMs);
// "设置参数" as the window sequences it ('F' 'J' write, 500 ms, 'F' 'K' write), then both
// acknowledgements awaited for up to limitMs.
Result<Done> writeStaticParams(Session& session, const StaticParams& params,
                               int limitMs = kStaticReplyLimitMs);

}  // namespace dunel::ops
