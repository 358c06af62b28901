// The static recording parameters of the "静态管理" group: "读回参数" and "设置参数", the input
// checks of the interval and cut-off fields, and the 'F' 'J' / 'F' 'K' replies. The prefix and
// file serial number live in the hidden fields Edit23 and Edit24, which "设置参数" sends and a
// read-back fills; unedited since a read-back, they are sent as the bytes that were read.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>

#include "app/read_back_bytes.h"

class QLineEdit;
class TForm1;

namespace dunel::app {

class ConnectionFeature;
class ReceiveHandler;

// An input field for a number with at most two digits and an upper limit. Counted in GBK
// bytes: a text of three or more bytes is too large, a byte that is not a decimal digit (a
// Chinese character is two such bytes) is refused; an empty text is accepted.
struct NumberField {
    int max;
    const char* defaultText;
    const char* tooLargeMessage;
};

// The refusal message for a field text, or nullopt when the text passes.
std::optional<QString> refusalOf(const NumberField& field, const QString& text);

class StaticParamsFeature {
public:
    StaticParamsFeature(TForm1& form, ConnectionFeature& connection, ReceiveHandler& receiver);
    ~StaticParamsFeature();

    StaticParamsFeature(const StaticParamsFeature&) = delete;
    StaticParamsFeature& operator=(const StaticParamsFeature&) = delete;

    // The click handler of "读回参数": 'F' 'J' read, 400 ms, 'F' 'K' read.
    void readBack();
    // The click handler of "设置参数": 'F' 'J' write, 500 ms, 'F' 'K' write.
    void writeParams();

    static constexpr NumberField kInterval{60, "5", "采集间隔不能大于60秒！"};
    static constexpr NumberField kCutoff{89, "12", "截止角不能大于89度！"};
    static constexpr const char* kNotDigits = "不能输入非数字字符！";
    static constexpr const char* kReading = "读截止角和采集间隔参数！";
    static constexpr const char* kWriting = "设置截止角和采集间隔参数......";
    static constexpr const char* kWritten = "已设置截止角和采集间隔参数！";
    static constexpr const char* kRead = "已读取设置参数！";
    static constexpr int kReadPauseMs = 400;
    static constexpr int kWritePauseMs = 500;

private:
    void check(QLineEdit* edit, const NumberField& field);
    std::uint8_t numberByte(QLineEdit* edit, const NumberField& field);
    void onIntervalReply(std::span<const std::uint8_t> packet);
    void onPrefixReply(std::span<const std::uint8_t> packet);

    TForm1& form_;
    ConnectionFeature& connection_;
    ReceiveHandler& receiver_;
    ReadBackBytes prefix_;
    ReadBackBytes fileSn_;
    QObject context_;
};

}  // namespace dunel::app
