// The receiver's file directory in the "静态管理" group: "刷新目录" lists the recorded files
// into StringGrid1 in pages of eight ('F' 'M'), "删除选中" deletes the selected rows by base name
// and "格式化/全部删除" deletes everything ('F' 'D'), waiting for the receiver's echo with packet
// delivery off.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "app/string_grid.h"
#include "link/directory_frames.h"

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
    int listedCount() const { return listedCount_; }
    // The grid's selection as copied at the last click on the grid.
    StringGrid::Rect storedSelection() const { return selection_; }

    static constexpr int kEmptyGridRows = 15;  // the header and 14 data rows
    static constexpr int kMaxDeleteRows = 29;  // a selection of 30 rows or more is refused
    static constexpr const char* kPortNotOpenForListing = "串口没有打开！";
    static constexpr const char* kListed = "已经刷新目录！";
    static constexpr const char* kNoFiles = "没有记录文件！";
    static constexpr const char* kNothingSelected = "没有选中要删除的文件！";
    static constexpr const char* kRowWithoutName = "不要选中没有文件名的记录行！";
    static constexpr const char* kTooManyRows = "一次只能删除少于30个文件！";
    static constexpr const char* kDeleteQuestion = "是否删除以下静态文件？\r\n";
    static constexpr const char* kDeleted = "删除完毕！";
    static constexpr const char* kFormatQuestion =
        "格式化会全部删除静态数据，而且不可恢复。是否确定执行格式化操作?";
    static constexpr const char* kFormatting = "正在格式化......请稍候!";
    static constexpr const char* kFormatted = "格式化完毕！";
    // No echo within the time limit: the format is not reported as done.
    static constexpr const char* kFormatUnconfirmedStatus = "接收机尚未确认格式化！";
    static constexpr const char* kFormatUnconfirmed =
        "接收机在40秒内没有确认格式化，格式化可能仍在进行。\r\n"
        "请稍后点击“刷新目录”查看结果。";

private:
    void clearGrid();
    void sendListingRequest();
    void addEntries(const std::vector<link::DirEntry>& entries);
    void showStoredSelection();
    void onListingReply(std::span<const std::uint8_t> packet);
    void onDeleteReply();
    // The base name of a grid row: the bytes the listing received for it, or the first eight
    // GBK bytes of its name cell for a row the listing did not fill.
    link::BaseName baseNameOf(int row) const;

    TForm1& form_;
    ConnectionFeature& connection_;
    ReceiveHandler& receiver_;
    int listedCount_ = 0;
    StringGrid::Rect selection_{};
    // The received base-name bytes of the listed rows (row r at index r - 1): the name cells
    // show them decoded, and a delete request must carry them unchanged.
    std::vector<link::BaseName> baseNames_;
    QObject context_;
};

}  // namespace dunel::app
