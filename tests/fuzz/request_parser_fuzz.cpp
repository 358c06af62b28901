// dunel-sim's request parser: the tool's byte stream in pieces, with the clock moving on
// between them so that partial requests go stale. Every request found must end inside the
// stream, after the one before it, and every byte must be accounted for: taken by a request,
// skipped, or still buffered.
//
// Input: option byte (bit 0 loader format 88, bits 1-7 piece length), time step byte (units of
// 10 ms per piece), then the stream.
#include <variant>

#include "fuzz_input.h"
#include "sim/request_parser.h"

using dunel::fuzz::check;
using namespace dunel::sim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dunel::fuzz::FuzzInput in(data, size);
    const std::uint8_t option = in.option();
    const std::size_t piece = static_cast<std::size_t>(option >> 1) + 1;
    const Millis step{std::int64_t{in.option()} * 10};
    const auto stream = in.rest();

    RequestParser parser((option & 1) ? 88 : 98);
    TimePoint now{};
    std::uint64_t fed = 0;
    std::uint64_t lastEnd = 0;
    std::uint64_t taken = 0;
    auto account = [&](const std::vector<RequestParser::Parsed>& found) {
        for (const auto& p : found) {
            check(p.endIndex > lastEnd && p.endIndex <= fed,
                  "requests end in order, in the stream");
            lastEnd = p.endIndex;
            if (const auto* f = std::get_if<FrameRequest>(&p.request)) {
                const auto max = maxRequestPayload(f->first, f->second);
                check(max && f->payload.size() <= *max, "a frame's payload is within its limit");
                taken += f->payload.size() + 7;
            } else if (std::holds_alternative<RestoreBaudRequest>(p.request)) {
                taken += 6;
            } else if (const auto* b = std::get_if<LoaderBlockRequest>(&p.request)) {
                taken += b->format == 88 ? 9 + b->area.size() : 267;
            } else if (const auto* c = std::get_if<ConsoleRequest>(&p.request)) {
                check(!c->text.empty(), "a console line holds text");
                taken += c->text.size();
            } else if (const auto* s = std::get_if<BoardPacketRequest>(&p.request)) {
                check(s->bytes.size() == 19, "a board packet is 19 bytes");
                taken += 19;
            } else if (const auto* r = std::get_if<RadioRequest>(&p.request)) {
                check(r->bytes.size() >= 7 && r->bytes[3] == r->letter, "a radio frame's letter");
                taken += r->bytes.size();
            }
        }
        check(taken + parser.skippedBytes() + parser.buffered() == fed,
              "every byte is taken, skipped or buffered");
    };

    for (std::size_t at = 0; at < stream.size(); at += piece) {
        const auto part = stream.subspan(at, std::min(piece, stream.size() - at));
        fed += part.size();
        account(parser.feed(part, now));
        now += step;
        account(parser.expire(now));
    }
    now += RequestParser::kStaleAfter;
    account(parser.expire(now));
    check(parser.buffered() == 0, "a stale partial request is dropped");
    return 0;
}
