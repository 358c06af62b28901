/*
 * Turns each parsed request into state changes and replies, passing the work to the static
 * parameters, file directory, network settings, firmware loader and built-in radio. Every reply
 * goes through answer(), which drops the codes listed in --no-reply and sends the rest to
 * out_.reply. Timed output is queued as deadlines: delayed format echoes, GGA sentences and signal
 * reports. tick() sends what has come due, and nextDeadline() tells the caller when to call tick()
 * next. Time always comes in as an argument, except for the wall clock, which is used for UTC
 * second alignment and GGA content.
 */
#include "receiver.h"

#include <algorithm>

#include "console.h"
#include "identity.h"
#include "link/board_packet.h"

namespace dunel::sim {
namespace {

// Merges several lambdas into one callable so that std::visit can pick the handler by request
// type.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

ByteVector toBytes(const std::string& text) {
    return ByteVector(text.begin(), text.end());
}

LoaderConfig loaderConfig(const SimOptions& o) {
    // hardwareType() gives 88 or 98 unless --hw set a value.
    return LoaderConfig{o.hardwareType(), Millis(o.loaderAfterMs), o.loaderError,
                        o.loaderErrorBlock, o.saveImage};
}

}  // namespace

Receiver::Receiver(const SimOptions& options, ReceiverOutput& out, WallClock wall)
    : options_(options),
      out_(out),
      wall_(std::move(wall)),
      noReply_(options.noReply.begin(), options.noReply.end()),
      files_(options.files),
      network_(options.identity.firmware),
      loader_(loaderConfig(options)) {}

void Receiver::answer(const std::string& code, std::optional<ByteVector> reply, TimePoint now) {
    // A request the component does not answer (nullopt) and a code named in --no-reply both
    // produce nothing. Everything else goes out through the reply faults.
    if (!reply || noReply_.count(code)) return;
    out_.reply(std::move(*reply), now);
}

void Receiver::handle(const Request& request, TimePoint now) {
    std::visit(Overloaded{
                   [&](const FrameRequest& f) { onFrame(f, now); },
                   [&](const RestoreBaudRequest&) { answer("SR", restoreBaudReply(), now); },
                   [&](const LoaderBlockRequest& b) { answer("VX", loader_.onBlock(b, now), now); },
                   [&](const ConsoleRequest& c) { onConsole(c, now); },
                   [&](const BoardPacketRequest& p) { onBoardPacket(p, now); },
                   [&](const RadioRequest& r) {
                       // Radio frames reach the radio only through pass-through.
                       if (passThrough_)
                           answer(std::string(1, static_cast<char>(r.letter)), radio_.handle(r),
                                  now);
                   },
               },
               request);
}

void Receiver::onFrame(const FrameRequest& f, TimePoint now) {
    // Codes not listed here are answered with silence. The parser only passes codes from its limit
    // table, and SR and VX arrive as their own request types.
    const std::string code{f.first, f.second};
    if (code == "SI")
        answer(code, instrumentInfoReply(options_.identity), now);
    else if (code == "SH")
        answer(code, productInfoReply(options_.identity), now);
    else if (code == "FJ")
        answer(code, static_.onIntervalRequest(f.payload), now);
    else if (code == "FK")
        answer(code, static_.onPrefixRequest(f.payload), now);
    else if (code == "FM" || code == "FD")
        onFileRequest(f, now);
    else if (code == "VS")
        answer(code, loader_.onHandshake(f.payload, now), now);
    else if (code == "GC")
        answer(code, network_.onNetworkRequest(f.payload), now);
    else if (code == "GV")
        answer(code, network_.onVpnRequest(f.payload), now);
    else if (code == "GQ")
        onPassThroughOrSignalTest(f.payload, now);
}

void Receiver::onFileRequest(const FrameRequest& f, TimePoint now) {
    // "FD" with an empty payload formats the storage; with a payload it deletes the named entry
    // and echoes at once.
    if (f.second == 'M') {
        answer("FM", files_.list(f.payload), now);
    } else if (f.payload.empty()) {
        // Format: the storage is wiped at once, the echo comes when the receiver is done.
        files_.format();
        // The echo is only queued here. tick() sends it formatMs later (3000 ms by default), and
        // several formats queue several echoes.
        formatEchoes_.push_back(now + Millis(options_.formatMs));
    } else {
        files_.remove(f.payload);
        answer("FD", link::buildReceiverFrame('F', 'D'), now);
    }
}

void Receiver::onPassThroughOrSignalTest(const ByteVector& payload, TimePoint now) {
    // Only single-byte payloads act. No GQ request is ever answered, and nothing in this class
    // turns pass-through off again.
    if (payload.size() != 1) return;
    switch (payload[0]) {
        case 0x0A:  // host module into pass-through
        case 0x01:  // host into pass-through
            passThrough_ = true;
            break;
        case 0x03:
            // The signal test emits a report every second from the next whole UTC second until a
            // 0x00 payload stops it.
            start(signal_, Millis(1000), now);
            break;
        case 0x00:
            signal_.active = false;
            break;
        default:
            break;
    }
}

void Receiver::onConsole(const ConsoleRequest& line, TimePoint now) {
    const ConsoleCommand cmd = parseConsoleLine(line.text);
    switch (cmd.action) {
        case ConsoleAction::LogGga:
            start(gga_, cmd.period, now);
            break;
        case ConsoleAction::StopLogs:
            gga_.active = false;
            break;
        case ConsoleAction::SaveConfig:
        case ConsoleAction::None:
            break;
    }
}

void Receiver::onBoardPacket(const BoardPacketRequest& packet, TimePoint) {
    // Only a packet equal byte for byte to kBoardOutputOff stops GGA; any other valid board packet
    // is ignored.
    if (std::equal(packet.bytes.begin(), packet.bytes.end(), link::kBoardOutputOff.begin(),
                   link::kBoardOutputOff.end()))
        gga_.active = false;
}

void Receiver::start(Periodic& p, Duration period, TimePoint now) {
    // Like a GNSS board, output comes on whole seconds of UTC.
    using namespace std::chrono;
    // Milliseconds into the current wall-clock second. At 12:00:00.250, ms is 250 and the first
    // output is 750 ms from now. At ms 0 it waits a full 1000 ms.
    const auto ms = duration_cast<milliseconds>(wall_().time_since_epoch()).count() % 1000;
    p.active = true;
    p.period = period;
    p.next = now + milliseconds(1000 - ms);
}

void Receiver::runPeriodic(Periodic& p, TimePoint now, const std::function<std::string()>& text) {
    if (!p.active || now < p.next) return;
    // text() runs before the increment, so the first sentence or report gets count 0.
    out_.emit(toBytes(text()), now);
    ++p.count;
    p.next += p.period;
    if (p.next <= now) p.next = now + p.period;  // late (e.g. suspended): no burst
}

void Receiver::tick(TimePoint now) {
    // Every echo whose time has passed is sent in this call, each as its own FD reply.
    while (!formatEchoes_.empty() && formatEchoes_.front() <= now) {
        formatEchoes_.erase(formatEchoes_.begin());
        answer("FD", link::buildReceiverFrame('F', 'D'), now);
    }
    // Within one tick, format echoes go first, then GGA, then the signal report.
    runPeriodic(gga_, now, [&] { return ggaSentence(wall_(), gga_.count); });
    runPeriodic(signal_, now, [&] { return signalReport(signal_.count); });
}

std::optional<TimePoint> Receiver::nextDeadline() const {
    std::optional<TimePoint> next;
    auto consider = [&](TimePoint t) {
        if (!next || t < *next) next = t;
    };
    // Only the front echo is considered, since tick() also takes echoes from the front.
    if (!formatEchoes_.empty()) consider(formatEchoes_.front());
    if (gga_.active) consider(gga_.next);
    if (signal_.active) consider(signal_.next);
    return next;
}

}  // namespace dunel::sim
