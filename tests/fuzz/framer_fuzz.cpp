// The framer's receive side without a port: bytes are put into a closed port's input byte
// queue in pieces and the received-bytes notification is raised by hand, as the reader thread
// would. Head/tail modes are checked against a plain model of the decoder; in the silence mode
// every piece may close the packet before it (interval 0), and each packet must fit.
//
// Input: mode byte (bits 0-1 mode, bit 2 double marks, bit 3 small packets, bit 4 other marks),
// piece length byte, read length byte, then the stream.
#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "comm/Comm32.h"
#include "comm/CommPackage.h"
#include "fuzz_input.h"

using namespace KestrinComm32;
using dunel::fuzz::check;

namespace {

using Packet = std::vector<std::uint8_t>;

// The decoder as a table: what a head/tail stream must yield, queue limit included.
class HeadTailModel {
public:
    HeadTailModel(std::uint8_t head, std::uint8_t tail, std::uint8_t ctrl, std::size_t size,
                  std::size_t slots)
        : head_(head), tail_(tail), ctrl_(ctrl), size_(size), slots_(slots) {}

    void feed(std::span<const std::uint8_t> bytes) {
        for (std::uint8_t c : bytes) {
            if (!escape_ && c == head_) {
                assembly_.clear();
                inFrame_ = true;
            } else if (inFrame_) {
                if (escape_) {
                    append(c);
                    escape_ = false;
                } else if (c == ctrl_) {
                    escape_ = true;
                } else if (c == tail_) {
                    if (queue_.size() < slots_ - 1) queue_.push_back(assembly_);
                    assembly_.clear();
                    inFrame_ = false;
                } else {
                    append(c);
                    escape_ = false;
                }
            } else {
                escape_ = !escape_ && c == ctrl_;
            }
        }
    }
    std::deque<Packet>& queue() { return queue_; }

private:
    void append(std::uint8_t c) {
        if (assembly_.size() < size_) assembly_.push_back(c);
    }
    std::uint8_t head_, tail_, ctrl_;
    std::size_t size_, slots_;
    bool inFrame_ = false;
    bool escape_ = false;
    Packet assembly_;
    std::deque<Packet> queue_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dunel::fuzz::FuzzInput in(data, size);
    const std::uint8_t mode = in.option();
    const std::size_t piece = std::size_t{in.option()} % 64 * 16 + 1;  // 1 to 1009 bytes
    const unsigned readLength = in.option();                           // 0: peek first
    const auto stream = in.rest();

    const auto type = static_cast<TCommPackageType>(mode % 3);
    const int packageSize = (mode & 0x08) ? 28 : 300;
    const std::uint8_t head = (mode & 0x10) ? 0x7E : DefaultFrameHead;
    const std::uint8_t tail = (mode & 0x10) ? 0x7F : DefaultFrameTail;
    const std::uint8_t ctrl = (mode & 0x10) ? 0x7D : DefaultFrameCtrl;

    TComm32 port;
    TCommPackage framer(&port);
    framer.fSetPkgType(type);
    framer.fSetPkgSz(packageSize);
    framer.fSetPkgInterval(0);
    framer.fSetDblFrameMark(mode & 0x04);
    framer.FrameHead = head;
    framer.FrameTail = tail;
    framer.FrameCtrl = ctrl;
    framer.fSetActive(true);

    HeadTailModel model(head, tail, ctrl, static_cast<std::size_t>(packageSize),
                        static_cast<std::size_t>(framer.QueueSize()));
    std::vector<std::uint8_t> slot(static_cast<std::size_t>(packageSize) + 4);
    std::vector<std::uint8_t> buffer(readLength == 0 ? 1 : readLength);

    // Takes every queued packet and, in the head/tail modes, compares it with the model.
    auto drain = [&] {
        while (framer.InPackageCount() > 0) {
            if (type == cptCompatiblePkg) {
                check(framer.ReadPackage(slot.data(), static_cast<unsigned>(slot.size())) == 1,
                      "a queued slot image is read");
                std::uint32_t n;
                std::memcpy(&n, slot.data(), 4);
                check(!model.queue().empty(), "no packet beyond the model's");
                const Packet& want = model.queue().front();
                check(n == want.size() && std::equal(want.begin(), want.end(), slot.begin() + 4),
                      "slot image equals the model's packet");
                model.queue().pop_front();
                continue;
            }
            const int length = framer.ReadPackage(nullptr, 0);
            check(length >= 0 && length <= packageSize, "a packet fits PackageSize");
            const unsigned ask =
                readLength == 0 ? static_cast<unsigned>(buffer.size()) : readLength;
            const int got = framer.ReadPackage(buffer.data(), ask);
            check(got == std::min(length, static_cast<int>(ask)), "read count is the cut length");
            if (type == cptFrameHeadTail) {
                check(!model.queue().empty(), "no packet beyond the model's");
                const Packet& want = model.queue().front();
                check(static_cast<std::size_t>(length) == want.size() &&
                          std::equal(buffer.begin(), buffer.begin() + got, want.begin()),
                      "packet equals the model's");
                model.queue().pop_front();
            }
        }
        if (type != cptFrameTimeout) check(model.queue().empty(), "every model packet arrived");
    };

    for (std::size_t at = 0; at < stream.size(); at += piece) {
        const auto part = stream.subspan(at, std::min(piece, stream.size() - at));
        const auto n = static_cast<std::int32_t>(part.size());
        check(port.InQueue()->In(part.data(), n) == n, "the input byte queue takes a piece");
        if (type != cptFrameTimeout) model.feed(part);
        port.CommNotify(EV_RXCHAR);
        drain();
    }
    framer.fSetActive(false);
    check(framer.ReadPackage(buffer.data(), static_cast<unsigned>(buffer.size())) == 0,
          "nothing is read while inactive");
    return 0;
}
