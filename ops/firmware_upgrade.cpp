/*
 * Runs the firmware upgrade as a state machine without I/O, and drives it over a Session.
 * FirmwareUpgrade answers each event (start, timer tick, received bytes) with a list of actions.
 * onReply moves from waiting for the loader to transferring. blockStep then reads each block from
 * the FirmwareReader, sends it and advances the address and progress, until the reader is
 * exhausted (complete) or an error ends it (fail). upgradeFirmware applies the actions to the
 * session, reads raw bytes with waits sized to the machine's next deadline, and drains the last
 * reply's tail before returning.
 */
#include "ops/firmware_upgrade.h"

#include <algorithm>
#include <array>
#include <limits>

#include "comm/RkCommDevice.h"
#include "ops/firmware_file.h"
#include "ops/session.h"
#include "ops/sync_wait.h"

namespace dunel::ops {

// Copies from the current position and advances it. At the end n is 0, which blockStep takes as
// the end of the file; this reader never returns -1.
long FirmwareBytes::read(std::span<std::uint8_t> into) {
    const std::size_t n = std::min(into.size(), image_.size() - pos_);
    std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(pos_), n, into.begin());
    pos_ += n;
    return static_cast<long>(n);
}

namespace {

UpgradeAction send(std::vector<std::uint8_t> bytes) {
    UpgradeAction a;
    a.kind = UpgradeAction::Kind::Send;
    a.bytes = std::move(bytes);
    return a;
}

UpgradeAction progressTo(std::uint32_t value) {
    UpgradeAction a;
    a.kind = UpgradeAction::Kind::Progress;
    a.value = value;
    return a;
}

UpgradeAction text(UpgradeAction::Kind kind, const char* t) {
    UpgradeAction a;
    a.kind = kind;
    a.text = trText("ops", t);
    return a;
}

}  // namespace

FirmwareUpgrade::FirmwareUpgrade(FirmwareReader& image, std::uint32_t fileSize,
                                 std::uint8_t hardwareType, link::UpgradeTarget target,
                                 UpgradeLimits limits)
    : image_(image),
      fileSize_(fileSize),
      hardwareType_(hardwareType),
      target_(target),
      limits_(limits) {}

// Resets every counter and the scanner, so a machine can be started again. No handshake goes out
// here; the first one is due one interval after nowMs.
UpgradeActions FirmwareUpgrade::start(std::int64_t nowMs) {
    phase_ = Phase::WaitingForLoader;
    failure_.reset();
    downloadAddress_ = link::firstDownloadAddress(target_);
    bytesSent_ = 0;
    lastBlockLength_ = 0;
    blocksSent_ = 0;
    progress_ = 0;
    handshakes_ = 0;
    startedAt_ = nowMs;
    waitingSince_ = nowMs;
    lastByteAt_ = nowMs;
    nextHandshakeAt_ = nowMs + kHandshakeIntervalMs;
    scanner_.reset();
    return {progressTo(0), text(UpgradeAction::Kind::Status, kSwitchOnStatus)};
}

void FirmwareUpgrade::sendHandshake(UpgradeActions& out) {
    out.push_back(send(link::buildLoaderHandshake(target_)));
    ++handshakes_;
}

UpgradeActions FirmwareUpgrade::handshakeTimer() {
    UpgradeActions out;
    if (phase_ == Phase::WaitingForLoader) sendHandshake(out);
    return out;
}

UpgradeActions FirmwareUpgrade::tick(std::int64_t nowMs, bool sendsHandshakes) {
    UpgradeActions out;
    if (phase_ == Phase::WaitingForLoader) {
        if (sendsHandshakes && nowMs >= nextHandshakeAt_) {
            // Like a timer that fired late: one handshake, the next a period later.
            sendHandshake(out);
            nextHandshakeAt_ += kHandshakeIntervalMs;
            // Late ticks do not send a burst. Example: due at 1000 and ticked at 1200, one
            // handshake goes out and the next is due at 1500. Ticked at 2700 instead, there is
            // still one handshake, and since 1500 <= 2700 the next is due at 3200.
            if (nextHandshakeAt_ <= nowMs) nextHandshakeAt_ = nowMs + kHandshakeIntervalMs;
        }
        // The loader limit counts from start(), not from the last handshake. A limit of 0 never
        // fires.
        if (limits_.loaderMs > 0 && nowMs - startedAt_ >= limits_.loaderMs)
            fail(FailureKind::NoAnswer, kLoaderNoAnswer, true, out);
    } else if (phase_ == Phase::Transferring) {
        // waitingSince_ is reset by every block sent, so this limit applies per block.
        if (limits_.blockMs > 0 && nowMs - waitingSince_ >= limits_.blockMs)
            fail(FailureKind::NoAnswer, kLoaderNoAnswer, true, out);
    }
    return out;
}

