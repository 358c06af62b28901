// NMEA 0183 GGA sentences (the position fixes a receiver sends once "log gpgga" is on), decoded
// for the monitor. Any talker ("GP", "GN", "BD", ...) is taken. The checksum is checked when the
// sentence carries one ("*hh"). Every field is checked for its form and range before it is
// used; a sentence that is not GGA, or a GGA that breaks a rule, is reported as such and never
// read beyond its end.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dunel::ops {

// Fix quality (field 6): 0 invalid, 1 GPS, 2 DGPS, 4 RTK fixed, 5 RTK float, ...
struct GgaFix {
    std::string talker;  // the two letters before "GGA"
    // UTC time of the fix (field 1); nullopt when the field is empty.
    struct Time {
        int hours = 0;
        int minutes = 0;
        double seconds = 0;
    };
    std::optional<Time> time;
    int quality = 0;
    std::optional<int> satellites;  // in use
    std::optional<double> hdop;
    // Degrees, north and east positive; nullopt when the receiver has no position.
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> height;            // above mean sea level, metres
    std::optional<double> geoidSeparation;   // metres
    std::optional<double> ageOfCorrections;  // seconds
    std::optional<int> station;              // differential reference station, 0 to 1023
    bool checksumChecked = false;            // the sentence carried a checksum (and it matched)
};

enum class GgaStatus {
    Ok,
    NotGga,       // not an NMEA sentence, or one of another type
    BadChecksum,  // a GGA whose "*hh" does not match its characters
    Malformed,    // a GGA whose fields break the format
};

struct GgaDecode {
    GgaStatus status = GgaStatus::NotGga;
    GgaFix fix;  // valid when status is Ok
};

// One sentence: "$..GGA,...[*hh]" with or without its CR LF.
GgaDecode decodeGga(std::string_view sentence);

// "no fix", "GPS", "DGPS", "PPS", "RTK fixed", "RTK float", "estimated", "manual", "simulation",
// or "quality <n>".
std::string fixQualityName(int quality);

}  // namespace dunel::ops
