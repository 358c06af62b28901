// The static recording parameters of the "静态管理" group: "读回参数" and "设置参数", the input
// checks of the interval and cut-off fields, and the 'F' 'J' / 'F' 'K' replies. The rules are
// ops/static_params.h's; this carries them between the fields and the line. The prefix and
// file serial number live in the hidden fields Edit23 and Edit24, which "设置参数" sends and a
// read-back fills; unedited since a read-back, they are sent as the bytes that were read.
#pragma once

#include <QObject>
#include <span>

#include "app/read_back_bytes.h"
#include "ops/static_params.h"

class QLineEdit;
class TForm1;

namespace dunel::app {

class ConnectionFeature;
class ReceiveHandler;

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

    static constexpr const ops::LimitedNumber& kInterval = ops::kIntervalField;
    static constexpr const ops::LimitedNumber& kCutoff = ops::kCutoffField;
    static constexpr const char* kNotDigits = ops::kNotDigits;
    static constexpr const char* kReading = ops::kStaticReading;
    static constexpr const char* kWriting = ops::kStaticWriting;
    static constexpr const char* kWritten = ops::kStaticWritten;
    static constexpr const char* kRead = ops::kStaticRead;
    static constexpr int kReadPauseMs = ops::kStaticReadPauseMs;
    static constexpr int kWritePauseMs = ops::kStaticWritePauseMs;

private:
    void check(QLineEdit* edit, const ops::LimitedNumber& field);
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
