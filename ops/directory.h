// The receiver's file directory: the listing in pages of eight entries as a small state machine
// (fed each 'F' 'M' reply, it says what was added and whether to ask for the next page), the
// checks of a delete with the window's messages, and the Session-driven listing, delete and
// format for callers without an event loop.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/directory_frames.h"
#include "ops/result.h"
#include "ops/text.h"

namespace dunel::ops {

class Session;

inline constexpr const char* kPortNotOpenForListing = DUNEL_TR_NOOP("ops", "串口没有打开！");
inline constexpr const char* kListed = DUNEL_TR_NOOP("ops", "已经刷新目录！");
inline constexpr const char* kNoFiles = DUNEL_TR_NOOP("ops", "没有记录文件！");
inline constexpr const char* kNothingSelected = DUNEL_TR_NOOP("ops", "没有选中要删除的文件！");
inline constexpr const char* kRowWithoutName = DUNEL_TR_NOOP("ops", "不要选中没有文件名的记录行！");
inline constexpr const char* kTooManyRows = DUNEL_TR_NOOP("ops", "一次只能删除少于30个文件！");
inline constexpr const char* kDeleteQuestion = DUNEL_TR_NOOP("ops", "是否删除以下静态文件？\r\n");
inline constexpr const char* kDeleted = DUNEL_TR_NOOP("ops", "删除完毕！");
inline constexpr const char* kFormatQuestion =
    DUNEL_TR_NOOP("ops", "格式化会全部删除静态数据，而且不可恢复。是否确定执行格式化操作?");
inline constexpr const char* kFormatting = DUNEL_TR_NOOP("ops", "正在格式化......请稍候!");
inline constexpr const char* kFormatted = DUNEL_TR_NOOP("ops", "格式化完毕！");
// No echo within the time limit: the format is not reported as done.
inline constexpr const char* kFormatUnconfirmedStatus =
    DUNEL_TR_NOOP("ops", "接收机尚未确认格式化！");
inline constexpr const char* kFormatUnconfirmed =
    DUNEL_TR_NOOP("ops",
                  "接收机在40秒内没有确认格式化，格式化可能仍在进行。\r\n"
                  "请稍后点击“刷新目录”查看结果。");

// At most this many files go into one delete request (a selection of 30 rows is refused).
inline constexpr int kMaxDeleteFiles = 29;
// The window waits for listing and delete replies without a limit; a caller without an event
// loop gives up after this long per reply unless it chooses its own limit.
inline constexpr int kDirectoryReplyLimitMs = 3000;
// The format's echo is awaited this long.
inline constexpr int kFormatLimitMs = 40000;

// The name cell of an entry: base name (padding kept), ".", extension, each decoded from GBK.
std::string entryNameText(const link::DirEntry& e);
// The name without the padding blanks: "ABCDE.DAT" for "ABCDE   .DAT".
std::string entryShortName(const link::DirEntry& e);

// The time cell of an entry in the chosen language ("2009年7月15日9时5分" in the source).
std::string entryTimeText(const link::DirEntry& e);

// One listing. The count of entries listed so far is the index of the next entry asked for.
class DirectoryListing {
public:
    // What one 'F' 'M' reply did.
    struct Step {
        // The entries the reply added; the first is listed entry number firstNumber (1-based).
        std::vector<link::DirEntry> added;
        int firstNumber = 1;
        // The reply had a length other than 0: "已经刷新目录！".
        bool refreshed = false;
        // A zero-length reply while nothing is listed: "没有记录文件！".
        bool noFiles = false;
        // A full page (256 bytes or more): ask for the next one, from the new count.
        bool askNext = false;
        // The listing has ended (no next page asked for).
        bool complete() const { return !askNext; }
    };

    // A new listing: the count back to 0. Returns the first request.
    link::ByteVector start();
    // The request for the next page, from the current count.
    link::ByteVector request() const { return link::buildListingRequest(count_); }
    // Feeds a received packet; nullopt when it is not an 'F' 'M' reply.
    std::optional<Step> onReply(std::span<const std::uint8_t> packet);

    int count() const { return count_; }
    // Every entry listed since start().
    const std::vector<link::DirEntry>& entries() const { return entries_; }
    // The status text the replies so far leave: "已经刷新目录！" after a reply with a length
    // other than 0 (even one too short for an entry), "没有记录文件！" after a zero-length first
    // reply, "" before any reply. A zero-length reply after entries leaves it as it was.
    const char* status() const { return status_; }

private:
    int count_ = 0;
    const char* status_ = "";
    std::vector<link::DirEntry> entries_;
};

// The checks of "删除选中" on the stored selection (rows top to bottom; top 0: the grid was
// never clicked), with whether the name cells of its top and bottom rows are empty. The
// refusal's message, or nullopt.
std::optional<std::string> deleteSelectionRefusal(int top, int bottom, bool topNameEmpty,
                                                  bool bottomNameEmpty);
// The confirmation text: the question, then each name cell followed by CR LF.
std::string deleteQuestion(const std::vector<std::string>& nameCells);

// A whole listing: the entries and the status text it ends with (DirectoryListing::status()).
struct DirectoryContents {
    std::vector<link::DirEntry> entries;
    std::string status;
};
// The whole listing over a session: each page asked for in turn, each reply awaited for up to
// limitMs. NoAnswer when a page does not come.
Result<DirectoryContents> listDirectory(Session& session, int limitMs = kDirectoryReplyLimitMs);
// Only the entries of listDirectory.
Result<std::vector<link::DirEntry>> listFiles(Session& session,
                                              int limitMs = kDirectoryReplyLimitMs);
// Deletes files by base name (1 to 29 of them): the 'F' 'D' request, then its reply awaited.
// Invalid (nothing sent) for no names or too many.
Result<Done> deleteFiles(Session& session, std::span<const link::BaseName> names,
                         int limitMs = kDirectoryReplyLimitMs);
// The format: packet delivery off, the 'F' 'D' request without names, the receiver's "$$FD" echo
// awaited for up to limitMs, delivery back on. NoAnswer with kFormatUnconfirmedStatus when the
// echo does not come: the receiver may still be formatting.
Result<Done> formatDisk(Session& session, int limitMs = kFormatLimitMs);

}  // namespace dunel::ops
