/*
 * Turns the command-line words into SimOptions. Each valued option maps to a setter lambda that
 * checks the text and writes into a local SimOptions; flags and help are handled before the
 * lookup. The first error returns a ParseResult with exit code 2 and a message but no options, and
 * help returns exit code 0 with the usage text. A later occurrence of an option overwrites an
 * earlier one, except --no-reply, which appends.
 */
#include "options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <map>

namespace dunel::sim {
namespace {

// Codes accepted by --no-reply: two-letter frame codes and single radio letters, matched exactly
// and case-sensitively.
constexpr std::array kReplyCodes{"SI", "SH", "SR", "FJ", "FK", "FM", "FD", "VS",
                                 "VX", "GC", "GV", "c",  "a",  "p",  "r"};

// The whole text must be digits: from_chars rejects a leading '+' or whitespace, and the end check
// rejects trailing characters. An empty string fails. Both bounds are inclusive.
bool parseInt(const std::string& text, long min, long max, long& out) {
    long v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc{} || ptr != end || v < min || v > max) return false;
    out = v;
    return true;
}

// "COM<n>" as the tool lists ports: n from 1, decimal, no leading zero (a link named COM09
// would never show up in its port list).
bool isComPortName(const std::string& s) {
    long n = 0;
    // For example, COM1 and COM9999 pass, while COM0, COM09, COM and COM10000 fail.
    return s.size() > 3 && s.compare(0, 3, "COM") == 0 && s[3] != '0' &&
           parseInt(s.substr(3), 1, 9999, n);
}

}  // namespace

bool isReplyCode(const std::string& code) {
    return std::find(kReplyCodes.begin(), kReplyCodes.end(), code) != kReplyCodes.end();
}

std::string helpText() {
    return R"(Usage: dunel-sim [OPTION]...
A Dunel/Ardel GNSS receiver simulated on a pseudo-terminal. It registers the pty as virtual
port COM<n> (a symlink in the ports folder), prints "COM<n> <pty path>" on one line to stdout
and serves until SIGINT or SIGTERM, when it removes the link again.

Port:
  --port COM<n>            port name to register (default: first free from COM9 up)
  --ports-dir DIR          ports folder (default: $XDG_RUNTIME_DIR/dunel-desk/ports,
                           or /tmp/dunel-desk-<uid>/ports without XDG_RUNTIME_DIR)

Identity ('S' 'I', 'S' 'H'):
  --model dunel|ardel      instrument model (default dunel)
  --firmware N             host firmware version byte, 13 = 1.3 (default 13); 13 or more
                           gives the long 160-byte 'G' 'C' record, less the short 119-byte one
  --machine TEXT           machine number, up to 7 characters (default 5300731)
  --module-type N          module type code, 'S' 'I' byte 26 (default 3, UHF)
  --module-firmware N      module firmware version byte (default 20)
  --module-hardware N      module hardware version byte (default 10)
  --gprs N                 GPRS module code, 'S' 'H' byte 13 (default 1, GR64)
  --variant C|E|none       firmware variant, 'S' 'H' byte 9 (default none)
  --variant-s              set 'S' 'H' byte 15 to 1 (version shown with "S")

Files:
  --files N                observation files in the directory (default 20, at most 65535)
  --format-ms MS           'F' 'D' format echo after MS milliseconds (default 3000)

Firmware loader:
  --hw 98|88               hardware type code in the 'V' 'S' reply and block format
                           (default 98 for dunel, 88 for ardel)
  --loader-after-ms MS     simulated power-on: 'V' 'S' is answered from MS milliseconds
                           after the first handshake on (default 1500)
  --save-image FILE        write every accepted block to FILE at its offset from the first
                           address (the file is truncated at each answered handshake)
  --loader-error 1|2|3|addr  fault at one block: result 1, 2 or 3, or (addr) result 0 with
                           an address one block length too low; once per run
  --loader-error-block K   the faulty block, counted from 1 (default 1)

Faults and timing:
  --no-reply CMD           never answer CMD; CMD is a letter pair (SI SH SR FJ FK FM FD VS
                           VX GC GV) or a radio letter (c a p r); repeatable, or comma list
  --reply-delay-ms MS      send every reply MS milliseconds late
  --split-ms MS            send every reply in two pieces with an MS pause between them
                           (more than 50 splits the tool's packet)
  --noise                  random bytes (never "$") 100 ms after every reply
  --seed N                 seed of the noise bytes (default random)
  --pace BAUD              emit no faster than BAUD bit/s (10 bits a byte) and act on a
                           request only when its bytes would have arrived at that rate
  --log FILE               log every byte in both directions, hex, with timestamps

  --help                   show this text and exit
)";
}

