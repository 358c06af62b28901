// GGA sentences decoded, refused as not GGA, or refused as malformed: a golden table.
#include "ops/nmea.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace dunel::ops;

// "$" + body + "*hh" with the right checksum.
std::string sentence(const std::string& body) {
    // The checksum is the XOR of every body byte, that is, of everything between '$' and '*'. Each
    // char goes through unsigned char so that bytes above 0x7F are not sign-extended. An XOR of
    // bytes stays below 256, so "%02X" always writes two upper-case digits, and '*', those two
    // digits and the terminator fit in tail.
    unsigned x = 0;
    for (char c : body) x ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", x);
    return "$" + body + tail;
}

TEST(Gga, FullSentenceDecoded) {
    // The CR LF comes after the checksum, so the decoder must accept a line end there. The time
    // 023042.50 splits into 02 h, 30 min and 42.50 s, and the station text 0023 reads as 23.
    const GgaDecode d = decodeGga(
        sentence("GNGGA,023042.50,3015.1234567,S,12008.6543210,W,4,14,0.7,45.123,M,7.000,M,1.5,"
                 "0023") +
        "\r\n");
    ASSERT_EQ(d.status, GgaStatus::Ok);
    const GgaFix& f = d.fix;
    EXPECT_EQ(f.talker, "GN");
    ASSERT_TRUE(f.time);
    EXPECT_EQ(f.time->hours, 2);
    EXPECT_EQ(f.time->minutes, 30);
    EXPECT_DOUBLE_EQ(f.time->seconds, 42.5);
    EXPECT_EQ(f.quality, 4);
    EXPECT_EQ(f.satellites, 14);
    EXPECT_DOUBLE_EQ(*f.hdop, 0.7);
    // Degrees and minutes: the latitude has two degree digits, 30 + 15.1234567 / 60, and the
    // longitude has three, 120 + 8.6543210 / 60. S and W make them negative.
    EXPECT_NEAR(*f.latitude, -(30 + 15.1234567 / 60), 1e-12);
    EXPECT_NEAR(*f.longitude, -(120 + 8.6543210 / 60), 1e-12);
    EXPECT_DOUBLE_EQ(*f.height, 45.123);
    EXPECT_DOUBLE_EQ(*f.geoidSeparation, 7.0);
    EXPECT_DOUBLE_EQ(*f.ageOfCorrections, 1.5);
    EXPECT_EQ(f.station, 23);
    // This is set because the sentence carried a *hh tail, which the sentence helper always adds.
    EXPECT_TRUE(f.checksumChecked);
    EXPECT_EQ(fixQualityName(f.quality), "RTK fixed");
}

// No fix: empty position and optional fields stay empty; no checksum is fine; age and station
// may be left out altogether.
TEST(Gga, EmptyFieldsAndShortForms) {
    // Only the quality and the satellite count are filled. There is no *hh tail, yet the status is
    // still Ok and checksumChecked stays false.
    const GgaDecode noFix = decodeGga("$GPGGA,,,,,,0,00,,,M,,M,,");
    ASSERT_EQ(noFix.status, GgaStatus::Ok);
    EXPECT_FALSE(noFix.fix.time);
    EXPECT_FALSE(noFix.fix.latitude);
    EXPECT_FALSE(noFix.fix.longitude);
    EXPECT_FALSE(noFix.fix.height);
    EXPECT_FALSE(noFix.fix.checksumChecked);
    EXPECT_EQ(noFix.fix.satellites, 0);

    // This sentence ends after the geoid unit, two fields short of the full form, and its time has
    // no fraction; both are still accepted.
    const GgaDecode shortForm =
        decodeGga("$GPGGA,120000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M");
    ASSERT_EQ(shortForm.status, GgaStatus::Ok);
    EXPECT_NEAR(*shortForm.fix.latitude, 48 + 7.038 / 60, 1e-12);
    EXPECT_NEAR(*shortForm.fix.longitude, 11 + 31.0 / 60, 1e-12);
    EXPECT_FALSE(shortForm.fix.ageOfCorrections);
}

