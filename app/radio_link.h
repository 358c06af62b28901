// The link to the built-in UHF radio: "连接内置电台" switches the receiver's data link through to
// the radio, "设置空中波特率" writes the air rate of the selector (after the permission dialog)
// and asks for it back, "查询空中波特率" asks for the rate in use. The radio's 'q' reply
// acknowledges a rate write, its 's' reply reports the rate. The rules (target byte, rate codes,
// texts) are the operations core's (ops/radio.h).
#pragma once

#include <QObject>
#include <cstdint>
#include <span>

class TForm1;

namespace dunel::link {
struct PacketClass;
}

namespace dunel::app {

class ConnectionFeature;
class ReceiveHandler;

class RadioLinkFeature {
public:
    RadioLinkFeature(TForm1& form, ConnectionFeature& connection, ReceiveHandler& receiver);
    ~RadioLinkFeature();

    RadioLinkFeature(const RadioLinkFeature&) = delete;
    RadioLinkFeature& operator=(const RadioLinkFeature&) = delete;

    // Click handlers of "连接内置电台", "设置空中波特率" and "查询空中波特率".
    void connectRadio();
    void setAirRate();
    void queryAirRate();

    // The radio's 'q' and 's' replies.
    void onReply(std::span<const std::uint8_t> packet, const link::PacketClass& k);

private:
    TForm1& form_;
    ConnectionFeature& connection_;
    ReceiveHandler& receiver_;
    QObject context_;
};

}  // namespace dunel::app