// While waiting, this is the earlier of the next handshake and the loader limit. While
// transferring, it is only the block limit, so without one the result is nullopt and only received
// bytes move the machine.
std::optional<std::int64_t> FirmwareUpgrade::nextDeadline() const {
    if (phase_ == Phase::WaitingForLoader) {
        std::int64_t at = nextHandshakeAt_;
        if (limits_.loaderMs > 0) at = std::min(at, startedAt_ + limits_.loaderMs);
        return at;
    }
    if (phase_ == Phase::Transferring && limits_.blockMs > 0)
        return waitingSince_ + limits_.blockMs;
    return std::nullopt;
}

UpgradeActions FirmwareUpgrade::received(std::span<const std::uint8_t> bytes, std::int64_t nowMs) {
    UpgradeActions out;
    lastByteAt_ = nowMs;
    scanner_.feed(bytes);
    // Replies are handled one at a time while running. Once one reply ends the upgrade, later
    // replies already in the scanner are not acted on.
    while (running()) {
        const auto reply = scanner_.next();
        if (!reply) return out;
        // Set before each reply so that blockStep stamps waitingSince_ with the time of the bytes
        // that brought the acknowledgement.
        now_ = nowMs;
        onReply(*reply, out);
    }
    // Ended: replies are dropped (the scanner still sees where the last one ends).
    while (scanner_.next()) {
    }
    return out;
}

// Example: since 1000, last byte at 1030, now 1070 gives 40 < 50, so the tail is still pending; at
// 1080 it is not. It is also never pending once the scanner is outside a reply.
bool FirmwareUpgrade::replyTailPending(std::int64_t since, std::int64_t nowMs) const {
    return scanner_.inReplyTail() && nowMs - since < kReplyTailLimitMs &&
           nowMs - std::max(since, lastByteAt_) < kReplyTailSilenceMs;
}

void FirmwareUpgrade::onReply(const link::LoaderReply& reply, UpgradeActions& out) {
    if (reply.kind == link::LoaderReplyKind::Handshake) {
        // Once blocks flow, a handshake reply (the 500 ms repeat crossed the first answer)
        // must not send a second block while one is outstanding.
        if (phase_ != Phase::WaitingForLoader) return;
        // A mismatch fails without the error status text (errorStatus false), so the status line
        // keeps what it showed.
        if (reply.code != hardwareType_) {
            fail(FailureKind::Refused, kHardwareMismatch, false, out);
            return;
        }
        if (link::blockCapacity(hardwareType_) == 0) {
            // Without a block format nothing could ever be sent.
            fail(FailureKind::Invalid, kUnknownHardwareType, true, out);
            return;
        }
        phase_ = Phase::Transferring;
        blockStep(out);
        // blockStep may already have ended the upgrade: an empty image completes and a read error
        // fails. In that case the status must not be overwritten with the upgrading text.
        if (phase_ == Phase::Transferring)
            out.push_back(text(UpgradeAction::Kind::Status, kUpgradingStatus));
        return;
    }
    // Before the handshake no block is outstanding.
    if (phase_ != Phase::Transferring) return;
    switch (reply.code) {
        case link::kBlockAccepted:
            // downloadAddress_ has already moved past the block by its padded length. Example:
            // first address A and 10 bytes padded to 12 leave downloadAddress_ at A+12 and
            // lastBlockLength_ at 12, so the expected address is A.
            if (reply.address != downloadAddress_ - lastBlockLength_) {
                fail(FailureKind::Refused, kWrongAddress, true, out);
                return;
            }
            blockStep(out);
            return;
        case link::kBlockTransferError:
            fail(FailureKind::Refused, kTransferError, true, out);
            return;
        case link::kBlockWriteError:
            fail(FailureKind::Refused, kWriteError, true, out);
            return;
        default:
            fail(FailureKind::Refused, kOtherError, true, out);
            return;
    }
}

