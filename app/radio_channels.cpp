#include "app/radio_channels.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include "app/connection.h"
#include "app/main_window.h"
#include "app/prompts.h"
#include "app/receive_handler.h"
#include "link/receive_dispatch.h"

namespace dunel::app {

namespace {

constexpr int kTransmitColumn = 1;
constexpr int kReceiveColumn = 2;
constexpr int kRateItem19200 = 1;

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

RadioChannelsFeature::RadioChannelsFeature(TForm1& form, ConnectionFeature& connection,
                                           ReceiveHandler& receiver)
    : form_(form), connection_(connection), receiver_(receiver) {
    const auto& w = form_.widgets();
    QObject::connect(w.readChannelsButton, &QPushButton::clicked, &context_,
                     [this] { readChannels(); });
    QObject::connect(w.writeChannelsButton, &QPushButton::clicked, &context_,
                     [this] { writeChannels(); });
    QObject::connect(w.showDefaultsButton, &QPushButton::clicked, &context_,
                     [this] { showDefaults(); });
    receiver_.setBranch(link::PacketRoute::RadioChannels,
                        [this](std::span<const std::uint8_t> packet, const link::PacketClass& k) {
                            onReply(packet, k);
                        });
}

RadioChannelsFeature::~RadioChannelsFeature() {
    receiver_.removeBranch(link::PacketRoute::RadioChannels);
}

link::Band RadioChannelsFeature::selectedBand() const {
    return form_.widgets().band460Radio->isChecked() ? link::Band::Mhz460 : link::Band::Mhz230;
}

void RadioChannelsFeature::readChannels() {
    if (!connection_.requirePortOpen()) return;
    connection_.write(link::buildReadChannelsFrame());
}

void RadioChannelsFeature::writeChannels() {
    if (!connection_.requirePortOpen()) return;
    if (!form_.prompter().askPermission()) return;

    // Every cell is converted before anything is sent: the first one that fails stops it all.
    const StringGrid* grid = form_.widgets().channelGrid;
    link::ChannelCodes transmit{};
    link::ChannelCodes receive{};
    for (std::size_t k = 0; k < link::kShownChannels; ++k) {
        const int row = static_cast<int>(k) + 1;
        for (const int col : {kTransmitColumn, kReceiveColumn}) {
            const link::CellCode c = link::cellTextToCode(grid->cell(col, row).toStdU32String());
            if (c.error) {
                form_.prompter().message(
                    cellErrorMessage(static_cast<int>(k), col == kTransmitColumn, *c.error));
                return;
            }
            (col == kTransmitColumn ? transmit : receive)[k] = c.code;
        }
    }
    connection_.write(link::buildWriteChannelsFrame(transmit, receive));
}

void RadioChannelsFeature::showDefaults() {
    const link::Band band = selectedBand();
    form_.prompter().message(band == link::Band::Mhz460 ? kDefaults460 : kDefaults230);
    const auto texts = link::defaultChannelTexts(band);
    StringGrid* grid = form_.widgets().channelGrid;
    for (std::size_t k = 0; k < link::kShownChannels; ++k) {
        const int row = static_cast<int>(k) + 1;
        grid->setCell(kTransmitColumn, row, text(texts[k]));
        grid->setCell(kReceiveColumn, row, text(texts[k]));
    }
    form_.widgets().airRateCombo->setCurrentIndex(kRateItem19200);
}

void RadioChannelsFeature::onReply(std::span<const std::uint8_t> packet,
                                   const link::PacketClass& k) {
    if (k.radioCommand == 'b') {
        form_.prompter().message(kWriteDone);
        form_.setStatus(kWriteDone);
    } else if (k.radioCommand == 'd') {
        // A reply too short to hold the sixteen code pairs is not read at all.
        const auto table = link::decodeChannelTableReply(packet);
        if (!table) return;
        fillGrid(*table);
        form_.setStatus(kReadDone);
        compareWithDefaults();
    }
}

void RadioChannelsFeature::fillGrid(const link::ChannelTable& table) {
    StringGrid* grid = form_.widgets().channelGrid;
    for (std::size_t k = 0; k < link::kShownChannels; ++k) {
        const int row = static_cast<int>(k) + 1;
        grid->setCell(kTransmitColumn, row, text(link::frequencyTextOfCode(table.transmit[k])));
        grid->setCell(kReceiveColumn, row, text(link::frequencyTextOfCode(table.receive[k])));
    }
}

void RadioChannelsFeature::compareWithDefaults() {
    const auto defaults = link::defaultChannelTexts(selectedBand());
    const StringGrid* grid = form_.widgets().channelGrid;
    QList<int> transmit;
    QList<int> receive;
    for (std::size_t k = 0; k < link::kShownChannels; ++k) {
        const int row = static_cast<int>(k) + 1;
        const QString expected = text(defaults[k]);
        if (grid->cell(kTransmitColumn, row) != expected) transmit << static_cast<int>(k);
        if (grid->cell(kReceiveColumn, row) != expected) receive << static_cast<int>(k);
    }
    if (!transmit.isEmpty()) form_.prompter().message(differenceMessage(transmit, true));
    if (!receive.isEmpty()) form_.prompter().message(differenceMessage(receive, false));
    if (transmit.isEmpty() && receive.isEmpty()) form_.prompter().message(kAllDefault);
}

QString RadioChannelsFeature::cellErrorMessage(int channel, bool transmit,
                                               link::CellTextError error) {
    QString m = QStringLiteral("频道") + QString::number(channel);
    m += transmit ? QStringLiteral("发射频率输入有误！") : QStringLiteral("接收频率输入有误！");
    // Only the character failure runs on without a line break.
    if (error != link::CellTextError::Character) m += QStringLiteral("\r\n");
    m += QStringLiteral("频率格式为：xxx.xxx(x只能是0~9数字）\r\n");
    m += QStringLiteral("必须按格式输入！");
    return m;
}

QString RadioChannelsFeature::differenceMessage(const QList<int>& channels, bool transmit) {
    QString m = QStringLiteral("请注意：频道 ");
    for (int k : channels) m += QString::number(k) + QStringLiteral(", ");
    m += transmit ? QStringLiteral(" 发射频率非默认值！") : QStringLiteral(" 接收频率非默认值！");
    return m;
}

}  // namespace dunel::app
