/*
 * Drives the radio channel page. Its buttons request the channel table, write the grid after a
 * permission prompt and a full check, or show the selected band's defaults. Replies arrive through
 * the receive handler's RadioChannels branch: a 'b' reply confirms a write, and a 'd' reply fills
 * the grid and then compares it with the selected band's defaults. The grid holds channel k in row
 * k+1, with transmit in column 1 and receive in column 2. The checks, defaults and comparison
 * belong to the operations core.
 */
#include "app/radio_channels.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include "app/connection.h"
#include "app/core_text.h"
#include "app/main_window.h"
#include "app/prompts.h"
#include "app/receive_handler.h"
#include "link/receive_dispatch.h"

namespace dunel::app {

namespace {

// Column 0 and row 0 are never read or written here.
constexpr int kTransmitColumn = 1;
constexpr int kReceiveColumn = 2;
// Index of the item in the air-rate combo that showDefaults selects.
constexpr int kRateItem19200 = 1;

// Grid cells: frequencies, not words.
QString text(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

RadioChannelsFeature::RadioChannelsFeature(TForm1& form, ConnectionFeature& connection,
                                           ReceiveHandler& receiver)
    : form_(form), connection_(connection), receiver_(receiver) {
    const auto& w = form_.widgets();
    // The connections use context_ as their context object, so they are broken when the feature is
    // destroyed.
    QObject::connect(w.readChannelsButton, &QPushButton::clicked, &context_,
                     [this] { readChannels(); });
    QObject::connect(w.writeChannelsButton, &QPushButton::clicked, &context_,
                     [this] { writeChannels(); });
    QObject::connect(w.showDefaultsButton, &QPushButton::clicked, &context_,
                     [this] { showDefaults(); });
    // The branch captures this; the destructor removes it, so the handler no longer holds it once
    // the feature is gone.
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
    // Only the request is sent here; the grid is filled later, when the 'd' reply reaches onReply.
    if (!connection_.requirePortOpen()) return;
    connection_.write(link::buildReadChannelsFrame());
}

void RadioChannelsFeature::writeChannels() {
    if (!connection_.requirePortOpen()) return;
    // Permission is asked before the grid is checked, so a refusal shows no check message and
    // sends nothing.
    if (!form_.prompter().askPermission()) return;

    // Every cell is converted before anything is sent: the first one that fails stops it all.
    const auto table = ops::checkChannelTable(gridTexts());
    if (!table) {
        // Only the failure's first message is shown.
        form_.prompter().message(coreText(table.failure().messages.front()));
        return;
    }
    connection_.write(link::buildWriteChannelsFrame(table.value().transmit, table.value().receive));
}

void RadioChannelsFeature::showDefaults() {
    const link::Band band = selectedBand();
    // The modal note returns before the grid is filled and the rate item is set.
    form_.prompter().message(coreText(ops::defaultsNote(band)));
    fillGrid(ops::defaultChannelTable(band));
    form_.widgets().airRateCombo->setCurrentIndex(kRateItem19200);
}

void RadioChannelsFeature::onReply(std::span<const std::uint8_t> packet,
                                   const link::PacketClass& k) {
    // Any other radio command on this route is ignored.
    if (k.radioCommand == 'b') {
        form_.prompter().message(coreText(ops::kChannelsWritten));
        form_.setStatus(coreText(ops::kChannelsWritten));
    } else if (k.radioCommand == 'd') {
        // A reply too short to hold the sixteen code pairs is not read at all.
        const auto table = link::decodeChannelTableReply(packet);
        // A reply that does not decode leaves the grid and the status line unchanged and shows
        // nothing.
        if (!table) return;
        fillGrid(ops::channelTextsOf(*table));
        form_.setStatus(coreText(ops::kChannelsRead));
        // The comparison reads the grid as it stands now, with the band selected now.
        const auto differences = ops::compareWithDefaults(gridTexts(), selectedBand());
        // Each difference gets its own modal message, shown one after another.
        for (const std::string& m : ops::comparisonMessages(differences))
            form_.prompter().message(coreText(m));
    }
}

ops::ChannelTexts RadioChannelsFeature::gridTexts() const {
    const StringGrid* grid = form_.widgets().channelGrid;
    ops::ChannelTexts texts;
    for (std::size_t k = 0; k < link::kShownChannels; ++k) {
        const int row = static_cast<int>(k) + 1;
        // Cells go to the core as raw text; checkChannelTable does the conversion and range
        // checks.
        texts.transmit[k] = grid->cell(kTransmitColumn, row).toStdString();
        texts.receive[k] = grid->cell(kReceiveColumn, row).toStdString();
    }
    return texts;
}

void RadioChannelsFeature::fillGrid(const ops::ChannelTexts& texts) {
    StringGrid* grid = form_.widgets().channelGrid;
    for (std::size_t k = 0; k < link::kShownChannels; ++k) {
        const int row = static_cast<int>(k) + 1;
        grid->setCell(kTransmitColumn, row, text(texts.transmit[k]));
        grid->setCell(kReceiveColumn, row, text(texts.receive[k]));
    }
}

}  // namespace dunel::app
