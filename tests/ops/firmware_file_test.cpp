// The name and size checks of a firmware file, with the window's messages.
#include "ops/firmware_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dunel::ops;
using dunel::link::UpgradeTarget;

// Each case runs checkFirmwareName on one path and device. A case with a message expects an
// Invalid failure carrying only that message. A case without one expects the parsed hardware type
// and target.
TEST(FirmwareFile, Names) {
    struct Case {
        const char* path;
        int device;
        const char* message;  // nullptr: accepted
        int typeCode;         // -1: the ".kxb" check failed, no code
        UpgradeTarget target;
    };
    // The type code is read from the three characters just before the first ".kxb" and cut to 8
    // bits: "a.356.kxb" gives 100, "a-12.kxb" gives 244, and fewer than three characters or
    // non-digits give 0 ("98.kxb", "main.kxb"). "XW" anywhere in the path, in capitals only, marks
    // module firmware.
    const Case cases[] = {
        {"D:\\fw\\main.098.kxb", kUpgradeHost, nullptr, 98, UpgradeTarget::Host},
        {"D:\\fw\\main.098.kxb", kUpgradeModule, kNotModuleFirmware, 98, UpgradeTarget::Host},
        {"D:\\fw\\XW2.088.kxb", kUpgradeHost, kNotHostFirmware, 88, UpgradeTarget::Host},
        {"D:\\fw\\XW2.088.kxb", kUpgradeModule, nullptr, 88, UpgradeTarget::Module},
        {"/data/XWfiles/main.098.kxb", kUpgradeHost, kNotHostFirmware, 98, UpgradeTarget::Host},
        {"/data/xw/main.098.kxb", kUpgradeHost, nullptr, 98, UpgradeTarget::Host},
        {"D:\\fw\\main.098.KXB", kUpgradeHost, kNotKxb, -1, UpgradeTarget::Host},
        {"选择固件文件路径，升级前请关闭接收机！", kUpgradeHost, kNotKxb, -1, UpgradeTarget::Host},
        {"D:\\fw\\main.kxb", kUpgradeHost, nullptr, 0, UpgradeTarget::Host},
        {"/fw/a.356.kxb", kUpgradeHost, nullptr, 100, UpgradeTarget::Host},
        {"/fw/a-12.kxb", kUpgradeHost, nullptr, 244, UpgradeTarget::Host},
        {"/fw/a.9x8.kxb", kUpgradeHost, nullptr, 0, UpgradeTarget::Host},
        {"98.kxb", kUpgradeHost, nullptr, 0, UpgradeTarget::Host},
        {"123.kxb", kUpgradeHost, nullptr, 123, UpgradeTarget::Host},
        {"/a.kxb/b.098.kxb", kUpgradeHost, nullptr, 0, UpgradeTarget::Host},
        {"/固件/升级.098.kxb", kUpgradeHost, nullptr, 98, UpgradeTarget::Host},
        {"/固件/升级.kxb", kUpgradeHost, nullptr, 0, UpgradeTarget::Host},
        {"/fw/main.098.kxb", 3, kChooseDevice, 98, UpgradeTarget::Host},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The code starts at 7, so the test can see whether the function wrote it. It stays 7 when
        // the ".kxb" check fails, and it holds the code even when the device check refuses the
        // file.
        std::uint8_t code = 7;
        const auto got = checkFirmwareName(c.path, c.device, &code);
        EXPECT_EQ(int(code), c.typeCode < 0 ? 7 : c.typeCode);
        if (c.message) {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.failure().kind, FailureKind::Invalid);
            EXPECT_EQ(got.failure().messages, std::vector<std::string>{c.message});
        } else {
            ASSERT_TRUE(got);
            EXPECT_EQ(int(got.value().hardwareType), c.typeCode);
            EXPECT_EQ(got.value().target, c.target);
        }
    }
}

TEST(FirmwareFile, SizeDeviceAndReminder) {
    // Only sizes from 1 to 0xFFFFFFFF, the ones that fit in 32 bits, pass; 0 and 2^32 each fail
    // with their own message.
    EXPECT_EQ(checkFirmwareSize(0).failure().messages, std::vector<std::string>{kEmptyFile});
    EXPECT_TRUE(checkFirmwareSize(1));
    EXPECT_TRUE(checkFirmwareSize(0xFFFFFFFFull));
    EXPECT_EQ(checkFirmwareSize(0x100000000ull).failure().messages,
              std::vector<std::string>{kFileTooLarge});

    // No selection (-1) counts as the host, and any index past the two devices gives no device.
    EXPECT_EQ(upgradeDeviceForIndex(-1), kUpgradeHost);
    EXPECT_EQ(upgradeDeviceForIndex(0), kUpgradeHost);
    EXPECT_EQ(upgradeDeviceForIndex(1), kUpgradeModule);
    EXPECT_EQ(upgradeDeviceForIndex(2), std::nullopt);

    // Only this exact label text needs the reminder, so a trailing blank is enough to lose it.
    EXPECT_TRUE(needsPowerOffReminder("仪器型号：Ardel"));
    EXPECT_FALSE(needsPowerOffReminder("仪器型号：Dunel"));
    EXPECT_FALSE(needsPowerOffReminder("仪器型号：Ardel "));
}

}  // namespace