ParseResult parseOptions(const std::vector<std::string>& args) {
    SimOptions o;
    ParseResult result;
    // fail builds a fresh ParseResult, so nothing parsed so far is returned with the error.
    auto fail = [&](const std::string& msg) {
        ParseResult r;
        r.exitCode = 2;
        r.text = "dunel-sim: " + msg + "\nTry 'dunel-sim --help'.\n";
        return r;
    };

    using Setter = std::function<bool(const std::string&)>;
    // The setters keep a reference to a field of the local o, so they are only called inside this
    // function while o is alive.
    auto intSetter = [](int& target, long min, long max) {
        return Setter([&target, min, max](const std::string& v) {
            long n = 0;
            if (!parseInt(v, min, max, n)) return false;
            target = static_cast<int>(n);
            return true;
        });
    };
    auto byteSetter = [](std::uint8_t& target) {
        return Setter([&target](const std::string& v) {
            long n = 0;
            if (!parseInt(v, 0, 255, n)) return false;
            target = static_cast<std::uint8_t>(n);
            return true;
        });
    };
    auto& id = o.identity;
    // Lookup is by the exact option name; abbreviated names are reported as unknown.
    const std::map<std::string, Setter> valued{
        {"--port",
         [&](const std::string& v) {
             if (!isComPortName(v)) return false;
             o.port = v;
             return true;
         }},
        {"--ports-dir",
         [&](const std::string& v) {
             // On an empty value the assignment is discarded along with o, because the failure
             // returns without options.
             o.portsDir = v;
             return !v.empty();
         }},
        {"--model",
         [&](const std::string& v) {
             if (v == "dunel")
                 id.model = Model::Dunel;
             else if (v == "ardel")
                 id.model = Model::Ardel;
             else
                 return false;
             return true;
         }},
        {"--firmware", byteSetter(id.firmware)},
        {"--machine",
         [&](const std::string& v) {
             // An empty machine number is accepted and leaves bytes 0 to 6 of the identity
             // payloads zero.
             if (v.size() > 7) return false;
             id.machineNumber = v;
             return true;
         }},
        {"--module-type", byteSetter(id.moduleType)},
        {"--module-firmware", byteSetter(id.moduleFirmware)},
        {"--module-hardware", byteSetter(id.moduleHardware)},
        {"--gprs", byteSetter(id.gprsModule)},
        {"--variant",
         [&](const std::string& v) {
             // These map to the byte codes C = 1, E = 0 and none = 2 written into 'S' 'H' byte 9.
             if (v == "C")
                 id.variant = 1;
             else if (v == "E")
                 id.variant = 0;
             else if (v == "none")
                 id.variant = 2;
             else
                 return false;
             return true;
         }},
        {"--files", intSetter(o.files, 0, 65535)},
        {"--format-ms", intSetter(o.formatMs, 0, 600000)},
        {"--loader-after-ms", intSetter(o.loaderAfterMs, 0, 600000)},
        {"--hw",
         [&](const std::string& v) {
             if (v == "98")
                 o.hw = 98;
             else if (v == "88")
                 o.hw = 88;
             else
                 return false;
             return true;
         }},
        {"--save-image",
         [&](const std::string& v) {
             o.saveImage = v;
             return !v.empty();
         }},
        {"--loader-error",
         [&](const std::string& v) {
             if (v == "1")
                 o.loaderError = LoaderFault::TransferError;
             else if (v == "2")
                 o.loaderError = LoaderFault::WriteError;
             else if (v == "3")
                 o.loaderError = LoaderFault::OtherError;
             else if (v == "addr")
                 o.loaderError = LoaderFault::WrongAddress;
             else
                 return false;
             return true;
         }},
        {"--loader-error-block", intSetter(o.loaderErrorBlock, 1, 1000000)},
        {"--no-reply",
         [&](const std::string& v) {
             // A comma list; every item must be a known code (so "SI," is refused).
             std::size_t from = 0;
             // "SI,GC" adds SI and then GC. For the last item, comma is npos and substr takes the
             // rest of the string. In "SI," the empty item after the comma fails, but SI has
             // already been appended to the discarded o.
             for (;;) {
                 const std::size_t comma = v.find(',', from);
                 const std::string code = v.substr(from, comma - from);
                 if (!isReplyCode(code)) return false;
                 o.noReply.push_back(code);
                 if (comma == std::string::npos) return true;
                 from = comma + 1;
             }
         }},
        {"--reply-delay-ms", intSetter(o.replyDelayMs, 0, 600000)},
        {"--split-ms", intSetter(o.splitMs, 0, 600000)},
        {"--seed",
         [&](const std::string& v) {
             long n = 0;
             // Covers every 32-bit seed value. Without --seed, o.seed keeps whatever SimOptions
             // starts with.
             if (!parseInt(v, 0, 0xFFFFFFFFL, n)) return false;
             o.seed = static_cast<std::uint32_t>(n);
             return true;
         }},
        {"--pace", intSetter(o.pace, 50, 10000000)},
        {"--log",
         [&](const std::string& v) {
             o.logFile = v;
             return !v.empty();
         }},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Only words beginning with "--" are split at the first '='. "--port=" gives an empty
        // value, while "-h=x" stays a single unknown name.
        if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // "--help=anything" also shows help, because the value was split off above. Options before
        // it must already have parsed without error.
        if (name == "--help" || name == "-h") {
            result.exitCode = 0;
            result.text = helpText();
            return result;
        }
        // Flags refuse an attached value such as "--noise=1".
        if (name == "--noise" || name == "--variant-s") {
            if (value) return fail("option " + name + " takes no value");
            (name == "--noise" ? o.noise : id.sFlag) = true;
            continue;
        }
        auto it = valued.find(name);
        // The message quotes the original word, including any "=value" part.
        if (it == valued.end()) return fail("unknown option '" + args[i] + "'");
        if (!value) {
            if (i + 1 >= args.size()) return fail("option " + name + " needs a value");
            // The next word is taken as the value as it stands, even when it starts with "--":
            // "--log --noise" logs to a file named "--noise".
            value = args[++i];
        }
        if (!it->second(*value)) return fail("bad value '" + *value + "' for " + name);
    }
    // options is set only when every word has parsed.
    result.options = o;
    return result;
}

}  // namespace dunel::sim
