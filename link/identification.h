// Instrument identification: decoding the 'S' 'I' and 'S' 'H' replies (the bytes a
// synchronous wait of link/sync_reply.h collected) and the label texts they produce.
//
// Label texts are UTF-8. A label value of nullopt means "leave the label as it is".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/text_mark.h"

namespace dunel::link {

// ---- Captions -------------------------------------------------------------------------------

inline constexpr std::string_view kCaptionModel = DUNEL_TR_NOOP("link", "仪器型号：");  // Label31
inline constexpr std::string_view kCaptionHostFirmware =
    DUNEL_TR_NOOP("link", "固件版本：");  // Label22
inline constexpr std::string_view kCaptionMachineNumber =
    DUNEL_TR_NOOP("link", "机号：");  // Label21
inline constexpr std::string_view kCaptionModuleType =
    DUNEL_TR_NOOP("link", "模块类型：");  // Label28
inline constexpr std::string_view kCaptionModuleFirmware =
    DUNEL_TR_NOOP("link", "固件版本：");  // Label29
inline constexpr std::string_view kCaptionModuleHardware =
    DUNEL_TR_NOOP("link", "硬件版本：");  // Label30
inline constexpr std::string_view kCaptionGprsModule =
    DUNEL_TR_NOOP("link", "GPRS模块：");  // Label35

inline constexpr std::uint8_t kInitialHostFirmwareVersion = 13;

// ---- Texts ----------------------------------------------------------------------------------

// The version text: the decimal digits with a full stop in front of the second digit
// (13 -> "1.3", 123 -> "1.23"); a one-digit value gets it at its end (5 -> "5.", 0 -> "0.").
std::string versionText(std::uint8_t v);

// 'S' 'I' module type codes 1..7 -> the whole label text; nullopt outside 1..7.
std::optional<std::string_view> moduleTypeLabel(std::uint8_t code);
// 'S' 'H' model codes 1..6 -> "仪器型号：Ardel" ...; nullopt for 0 and above 6.
std::optional<std::string_view> productModelLabel(std::uint8_t code);
// 'S' 'H' GPRS module codes 1..5 -> "GPRS模块：GR64" ...; "GPRS模块：?" for any other code.
std::string_view gprsModuleLabel(std::uint8_t code);
// 'S' 'H' firmware variant: 1 -> "      C", 0 -> "      E", anything else "".
std::string_view variantSuffix(std::uint8_t code);

// ---- Decoded replies ------------------------------------------------------------------------
// Each decoder takes the collected bytes (after the "$$SI"/"$$SH" pattern: two length bytes,
// then the payload). A field is present only when the collected bytes reach it.

inline constexpr std::uint8_t kModelCodeArdel = 0x33;  // '3'
inline constexpr std::uint8_t kModelCodeDunel = 0x3C;  // '<'

struct InstrumentInfo {                          // 'S' 'I', payload offsets:
    std::optional<std::string> machineNumber;    // 0..6, up to the first NUL
    std::optional<std::uint8_t> hostFirmware;    // 7
    std::optional<std::uint8_t> modelCode;       // 8
    std::optional<std::uint8_t> moduleFirmware;  // 24
    std::optional<std::uint8_t> moduleHardware;  // 25
    std::optional<std::uint8_t> moduleType;      // 26
};

struct ProductInfo {                           // 'S' 'H', payload offsets:
    std::optional<std::string> machineNumber;  // 0..6, up to the first NUL
    std::optional<std::uint8_t> hostFirmware;  // 7
    std::optional<std::uint8_t> variant;       // 9
    std::optional<std::uint8_t> modelCode;     // 10
    std::optional<std::uint8_t> gprsModule;    // 13
    std::optional<std::uint8_t> sFlag;         // 15
};

InstrumentInfo decodeInstrumentInfo(std::span<const std::uint8_t> collected);
ProductInfo decodeProductInfo(std::span<const std::uint8_t> collected);

// ---- Label updates --------------------------------------------------------------------------

struct IdentificationLabels {
    std::optional<std::string> model;           // Label31
    std::optional<std::string> hostFirmware;    // Label22
    std::optional<std::string> machineNumber;   // Label21
    std::optional<std::string> moduleType;      // Label28
    std::optional<std::string> moduleFirmware;  // Label29
    std::optional<std::string> moduleHardware;  // Label30
    std::optional<std::string> gprsModule;      // Label35
};

struct IdentificationUpdate {
    IdentificationLabels labels;
    std::optional<std::uint8_t> hostFirmwareVersion;  // the new hostFirmwareVersion
};

// The label changes an 'S' 'I' reply makes, in the order the labels are written.
IdentificationUpdate updateFromInstrumentInfo(const InstrumentInfo& info);
// The label changes an 'S' 'H' reply makes.
IdentificationUpdate updateFromProductInfo(const ProductInfo& info);

}  // namespace dunel::link
