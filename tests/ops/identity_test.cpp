// The identity record from decoded replies, as the window's labels end after 'S' 'I' then
// 'S' 'H': what the second reply leaves alone, and the machine number decoded from GBK.
#include "ops/identity.h"

#include <gtest/gtest.h>

namespace dunel::ops {
namespace {

TEST(Identity, ProductInfoOverridesOnlyWhatItHolds) {
    link::InstrumentInfo si;
    si.machineNumber = "D12";
    si.hostFirmware = 12;
    si.modelCode = link::kModelCodeArdel;
    link::ProductInfo sh;
    sh.machineNumber = std::string("\xBB\xF9", 2);  // 基 in GBK
    sh.hostFirmware = 13;
    sh.variant = 1;
    sh.modelCode = 0;  // leaves the model that 'S' 'I' set
    sh.gprsModule = 200;
    sh.sFlag = 1;

    const Identity id = identityFrom(si, sh);
    EXPECT_EQ(id.hostFirmwareVersion, 13);
    EXPECT_EQ(id.labels.model, "仪器型号：Ardel");
    EXPECT_EQ(id.labels.machineNumber, "机号：基");
    EXPECT_EQ(id.labels.hostFirmware, "固件版本：1.3      CS");
    EXPECT_EQ(id.labels.moduleFirmware, "固件版本：？");
    EXPECT_EQ(id.labels.gprsModule, "GPRS模块：?");

    // One reply's share, as the window applies it after each exchange.
    const link::IdentificationUpdate first = updateFrom(si);
    EXPECT_EQ(first.labels.machineNumber, "机号：D12");
    EXPECT_EQ(first.hostFirmwareVersion, 12);
    EXPECT_FALSE(first.labels.gprsModule);
}

}  // namespace
}  // namespace dunel::ops
