/*
 * Runs the receiver's file directory panel on the window's file grid. Refresh clears the grid and
 * asks for the first page, and each listing reply then adds rows and may ask for the next page.
 * Delete checks the selection stored at the last grid click, confirms it, and sends the base
 * names; its reply starts a fresh listing. Format waits for its echo synchronously, with packet
 * delivery off. The grid rows and baseNames_ share one numbering, so clearGrid must reset both
 * together.
 */
#include "app/file_directory.h"

#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <optional>

#include "app/connection.h"
#include "app/core_text.h"
#include "app/gbk_text.h"
#include "app/main_window.h"
#include "app/prompts.h"
#include "app/receive_handler.h"
#include "app/sync_read.h"

namespace dunel::app {

namespace {

// The hourglass for the lifetime of the object.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    // Not copyable, so each override cursor that was set is restored exactly once.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

FileDirectoryFeature::FileDirectoryFeature(TForm1& form, ConnectionFeature& connection,
                                           ReceiveHandler& receiver)
    : form_(form), connection_(connection), receiver_(receiver) {
    const auto& w = form_.widgets();
    // With context_ as the connection context, these connections are dropped when the feature is
    // destroyed, so no lambda outlives this.
    QObject::connect(w.refreshDirButton, &QPushButton::clicked, &context_, [this] { refresh(); });
    QObject::connect(w.deleteSelectedButton, &QPushButton::clicked, &context_,
                     [this] { deleteSelected(); });
    QObject::connect(w.formatButton, &QPushButton::clicked, &context_, [this] { format(); });
    // The selection is copied at click time, and deleteSelected acts on that copy rather than on
    // the grid's live selection.
    QObject::connect(w.fileGrid, &StringGrid::gridClicked, &context_,
                     [this] { selection_ = form_.widgets().fileGrid->selection(); });
    receiver_.setBranch(link::PacketRoute::Directory,
                        [this](std::span<const std::uint8_t> packet, const link::PacketClass&) {
                            onListingReply(packet);
                        });
    receiver_.setBranch(
        link::PacketRoute::DeleteReply,
        [this](std::span<const std::uint8_t>, const link::PacketClass&) { onDeleteReply(); });
}

// The branches capture this, so they must be removed before the feature goes away.
FileDirectoryFeature::~FileDirectoryFeature() {
    receiver_.removeBranch(link::PacketRoute::Directory);
    receiver_.removeBranch(link::PacketRoute::DeleteReply);
}

void FileDirectoryFeature::clearGrid() {
    StringGrid* grid = form_.widgets().fileGrid;
    // Row 0 is the header and is kept, while every data cell is blanked before the grid shrinks
    // back to its empty size.
    for (int row = 1; row < grid->gridRows(); ++row) {
        for (int col = 0; col < grid->gridCols(); ++col) grid->setCell(col, row, QString());
    }
    grid->setGridRows(kEmptyGridRows);
    baseNames_.clear();
}

void FileDirectoryFeature::sendListingRequest() {
    // Unlike requirePortOpen, this reports its own listing message, and it is also reached from
    // replies and the delete echo.
    if (!connection_.device().Active()) {
        form_.prompter().message(coreText(kPortNotOpenForListing));
        return;
    }
    connection_.write(listing_.request());
}

void FileDirectoryFeature::refresh() {
    if (!connection_.requirePortOpen()) return;
    listing_.start();
    clearGrid();
    sendListingRequest();
}

void FileDirectoryFeature::addEntries(const ops::DirectoryListing::Step& step) {
    StringGrid* grid = form_.widgets().fileGrid;
    // With firstNumber 9 and eight entries, rows 9 to 16 are filled. Row 15 grows the grid to 16
    // rows and row 16 grows it to 17.
    int row = step.firstNumber;
    for (const link::DirEntry& e : step.added) {
        // Row `row` must exist: past the 14 data rows of the empty grid, it grows by one.
        if (row >= kEmptyGridRows) grid->setGridRows(row + 1);
        grid->setCell(0, row, QString::number(row));
        grid->setCell(1, row, QString::fromStdString(ops::entryNameText(e)));
        grid->setCell(2, row, QString::fromStdString(link::fileSizeText(e.size)));
        grid->setCell(3, row, QString::fromStdString(ops::entryTimeText(e)));
        // baseNames_ only grows here, so index row - 1 is always valid for the row being written.
        if (baseNames_.size() < static_cast<std::size_t>(row)) baseNames_.resize(row);
        baseNames_[row - 1] = e.baseName;
        ++row;
    }
    showStoredSelection();
}

void FileDirectoryFeature::showStoredSelection() {
    // Clearing the grid drops the rows past its empty size and their highlight, while the stored
    // selection (what "删除选中" deletes) stays: once its rows are back, highlight them again.
    StringGrid* grid = form_.widgets().fileGrid;
    // A top of 0 (the default, or the header) or a bottom past the rows listed so far leaves the
    // highlight alone until a later page brings those rows back.
    if (selection_.top < 1 || selection_.bottom >= grid->gridRows()) return;
    if (grid->selection() != selection_) grid->selectRows(selection_.top, selection_.bottom);
}

void FileDirectoryFeature::onListingReply(std::span<const std::uint8_t> packet) {
    const auto step = listing_.onReply(packet);
    // An empty step means the reply changes nothing.
    if (!step) return;
    if (step->refreshed) {
        addEntries(*step);
        form_.setStatus(coreText(kListed));
    }
    // Paging continues only while the listing asks for it, and "no files" is reported only when it
    // stops.
    if (step->askNext) {
        sendListingRequest();
    } else if (step->noFiles) {
        form_.setStatus(coreText(kNoFiles));
        form_.prompter().message(coreText(kNoFiles));
    }
}

link::BaseName FileDirectoryFeature::baseNameOf(int row) const {
    // Rows the listing filled return their received bytes unchanged.
    if (row >= 1 && static_cast<std::size_t>(row) <= baseNames_.size()) return baseNames_[row - 1];
    link::BaseName name;
    // For other rows, the name is padded with spaces. For example, a cell "AB" gives 'A', 'B' and
    // then spaces, and longer GBK text is cut to the name's size.
    name.fill(' ');
    const std::string cell = toGbk(form_.widgets().fileGrid->cell(1, row));
    std::copy_n(cell.begin(), std::min(cell.size(), name.size()), name.begin());
    return name;
}

void FileDirectoryFeature::deleteSelected() {
    if (!connection_.requirePortOpen()) return;
    Prompter& prompter = form_.prompter();
    const StringGrid* grid = form_.widgets().fileGrid;
    const StringGrid::Rect s = selection_;
    // The ops check sees only the selection bounds and whether the first and last name cells are
    // empty.
    const auto refusal = ops::deleteSelectionRefusal(
        s.top, s.bottom, grid->cell(1, s.top).isEmpty(), grid->cell(1, s.bottom).isEmpty());
    if (refusal) {
        prompter.message(coreText(*refusal));
        return;
    }
    std::vector<std::string> cells;
    // These UTF-8 cell texts only build the confirmation question; the request itself carries base
    // names.
    for (int row = s.top; row <= s.bottom; ++row) cells.push_back(grid->cell(1, row).toStdString());
    if (!prompter.confirm(coreText(ops::deleteQuestion(cells)))) return;

    std::vector<link::BaseName> names;
    for (int row = s.top; row <= s.bottom; ++row) names.push_back(baseNameOf(row));
    // All selected rows go out in one delete request.
    connection_.write(link::buildDeleteRequest(names));
}

void FileDirectoryFeature::onDeleteReply() {
    // The delete echo restarts the listing as refresh does, but without the port check, so
    // sendListingRequest reports a closed port.
    form_.setStatus(coreText(kDeleted));
    form_.prompter().message(coreText(kDeleted));
    listing_.start();
    clearGrid();
    sendListingRequest();
}

void FileDirectoryFeature::format() {
    if (!connection_.requirePortOpen()) return;
    Prompter& prompter = form_.prompter();
    if (!prompter.confirm(coreText(kFormatQuestion))) return;

    auto& device = connection_.device();
    // Delivery goes off before the request is written, so that an early echo cannot become a
    // packet.
    std::optional<PacketDeliveryOff> deliveryOff(std::in_place, device);
    connection_.write(link::buildFormatRequest());
    form_.setStatus(coreText(kFormatting));
    clearGrid();
    WaitOutcome outcome;
    {
        // The scope restores the cursor before any message box opens.
        BusyCursor busy;
        outcome = waitForReply(device, form_.clock(), link::SyncReply::Format).outcome;
    }
    switch (outcome) {
        case WaitOutcome::Done:
            prompter.message(coreText(kFormatted));
            form_.setStatus(coreText(kFormatted));
            break;
        case WaitOutcome::TimedOut:
            // The receiver may still be formatting. Delivery goes back on first, so that an echo
            // coming while the message is open arrives as an ordinary delete reply too, which
            // lists the directory again.
            deliveryOff.reset();
            prompter.message(coreText(kFormatUnconfirmed));
            form_.setStatus(coreText(kFormatUnconfirmedStatus));
            break;
        case WaitOutcome::PortLost:
            // The connection reports the loss, once, when the window's events run again.
            break;
    }
}

}  // namespace dunel::app
