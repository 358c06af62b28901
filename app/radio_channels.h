// The channel table of the built-in UHF radio: "读回频率参数" asks the radio for its table,
// "设置频率参数" writes the 16 channels of the grid (after the permission dialog), "查看频率默认值"
// fills the grid with the default table of the selected band. The radio's 'd' reply fills the grid
// and is compared with that default table; its 'b' reply acknowledges a write.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <span>

#include "link/radio_frames.h"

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

    static constexpr const char* kWriteDone = "写频道频率成功!";
    static constexpr const char* kReadDone = "读回各频道频率成功!";
    static constexpr const char* kAllDefault = "读回频率成功，而且频率值为默认值！";
    static constexpr const char* kDefaults460 = "该表默认的是 460MHZ 内置电台的频率，请注意！ ";
    static constexpr const char* kDefaults230 = "该表默认的是 230MHZ 内置电台的频率，请注意！ ";

    // The message of a cell that cannot be converted: channel k, transmit or receive column.
    static QString cellErrorMessage(int channel, bool transmit, link::CellTextError error);
    // The message listing the channels whose transmit (or receive) text is not the default.
    static QString differenceMessage(const QList<int>& channels, bool transmit);

private:
    link::Band selectedBand() const;
    void fillGrid(const link::ChannelTable& table);
    void compareWithDefaults();

    TForm1& form_;
    ConnectionFeature& connection_;
    ReceiveHandler& receiver_;
    QObject context_;
};

}  // namespace dunel::app
