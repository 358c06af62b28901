// The receiver's file directory in the "静态管理" group: "刷新目录" lists the recorded files
// into StringGrid1 in pages of eight ('F' 'M'), "删除选中" deletes the selected rows by base name
// and "格式化/全部删除" deletes everything ('F' 'D'), waiting for the receiver's echo with packet
// delivery off. The paging and the checks are ops/directory.h's.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "app/string_grid.h"
#include "link/directory_frames.h"
#include "ops/directory.h"

class TForm1;

namespace dunel::app {

class ConnectionFeature;
class ReceiveHandler;

class FileDirectoryFeature {
public:
    FileDirectoryFeature(TForm1& form, ConnectionFeature& connection, ReceiveHandler& receiver);
    ~FileDirectoryFeature();

    FileDirectoryFeature(const FileDirectoryFeature&) = delete;
    FileDirectoryFeature& operator=(const FileDirectoryFeature&) = delete;

    // The click handler of "刷新目录": count 0, grid cleared, first page asked for.
    void refresh();
    // The click handler of "删除选中".
    void deleteSelected();
    // The click handler of "格式化/全部删除".
    void format();

    // The number of files the current listing has shown: the index of the next entry asked for.
    int listedCount() const { return listing_.count(); }
    // The grid's selection as copied at the last click on the grid.
    StringGrid::Rect storedSelection() const { return selection_; }

    static constexpr int kEmptyGridRows = 15;                    // the header and 14 data rows
    static constexpr int kMaxDeleteRows = ops::kMaxDeleteFiles;  // 30 rows or more are refused
    static constexpr const char* kPortNotOpenForListing = ops::kPortNotOpenForListing;
    static constexpr const char* kListed = ops::kListed;
    static constexpr const char* kNoFiles = ops::kNoFiles;
    static constexpr const char* kNothingSelected = ops::kNothingSelected;
    static constexpr const char* kRowWithoutName = ops::kRowWithoutName;
    static constexpr const char* kTooManyRows = ops::kTooManyRows;
    static constexpr const char* kDeleteQuestion = ops::kDeleteQuestion;
    static constexpr const char* kDeleted = ops::kDeleted;
    static constexpr const char* kFormatQuestion = ops::kFormatQuestion;
    static constexpr const char* kFormatting = ops::kFormatting;
    static constexpr const char* kFormatted = ops::kFormatted;
    // No echo within the time limit: the format is not reported as done.
    static constexpr const char* kFormatUnconfirmedStatus = ops::kFormatUnconfirmedStatus;
    static constexpr const char* kFormatUnconfirmed = ops::kFormatUnconfirmed;

private:
    void clearGrid();
    void sendListingRequest();
    void addEntries(const ops::DirectoryListing::Step& step);
    void showStoredSelection();
    void onListingReply(std::span<const std::uint8_t> packet);
    void onDeleteReply();
    // The base name of a grid row: the bytes the listing received for it, or the first eight
    // GBK bytes of its name cell for a row the listing did not fill.
    link::BaseName baseNameOf(int row) const;

    TForm1& form_;
    ConnectionFeature& connection_;
    ReceiveHandler& receiver_;
    // The paging: the count of listed entries and what each reply asks for next.
    ops::DirectoryListing listing_;
    StringGrid::Rect selection_{};
    // The received base-name bytes of the listed rows (row r at index r - 1): the name cells
    // show them decoded, and a delete request must carry them unchanged.
    std::vector<link::BaseName> baseNames_;
    QObject context_;
};

}  // namespace dunel::app
