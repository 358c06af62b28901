// The receiver's start-up firmware loader. It is "off" until the first 'V' 'S'
// handshake, then powers on: from loaderAfter later on it answers each handshake with its
// hardware type code and takes 'V' 'X' blocks, checking the length field, the address sequence
// and (type 98) the XOR byte, acknowledging each with the block's address. After an error
// reply, or when no 'V' frame has come for kIdleAfter, it is off again (the receiver booted).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "clock.h"
#include "options.h"
#include "request.h"

namespace dunel::sim {

struct LoaderConfig {
    int hardwareType = 98;
    Millis powerOnAfter{1500};
    LoaderFault fault = LoaderFault::None;
    int faultBlock = 1;
    std::string imagePath;  // empty: keep the image in memory only
};

// Loader reply results at offset 5 of a 'V' 'X' reply.
enum LoaderResult : std::uint8_t {
    kLoaderOk = 0,
    kLoaderTransferError = 1,
    kLoaderWriteError = 2,
    kLoaderOtherError = 3,
};

// "$$" 'V' second, then the flag 0x01 and the code, [the address], XOR, CR LF.
ByteVector loaderReply(char second, std::uint8_t code, std::optional<std::uint32_t> address);

class FirmwareLoader {
public:
    static constexpr Millis kIdleAfter{3000};
    static constexpr std::uint32_t kHostBase = 0x40008000;
    static constexpr std::uint32_t kModuleBase = 0x00000000;

    enum class State { Off, PoweringOn, Ready };

    explicit FirmwareLoader(LoaderConfig config);
    ~FirmwareLoader();
    FirmwareLoader(const FirmwareLoader&) = delete;
    FirmwareLoader& operator=(const FirmwareLoader&) = delete;

    // The handshake reply, or nullopt while the loader is not (yet) running.
    std::optional<ByteVector> onHandshake(const ByteVector& payload, TimePoint now);
    // The block reply, or nullopt while the loader is not running.
    std::optional<ByteVector> onBlock(const LoaderBlockRequest& block, TimePoint now);

    State state(TimePoint now) const;
    const ByteVector& image() const { return image_; }
    int blocksAccepted() const { return blocksAccepted_; }
    const std::string& imageError() const { return imageError_; }

private:
    void startSession(std::uint32_t base);
    void store(std::uint32_t offset, std::span<const std::uint8_t> data);

    LoaderConfig config_;
    State state_ = State::Off;
    TimePoint readyAt_{};
    TimePoint lastFrame_{};
    std::uint32_t base_ = kHostBase;
    std::uint32_t expected_ = kHostBase;
    int blockNumber_ = 0;  // blocks received in this session
    int blocksAccepted_ = 0;
    bool faultUsed_ = false;
    ByteVector image_;
    int imageFd_ = -1;
    std::string imageError_;
};

}  // namespace dunel::sim
