/*
 * Tests turn receiver identification replies into display labels. Each case builds a full SI or SH
 * receiver frame, trims it to the bytes after the four-byte header, and decodes it into
 * InstrumentInfo or ProductInfo. That result is mapped to an IdentificationUpdate whose optional
 * labels are either set or left as they were. The case tables cover the label lookups, the version
 * text, the model-dependent rules, and what happens when fewer bytes were collected than a field
 * needs.
 */
#include "link/identification.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/receiver_frame.h"

namespace dunel::link {
namespace {

using namespace std::literals;

// ---- Texts ----------------------------------------------------------------------------------

TEST(VersionText, FullStopBeforeTheSecondDigit) {
    // versionText writes the decimal digits of the byte with a full stop after the first digit, so
    // 5 gives "5.", 13 gives "1.3" and 255 gives "2.55"; a single digit always ends in the point.
    const std::pair<std::uint8_t, std::string> cases[] = {
        {0, "0."},   {5, "5."},     {9, "9."},     {10, "1.0"},   {13, "1.3"},
        {99, "9.9"}, {100, "1.00"}, {123, "1.23"}, {255, "2.55"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(versionText(v), text) << int(v);
}

TEST(LabelTables, ModuleTypes) {
    // Codes 1 to 7 have captions, while 0, 8 and 255 have none. Code 4 uses an ASCII colon and a
    // space where the others use the full-width colon, and codes 6 and 7 share one caption, so the
    // strings must match byte for byte.
    const std::pair<int, const char*> cases[] = {
        {0, nullptr},         {1, "模块类型：XW-200"}, {2, "模块类型：XW-300"},
        {3, "模块类型：UHF"}, {4, "模块类型: UHF-X"},  {5, "模块类型：UHF-P"},
        {6, "模块类型：XW"},  {7, "模块类型：XW"},     {8, nullptr},
        {255, nullptr},
    };
    for (const auto& [code, text] : cases) {
        auto got = moduleTypeLabel(static_cast<std::uint8_t>(code));
        if (text) {
            ASSERT_TRUE(got) << code;
            EXPECT_EQ(*got, text) << code;
        } else {
            EXPECT_FALSE(got) << code;
        }
    }
}

TEST(LabelTables, ProductModelsGprsModulesAndVariants) {
    // Model codes 1 to 6 are known here, and 0, 7 and 0x3C have no label. The SI cases below
    // nevertheless show model byte 0x3C as the Dunel caption, so the two replies number models
    // differently.
    const std::pair<int, const char*> models[] = {
        {0, nullptr},           {1, "仪器型号：Ardel"}, {2, "仪器型号：Brisa"},
        {3, "仪器型号：Corro"}, {4, "仪器型号：Dunel"}, {5, "仪器型号：DunelS"},
        {6, "仪器型号：Evrin"}, {7, nullptr},           {0x3C, nullptr},
    };
    for (const auto& [code, text] : models) {
        auto got = productModelLabel(static_cast<std::uint8_t>(code));
        EXPECT_EQ(got.has_value(), text != nullptr) << code;
        if (got && text) {
            EXPECT_EQ(*got, text) << code;
        }
    }
    // Unlike the other two lookups, the GPRS lookup yields a string for every code in the table:
    // codes outside 1 to 5 get the caption with a question mark.
    const std::pair<int, const char*> gprs[] = {
        {0, "GPRS模块：?"},     {1, "GPRS模块：GR64"},  {2, "GPRS模块：Q64"},
        {3, "GPRS模块：UC864"}, {4, "GPRS模块：GC864"}, {5, "GPRS模块：DTL800C"},
        {6, "GPRS模块：?"},     {200, "GPRS模块：?"},
    };
    for (const auto& [code, text] : gprs)
        EXPECT_EQ(gprsModuleLabel(static_cast<std::uint8_t>(code)), text) << code;
    // The suffix is six spaces then a letter for 1 and 0, and empty for anything else; the SH
    // cases append it to the host firmware text.
    EXPECT_EQ(variantSuffix(1), "      C");
    EXPECT_EQ(variantSuffix(0), "      E");
    EXPECT_EQ(variantSuffix(2), "");
    EXPECT_EQ(variantSuffix(255), "");
}

// ---- Filling the labels ---------------------------------------------------------------------

// Collected bytes: the two length bytes, then the payload, then checksum and CR LF as the
// receiver sends them, cut to `collectedSize` bytes.
ByteVector collectedOf(const ByteVector& payload, std::size_t collectedSize) {
    // buildReceiverFrame puts four bytes before the length field, and dropping them leaves length,
    // payload, checksum and CR LF. A 30-byte SI payload therefore gives 2 + 30 + 3 = 35 collected
    // bytes and a 16-byte SH payload gives 21, the sizes the tables use for complete replies.
    ByteVector frame = buildReceiverFrame('S', 'I', payload);
    ByteVector collected(frame.begin() + 4, frame.end());
    // The resize only ever shrinks: the min keeps a larger collectedSize from padding with zeros.
    collected.resize(std::min(collected.size(), collectedSize));
    return collected;
}

ByteVector siPayload(std::string_view machine, std::uint8_t host, std::uint8_t model,
                     std::uint8_t moduleFw, std::uint8_t moduleHw, std::uint8_t moduleType) {
    // Offsets count from the first payload byte, which is collected byte 2. At most seven
    // characters of the machine number are copied and the rest stays zero; the
    // machine_number_up_to_nul case shows the decoder stops reading there.
    ByteVector p(30, 0x00);
    for (std::size_t i = 0; i < machine.size() && i < 7; ++i) p[i] = machine[i];
    p[7] = host;
    p[8] = model;
    p[24] = moduleFw;
    p[25] = moduleHw;
    p[26] = moduleType;
    return p;
}

using Opt = std::optional<std::string>;
const Opt kLeave = std::nullopt;

struct SiCase {
    const char* name;
    ByteVector payload;
    std::size_t collected;
    Opt model, host, machine, moduleType, moduleFw, moduleHw;
    std::optional<std::uint8_t> version;
};

// Model byte 0x3C fills the three module labels. Bytes 0x20 and 0x33 set the module type to its
// bare caption and both versions to question-mark captions, and 0x40 leaves all three. Module type
// 9 resets all three to bare captions, and a hardware byte of 0 leaves the hardware label. Payload
// 24 to 26 sit at collected 26 to 28: 22 bytes miss them, 27 reaches the firmware byte and 28 also
// the hardware byte. With 8 bytes, the host byte at collected 9 is missing, so nothing is set.
const SiCase kSiCases[] = {
    {"dunel_uhf_x", siPayload("1234567", 13, 0x3C, 11, 21, 4), 35, "仪器型号：Dunel",
     "固件版本：1.3", "机号：1234567", "模块类型: UHF-X", "固件版本：1.1", "硬件版本：2.1", 13},
    {"dunel_type_9_bare_captions", siPayload("1234567", 13, 0x3C, 11, 0, 9), 35, "仪器型号：Dunel",
     "固件版本：1.3", "机号：1234567", "模块类型：", "固件版本：", "硬件版本：", 13},
    // The hardware version is written after the reset of the three module labels.
    {"dunel_type_9_then_hardware", siPayload("1234567", 13, 0x3C, 11, 21, 9), 35, "仪器型号：Dunel",
     "固件版本：1.3", "机号：1234567", "模块类型：", "固件版本：", "硬件版本：2.1", 13},
    {"dunel_hardware_0_leaves_label", siPayload("1234567", 20, 0x3C, 11, 0, 3), 35,
     "仪器型号：Dunel", "固件版本：2.0", "机号：1234567", "模块类型：UHF", "固件版本：1.1", kLeave,
     20},
    {"ardel", siPayload("A000001", 13, 0x33, 11, 21, 4), 35, "仪器型号：Ardel", "固件版本：1.3",
     "机号：A000001", "模块类型：", "固件版本：？", "硬件版本：？", 13},
    {"below_dunel_unknown_model", siPayload("A000001", 5, 0x20, 11, 21, 4), 35, kLeave,
     "固件版本：5.", "机号：A000001", "模块类型：", "固件版本：？", "硬件版本：？", 5},
    {"above_dunel_module_labels_stay", siPayload("X", 123, 0x40, 11, 21, 4), 35, kLeave,
     "固件版本：1.23", "机号：X", kLeave, kLeave, kLeave, 123},
    {"machine_number_up_to_nul", siPayload("AB", 13, 0x3C, 11, 21, 1), 35, "仪器型号：Dunel",
     "固件版本：1.3", "机号：AB", "模块类型：XW-200", "固件版本：1.1", "硬件版本：2.1", 13},
    // Accepted with fewer bytes than the module fields need: those labels stay.
    {"short_22_module_labels_stay", siPayload("1234567", 13, 0x3C, 11, 21, 4), 22,
     "仪器型号：Dunel", "固件版本：1.3", "机号：1234567", kLeave, kLeave, kLeave, 13},
    {"short_27_only_module_firmware", siPayload("1234567", 13, 0x3C, 11, 21, 4), 27,
     "仪器型号：Dunel", "固件版本：1.3", "机号：1234567", kLeave, "固件版本：1.1", kLeave, 13},
    {"short_28_no_type_yet", siPayload("1234567", 13, 0x3C, 11, 21, 4), 28, "仪器型号：Dunel",
     "固件版本：1.3", "机号：1234567", kLeave, "固件版本：1.1", "硬件版本：2.1", 13},
    {"short_22_ardel_still_question_marks", siPayload("1234567", 13, 0x33, 0, 0, 0), 22,
     "仪器型号：Ardel", "固件版本：1.3", "机号：1234567", "模块类型：", "固件版本：？",
     "硬件版本：？", 13},
    {"too_short_for_anything", siPayload("1234567", 13, 0x3C, 11, 21, 4), 8, kLeave, kLeave, kLeave,
     kLeave, kLeave, kLeave, std::nullopt},
};

class SiFillTest : public ::testing::TestWithParam<SiCase> {};

TEST_P(SiFillTest, Labels) {
    const SiCase& c = GetParam();
    // Decoding and updating run as two steps, so the update sees only what the decoder could read
    // from the trimmed bytes.
    const IdentificationUpdate u =
        updateFromInstrumentInfo(decodeInstrumentInfo(collectedOf(c.payload, c.collected)));
    EXPECT_EQ(u.labels.model, c.model);
    EXPECT_EQ(u.labels.hostFirmware, c.host);
    EXPECT_EQ(u.labels.machineNumber, c.machine);
    EXPECT_EQ(u.labels.moduleType, c.moduleType);
    EXPECT_EQ(u.labels.moduleFirmware, c.moduleFw);
    EXPECT_EQ(u.labels.moduleHardware, c.moduleHw);
    // An SI reply never sets the GPRS label in any of these cases.
    EXPECT_EQ(u.labels.gprsModule, kLeave);
    EXPECT_EQ(u.hostFirmwareVersion, c.version);
}

INSTANTIATE_TEST_SUITE_P(Table, SiFillTest, ::testing::ValuesIn(kSiCases),
                         [](const auto& info) { return std::string(info.param.name); });

ByteVector shPayload(std::string_view machine, std::uint8_t host, std::uint8_t variant,
                     std::uint8_t model, std::uint8_t gprs, std::uint8_t sFlag) {
    // The SH payload is 16 bytes; bytes 8, 11, 12 and 14 stay zero and are not checked by these
    // tests.
    ByteVector p(16, 0x00);
    for (std::size_t i = 0; i < machine.size() && i < 7; ++i) p[i] = machine[i];
    p[7] = host;
    p[9] = variant;
    p[10] = model;
    p[13] = gprs;
    p[15] = sFlag;
    return p;
}

struct ShCase {
    const char* name;
    ByteVector payload;
    std::size_t collected;
    Opt model, host, machine, gprs;
    std::optional<std::uint8_t> version;
};

// The host text is the version, then the variant suffix, then "S" only when the flag byte is 1;
// flag 2 adds nothing. Model codes 0 and 7 leave the model label. At 20 collected bytes the flag
// at collected 17 is still present. At 15 bytes the GPRS byte (collected 15) and the flag are both
// absent, so the GPRS label stays and no "S" is added, while the variant at collected 11 is still
// used.
const ShCase kShCases[] = {
    {"variant_C_and_S", shPayload("1234567", 13, 1, 4, 1, 1), 21, "仪器型号：Dunel",
     "固件版本：1.3      CS", "机号：1234567", "GPRS模块：GR64", 13},
    {"variant_E", shPayload("1234567", 13, 0, 5, 2, 0), 21, "仪器型号：DunelS",
     "固件版本：1.3      E", "机号：1234567", "GPRS模块：Q64", 13},
    {"no_variant_S_only", shPayload("1234567", 21, 7, 1, 5, 1), 21, "仪器型号：Ardel",
     "固件版本：2.1S", "机号：1234567", "GPRS模块：DTL800C", 21},
    {"S_flag_2_no_S", shPayload("1234567", 13, 2, 6, 3, 2), 21, "仪器型号：Evrin", "固件版本：1.3",
     "机号：1234567", "GPRS模块：UC864", 13},
    {"model_0_leaves_label", shPayload("1234567", 13, 2, 0, 4, 0), 21, kLeave, "固件版本：1.3",
     "机号：1234567", "GPRS模块：GC864", 13},
    {"model_7_leaves_label", shPayload("1234567", 13, 2, 7, 4, 0), 21, kLeave, "固件版本：1.3",
     "机号：1234567", "GPRS模块：GC864", 13},
    {"gprs_0", shPayload("1234567", 13, 2, 2, 0, 0), 21, "仪器型号：Brisa", "固件版本：1.3",
     "机号：1234567", "GPRS模块：?", 13},
    {"gprs_200", shPayload("1234567", 13, 2, 3, 200, 0), 21, "仪器型号：Corro", "固件版本：1.3",
     "机号：1234567", "GPRS模块：?", 13},
    {"accepted_at_20_bytes", shPayload("1234567", 13, 1, 4, 1, 1), 20, "仪器型号：Dunel",
     "固件版本：1.3      CS", "机号：1234567", "GPRS模块：GR64", 13},
    // Shorter than a field: that field stays (only reachable through the decoder directly).
    {"short_without_gprs_and_S", shPayload("1234567", 13, 1, 4, 1, 1), 15, "仪器型号：Dunel",
     "固件版本：1.3      C", "机号：1234567", kLeave, 13},
};

class ShFillTest : public ::testing::TestWithParam<ShCase> {};

TEST_P(ShFillTest, Labels) {
    const ShCase& c = GetParam();
    const IdentificationUpdate u =
        updateFromProductInfo(decodeProductInfo(collectedOf(c.payload, c.collected)));
    EXPECT_EQ(u.labels.model, c.model);
    EXPECT_EQ(u.labels.hostFirmware, c.host);
    EXPECT_EQ(u.labels.machineNumber, c.machine);
    EXPECT_EQ(u.labels.gprsModule, c.gprs);
    // An SH reply leaves the three module labels untouched whatever it carries.
    EXPECT_EQ(u.labels.moduleType, kLeave);
    EXPECT_EQ(u.labels.moduleFirmware, kLeave);
    EXPECT_EQ(u.labels.moduleHardware, kLeave);
    EXPECT_EQ(u.hostFirmwareVersion, c.version);
}

INSTANTIATE_TEST_SUITE_P(Table, ShFillTest, ::testing::ValuesIn(kShCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Decode, OffsetsCountFromTheThirdCollectedByte) {
    // The length comes first, low byte first. Payload byte i is 0x30 + i, so each decoded field
    // shows its own payload offset: the host byte 0x37 is offset 7 and the SH GPRS byte 0x3D is
    // offset 13.
    ByteVector collected{0x1E, 0x00};  // length field 30
    for (int i = 0; i < 30; ++i) collected.push_back(static_cast<std::uint8_t>(0x30 + i));
    const InstrumentInfo si = decodeInstrumentInfo(collected);
    EXPECT_EQ(si.machineNumber, "0123456");
    EXPECT_EQ(si.hostFirmware, 0x37);
    EXPECT_EQ(si.modelCode, 0x38);
    EXPECT_EQ(si.moduleFirmware, 0x30 + 24);
    EXPECT_EQ(si.moduleHardware, 0x30 + 25);
    EXPECT_EQ(si.moduleType, 0x30 + 26);
    const ProductInfo sh = decodeProductInfo(collected);
    EXPECT_EQ(sh.variant, 0x39);
    EXPECT_EQ(sh.modelCode, 0x3A);
    EXPECT_EQ(sh.gprsModule, 0x3D);
    EXPECT_EQ(sh.sFlag, 0x3F);
}

}  // namespace
}  // namespace dunel::link
