#include "ops/firmware_file.h"

#include <limits>

namespace dunel::ops {

namespace {

// An optional sign and decimal digits, nothing else; the value when it is one.
std::optional<long> decimalNumber(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<int> upgradeDeviceForIndex(int index) {
    if (index <= 0) return kUpgradeHost;
    if (index == 1) return kUpgradeModule;
    return std::nullopt;
}

// Three characters are taken as three bytes: when the three characters are digits (or a sign)
// they are three ASCII bytes, and three bytes that are all ASCII digits are three characters,
// so both readings give the same number or none.
std::uint8_t firmwareTypeCode(std::string_view path, std::size_t kxbIndex) {
    const std::string_view digits =
        kxbIndex >= 3 ? path.substr(kxbIndex - 3, 3) : path.substr(0, 3);
    const auto value = decimalNumber(digits);
    if (!value) return 0;
    return static_cast<std::uint8_t>(static_cast<unsigned long>(*value) & 0xFF);
}

Result<FirmwareName> checkFirmwareName(std::string_view path, int device, std::uint8_t* typeCode) {
    const std::size_t kxb = path.find(".kxb");
    if (kxb == std::string_view::npos) return failure(FailureKind::Invalid, trText("ops", kNotKxb));
    FirmwareName name;
    name.hardwareType = firmwareTypeCode(path, kxb);
    if (typeCode) *typeCode = name.hardwareType;
    const bool moduleFile = path.find(kModuleMarker) != std::string_view::npos;
    if (device == kUpgradeHost) {
        if (moduleFile) return failure(FailureKind::Invalid, trText("ops", kNotHostFirmware));
        name.target = link::UpgradeTarget::Host;
    } else if (device == kUpgradeModule) {
        if (!moduleFile) return failure(FailureKind::Invalid, trText("ops", kNotModuleFirmware));
        name.target = link::UpgradeTarget::Module;
    } else {
        return failure(FailureKind::Invalid, trText("ops", kChooseDevice));
    }
    return name;
}

Result<Done> checkFirmwareSize(std::uint64_t size) {
    if (size == 0) return failure(FailureKind::Invalid, trText("ops", kEmptyFile));
    if (size > std::numeric_limits<std::uint32_t>::max())
        return failure(FailureKind::Invalid, trText("ops", kFileTooLarge));
    return Done{};
}

bool needsPowerOffReminder(std::string_view modelLabel) {
    return modelLabel == kArdelModelLabel;
}

}  // namespace dunel::ops
