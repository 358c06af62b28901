/*
 * Models the loader as a small state machine driven by incoming frames and time. onHandshake
 * powers the loader on, and once it is ready opens a session with a base address. onBlock checks
 * each block against the expected address, length and checksum, then stores it. state() derives
 * the effective state from the stored state, the time of the last frame and readyAt_. store keeps
 * the image in memory and, when a path is set, writes it to the file opened at each session start.
 */
#include "loader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dunel::sim {
namespace {

// Blocks reaching past 64 MiB from the base are still acknowledged but not stored.
constexpr std::size_t kMaxImage = 64u << 20;

}  // namespace

ByteVector loaderReply(char second, std::uint8_t code, std::optional<std::uint32_t> address) {
    ByteVector f{0x24, 0x24, 'V', static_cast<std::uint8_t>(second), 0x01, code};
    if (address) {
        // The address goes high byte first: 0x40008000 appends 40 00 80 00.
        for (int shift = 24; shift >= 0; shift -= 8)
            f.push_back(static_cast<std::uint8_t>(*address >> shift));
    }
    f.push_back(link::receiverFrameChecksum(f));
    f.push_back(0x0D);
    f.push_back(0x0A);
    return f;
}

FirmwareLoader::FirmwareLoader(LoaderConfig config) : config_(std::move(config)) {}

FirmwareLoader::~FirmwareLoader() {
    if (imageFd_ >= 0) ::close(imageFd_);
}

FirmwareLoader::State FirmwareLoader::state(TimePoint now) const {
    // The idle timeout is applied only when reading the state, since this method is const; callers
    // store Off themselves.
    if (state_ != State::Off && now - lastFrame_ > kIdleAfter) return State::Off;
    if (state_ == State::PoweringOn && now >= readyAt_) return State::Ready;
    return state_;
}

std::optional<ByteVector> FirmwareLoader::onHandshake(const ByteVector& payload, TimePoint now) {
    // The first handshake while off starts the power-on delay. Earlier handshakes get no reply but
    // refresh lastFrame_, which keeps the loader from idling off.
    if (state(now) == State::Off) {
        state_ = State::PoweringOn;  // the user switched the receiver on
        readyAt_ = now + config_.powerOnAfter;
    }
    lastFrame_ = now;
    if (now < readyAt_) return std::nullopt;
    state_ = State::Ready;
    // A first payload byte of 0x00 selects the module base; an empty payload or any other byte
    // selects the host base.
    const bool module = !payload.empty() && payload[0] == 0x00;
    startSession(module ? kModuleBase : kHostBase);
    return loaderReply('S', static_cast<std::uint8_t>(config_.hardwareType), std::nullopt);
}

void FirmwareLoader::startSession(std::uint32_t base) {
    base_ = base;
    expected_ = base;
    blockNumber_ = 0;
    image_.clear();
    if (config_.imagePath.empty()) return;
    if (imageFd_ >= 0) ::close(imageFd_);
    imageFd_ = ::open(config_.imagePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (imageFd_ < 0) imageError_ = config_.imagePath + ": " + std::strerror(errno);
}

void FirmwareLoader::store(std::uint32_t offset, std::span<const std::uint8_t> data) {
    // offset is relative to base_.
    if (std::size_t{offset} + data.size() > kMaxImage) return;
    if (image_.size() < offset + data.size()) image_.resize(offset + data.size());
    std::copy(data.begin(), data.end(), image_.begin() + offset);
    if (imageFd_ >= 0 && ::pwrite(imageFd_, data.data(), data.size(), static_cast<off_t>(offset)) !=
                             static_cast<ssize_t>(data.size()))
        imageError_ = config_.imagePath + ": " + std::strerror(errno);
}

std::optional<ByteVector> FirmwareLoader::onBlock(const LoaderBlockRequest& block, TimePoint now) {
    if (state(now) != State::Ready) {
        // Committing Off here means the next handshake restarts the power-on delay.
        if (state(now) == State::Off) state_ = State::Off;
        return std::nullopt;
    }
    // state() can report Ready while state_ is still PoweringOn; this stores it.
    state_ = State::Ready;
    lastFrame_ = now;
    // Rejected blocks count too, so faultBlock refers to the Kth block received in the session.
    ++blockNumber_;
    const std::uint32_t n = block.lengthField;
    auto fail = [&](std::uint8_t result) {
        state_ = State::Off;
        return loaderReply('X', result, block.address);
    };

    // faultUsed_ is never reset, so the fault fires at most once in the loader's lifetime, even
    // across sessions.
    if (config_.fault != LoaderFault::None && !faultUsed_ && blockNumber_ == config_.faultBlock) {
        faultUsed_ = true;
        switch (config_.fault) {
            case LoaderFault::TransferError:
                return fail(kLoaderTransferError);
            case LoaderFault::WriteError:
                return fail(kLoaderWriteError);
            case LoaderFault::OtherError:
                return fail(kLoaderOtherError);
            case LoaderFault::WrongAddress:
                state_ = State::Off;
                // The reply carries an address one block length low: block 0x40008100 with n = 256
                // reports 0x40008000.
                return loaderReply('X', kLoaderOk, block.address - n);
            case LoaderFault::None:
                break;
        }
    }

    // Format 88 allows 128-byte blocks and any other format 256. The length must be a nonzero
    // multiple of 4 that fits in the received area.
    const std::uint32_t maxLength = block.format == 88 ? 128 : 256;
    if (n == 0 || n > maxLength || n % 4 != 0 || n > block.area.size() || !block.checksumOk)
        return fail(kLoaderTransferError);
    // Blocks must arrive in order without gaps. After blocks of 256 bytes at 0x40008000, only
    // 0x40008100 is accepted next.
    if (block.address != expected_) return fail(kLoaderWriteError);

    store(block.address - base_, std::span(block.area).first(n));
    expected_ += n;
    ++blocksAccepted_;
    return loaderReply('X', kLoaderOk, block.address);
}

}  // namespace dunel::sim
