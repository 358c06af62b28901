// dunelctl firmware FILE --target host|module --yes: the window's firmware upgrade. The file
// passes the window's checks (a ".kxb" name, the module marker "XW" against the target, a file
// that opens and is not empty), then the handshake goes out every 500 ms until the receiver's
// start-up loader answers, and the blocks follow as the loader acknowledges them.
//
// Progress: a bar on stderr when stderr is a terminal; otherwise plain lines on stdout (the
// status texts as they change, and the progress at most once per 10 %). With --json nothing
// but the one document at the end.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <vector>

#include "cli/context.h"
#include "ops/firmware_file.h"
#include "ops/firmware_upgrade.h"

namespace dunel::cli {

namespace {

// The window waits for the loader without end, for the user to switch the receiver on; a
// command in a script must end: a minute for the power-on, 3 s for each acknowledgement
// (--timeout replaces both).
constexpr int kLoaderWaitMs = 60000;
constexpr int kBlockWaitMs = 3000;
constexpr int kBarWidth = 30;

struct FirmwareArgs {
    std::string file;
    std::string target;
    bool yes = false;
};

// Shows the progress as the upgrade goes: on a terminal as a bar redrawn in place on stderr,
// otherwise as lines on stdout; not at all for JSON.
class ProgressView {
public:
    explicit ProgressView(const Context& ctx)
        : bar_(ctx.showsProgress()), lines_(!ctx.globals.json && !ctx.showsProgress()) {}
    ~ProgressView() { endBar(); }

    void update(const ops::UpgradeProgress& p) {
        if (p.status != status_) {
            status_ = p.status;
            endBar();
            if (bar_) std::cerr << status_ << '\n';
            if (lines_) std::cout << status_ << '\n' << std::flush;
        }
        if (p.total == 0 || p.bytes == 0) return;
        const int percent = static_cast<int>(std::uint64_t(p.bytes) * 100 / p.total);
        if (bar_) {
            const int filled = percent * kBarWidth / 100;
            std::cerr << "\r[" << std::string(std::size_t(filled), '#')
                      << std::string(std::size_t(kBarWidth - filled), '-') << "] " << percent
                      << "% " << p.bytes << '/' << p.total << " bytes" << std::flush;
            drawn_ = true;
        }
        if (lines_ && percent / 10 > lastTenth_) {
            lastTenth_ = percent / 10;
            std::cout << "progress " << percent << "% (" << p.bytes << " of " << p.total
                      << " bytes)\n"
                      << std::flush;
        }
    }
    // Ends the bar's line, before anything else is written.
    void endBar() {
        if (!drawn_) return;
        std::cerr << '\n' << std::flush;
        drawn_ = false;
    }

private:
    bool bar_;
    bool lines_;
    bool drawn_ = false;
    int lastTenth_ = 0;
    std::string status_;
};

int upgrade(Context& ctx, const FirmwareArgs& args) {
    // The window's order: the port, the name, the file, then the transfer.
    auto session = ctx.session();
    if (!session) return ctx.fail(session.failure());
    const int device = args.target == "module" ? ops::kUpgradeModule : ops::kUpgradeHost;
    // The window checks the full path its file dialog gives, so a relative name is made
    // absolute first: the folders above it count for the module marker as they do there.
    std::error_code absoluteError;
    const std::string fullPath = std::filesystem::absolute(args.file, absoluteError).string();
    const auto name = ops::checkFirmwareName(absoluteError ? args.file : fullPath, device);
    if (!name) return ctx.fail(name.failure());
    std::ifstream in(args.file, std::ios::binary);
    if (!in)
        return ctx.fail(
            ops::failure(ops::FailureKind::Invalid, ops::trText("ops", ops::kCannotOpen)));
    const std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    if (in.bad())
        return ctx.fail(
            ops::failure(ops::FailureKind::Invalid, ops::trText("ops", ops::kCannotOpen)));
    if (auto size = ops::checkFirmwareSize(image.size()); !size) return ctx.fail(size.failure());
    // The window finds this out only after the loader has answered, and then cannot go on;
    // nothing needs to be sent to know it.
    if (link::blockCapacity(name.value().hardwareType) == 0)
        return ctx.fail(
            ops::failure(ops::FailureKind::Invalid, ops::trText("ops", ops::kUnknownHardwareType)));
    // The receiver must be off before the upgrade starts; a switched-off receiver cannot say
    // which model it is, so the window's reminder is asked of every upgrade.
    if (!args.yes) {
        ops::Failure f =
            ops::failure(ops::FailureKind::Invalid, ops::trText("ops", ops::kArdelPowerOff));
        f.messages.push_back(
            "give --yes to confirm that the receiver is switched off; switch it on when asked");
        return ctx.fail(f);
    }

    ops::UpgradeLimits limits;
    limits.loaderMs = ctx.limitMs(kLoaderWaitMs);
    limits.blockMs = ctx.limitMs(kBlockWaitMs);
    ProgressView view(ctx);
    const auto started = std::chrono::steady_clock::now();
    const auto result = ops::upgradeFirmware(
        *session.value(), image, name.value().hardwareType, name.value().target,
        [&view](const ops::UpgradeProgress& p) { view.update(p); }, limits);
    view.endBar();
    if (!result) return ctx.fail(result.failure());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const ops::UpgradeReport& r = result.value();
    nlohmann::json doc{{"file", args.file},
                       {"target", args.target},
                       {"hardware_type", name.value().hardwareType},
                       {"size", r.fileSize},
                       {"bytes_sent", r.bytesSent},
                       {"blocks", r.blocks},
                       {"handshakes", r.handshakes},
                       {"seconds", seconds},
                       {"message", r.message}};
    std::ostringstream text;
    char took[32];
    std::snprintf(took, sizeof took, "%.1f", seconds);
    text << r.message << '\n'
         << r.fileSize << " bytes in " << r.blocks << " blocks, " << took << " s\n";
    return ctx.succeed(doc, text.str());
}

}  // namespace

void addFirmwareCommand(CLI::App& app, Context& ctx) {
    auto args = std::make_shared<FirmwareArgs>();
    auto* cmd = app.add_subcommand("firmware", "upgrade the firmware of the host board or module");
    cmd->add_option("FILE", args->file, "the firmware file (*.098.kxb, *.088.kxb)")->required();
    cmd->add_option("--target", args->target, "what is upgraded: host or module")
        ->required()
        ->check(CLI::IsMember({"host", "module"}));
    cmd->add_flag("--yes", args->yes, "confirm that the receiver is switched off");
    cmd->callback([&ctx, args] { runCommand(ctx, [&ctx, args] { return upgrade(ctx, *args); }); });
}

}  // namespace dunel::cli
