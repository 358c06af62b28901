// The channel table of the built-in UHF radio: "读回频率参数" asks the radio for its table,
// "设置频率参数" writes the 16 channels of the grid (after the permission dialog), "查看频率默认值"
// fills the grid with the default table of the selected band. The radio's 'd' reply fills the grid
// and is compared with that default table; its 'b' reply acknowledges a write. The texts, checks
// and comparisons are the operations core's (ops/radio.h); this adapter moves them between the
// grid and the radio.
#pragma once

#include <QObject>
#include <cstdint>
#include <span>

#include "link/radio_frames.h"
#include "ops/radio.h"

class TForm1;

namespace dunel::link {
struct PacketClass;
}

namespace dunel::app {

class ConnectionFeature;
class ReceiveHandler;

class RadioChannelsFeature {
public:
    RadioChannelsFeature(TForm1& form, ConnectionFeature& connection, ReceiveHandler& receiver);
    ~RadioChannelsFeature();

    RadioChannelsFeature(const RadioChannelsFeature&) = delete;
    RadioChannelsFeature& operator=(const RadioChannelsFeature&) = delete;

    // Click handlers of "读回频率参数", "设置频率参数" and "查看频率默认值".
    void readChannels();
    void writeChannels();
    void showDefaults();

    // The radio's 'b' and 'd' replies.
    void onReply(std::span<const std::uint8_t> packet, const link::PacketClass& k);

private:
    link::Band selectedBand() const;
    // The grid's frequency texts, and the grid filled from texts.
    ops::ChannelTexts gridTexts() const;
    void fillGrid(const ops::ChannelTexts& texts);

    TForm1& form_;
    ConnectionFeature& connection_;
    ReceiveHandler& receiver_;
    QObject context_;
};

}  // namespace dunel::app
