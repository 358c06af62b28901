// The port map on a fake sysfs tree and a fake ports folder in a temp dir.
#include "comm/platform/port_map.h"

#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using KestrinComm32::platform::PortEntry;
using KestrinComm32::platform::PortMap;
using KestrinComm32::platform::PortMapRoots;
using KestrinComm32::platform::SharedPortsFolder;

namespace {

// Builds a fake sysfs tty class tree, a ports folder and a targets folder for symlink destinations
// under a fresh mkdtemp directory, and removes all of it on destruction. roots() points a PortMap
// at this tree.
class FakeTree {
public:
    FakeTree() {
        std::string templ = (fs::temp_directory_path() / "port_map_test.XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place inside the buffer it is given, which is why templ
        // is a writable string that outlives the call.
        root_ = ::mkdtemp(templ.data());
        fs::create_directories(sys());
        fs::create_directories(ports());
        fs::create_directories(root_ / "targets");
    }
    ~FakeTree() {
        std::error_code ec;
        // The error_code form of remove_all keeps a failed removal from throwing out of the
        // destructor.
        fs::remove_all(root_, ec);
    }
    fs::path sys() const { return root_ / "sys" / "class" / "tty"; }
    fs::path ports() const { return root_ / "ports"; }
    fs::path root() const { return root_; }

    // The fields follow PortMapRoots: ports folder, sysfs tty class, then device root. The tests
    // compare device paths only as strings, so /dev need not hold these ttys.
    PortMapRoots roots() const { return {ports().string(), sys().string(), "/dev"}; }

    // A tty in the fake sysfs: <sys>/<name>/device (a directory), optionally a type file.
    void addTty(const std::string& name, const char* type = nullptr) {
        // The device entry is what marks a tty as hardware: a tty that lacks it is not listed.
        fs::create_directories(sys() / name / "device");
        // The type value is written with a trailing newline, so the map has to trim it before
        // comparing.
        if (type) write(sys() / name / "type", std::string(type) + "\n");
    }
    // A tty without a device link (a virtual console, say).
    void addTtyWithoutDevice(const std::string& name) { fs::create_directories(sys() / name); }

    // A USB adapter: <sys>/<name>/device -> <devices>/usb1/1-1/1-1:1.0[/<name>], product in 1-1.
    void addUsbTty(const std::string& name, const std::string& product, bool acm,
                   const std::string& manufacturer = {}) {
        // For a USB-serial adapter the tty node sits one level below the interface, so product is
        // two levels up from the node. For ACM the interface itself is the node, so product is one
        // level up.
        fs::path usb = root_ / "devices" / "usb1" / ("1-" + name);
        fs::path iface = usb / ("1-" + name + ":1.0");
        fs::path node = acm ? iface : iface / name;
        fs::create_directories(node);
        write(usb / "product", product + "\n");
        if (!manufacturer.empty()) write(usb / "manufacturer", manufacturer + "\n");
        fs::create_directories(sys() / name);
        // As in real sysfs, device is a symlink into the devices tree, so the map has to resolve
        // it to reach the product and manufacturer files above.
        fs::create_directory_symlink(node, sys() / name / "device");
    }

    // A virtual port entry: a symlink to an existing file in targets/.
    fs::path addVirtual(const std::string& name) {
        fs::path target = root_ / "targets" / name;
        // The target file exists, so this link does not dangle.
        write(target, "");
        fs::create_symlink(target, ports() / name);
        return ports() / name;
    }
    void addDanglingVirtual(const std::string& name) {
        // The target path is never created, so this link always dangles.
        fs::create_symlink(root_ / "targets" / ("missing-" + name), ports() / name);
    }

    static void write(const fs::path& path, const std::string& text) {
        // The temporary stream is flushed and closed at the end of the statement, and write errors
        // are not checked.
        std::ofstream(path) << text;
    }

private:
    fs::path root_;
};

// Keeps the list order, so comparing against Names also checks the order.
std::vector<std::string> names(const std::vector<PortEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

// Returns a pointer into entries, which is valid only while that vector lives, or nullptr when no
// entry has that name.
const PortEntry* find(const std::vector<PortEntry>& entries, const std::string& name) {
    for (const auto& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

using Names = std::vector<std::string>;

}  // namespace

// list() returns nullopt only when nothing can be read, so a readable but empty tree yields an
// empty vector.
TEST(PortMap, EmptyTreeGivesAnEmptyListNotNullopt) {
    FakeTree tree;
    auto ports = PortMap(tree.roots()).list();
    ASSERT_TRUE(ports.has_value());
    EXPECT_TRUE(ports->empty());
}

// Numbers follow the tty kind and index: ttyS n gives COM n+1 (1 to 32), ttyUSB n gives 33+n (33
// to 64) and ttyACM n gives 65+n (65 to 96).
TEST(PortMap, HardwarePortsFollowTheFixedRule) {
    FakeTree tree;
    tree.addTty("ttyS0", "4");
    tree.addTty("ttyS31", "4");
    tree.addTty("ttyUSB0");
    tree.addTty("ttyUSB31");
    tree.addTty("ttyACM0");
    tree.addTty("ttyACM31");
    auto ports = PortMap(tree.roots()).list();
    ASSERT_TRUE(ports);
    EXPECT_EQ(names(*ports), (Names{"COM1", "COM32", "COM33", "COM64", "COM65", "COM96"}));
    const struct {
        const char* name;
        int number;
        const char* device;
    } expected[] = {{"COM1", 1, "/dev/ttyS0"},     {"COM32", 32, "/dev/ttyS31"},
                    {"COM33", 33, "/dev/ttyUSB0"}, {"COM64", 64, "/dev/ttyUSB31"},
                    {"COM65", 65, "/dev/ttyACM0"}, {"COM96", 96, "/dev/ttyACM31"}};
    for (const auto& row : expected) {
        SCOPED_TRACE(row.name);
        const PortEntry* e = find(*ports, row.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->number, row.number);
        EXPECT_EQ(e->device, row.device);
        EXPECT_FALSE(e->isVirtual);
    }
}

TEST(PortMap, DevRootIsInjectable) {
    FakeTree tree;
    tree.addTty("ttyUSB2");
    PortMapRoots roots = tree.roots();
    // The device path is the device root, a slash and the tty name. ttyUSB2 is 33 + 2 = COM35.
    roots.dev = "/fake/dev";
    auto ports = PortMap(roots).list();
    ASSERT_TRUE(ports);
    ASSERT_EQ(ports->size(), 1u);
    EXPECT_EQ((*ports)[0].name, "COM35");
    EXPECT_EQ((*ports)[0].device, "/fake/dev/ttyUSB2");
}

TEST(PortMap, TtysOutsideTheRuleAreNotPorts) {
    FakeTree tree;
    tree.addTty("ttyS32", "4");  // beyond ttyS0-31
    tree.addTty("ttyUSB32");     // beyond ttyUSB0-31
    tree.addTty("ttyACM32");
    tree.addTty("ttyAMA0");  // another driver
    tree.addTty("tty0");
    tree.addTty("ttyS01", "4");         // not a kernel name
    tree.addTtyWithoutDevice("ttyS5");  // no device in sysfs
    auto ports = PortMap(tree.roots()).list();
    ASSERT_TRUE(ports);
    EXPECT_TRUE(ports->empty()) << ::testing::PrintToString(names(*ports));
}

// Only a type that reads as exactly 0 after trimming excludes a port: "10" is kept, and so is a
// missing type file. The list is then ttyS0, ttyS2 and ttyS4, which gives COM1, COM3 and COM5.
TEST(PortMap, TtySWithTypeZeroIsSkippedOthersKept) {
    FakeTree tree;
    tree.addTty("ttyS0", "4");   // 16550A
    tree.addTty("ttyS1", "0");   // unknown UART: skipped
    tree.addTty("ttyS2");        // no type attribute: kept
    tree.addTty("ttyS3", "0 ");  // trailing blank still 0
    tree.addTty("ttyS4", "10");  // not 0
    auto ports = PortMap(tree.roots()).list();
    ASSERT_TRUE(ports);
    EXPECT_EQ(names(*ports), (Names{"COM1", "COM3", "COM5"}));
}

TEST(PortMap, TypeZeroOnlyMattersForTtyS) {
    FakeTree tree;
    // The type check applies to ttyS only, so a USB tty with type 0 is still COM33.
    tree.addTty("ttyUSB0", "0");
    auto ports = PortMap(tree.roots()).list();
    ASSERT_TRUE(ports);
    EXPECT_EQ(names(*ports), (Names{"COM33"}));
}

TEST(PortMap, UsbAdapterProductIsTheDescription) {
    FakeTree tree;
    tree.addUsbTty("ttyUSB0", "FT232R USB UART", /*acm=*/false, "FTDI");
    tree.addUsbTty("ttyACM1", "u-blox GNSS receiver", /*acm=*/true);
    tree.addTty("ttyS0", "4");
    auto ports = PortMap(tree.roots()).list();
    ASSERT_TRUE(ports);
    // ttyUSB0 gives 33 and ttyACM1 gives 65 + 1 = 66.
    ASSERT_EQ(names(*ports), (Names{"COM1", "COM33", "COM66"}));
    EXPECT_EQ(find(*ports, "COM33")->description, "FT232R USB UART");
    EXPECT_EQ(find(*ports, "COM66")->description, "u-blox GNSS receiver");
    EXPECT_EQ(find(*ports, "COM1")->description, "");
    // The maker sits beside the product; the tooltip text carries both after the device.
    EXPECT_EQ(find(*ports, "COM33")->manufacturer, "FTDI");
    EXPECT_EQ(find(*ports, "COM66")->manufacturer, "");
    // portDetails gives the device path, then on a second line the manufacturer and product joined
    // by a blank. An empty manufacturer is left out, and a port with neither has no second line.
    EXPECT_EQ(portDetails(*find(*ports, "COM33")),
              tree.roots().dev + "/ttyUSB0\nFTDI FT232R USB UART");
    EXPECT_EQ(portDetails(*find(*ports, "COM66")),
              tree.roots().dev + "/ttyACM1\nu-blox GNSS receiver");
    EXPECT_EQ(portDetails(*find(*ports, "COM1")), tree.roots().dev + "/ttyS0");
}

// A COMn entry in the ports folder gives number n. Its device is the link's own path, not the
// resolved target, and portDetails shows the link with its target after an arrow.
TEST(PortMap, VirtualPortIsTheSymlinkItself) {
    FakeTree tree;
    fs::path link = tree.addVirtual("COM7");
    auto ports = PortMap(tree.roots()).list();
    ASSERT_TRUE(ports);
    ASSERT_EQ(ports->size(), 1u);
    const PortEntry& e = (*ports)[0];
    EXPECT_EQ(e.number, 7);
    EXPECT_EQ(e.name, "COM7");
    EXPECT_EQ(e.device, link.string());
    EXPECT_TRUE(e.isVirtual);
    EXPECT_EQ(portDetails(e), link.string() + " -> " + fs::read_symlink(link).string());
}

// When a virtual entry and a tty give the same number, only the virtual one is listed, and
// devicePath gives the same answer as the list.
TEST(PortMap, VirtualEntryWinsOverHardwareWithTheSameNumber) {
    FakeTree tree;
    tree.addTty("ttyS0", "4");
    tree.addTty("ttyS1", "4");
    fs::path link = tree.addVirtual("COM2");
    auto ports = PortMap(tree.roots()).list();
    ASSERT_TRUE(ports);
    ASSERT_EQ(names(*ports), (Names{"COM1", "COM2"}));
    EXPECT_FALSE(find(*ports, "COM1")->isVirtual);
    EXPECT_TRUE(find(*ports, "COM2")->isVirtual);
    EXPECT_EQ(find(*ports, "COM2")->device, link.string());
    EXPECT_EQ(PortMap(tree.roots()).devicePath(2), link.string());
}

// A dangling link is dropped completely: it neither adds COM9 nor hides the hardware COM1.
TEST(PortMap, DanglingVirtualSymlinkIsNotAPortAndDoesNotHideHardware) {
    FakeTree tree;
    tree.addTty("ttyS0", "4");
    tree.addDanglingVirtual("COM1");
    tree.addDanglingVirtual("COM9");
    auto ports = PortMap(tree.roots()).list();
    ASSERT_TRUE(ports);
    ASSERT_EQ(names(*ports), (Names{"COM1"}));
    EXPECT_FALSE((*ports)[0].isVirtual);
    EXPECT_EQ((*ports)[0].device, "/dev/ttyS0");
}

TEST(PortMap, DirectoryNamedLikeAPortIsNotAPort) {
    FakeTree tree;
    // A directory entry is skipped even though its name fits the pattern.
    fs::create_directory(tree.ports() / "COM4");
    auto ports = PortMap(tree.roots()).list();
    ASSERT_TRUE(ports);
    EXPECT_TRUE(ports->empty());
}

TEST(PortMap, PlainFileEntryIsAPort) {
    FakeTree tree;
    // A plain file in the ports folder is accepted, not only a symlink.
    FakeTree::write(tree.ports() / "COM12", "");
    auto ports = PortMap(tree.roots()).list();
    ASSERT_TRUE(ports);
    EXPECT_EQ(names(*ports), (Names{"COM12"}));
}

// Each name is added as a valid virtual link and must still be rejected. This covers a wrong case,
// leading zeros, 0, signs, blanks, suffixes, prefixes and numbers too large to hold.
class PortMapBadName : public ::testing::TestWithParam<const char*> {};

TEST_P(PortMapBadName, IsNotAPort) {
    FakeTree tree;
    tree.addVirtual(GetParam());
    auto ports = PortMap(tree.roots()).list();
    ASSERT_TRUE(ports);
    EXPECT_TRUE(ports->empty()) << ::testing::PrintToString(names(*ports));
}

INSTANTIATE_TEST_SUITE_P(Names, PortMapBadName,
                         ::testing::Values("COM0", "COM3x", "LPT1", "COM", "com3", "Com3", "COM03",
                                           "COM-1", "COM+3", " COM3", "COM3 ", "COM99999999999",
                                           "XCOM3", "COM3.lock"));

// Sorting is by number, not by name: COM10 comes after COM9, and COM100 comes last.
TEST(PortMap, OrderIsAscendingNumberAcrossVirtualAndHardware) {
    FakeTree tree;
    tree.addVirtual("COM100");
    tree.addVirtual("COM10");
    tree.addVirtual("COM9");
    tree.addTty("ttyUSB0");     // COM33
    tree.addTty("ttyS1", "4");  // COM2
    tree.addVirtual("COM1");
    auto ports = PortMap(tree.roots()).list();
    ASSERT_TRUE(ports);
    EXPECT_EQ(names(*ports), (Names{"COM1", "COM2", "COM9", "COM10", "COM33", "COM100"}));
    // A strict less-than between neighbours also proves that no number appears twice.
    for (std::size_t i = 1; i < ports->size(); ++i)
        EXPECT_LT((*ports)[i - 1].number, (*ports)[i].number);
}

TEST(PortMap, MissingPortsFolderIsNoVirtualPorts) {
    FakeTree tree;
    tree.addTty("ttyS0", "4");
    PortMapRoots roots = tree.roots();
    // A ports folder that does not exist counts as having no virtual ports, not as an error.
    roots.portsDir = (tree.root() / "no" / "such" / "ports").string();
    auto ports = PortMap(roots).list();
    ASSERT_TRUE(ports);
    EXPECT_EQ(names(*ports), (Names{"COM1"}));
}

TEST(PortMap, UnreadableSysfsStillListsVirtualPorts) {
    FakeTree tree;
    tree.addVirtual("COM5");
    PortMapRoots roots = tree.roots();
    // With the sysfs root missing, virtual ports are still listed.
    roots.sysClassTty = (tree.root() / "no-sysfs").string();
    auto ports = PortMap(roots).list();
    ASSERT_TRUE(ports);
    EXPECT_EQ(names(*ports), (Names{"COM5"}));
}

TEST(PortMap, UnreadablePortsFolderStillListsHardware) {
    FakeTree tree;
    tree.addTty("ttyS0", "4");
    PortMapRoots roots = tree.roots();
    FakeTree::write(tree.root() / "ports-is-a-file", "");
    // A plain file where the ports folder should be makes that part unreadable, but hardware is
    // still listed.
    roots.portsDir = (tree.root() / "ports-is-a-file").string();
    auto ports = PortMap(roots).list();
    ASSERT_TRUE(ports);
    EXPECT_EQ(names(*ports), (Names{"COM1"}));
}

// list() gives nullopt only when both parts fail. A missing ports folder counts as readable and
// empty, while a file in its place counts as unreadable.
TEST(PortMap, NulloptOnlyWhenBothPartsAreUnreadable) {
    FakeTree tree;
    FakeTree::write(tree.root() / "ports-is-a-file", "");
    const std::string badPorts = (tree.root() / "ports-is-a-file").string();
    const std::string missingPorts = (tree.root() / "missing-ports").string();
    const std::string missingSys = (tree.root() / "missing-sys").string();
    const std::string sysIsAFile = (tree.root() / "ports-is-a-file").string();

    // sysfs missing and the ports folder not a folder: nothing can be read.
    EXPECT_FALSE(PortMap({badPorts, missingSys, "/dev"}).list().has_value());
    // A plain file as the sysfs root counts as unreadable as well.
    EXPECT_FALSE(PortMap({badPorts, sysIsAFile, "/dev"}).list().has_value());
    // sysfs missing but the ports folder merely absent: an empty map.
    auto empty = PortMap({missingPorts, missingSys, "/dev"}).list();
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    // devicePath gives nullopt when the map cannot be read.
    EXPECT_FALSE(PortMap({badPorts, missingSys, "/dev"}).devicePath(1).has_value());
}

TEST(PortMap, PermissionDeniedPortsFolderCountsAsUnreadable) {
    // Root ignores permission bits, so the folder would still be readable and the test would prove
    // nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    FakeTree tree;
    tree.addVirtual("COM3");
    // With no permissions the folder cannot be read. The permissions are restored at the end so
    // FakeTree's destructor can delete what is inside.
    fs::permissions(tree.ports(), fs::perms::none);
    PortMapRoots roots = tree.roots();
    roots.sysClassTty = (tree.root() / "missing-sys").string();
    EXPECT_FALSE(PortMap(roots).list().has_value());
    fs::permissions(tree.ports(), fs::perms::owner_all);
}

// devicePath(n) agrees with the list. It is nullopt for the type-0 ttyS1 that would be COM2, for
// numbers with no port, and for 0 and negative numbers. ttyACM3 is 65 + 3 = 68.
TEST(PortMap, DevicePathMatchesTheList) {
    FakeTree tree;
    tree.addTty("ttyS0", "4");
    tree.addTty("ttyS1", "0");
    tree.addTty("ttyACM3");
    fs::path link = tree.addVirtual("COM20");
    PortMap map(tree.roots());
    EXPECT_EQ(map.devicePath(1), "/dev/ttyS0");
    EXPECT_EQ(map.devicePath(2), std::nullopt);  // type 0
    EXPECT_EQ(map.devicePath(68), "/dev/ttyACM3");
    EXPECT_EQ(map.devicePath(20), link.string());
    EXPECT_EQ(map.devicePath(3), std::nullopt);
    EXPECT_EQ(map.devicePath(0), std::nullopt);
    EXPECT_EQ(map.devicePath(-1), std::nullopt);
}

TEST(PortMap, RemovedVirtualPortDisappears) {
    FakeTree tree;
    fs::path link = tree.addVirtual("COM4");
    PortMap map(tree.roots());
    // The same PortMap sees the removal on its next call, so devicePath reads the tree again each
    // time rather than keeping an earlier result.
    EXPECT_EQ(map.devicePath(4), link.string());
    fs::remove(link);
    EXPECT_EQ(map.devicePath(4), std::nullopt);
}

namespace {
// Sets or unsets an environment variable for one scope.
class ScopedEnv {
public:
    // The old value is saved before the change. An empty old_ means the variable was unset, so the
    // destructor unsets it rather than setting an empty value. name_ keeps only the pointer, so
    // the name must outlive the object.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};
}  // namespace

// defaultPortsDir uses a per-application folder under XDG_RUNTIME_DIR when that is set and
// non-empty. Otherwise it falls back under /tmp with the real uid in the folder name, and an empty
// value counts as unset.
TEST(PortMap, DefaultPortsFolder) {
    {
        ScopedEnv env("XDG_RUNTIME_DIR", "/run/user/1234");
        EXPECT_EQ(PortMap::defaultPortsDir(), "/run/user/1234/dunel-desk/ports");
    }
    {
        ScopedEnv env("XDG_RUNTIME_DIR", nullptr);
        EXPECT_EQ(PortMap::defaultPortsDir(),
                  "/tmp/dunel-desk-" + std::to_string(::getuid()) + "/ports");
    }
    {
        ScopedEnv env("XDG_RUNTIME_DIR", "");
        EXPECT_EQ(PortMap::defaultPortsDir(),
                  "/tmp/dunel-desk-" + std::to_string(::getuid()) + "/ports");
    }
}

// An empty portsDir means the default folder, so pointing XDG_RUNTIME_DIR at the fake tree makes
// COM8 visible.
TEST(PortMap, EmptyPortsDirRootMeansTheDefaultFolder) {
    FakeTree tree;
    fs::create_directories(tree.root() / "run" / "dunel-desk" / "ports");
    FakeTree::write(tree.root() / "run" / "dunel-desk" / "ports" / "COM8", "");
    ScopedEnv env("XDG_RUNTIME_DIR", (tree.root() / "run").c_str());
    PortMapRoots roots = tree.roots();
    roots.portsDir.clear();
    auto ports = PortMap(roots).list();
    ASSERT_TRUE(ports);
    EXPECT_EQ(names(*ports), (Names{"COM8"}));
}

// setDefaultRoots changes process-wide state that a default-constructed PortMap reads. The saved
// roots are put back before the ASSERT can return early, so later tests see the original roots.
TEST(PortMap, SetDefaultRootsChangesWhatPortMapSees) {
    const PortMapRoots saved = PortMap::defaultRoots();
    FakeTree tree;
    tree.addVirtual("COM6");
    PortMap::setDefaultRoots(tree.roots());
    auto ports = PortMap{}.list();
    EXPECT_EQ(PortMap::defaultRoots().portsDir, tree.ports().string());
    PortMap::setDefaultRoots(saved);
    ASSERT_TRUE(ports);
    EXPECT_EQ(names(*ports), (Names{"COM6"}));
}

namespace {

// The fallback ports folder <tmp>/dunel-desk-<uid>/ports of a fake tree, made as the simulator
// makes it (both levels 0700), with a hardware COM1 beside it and a virtual COM1 in it.
struct SharedFolder {
    // Members are initialized in declaration order, so tree exists before tmp, base and ports are
    // built from its root.
    FakeTree tree;
    fs::path tmp = tree.root() / "tmp";
    fs::path base = tmp / ("dunel-desk-" + std::to_string(::getuid()));
    fs::path ports = base / "ports";

    // create_directories uses the default mode, so both levels are then narrowed to owner-only,
    // which the checks expect of a private folder.
    SharedFolder() {
        fs::create_directories(ports);
        fs::permissions(base, fs::perms::owner_all);
        fs::permissions(ports, fs::perms::owner_all);
        tree.addTty("ttyS0", "4");
        link("COM1");
    }
    void link(const std::string& name) {
        FakeTree::write(tree.root() / "targets" / name, "");
        fs::create_symlink(tree.root() / "targets" / name, ports / name);
    }
    // Clearing portsDir and setting tmp makes the map use the fallback folder under tmp. That path
    // is taken only when the test has unset XDG_RUNTIME_DIR.
    PortMapRoots roots() const {
        PortMapRoots r = tree.roots();
        r.portsDir.clear();
        r.tmp = tmp.string();
        return r;
    }
    // Moves `dir` aside and puts a symlink to it in its place.
    void replaceWithSymlink(const fs::path& dir) {
        // The rename keeps the folder's contents under .real, and the link points there, so the
        // contents look unchanged through it.
        const fs::path real = dir.string() + ".real";
        fs::rename(dir, real);
        fs::create_directory_symlink(real, dir);
    }
};

// Any uid other than the test's own, used as a foreign owner. Giving a path to it needs root.
constexpr uid_t kOtherUid = 65534;

}  // namespace

// Without XDG_RUNTIME_DIR the ports folder is under /tmp, where another user may have made it
// first and planted a COM1 there that would take the place of the real COM1.
TEST(PortMap, SharedFolderIsUsedOnlyWhenItIsPrivate) {
    // Unsetting XDG_RUNTIME_DIR sends the map to the fallback folder under tmp.
    ScopedEnv env("XDG_RUNTIME_DIR", nullptr);
    const struct {
        const char* name;
        std::function<void(SharedFolder&)> change;
        bool needsRoot;   // chown to another uid
        const char* why;  // part of the stderr message; empty: virtual ports listed
    } cases[] = {
        {"private", [](SharedFolder&) {}, false, ""},
        {"ports writable by others",
         [](SharedFolder& f) { fs::permissions(f.ports, fs::perms::all); }, false,
         "ports is writable by group or others"},
        {"ports writable by group",
         [](SharedFolder& f) {
             fs::permissions(f.ports, fs::perms::owner_all | fs::perms::group_all);
         },
         false, "ports is writable by group or others"},
        {"parent writable by others",
         [](SharedFolder& f) {
             // For a problem with the parent, the message starts with the parent's own path, which
             // is why these why texts begin with a blank.
             fs::permissions(f.base, fs::perms::owner_all | fs::perms::others_all);
         },
         false, " is writable by group or others"},
        {"ports a symlink", [](SharedFolder& f) { f.replaceWithSymlink(f.ports); }, false,
         "ports is a symlink"},
        {"parent a symlink", [](SharedFolder& f) { f.replaceWithSymlink(f.base); }, false,
         " is a symlink"},
        {"ports a plain file",
         [](SharedFolder& f) {
             fs::remove_all(f.ports);
             FakeTree::write(f.ports, "");
         },
         false, "ports is not a folder"},
        {"parent a plain file",
         [](SharedFolder& f) {
             fs::remove_all(f.base);
             FakeTree::write(f.base, "");
         },
         false, " is not a folder"},
        {"ports of another user",
         [](SharedFolder& f) { ASSERT_EQ(::chown(f.ports.c_str(), kOtherUid, kOtherUid), 0); },
         true, "ports belongs to another user"},
        {"parent of another user",
         [](SharedFolder& f) { ASSERT_EQ(::chown(f.base.c_str(), kOtherUid, kOtherUid), 0); }, true,
         " belongs to another user"},
    };
    // Each case gets a fresh SharedFolder, so one case's change never carries into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) continue;  // only root can give a folder away
        SharedFolder folder;
        c.change(folder);
        testing::internal::CaptureStderr();
        auto ports = PortMap(folder.roots()).list();
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ports);
        ASSERT_EQ(names(*ports), (Names{"COM1"}));
        // An empty why means the folder passed, so the virtual COM1 wins and nothing is printed.
        if (*c.why == '\0') {
            EXPECT_TRUE((*ports)[0].isVirtual);
            EXPECT_EQ(err, "");
        } else {
            // A failed check makes the map ignore the whole folder, so COM1 falls back to ttyS0
            // and stderr names the folder and the reason.
            EXPECT_EQ((*ports)[0].device, "/dev/ttyS0");
            EXPECT_NE(err.find("virtual ports in " + folder.ports.string() + " ignored: "),
                      std::string::npos)
                << err;
            EXPECT_NE(err.find(c.why), std::string::npos) << err;
        }
        // Once is enough: the port lists read the map again on every refresh.
        testing::internal::CaptureStderr();
        // A new PortMap stays silent here, so the memory of what was already reported outlives a
        // single PortMap object.
        PortMap(folder.roots()).list();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST(PortMap, MissingSharedFolderIsNoVirtualPortsAndNoComplaint) {
    ScopedEnv env("XDG_RUNTIME_DIR", nullptr);
    SharedFolder folder;
    // With no fallback folder at all, the map prints nothing and lists only hardware.
    fs::remove_all(folder.base);
    testing::internal::CaptureStderr();
    auto ports = PortMap(folder.roots()).list();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(ports);
    EXPECT_EQ(names(*ports), (Names{"COM1"}));
    EXPECT_FALSE((*ports)[0].isVirtual);
}

// Ownership is checked per entry as well: a link owned by someone else is skipped with a message,
// while the rest of the folder is still used.
TEST(PortMap, EntriesOfAnotherUserInTheSharedFolderAreNoPorts) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give an entry away";
    ScopedEnv env("XDG_RUNTIME_DIR", nullptr);
    SharedFolder folder;
    folder.link("COM5");
    // lchown changes the owner of the link itself, not of its target file.
    ASSERT_EQ(::lchown((folder.ports / "COM1").c_str(), kOtherUid, kOtherUid), 0);
    testing::internal::CaptureStderr();
    auto ports = PortMap(folder.roots()).list();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ports);
    EXPECT_EQ(names(*ports), (Names{"COM1", "COM5"}));
    // The skipped virtual COM1 leaves the hardware ttyS0 as COM1, while COM5 is still listed as
    // virtual.
    EXPECT_EQ((*ports)[0].device, "/dev/ttyS0");
    EXPECT_TRUE((*ports)[1].isVirtual);
    EXPECT_NE(err.find((folder.ports / "COM1").string() + " ignored"), std::string::npos) << err;
}

// The simulator makes the shared folder private before it registers a port there: missing
// levels are created 0700 and levels of this user are repaired to 0700; a parent of another user
// is refused before anything inside it is touched.
TEST(PortMap, SharedFolderIsMadePrivateParentFirst) {
    // lstat reports a symlink's own mode rather than its target's. A missing path gives 0, and
    // 07777 keeps the permission bits plus the setuid, setgid and sticky bits.
    const auto mode = [](const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    const struct {
        const char* name;
        std::function<void(SharedFolder&)> change;
        bool needsRoot;
        SharedPortsFolder::State state;
        unsigned baseMode, portsMode;  // afterwards
    } cases[] = {
        {"missing", [](SharedFolder& f) { fs::remove_all(f.base); }, false,
         SharedPortsFolder::State::Open, 0700, 0700},
        {"ports missing", [](SharedFolder& f) { fs::remove_all(f.ports); }, false,
         SharedPortsFolder::State::Open, 0700, 0700},
        {"both loosened",
         [](SharedFolder& f) {
             ASSERT_EQ(::chmod(f.base.c_str(), 0775), 0);
             ASSERT_EQ(::chmod(f.ports.c_str(), 0777), 0);
         },
         false, SharedPortsFolder::State::Open, 0700, 0700},
        {"parent of another user",
         [](SharedFolder& f) {
             // These modes are expected to survive unchanged, which shows that nothing below a
             // refused parent was touched.
             ASSERT_EQ(::chmod(f.ports.c_str(), 0775), 0);
             ASSERT_EQ(::chmod(f.base.c_str(), 0755), 0);
             ASSERT_EQ(::chown(f.base.c_str(), kOtherUid, kOtherUid), 0);
         },
         true, SharedPortsFolder::State::Refused, 0755, 0775},
        {"ports a symlink",
         [](SharedFolder& f) {
             ASSERT_EQ(::chmod(f.ports.c_str(), 0775), 0);
             f.replaceWithSymlink(f.ports);
         },
         false, SharedPortsFolder::State::Refused, 0700, 0777},  // the link's own mode
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) continue;  // only root can give a folder away
        SharedFolder folder;
        c.change(folder);
        // With true, open creates missing levels and repairs modes as the cases expect. Open comes
        // with a descriptor of 0 or more, and Refused with a negative one.
        const SharedPortsFolder opened = SharedPortsFolder::open(folder.tmp.string(), true);
        EXPECT_EQ(opened.state(), c.state) << opened.problem();
        EXPECT_EQ(opened.fd() >= 0, c.state == SharedPortsFolder::State::Open);
        EXPECT_EQ(mode(folder.base), c.baseMode) << std::oct << mode(folder.base);
        EXPECT_EQ(mode(folder.ports), c.portsMode) << std::oct << mode(folder.ports);
        if (fs::is_symlink(folder.ports)) {
            // The folder behind the link keeps 0775, so the repair did not apply chmod through the
            // symlink.
            EXPECT_EQ(mode(folder.ports.string() + ".real"), 0775u) << "changed through the link";
        }
    }
}

namespace {

// Another user's step that lands just as the map starts reading a folder below `prefix`: the
// library's folder reads are interposed below and run it once, before the real read.
struct RaceStep {
    std::string prefix;
    std::function<void()> step;
};
// A global so that the interposed C functions below can reach it.
RaceStep raceStep;

// The step runs at most once: it is moved out and cleared before it is called, so folder reads
// made by the step itself do not start it again.
void raceBeforeReading(const std::string& path) {
    if (!raceStep.step || !path.starts_with(raceStep.prefix)) return;
    const auto step = std::move(raceStep.step);
    raceStep.step = nullptr;
    step();
}

template <typename Fn>
Fn realFunction(const char* name) {
    // RTLD_NEXT finds the next definition after this one in lookup order, which here is the C
    // library's. Each caller stores the result in a function-local static.
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

// Defining opendir here puts it ahead of the C library's for callers in this process, so the step
// can run just before a folder is opened by path.
extern "C" DIR* opendir(const char* name) {
    raceBeforeReading(name);
    static const auto real = realFunction<DIR* (*)(const char*)>("opendir");
    return real(name);
}

extern "C" DIR* fdopendir(int fd) {
    std::error_code ec;
    // A descriptor carries no path, but the /proc/self/fd/<fd> link names the folder it refers to.
    // On failure the path is empty, and an empty path matches no non-empty prefix.
    raceBeforeReading(fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string());
    static const auto real = realFunction<DIR* (*)(int)>("fdopendir");
    return real(fd);
}

// What is read is what was checked: a change between the check of the shared folder and the
// reading of its entries does not bring in ports of a folder that would have failed the check.
TEST(PortMap, SharedFolderChangedWhileBeingReadBringsInNoPorts) {
    // Unsetting XDG_RUNTIME_DIR sends the map to the fallback folder under tmp.
    ScopedEnv env("XDG_RUNTIME_DIR", nullptr);
    const struct {
        const char* name;
        std::function<void(SharedFolder&)> before;  // the folder as the map finds it
        std::function<void(SharedFolder&)> step;    // what happens as it starts reading
        bool virtualCom1;                           // the checked folder's COM1 is listed
    } cases[] = {
        {"missing, then made by someone else", [](SharedFolder& f) { fs::remove_all(f.base); },
         [](SharedFolder& f) {
             // The folder is missing when checked and then appears open to everyone with a COM1
             // inside, yet that COM1 must not be listed as virtual.
             fs::create_directories(f.ports);
             fs::permissions(f.base, fs::perms::all);
             fs::permissions(f.ports, fs::perms::all);
             f.link("COM1");
         },
         false},
        {"ports swapped for a symlink to an open folder", [](SharedFolder&) {},
         [](SharedFolder& f) {
             // After the check, ports is replaced by a link to an open folder holding COM5. Names
             // expects only COM1, so COM5 must not appear, while the checked folder's COM1 stays
             // virtual.
             const fs::path open = f.tmp / "open";
             fs::create_directories(open);
             fs::permissions(open, fs::perms::all);
             FakeTree::write(f.tree.root() / "targets" / "COM5", "");
             fs::create_symlink(f.tree.root() / "targets" / "COM5", open / "COM5");
             fs::rename(f.ports, f.base / "ports.checked");
             fs::create_directory_symlink(open, f.ports);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedFolder folder;
        c.before(folder);
        bool stepped = false;
        // The prefix is tmp, so the step fires on the first folder read at or below it, and the
        // lambda records that the step took place.
        raceStep = {folder.tmp.string(), [&] {
                        stepped = true;
                        c.step(folder);
                    }};
        testing::internal::CaptureStderr();
        auto ports = PortMap(folder.roots()).list();
        // stderr is captured only to keep the map's warnings out of the test output.
        testing::internal::GetCapturedStderr();
        // Resetting raceStep stops a later read from running a step that refers to this case's
        // folder after it has been destroyed.
        raceStep = {};
        ASSERT_TRUE(ports);
        ASSERT_EQ(names(*ports), (Names{"COM1"}));
        EXPECT_EQ((*ports)[0].isVirtual, c.virtualCom1);
        if (c.virtualCom1) {
            EXPECT_TRUE(stepped) << "the folder was read before the change";
        }
    }
}
