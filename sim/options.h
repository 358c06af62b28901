// The command line of dunel-sim: every option, its default, and the help text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dunel::sim {

enum class Model { Dunel, Ardel };

// What the firmware loader reports at the faulty block.
enum class LoaderFault { None, TransferError, WriteError, OtherError, WrongAddress };

// The receiver's identity as 'S' 'I' and 'S' 'H' report it.
struct IdentityOptions {
    Model model = Model::Dunel;
    std::uint8_t firmware = 13;             // host firmware version byte (13 = 1.3)
    std::string machineNumber = "5300731";  // up to 7 ASCII characters
    std::uint8_t moduleType = 3;            // 'S' 'I' byte 26 (3 = UHF)
    std::uint8_t moduleFirmware = 20;       // 'S' 'I' byte 24
    std::uint8_t moduleHardware = 10;       // 'S' 'I' byte 25
    std::uint8_t gprsModule = 1;            // 'S' 'H' byte 13 (1 = GR64)
    std::uint8_t variant = 2;               // 'S' 'H' byte 9: 1 "C", 0 "E", 2 none
    bool sFlag = false;                     // 'S' 'H' byte 15 = 1 appends "S"
};

struct SimOptions {
    std::string port;      // "COM<n>"; empty: the first free number from 9 up
    std::string portsDir;  // empty: the default ports folder
    IdentityOptions identity;
    int files = 20;
    int formatMs = 3000;
    int loaderAfterMs = 1500;
    int hw = 0;  // loader hardware type code 98 or 88; 0: 98 for Dunel, 88 for Ardel
    std::string saveImage;
    LoaderFault loaderError = LoaderFault::None;
    int loaderErrorBlock = 1;
    std::vector<std::string> noReply;  // command codes never answered
    int replyDelayMs = 0;
    int splitMs = 0;
    bool noise = false;
    std::uint32_t seed = 0;  // 0: random
    int pace = 0;            // line rate in bit/s; 0: no pacing
    std::string logFile;

    int hardwareType() const { return hw != 0 ? hw : (identity.model == Model::Ardel ? 88 : 98); }
};

// The outcome of parsing: options to run with, or an exit code with a text for stdout (help)
// or stderr (errors).
struct ParseResult {
    std::optional<SimOptions> options;
    int exitCode = 0;
    std::string text;
};

ParseResult parseOptions(const std::vector<std::string>& args);

std::string helpText();

// The command codes --no-reply accepts.
bool isReplyCode(const std::string& code);

}  // namespace dunel::sim
