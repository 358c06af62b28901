// The input pacer beside the request parser, as the simulator's loop drives them: every read is
// recorded, and what the parser has passed is forgotten.
#include "sim/input_pacer.h"

#include <gtest/gtest.h>

#include "link/receiver_frame.h"
#include "sim/request_parser.h"

namespace dunel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
const TimePoint t0 = TimePoint{} + std::chrono::hours(1);

struct Input {
    RequestParser parser{98};
    InputPacer pacer;
    std::vector<TimePoint> due;

    explicit Input(int baud) : pacer(baud) {}

    void read(const Bytes& bytes, TimePoint now) {
        pacer.received(bytes.size(), now);
        for (const auto& p : parser.feed(bytes, now))
            due.push_back(pacer.arrivalBefore(p.endIndex));
        pacer.forgetBefore(parser.streamIndex());
    }
};

TEST(InputPacer, NoiseThatCompletesNoRequestIsNotRemembered) {
    for (int baud : {0, 115200}) {
        Input in(baud);
        for (int k = 0; k < 10000; ++k)
            in.read(Bytes{0xFF, 0x80}, t0 + std::chrono::milliseconds(k));
        EXPECT_LE(in.pacer.remembered(), 1u) << baud;
        EXPECT_EQ(in.parser.skippedBytes(), 20000u);
    }
}

TEST(InputPacer, ARequestAcrossReadsIsDueWhenItsLastByteArrives) {
    const Bytes frame = link::buildReceiverFrame('F', 'J');
    const Bytes head(frame.begin(), frame.begin() + 4);
    const Bytes tail(frame.begin() + 4, frame.end());
    const TimePoint t1 = t0 + std::chrono::milliseconds(500);

    Input unpaced(0);
    unpaced.read(Bytes{0xFF, 0xFF}, t0);
    unpaced.read(head, t0);
    unpaced.read(tail, t1);
    ASSERT_EQ(unpaced.due.size(), 1u);
    EXPECT_EQ(unpaced.due[0], t1);
    EXPECT_LE(unpaced.pacer.remembered(), 1u);

    // 9600 baud: a byte takes 1.04 ms; the request ends with the third byte of the second read.
    Input paced(9600);
    paced.read(head, t0);
    paced.read(tail, t1);
    ASSERT_EQ(paced.due.size(), 1u);
    const auto byteTime = std::chrono::nanoseconds((10'000'000'000LL + 9599) / 9600);
    EXPECT_EQ(paced.due[0], t1 + 3 * byteTime);
}

}  // namespace
}  // namespace dunel::sim
