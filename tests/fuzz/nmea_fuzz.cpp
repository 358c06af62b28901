// The monitor's decoding path: one received packet made into the monitor's line, each line of it
// decoded as a GGA sentence, and the raw bytes decoded as one sentence as well. A decoded fix must
// hold values within their ranges; nothing may read beyond the input.
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "ops/console.h"
#include "ops/nmea.h"

using dunel::fuzz::check;
using namespace dunel::ops;

namespace {

void checkFix(const GgaDecode& d) {
    if (d.status != GgaStatus::Ok) return;
    const GgaFix& f = d.fix;
    check(f.talker.size() == 2, "talker of two letters");
    check(f.quality >= 0 && f.quality <= 9, "quality one digit");
    if (f.time)
        check(f.time->hours >= 0 && f.time->hours < 24 && f.time->minutes >= 0 &&
                  f.time->minutes < 60 && f.time->seconds >= 0 && f.time->seconds < 61,
              "time in range");
    if (f.latitude) check(*f.latitude >= -90 && *f.latitude <= 90, "latitude in range");
    if (f.longitude) check(*f.longitude >= -180 && *f.longitude <= 180, "longitude in range");
    if (f.satellites) check(*f.satellites >= 0 && *f.satellites <= 99, "satellites in range");
    if (f.hdop) check(*f.hdop >= 0, "HDOP not negative");
    if (f.ageOfCorrections) check(*f.ageOfCorrections >= 0, "age not negative");
    if (f.station) check(*f.station >= 0 && *f.station <= 1023, "station in range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy, so that a read past the sentence is caught.
    const std::vector<char> copy(data, data + size);
    checkFix(decodeGga(std::string_view(copy.data(), copy.size())));

    const auto line = monitorLine(std::span<const std::uint8_t>(data, size));
    if (!line) return 0;
    std::istringstream split(*line);
    for (std::string part; std::getline(split, part);) checkFix(decodeGga(part));
    return 0;
}