// Fills up to one block's capacity, looping because a read may return fewer bytes than asked. A
// negative count fails the upgrade, and zero stops the loop.
void FirmwareUpgrade::blockStep(UpgradeActions& out) {
    const std::size_t capacity = link::blockCapacity(hardwareType_);
    std::array<std::uint8_t, link::kBlock98DataArea> data;
    std::size_t got = 0;
    // A reader may give fewer bytes than asked before its end.
    while (got < capacity) {
        const long n = image_.read(std::span(data).subspan(got, capacity - got));
        if (n < 0) {
            fail(FailureKind::Invalid, kFileReadError, true, out);
            return;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Nothing left means the previous block was the last, so its acknowledgement completes the
    // upgrade. On the first step, an empty image completes without sending any block.
    if (got == 0) {
        complete(out);
        return;
    }
    // The address and byte counts advance by the padded length, not by got, so bytesSent can
    // exceed the file size.
    const auto n = static_cast<std::uint32_t>(link::paddedBlockLength(got));
    out.push_back(
        send(link::buildBlockFrame(hardwareType_, downloadAddress_, std::span(data).first(got))));
    downloadAddress_ += n;
    bytesSent_ += n;
    lastBlockLength_ = n;
    ++blocksSent_;
    waitingSince_ = now_;
    // Progress is clamped to the file size once the padded total reaches it. Example: a 1030-byte
    // file in 1024-byte blocks gives 1024 first. The second block is 6 bytes padded to 8, so
    // bytesSent becomes 1032 >= 1030 and progress becomes 1030.
    progress_ = bytesSent_ >= fileSize_ ? fileSize_ : progress_ + n;
    out.push_back(progressTo(progress_));
}

// On success the progress goes back to 0, and both the message and the status report it.
void FirmwareUpgrade::complete(UpgradeActions& out) {
    phase_ = Phase::Succeeded;
    progress_ = 0;
    out.push_back(progressTo(0));
    out.push_back(text(UpgradeAction::Kind::Message, kUpgradeSuccessMessage));
    out.push_back(text(UpgradeAction::Kind::Status, kUpgradeSuccessStatus));
}

// The failure keeps the translated message for the Result. errorStatus adds the status line's
// error text on top of the message.
void FirmwareUpgrade::fail(FailureKind kind, const char* message, bool errorStatus,
                           UpgradeActions& out) {
    phase_ = Phase::Failed;
    failure_ = Failure{kind, {trText("ops", message)}};
    out.push_back(text(UpgradeAction::Kind::Message, message));
    if (errorStatus) out.push_back(text(UpgradeAction::Kind::Status, kUpgradeErrorStatus));
}

// ---- Over a Session ---------------------------------------------------------------------------

namespace {

// Received bytes are taken in chunks of this size.
constexpr std::size_t kReadChunk = 1024;
// With no tick due, the wait for bytes still looks at the port this often.
constexpr std::int64_t kIdleWaitMs = 50;

}  // namespace

Result<UpgradeReport> upgradeFirmware(Session& session, std::span<const std::uint8_t> image,
                                      std::uint8_t hardwareType, link::UpgradeTarget target,
                                      const std::function<void(const UpgradeProgress&)>& progress,
                                      UpgradeLimits limits) {
    // Checked before anything is sent, because the machine counts sizes and progress in 32 bits.
    if (image.size() > std::numeric_limits<std::uint32_t>::max())
        return failure(FailureKind::Invalid, trText("ops", kFileTooLarge));
    if (session.lost()) return session.lostFailure();
    FirmwareBytes reader(image);
    const auto size = static_cast<std::uint32_t>(image.size());
    FirmwareUpgrade machine(reader, size, hardwareType, target, limits);
    Clock& clock = session.clock();
    UpgradeProgress shown{0, size, {}};

    // Send actions are written at once; Progress and Status are folded into shown, and progress is
    // called only when one of them changed. Message is not shown here, since the report or the
    // failure carries it.
    auto apply = [&](const UpgradeActions& actions) {
        bool changed = false;
        for (const UpgradeAction& a : actions) {
            switch (a.kind) {
                case UpgradeAction::Kind::Send:
                    session.write(a.bytes);
                    break;
                case UpgradeAction::Kind::Progress:
                    changed = changed || shown.bytes != a.value;
                    shown.bytes = a.value;
                    break;
                case UpgradeAction::Kind::Status:
                    changed = changed || shown.status != a.text;
                    shown.status = a.text;
                    break;
                case UpgradeAction::Kind::Message:
                    break;  // the outcome carries it
            }
        }
        if (changed && progress) progress(shown);
    };

    // The loader's replies are read from the port's bytes, not from the framer's packets.
    PacketDeliveryOff deliveryOff(session.device());
    apply(machine.start(clock.nowMs()));
    if (progress) progress(shown);
    while (machine.running()) {
        // The read waits until the next deadline, clamped to 0..kIdleWaitMs, so a due tick is late
        // by at most one read. Example: a deadline 30 ms away gives a wait of 30, a past one 0,
        // and none 50.
        std::int64_t wait = kIdleWaitMs;
        if (const auto due = machine.nextDeadline())
            wait = std::clamp<std::int64_t>(*due - clock.nowMs(), 0, kIdleWaitMs);
        auto got = session.readRaw(static_cast<int>(wait), kReadChunk);
        // A failed read returns the session's failure at once, with the upgrade unfinished.
        if (!got) return got.failure();
        if (!got.value().empty()) apply(machine.received(got.value(), clock.nowMs()));
        // tick runs after every read, empty or not, so handshakes and limits follow the clock.
        if (machine.running()) apply(machine.tick(clock.nowMs()));
    }
    // The rest of the last reply's frame is dropped here, not left for whoever reads next.
    const std::int64_t endedAt = clock.nowMs();
    while (machine.replyTailPending(endedAt, clock.nowMs())) {
        // Reads in 10 ms slices. A failed read only stops the drain, since the outcome is already
        // decided.
        auto got = session.readRaw(static_cast<int>(kReplyTailSilenceMs / 5), kReadChunk);
        if (!got) break;
        if (!got.value().empty()) machine.received(got.value(), clock.nowMs());
    }
    if (machine.failure()) return *machine.failure();
    UpgradeReport report;
    report.fileSize = size;
    // bytesSent counts padded block lengths, so it may exceed fileSize.
    report.bytesSent = machine.bytesSent();
    report.blocks = machine.blocksSent();
    report.handshakes = machine.handshakesSent();
    report.message = trText("ops", kUpgradeSuccessMessage);
    return report;
}

}  // namespace dunel::ops
