/*
 * Decodes the instrument-information and product-information replies into optional fields, and
 * turns those fields into label texts. The decoders read the collected bytes, which begin with the
 * two-byte length field. A field stays empty when the reply is too short to hold it. The update
 * functions then set a label only where a field or the model code calls for it. Both also pass the
 * raw host firmware byte in hostFirmwareVersion.
 */
#include "identification.h"

#include <algorithm>

namespace dunel::link {
namespace {

using Bytes = std::span<const std::uint8_t>;

// The payload starts at the third collected byte (the first two are the length field).
constexpr std::size_t kPayloadStart = 2;

// Payload offset 7 reads collected byte 9, so a reply of 9 or fewer bytes gives nullopt.
std::optional<std::uint8_t> payloadByte(Bytes collected, std::size_t offset) {
    const std::size_t at = kPayloadStart + offset;
    if (at >= collected.size()) return std::nullopt;
    return collected[at];
}

// Payload bytes 0..6: present only when all seven are there; shown up to the first NUL.
std::optional<std::string> machineNumber(Bytes collected) {
    // At least nine collected bytes are needed, the length field and all seven characters; fewer
    // drops the whole number rather than showing part of it.
    if (collected.size() < kPayloadStart + 7) return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < 7; ++i) {
        const std::uint8_t c = collected[kPayloadStart + i];
        // A NUL ends the text early, so "A12" followed by zeros shows as A12.
        if (c == 0) break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

std::string withCaption(std::string_view caption, std::string_view value) {
    std::string s(caption);
    s += value;
    return s;
}

}  // namespace

// The first digit is the major part and the rest the minor: 23 gives 2.3, 105 gives 1.05, and 7
// gives "7." with a trailing dot.
std::string versionText(std::uint8_t v) {
    std::string digits = std::to_string(v);
    if (digits.size() == 1) return digits + ".";
    digits.insert(1, ".");
    return digits;
}

std::optional<std::string_view> moduleTypeLabel(std::uint8_t code) {
    switch (code) {
        case 1:
            return DUNEL_TR_NOOP("link", "模块类型：XW-200");
        case 2:
            return DUNEL_TR_NOOP("link", "模块类型：XW-300");
        case 3:
            return DUNEL_TR_NOOP("link", "模块类型：UHF");
        case 4:
            // An ASCII colon and a space, as the receiver's tool has it.
            return DUNEL_TR_NOOP("link", "模块类型: UHF-X");
        case 5:
            return DUNEL_TR_NOOP("link", "模块类型：UHF-P");
        case 6:
            return DUNEL_TR_NOOP("link", "模块类型：XW");
        case 7:
            return DUNEL_TR_NOOP("link", "模块类型：XW");
        default:
            return std::nullopt;
    }
}

std::optional<std::string_view> productModelLabel(std::uint8_t code) {
    switch (code) {
        case 1:
            return DUNEL_TR_NOOP("link", "仪器型号：Ardel");
        case 2:
            return DUNEL_TR_NOOP("link", "仪器型号：Brisa");
        case 3:
            return DUNEL_TR_NOOP("link", "仪器型号：Corro");
        case 4:
            return DUNEL_TR_NOOP("link", "仪器型号：Dunel");
        case 5:
            return DUNEL_TR_NOOP("link", "仪器型号：DunelS");
        case 6:
            return DUNEL_TR_NOOP("link", "仪器型号：Evrin");
        default:
            return std::nullopt;
    }
}

std::string_view gprsModuleLabel(std::uint8_t code) {
    switch (code) {
        case 1:
            return DUNEL_TR_NOOP("link", "GPRS模块：GR64");
        case 2:
            return DUNEL_TR_NOOP("link", "GPRS模块：Q64");
        case 3:
            return DUNEL_TR_NOOP("link", "GPRS模块：UC864");
        case 4:
            return DUNEL_TR_NOOP("link", "GPRS模块：GC864");
        case 5:
            return DUNEL_TR_NOOP("link", "GPRS模块：DTL800C");
        default:
            return DUNEL_TR_NOOP("link", "GPRS模块：?");
    }
}

std::string_view variantSuffix(std::uint8_t code) {
    // The six spaces before the letter are part of the shown text; any other code adds nothing.
    switch (code) {
        case 1:
            return "      C";
        case 0:
            return "      E";
        default:
            return "";
    }
}

InstrumentInfo decodeInstrumentInfo(std::span<const std::uint8_t> collected) {
    InstrumentInfo info;
    info.machineNumber = machineNumber(collected);
    // A reply cut short before payload offset 24 still yields the host firmware and model fields,
    // with the module fields empty.
    info.hostFirmware = payloadByte(collected, 7);
    info.modelCode = payloadByte(collected, 8);
    info.moduleFirmware = payloadByte(collected, 24);
    info.moduleHardware = payloadByte(collected, 25);
    info.moduleType = payloadByte(collected, 26);
    return info;
}

ProductInfo decodeProductInfo(std::span<const std::uint8_t> collected) {
    ProductInfo info;
    info.machineNumber = machineNumber(collected);
    // The product reply places its fields at other offsets: variant at 9, model at 10, GPRS module
    // at 13, S flag at 15.
    info.hostFirmware = payloadByte(collected, 7);
    info.variant = payloadByte(collected, 9);
    info.modelCode = payloadByte(collected, 10);
    info.gprsModule = payloadByte(collected, 13);
    info.sFlag = payloadByte(collected, 15);
    return info;
}

IdentificationUpdate updateFromInstrumentInfo(const InstrumentInfo& info) {
    IdentificationUpdate u;
    IdentificationLabels& l = u.labels;
    // 1. Host firmware version, no suffix.
    if (info.hostFirmware) {
        u.hostFirmwareVersion = *info.hostFirmware;
        l.hostFirmware = withCaption(kCaptionHostFirmware, versionText(*info.hostFirmware));
    }
    // 2. Machine number.
    if (info.machineNumber)
        l.machineNumber = withCaption(kCaptionMachineNumber, *info.machineNumber);
    // Without a model code, only the host firmware and machine number labels are set.
    if (!info.modelCode) return u;
    const std::uint8_t model = *info.modelCode;
    // 3. Model.
    if (model == kModelCodeArdel) l.model = DUNEL_TR_NOOP("link", "仪器型号：Ardel");
    if (model == kModelCodeDunel) l.model = DUNEL_TR_NOOP("link", "仪器型号：Dunel");
    // 4. Dunel: the built-in module's labels, in this order.
    if (model == kModelCodeDunel) {
        if (info.moduleFirmware)
            l.moduleFirmware =
                withCaption(kCaptionModuleFirmware, versionText(*info.moduleFirmware));
        if (info.moduleType) {
            if (auto text = moduleTypeLabel(*info.moduleType)) {
                l.moduleType = std::string(*text);
            } else {
                // This also discards the firmware version set just above, leaving all three module
                // labels as bare captions.
                l.moduleType = std::string(kCaptionModuleType);
                l.moduleFirmware = std::string(kCaptionModuleFirmware);
                l.moduleHardware = std::string(kCaptionModuleHardware);
            }
        }
        if (info.moduleHardware && *info.moduleHardware != 0)
            l.moduleHardware =
                withCaption(kCaptionModuleHardware, versionText(*info.moduleHardware));
    }
    // 5. Below Dunel's code: no module information; above it: the module labels stay.
    if (model < kModelCodeDunel) {
        l.moduleType = std::string(kCaptionModuleType);
        // The captions with an unknown value, whole texts for the translation files.
        l.moduleFirmware = DUNEL_TR_NOOP("link", "固件版本：？");
        l.moduleHardware = DUNEL_TR_NOOP("link", "硬件版本：？");
    }
    return u;
}

IdentificationUpdate updateFromProductInfo(const ProductInfo& info) {
    IdentificationUpdate u;
    IdentificationLabels& l = u.labels;
    // 1. Machine number.
    if (info.machineNumber)
        l.machineNumber = withCaption(kCaptionMachineNumber, *info.machineNumber);
    // 2. Host firmware version with the variant suffix and "S".
    if (info.hostFirmware) {
        u.hostFirmwareVersion = *info.hostFirmware;
        std::string text = versionText(*info.hostFirmware);
        if (info.variant) text += variantSuffix(*info.variant);
        // Byte 23 with variant 1 and S flag 1 gives 2.3, six spaces, C, then S.
        if (info.sFlag && *info.sFlag == 1) text += "S";
        l.hostFirmware = withCaption(kCaptionHostFirmware, text);
    }
    // 3. Model; a code outside the table leaves the label.
    if (info.modelCode) {
        // Unlike the instrument update, any code in productModelLabel's table sets the model
        // label.
        if (auto text = productModelLabel(*info.modelCode)) l.model = std::string(*text);
    }
    // 4. GPRS module.
    if (info.gprsModule) l.gprsModule = std::string(gprsModuleLabel(*info.gprsModule));
    return u;
}

}  // namespace dunel::link