TEST(Gga, RefusedSentences) {
    // The last two fields, age and station, are empty. The substr offsets cut into this text: 15
    // is just past the time, 25 just past the latitude digits, 27 just past N, 28 at the longitude
    // digits and 40 just past E. Each case therefore swaps one field and keeps the rest.
    const std::string good = "GPGGA,120000.00,3000.0000,N,12000.0000,E,1,08,1.0,10.0,M,0.0,M,,";
    struct Case {
        const char* name;
        std::string text;
        GgaStatus status;
    };
    std::string badSum = sentence(good);
    // Flipping the last hex digit between 0 and 1 keeps two valid hex digits. The text therefore
    // reaches the checksum comparison and is BadChecksum, not Malformed.
    badSum[badSum.size() - 1] = badSum.back() == '0' ? '1' : '0';
    // The statuses separate text that is no GGA at all, including the bare address without a
    // comma, from a GGA address followed by fields that fail, which is Malformed. A checksum of
    // the wrong shape is Malformed too. The station case appends 1024 to the empty last field of
    // good.
    const Case cases[] = {
        {"empty", "", GgaStatus::NotGga},
        {"another sentence", sentence("GPRMC,120000,A,3000.0,N,12000.0,E,0.0,0.0,010120,,"),
         GgaStatus::NotGga},
        {"receiver frame", "$$GC\x00\x00", GgaStatus::NotGga},
        {"signal report", "+CSQ: 21,99", GgaStatus::NotGga},
        {"just the address", "$GPGGA", GgaStatus::NotGga},
        {"address and comma", "$GPGGA,", GgaStatus::Malformed},
        {"checksum wrong", badSum, GgaStatus::BadChecksum},
        {"checksum one digit", "$" + good + "*5", GgaStatus::Malformed},
        {"checksum not hex", "$" + good + "*G0", GgaStatus::Malformed},
        {"too few fields", sentence("GPGGA,120000.00,3000.0000,N,12000.0000,E,1,08,1.0,10.0,M"),
         GgaStatus::Malformed},
        {"too many fields", sentence(good + ",0001,extra"), GgaStatus::Malformed},
        {"hour 24", sentence("GPGGA,240000.00" + good.substr(15)), GgaStatus::Malformed},
        {"time one digit short", sentence("GPGGA,12000.0" + good.substr(15)), GgaStatus::Malformed},
        {"minutes 60", sentence("GPGGA,120000.00,3060.0000" + good.substr(25)),
         GgaStatus::Malformed},
        {"latitude without hemisphere", sentence("GPGGA,120000.00,3000.0000,," + good.substr(28)),
         GgaStatus::Malformed},
        {"hemisphere E on latitude", sentence("GPGGA,120000.00,3000.0000,E" + good.substr(27)),
         GgaStatus::Malformed},
        {"latitude beyond 90", sentence("GPGGA,120000.00,9100.0000,N" + good.substr(27)),
         GgaStatus::Malformed},
        {"longitude with two degree digits",
         sentence("GPGGA,120000.00,3000.0000,N,2000.0000,E" + good.substr(40)),
         GgaStatus::Malformed},
        {"quality not a digit",
         sentence("GPGGA,120000.00,3000.0000,N,12000.0000,E,X,08,1.0,10.0,M,0.0,M,,"),
         GgaStatus::Malformed},
        {"quality empty",
         sentence("GPGGA,120000.00,3000.0000,N,12000.0000,E,,08,1.0,10.0,M,0.0,M,,"),
         GgaStatus::Malformed},
        {"negative HDOP",
         sentence("GPGGA,120000.00,3000.0000,N,12000.0000,E,1,08,-1.0,10.0,M,0.0,M,,"),
         GgaStatus::Malformed},
        {"height with exponent",
         sentence("GPGGA,120000.00,3000.0000,N,12000.0000,E,1,08,1.0,1e3,M,0.0,M,,"),
         GgaStatus::Malformed},
        {"height unit feet",
         sentence("GPGGA,120000.00,3000.0000,N,12000.0000,E,1,08,1.0,10.0,F,0.0,M,,"),
         GgaStatus::Malformed},
        {"station beyond 1023", sentence(good + "1024"), GgaStatus::Malformed},
        {"control character",
         sentence("GPGGA,120000.00,3000.0000,N,12000.0000,E,1,08,1.0,10.0,M,0.0,M,\x01,"),
         GgaStatus::Malformed},
        {"overlong", "$GPGGA," + std::string(300, ','), GgaStatus::Malformed},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeGga(c.text).status, c.status) << c.name;
}

}  // namespace
