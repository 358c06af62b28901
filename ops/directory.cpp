#include "ops/directory.h"

#include <algorithm>

#include "comm/RkCommDevice.h"
#include "link/sync_reply.h"
#include "ops/gbk.h"
#include "ops/session.h"
#include "ops/sync_wait.h"

namespace dunel::ops {

namespace {

template <std::size_t N>
std::string textOf(const std::array<std::uint8_t, N>& bytes) {
    return gbkToUtf8(std::string(bytes.begin(), bytes.end()));
}

std::string withoutTrailingBlanks(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

std::string entryNameText(const link::DirEntry& e) {
    // Base name and extension are decoded apart: a character cannot span the dot.
    return textOf(e.baseName) + "." + textOf(e.extension);
}

std::string entryTimeText(const link::DirEntry& e) {
    return link::creationTimeText(e.date, e.time, trText("link", link::kCreationTimePattern));
}

std::string entryShortName(const link::DirEntry& e) {
    const std::string ext = withoutTrailingBlanks(textOf(e.extension));
    const std::string base = withoutTrailingBlanks(textOf(e.baseName));
    return ext.empty() ? base : base + "." + ext;
}

link::ByteVector DirectoryListing::start() {
    count_ = 0;
    entries_.clear();
    status_ = "";
    return request();
}

std::optional<DirectoryListing::Step> DirectoryListing::onReply(
    std::span<const std::uint8_t> packet) {
    auto reply = link::decodeListingReply(packet);
    if (!reply) return std::nullopt;
    Step step;
    step.firstNumber = count_ + 1;
    if (reply->length != 0) {
        // A remainder of fewer than 32 bytes adds nothing but still counts as a refresh.
        step.added = std::move(reply->entries);
        count_ += static_cast<int>(step.added.size());
        entries_.insert(entries_.end(), step.added.begin(), step.added.end());
        step.refreshed = true;
        status_ = kListed;
    }
    if (reply->length >= link::kFullListingLength) {
        step.askNext = true;
    } else if (reply->length == 0 && count_ == 0) {
        step.noFiles = true;
        status_ = kNoFiles;
    }
    // A zero-length reply after earlier entries (a multiple of eight files) ends silently.
    return step;
}

std::optional<std::string> deleteSelectionRefusal(int top, int bottom, bool topNameEmpty,
                                                  bool bottomNameEmpty) {
    if (top == 0) return std::string(trText("ops", kNothingSelected));
    if (bottomNameEmpty || topNameEmpty) return std::string(trText("ops", kRowWithoutName));
    if (bottom - top + 1 > kMaxDeleteFiles) return std::string(trText("ops", kTooManyRows));
    return std::nullopt;
}

std::string deleteQuestion(const std::vector<std::string>& nameCells) {
    std::string q = trText("ops", kDeleteQuestion);
    for (const auto& n : nameCells) q += n + "\r\n";
    return q;
}

Result<DirectoryContents> listDirectory(Session& session, int limitMs) {
    if (session.lost()) return session.lostFailure();
    DirectoryListing listing;
    link::ByteVector next = listing.start();
    for (;;) {
        auto packet = session.request(next, link::PacketRoute::Directory, limitMs);
        if (!packet) return packet.failure();
        const auto step = listing.onReply(packet.value().bytes);
        if (!step) continue;  // routed as a listing reply, so it always decodes
        if (step->complete()) break;
        // The request carries a 16-bit index: a receiver that never ends its pages would make
        // the listing go round for ever.
        if (listing.count() > 0xFFFF)
            return failure(FailureKind::Refused, trText("ops", "接收机的目录超过65535个文件"));
        next = listing.request();
    }
    return DirectoryContents{listing.entries(), trText("ops", listing.status())};
}

Result<std::vector<link::DirEntry>> listFiles(Session& session, int limitMs) {
    auto contents = listDirectory(session, limitMs);
    if (!contents) return contents.failure();
    return std::move(contents.value().entries);
}

Result<Done> deleteFiles(Session& session, std::span<const link::BaseName> names, int limitMs) {
    if (names.empty()) return failure(FailureKind::Invalid, trText("ops", kNothingSelected));
    if (names.size() > static_cast<std::size_t>(kMaxDeleteFiles))
        return failure(FailureKind::Invalid, trText("ops", kTooManyRows));
    auto reply =
        session.request(link::buildDeleteRequest(names), link::PacketRoute::DeleteReply, limitMs);
    if (!reply) return reply.failure();
    return Done{};
}

Result<Done> formatDisk(Session& session, int limitMs) {
    if (session.lost()) return session.lostFailure();
    // Delivery goes off before the request is written, so that an early echo cannot become a
    // packet; the echo is matched in the raw bytes by the link layer's rule.
    PacketDeliveryOff off(session.device());
    session.write(link::buildFormatRequest());
    const std::int64_t start = session.clock().nowMs();
    link::SyncReplyReader reader(link::SyncReply::Format, start);
    for (;;) {
        const auto elapsed = session.clock().nowMs() - start;
        // The limit is the caller's: the reader is given the start time, so it only matches.
        const auto left = limitMs - elapsed;
        if (left < 0)
            return failure(FailureKind::NoAnswer, trText("ops", kFormatUnconfirmedStatus));
        auto bytes = session.readRaw(static_cast<int>(left));
        if (!bytes) return bytes.failure();
        if (reader.afterRead(bytes.value(), start) == link::WaitStep::Done) return Done{};
    }
}

}  // namespace dunel::ops
