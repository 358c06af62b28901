// Serial port enumeration: names, numbers, order and the four-port fallback.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "comm/CommSerialPortInfo.h"
#include "comm/platform/port_map.h"
#include "support/pty_pair.h"

using KestrinComm32::TCommSerialPortInfo;
using Names = std::vector<std::string>;

namespace {

// One row of the parameterized list test: label becomes the test name, system is what the injected
// source returns (nullopt standing for a list that could not be read), expected is the resulting
// PortList and fromSystem says whether that list came from the source rather than the fallback.
struct ListCase {
    const char* label;
    std::optional<Names> system;  // what the system's port list gives
    Names expected;
    bool fromSystem;
};

// The list the tests expect whenever the source throws, returns nullopt, returns nothing, or
// returns only names that are dropped.
const Names kFallback{"COM1", "COM2", "COM3", "COM4"};

class SerialPortInfoList : public ::testing::TestWithParam<ListCase> {};

}  // namespace

// The source is expected to be called exactly once by the constructor alone, so construction
// performs the first refresh; the counter catches both a missing read and a repeated one.
TEST_P(SerialPortInfoList, RefreshGivesSortedNamesOrTheFallback) {
    const ListCase& c = GetParam();
    int calls = 0;
    TCommSerialPortInfo info([&] {
        ++calls;
        return c.system;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(info.PortList(), c.expected);
    EXPECT_EQ(info.FromSystem(), c.fromSystem);
}

// The cases trace the rules: prefixes match in any case and each kept name is rebuilt from its
// number (com10 gives COM10, COM3x gives COM3), order is by number rather than text (COM9 before
// COM10), names whose number is 0 are dropped, duplicates stay, and a list with nothing left falls
// back exactly like an empty one. The last argument turns each label into the instance name, so
// labels must be valid test-name identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialPortInfoList,
    ::testing::Values(
        ListCase{"Com3AndCom1", Names{"COM3", "COM1"}, {"COM1", "COM3"}, true},
        ListCase{"Unreadable", std::nullopt, kFallback, false},
        ListCase{"NoPorts", Names{}, kFallback, false},
        ListCase{"LowerCaseCom10AfterCom2", Names{"com10", "COM2"}, {"COM2", "COM10"}, true},
        ListCase{"NumericNotTextOrder",
                 Names{"COM10", "COM9", "COM100", "COM1"},
                 {"COM1", "COM9", "COM10", "COM100"},
                 true},
        ListCase{"BadNamesDropped", Names{"COM0", "LPT1", "COM3x"}, {"COM3"}, true},
        ListCase{"OnlyBadNames", Names{"COM0", "LPT1", "", "COM"}, kFallback, false},
        ListCase{"DuplicatesKept", Names{"COM2", "com2", "COM1"}, {"COM1", "COM2", "COM2"}, true}),
    [](const auto& info) { return std::string(info.param.label); });

// A source that throws is handled like an unreadable list: the exception does not leave the
// constructor, the fallback is installed and FromSystem is false.
TEST(SerialPortInfo, FailingSourceGivesTheFallback) {
    TCommSerialPortInfo info(
        []() -> std::optional<Names> { throw std::runtime_error("registry gone"); });
    EXPECT_EQ(info.PortList(), kFallback);
    EXPECT_FALSE(info.FromSystem());
}

// The lambda captures system by reference, so changing it between calls changes what the next
// Refresh reads; each Refresh replaces both the list and the FromSystem flag instead of merging
// with the previous result.
TEST(SerialPortInfo, RefreshReadsAgainAndReplacesTheList) {
    std::optional<Names> system = Names{"COM5"};
    TCommSerialPortInfo info([&] { return system; });
    EXPECT_EQ(info.PortList(), Names{"COM5"});
    system = std::nullopt;
    info.Refresh();
    EXPECT_EQ(info.PortList(), kFallback);
    EXPECT_FALSE(info.FromSystem());
    system = Names{"COM8", "COM7"};
    info.Refresh();
    EXPECT_EQ(info.PortList(), (Names{"COM7", "COM8"}));
    EXPECT_TRUE(info.FromSystem());
}

// Expected PortNo rules: a case-insensitive COM prefix at the very start, then a number where
// trailing text is ignored and a space or plus sign before the digits is accepted; a minus sign,
// zero, no digits, a wrong or indented prefix, and values above the largest int all give 0, while
// leading zeros are fine (COM007 gives 7).
TEST(SerialPortInfo, PortNoAndPortName) {
    const struct {
        const char* name;
        int number;
    } cases[] = {{"COM1", 1},
                 {"com7", 7},
                 {"CoM12", 12},
                 {"COM3x", 3},
                 {"COM 5", 5},
                 {"COM+6", 6},
                 {"COM-3", 0},
                 {"COM0", 0},
                 {"COM", 0},
                 {"CO", 0},
                 {"", 0},
                 {"LPT1", 0},
                 {"COMx3", 0},
                 {" COM3", 0},
                 {"COM007", 7},
                 {"COM2147483647", 2147483647},
                 {"COM2147483648", 0},
                 {"COM99999999999999999999", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TCommSerialPortInfo::PortNo(c.name), c.number);
    }
    // PortName writes upper-case COM plus the number, and the loop checks the round trip through
    // PortNo for one- to four-digit numbers.
    EXPECT_EQ(TCommSerialPortInfo::PortName(1), "COM1");
    EXPECT_EQ(TCommSerialPortInfo::PortName(33), "COM33");
    for (int n : {1, 9, 10, 96, 1000})
        EXPECT_EQ(TCommSerialPortInfo::PortNo(TCommSerialPortInfo::PortName(n)), n);
}

// PortListSortCompare takes the list and two indices, and the sign of its result follows the
// PortNo difference: COM10 against COM9 is positive, equal numbers give zero, and LPT1 counts as 0
// so it sorts before COM9.
TEST(SerialPortInfo, SortCompareIsTheNumberDifference) {
    const Names list{"COM10", "COM9", "LPT1", "COM9"};
    EXPECT_GT(TCommSerialPortInfo::PortListSortCompare(list, 0, 1), 0);
    EXPECT_LT(TCommSerialPortInfo::PortListSortCompare(list, 1, 0), 0);
    EXPECT_EQ(TCommSerialPortInfo::PortListSortCompare(list, 1, 3), 0);
    EXPECT_LT(TCommSerialPortInfo::PortListSortCompare(list, 2, 1), 0);
}

#ifdef _WIN32
// On Windows the map is the registry's serial-port device map; the test's own key stands in.
TEST(SerialPortInfo, DefaultSourceIsThePortMap) {
    // The default constructor reads the platform port map; its first read happens before the ports
    // are registered, so only the Refresh inside the scope can see them, and PortList afterwards
    // returns that stored result.
    TCommSerialPortInfo info;
    {
        commtest::VirtualPorts ports;
        ports.add(11, "\\\\.\\COM11");
        ports.add(3, "\\\\.\\COM3");
        info.Refresh();
    }
    EXPECT_EQ(info.PortList(), (Names{"COM3", "COM11"}));
    EXPECT_TRUE(info.FromSystem());
}
#else
TEST(SerialPortInfo, DefaultSourceIsThePortMap) {
    namespace fs = std::filesystem;
    using KestrinComm32::platform::PortMap;
    using KestrinComm32::platform::PortMapRoots;
    // mkdtemp rewrites the XXXXXX part in place, so it needs the writable buffer of a std::string;
    // the returned pointer is the created directory.
    std::string templ = (fs::temp_directory_path() / "serial_port_info_test.XXXXXX").string();
    const fs::path root = ::mkdtemp(templ.data());
    fs::create_directories(root / "ports");
    fs::create_directories(root / "sys");
    // Two entries in the ports directory, created out of numeric order so the sorted result is
    // visible.
    std::ofstream(root / "ports" / "COM11").put('\n');
    std::ofstream(root / "ports" / "COM3").put('\n');

    // The default roots are process-wide, so they are saved and put back right after the
    // constructor, which is where the read happens; the tree is removed before the checks because
    // the list was already stored.
    const PortMapRoots saved = PortMap::defaultRoots();
    PortMap::setDefaultRoots({(root / "ports").string(), (root / "sys").string(), "/dev"});
    TCommSerialPortInfo info;
    PortMap::setDefaultRoots(saved);
    fs::remove_all(root);

    EXPECT_EQ(info.PortList(), (Names{"COM3", "COM11"}));
    EXPECT_TRUE(info.FromSystem());
}
#endif
