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
    const std::pair<std::uint8_t, std::string> cases[] = {
        {0, "0."},   {5, "5."},     {9, "9."},     {10, "1.0"},   {13, "1.3"},
        {99, "9.9"}, {100, "1.00"}, {123, "1.23"}, {255, "2.55"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(versionText(v), text) << int(v);
}

TEST(LabelTables, ModuleTypes) {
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
    const std::pair<int, const char*> gprs[] = {
        {0, "GPRS模块：?"},     {1, "GPRS模块：GR64"},  {2, "GPRS模块：Q64"},
        {3, "GPRS模块：UC864"}, {4, "GPRS模块：GC864"}, {5, "GPRS模块：DTL800C"},
        {6, "GPRS模块：?"},     {200, "GPRS模块：?"},
    };
    for (const auto& [code, text] : gprs)
        EXPECT_EQ(gprsModuleLabel(static_cast<std::uint8_t>(code)), text) << code;
    EXPECT_EQ(variantSuffix(1), "      C");
    EXPECT_EQ(variantSuffix(0), "      E");
    EXPECT_EQ(variantSuffix(2), "");
    EXPECT_EQ(variantSuffix(255), "");
}

// ---- Filling the labels ---------------------------------------------------------------------

// Collected bytes: the two length bytes, then the payload, then checksum and CR LF as the
// receiver sends them, cut to `collectedSize` bytes.
ByteVector collectedOf(const ByteVector& payload, std::size_t collectedSize) {
    ByteVector frame = buildReceiverFrame('S', 'I', payload);
    ByteVector collected(frame.begin() + 4, frame.end());
    collected.resize(std::min(collected.size(), collectedSize));
    return collected;
}

ByteVector siPayload(std::string_view machine, std::uint8_t host, std::uint8_t model,
                     std::uint8_t moduleFw, std::uint8_t moduleHw, std::uint8_t moduleType) {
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
    const IdentificationUpdate u =
        updateFromInstrumentInfo(decodeInstrumentInfo(collectedOf(c.payload, c.collected)));
    EXPECT_EQ(u.labels.model, c.model);
    EXPECT_EQ(u.labels.hostFirmware, c.host);
    EXPECT_EQ(u.labels.machineNumber, c.machine);
    EXPECT_EQ(u.labels.moduleType, c.moduleType);
    EXPECT_EQ(u.labels.moduleFirmware, c.moduleFw);
    EXPECT_EQ(u.labels.moduleHardware, c.moduleHw);
    EXPECT_EQ(u.labels.gprsModule, kLeave);
    EXPECT_EQ(u.hostFirmwareVersion, c.version);
}

INSTANTIATE_TEST_SUITE_P(Table, SiFillTest, ::testing::ValuesIn(kSiCases),
                         [](const auto& info) { return std::string(info.param.name); });

ByteVector shPayload(std::string_view machine, std::uint8_t host, std::uint8_t variant,
                     std::uint8_t model, std::uint8_t gprs, std::uint8_t sFlag) {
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
    EXPECT_EQ(u.labels.moduleType, kLeave);
    EXPECT_EQ(u.labels.moduleFirmware, kLeave);
    EXPECT_EQ(u.labels.moduleHardware, kLeave);
    EXPECT_EQ(u.hostFirmwareVersion, c.version);
}

INSTANTIATE_TEST_SUITE_P(Table, ShFillTest, ::testing::ValuesIn(kShCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Decode, OffsetsCountFromTheThirdCollectedByte) {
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

// ---- The synchronous reply reader -----------------------------------------------------------

struct Read {
    std::int64_t atMs;  // time after the read, from the start
    ByteVector bytes;
};

struct ReaderCase {
    const char* name;
    SyncReply kind;
    std::vector<Read> reads;
    WaitStep last;           // the step after the last read
    std::size_t stepsTaken;  // reads until the reader stopped (== reads.size() when it went on)
    std::size_t collected;
};

ByteVector operator+(ByteVector a, const ByteVector& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

ByteVector text(std::string_view s) {
    return ByteVector(s.begin(), s.end());
}
ByteVector fill(std::size_t n) {
    return ByteVector(n, 0x41);
}

const ReaderCase kReaderCases[] = {
    // 'S' 'I': 35 at once, 22..34 only after 1000 ms, 3000 ms limit.
    {"SI_35_at_once",
     SyncReply::InstrumentInfo,
     {{5, text("$$SI") + fill(35)}},
     WaitStep::Done,
     1,
     35},
    {"SI_34_waits_for_1000",
     SyncReply::InstrumentInfo,
     {{5, text("$$SI") + fill(34)}, {1000, {}}, {1001, {}}},
     WaitStep::Done,
     3,
     34},
    {"SI_22_waits_for_1000",
     SyncReply::InstrumentInfo,
     {{5, text("$$SI") + fill(22)}, {999, {}}, {1000, {}}, {1001, {}}},
     WaitStep::Done,
     4,
     22},
    {"SI_22_then_35_before_1000",
     SyncReply::InstrumentInfo,
     {{5, text("$$SI") + fill(22)}, {600, fill(13)}},
     WaitStep::Done,
     2,
     35},
    {"SI_21_times_out",
     SyncReply::InstrumentInfo,
     {{5, text("$$SI") + fill(21)}, {3000, {}}, {3001, {}}},
     WaitStep::TimedOut,
     3,
     21},
    {"SI_nothing_until_3000",
     SyncReply::InstrumentInfo,
     {{1, {}}, {3000, {}}},
     WaitStep::Continue,
     2,
     0},
    {"SI_nothing_times_out",
     SyncReply::InstrumentInfo,
     {{1, {}}, {3001, {}}},
     WaitStep::TimedOut,
     2,
     0},
    {"SI_pattern_split_across_reads",
     SyncReply::InstrumentInfo,
     {{5, text("xx$$")}, {6, text("SI") + fill(35)}},
     WaitStep::Done,
     2,
     35},
    {"SI_pattern_split_one_by_one",
     SyncReply::InstrumentInfo,
     {{1, text("$")}, {2, text("$")}, {3, text("S")}, {4, text("I")}, {5, fill(35)}},
     WaitStep::Done,
     5,
     35},
    {"SI_after_noise",
     SyncReply::InstrumentInfo,
     {{5, text("GGA,1,2\r\n$$SI") + fill(40)}},
     WaitStep::Done,
     1,
     40},
    {"SI_three_dollars_do_not_match",
     SyncReply::InstrumentInfo,
     {{5, text("$$$SI") + fill(40)}, {3001, {}}},
     WaitStep::TimedOut,
     2,
     0},
    {"SI_reply_to_SH_does_not_count",
     SyncReply::InstrumentInfo,
     {{5, text("$$SH") + fill(40)}, {3001, {}}},
     WaitStep::TimedOut,
     2,
     0},
    // 'S' 'H': 20 bytes, 3000 ms limit.
    {"SH_20", SyncReply::ProductInfo, {{5, text("$$SH") + fill(20)}}, WaitStep::Done, 1, 20},
    {"SH_19_then_1",
     SyncReply::ProductInfo,
     {{5, text("$$SH") + fill(19)}, {2000, fill(1)}},
     WaitStep::Done,
     2,
     20},
    {"SH_19_times_out",
     SyncReply::ProductInfo,
     {{5, text("$$SH") + fill(19)}, {3000, {}}, {3001, {}}},
     WaitStep::TimedOut,
     3,
     19},
    // "$$SR": found at once, 15000 ms limit; "$$$SR" does not end the wait.
    {"SR_found", SyncReply::RestoreBaud, {{5, text("$$SR")}}, WaitStep::Done, 1, 0},
    {"SR_in_stream", SyncReply::RestoreBaud, {{5, text("abc$$SRST\r\n")}}, WaitStep::Done, 1, 0},
    {"SR_split", SyncReply::RestoreBaud, {{5, text("$$S")}, {7, text("R")}}, WaitStep::Done, 2, 0},
    {"SR_three_dollars",
     SyncReply::RestoreBaud,
     {{5, text("$$$SR")}, {15000, {}}},
     WaitStep::Continue,
     2,
     0},
    {"SR_three_dollars_times_out",
     SyncReply::RestoreBaud,
     {{5, text("$$$SR")}, {15000, {}}, {15001, {}}},
     WaitStep::TimedOut,
     3,
     0},
    {"SR_after_three_dollars_later",
     SyncReply::RestoreBaud,
     {{5, text("$$$SR")}, {6000, text("$$SR")}},
     WaitStep::Done,
     2,
     0},
};

class ReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTest, Script) {
    const ReaderCase& c = GetParam();
    const std::int64_t start = 100000;
    SyncReplyReader reader(c.kind, start);
    WaitStep step = WaitStep::Continue;
    std::size_t taken = 0;
    for (const Read& r : c.reads) {
        step = reader.afterRead(r.bytes, start + r.atMs);
        ++taken;
        if (step != WaitStep::Continue) break;
    }
    EXPECT_EQ(step, c.last);
    EXPECT_EQ(taken, c.stepsTaken);
    EXPECT_EQ(reader.collected().size(), c.collected);
}

INSTANTIATE_TEST_SUITE_P(Table, ReaderTest, ::testing::ValuesIn(kReaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, CollectsAfterTheCompletingByte) {
    SyncReplyReader reader(SyncReply::ProductInfo, 0);
    ByteVector frame = buildReceiverFrame('S', 'H', ByteVector(16, 0x07));
    EXPECT_EQ(reader.afterRead(frame, 1), WaitStep::Done);
    EXPECT_TRUE(reader.found());
    ASSERT_EQ(reader.collected().size(), frame.size() - 4);
    EXPECT_EQ(reader.collected()[0], 16);  // length, low byte
    EXPECT_EQ(reader.collected()[1], 0);
}

}  // namespace
}  // namespace dunel::link
