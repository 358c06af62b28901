// dunelctl info: who the receiver is, as the window's firmware group shows it after opening.
#include <sstream>

#include "cli/context.h"
#include "cli/exit_codes.h"
#include "ops/identity.h"

namespace dunel::cli {

namespace {

nlohmann::json optionalNumber(const std::optional<std::uint8_t>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

nlohmann::json optionalText(const std::optional<std::string>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

// A label's value without its caption ("机号：D0042" -> "D0042").
nlohmann::json withoutCaption(const std::optional<std::string>& label, std::string_view caption) {
    if (!label) return nullptr;
    if (label->compare(0, caption.size(), caption) == 0) return label->substr(caption.size());
    return *label;
}

int showInfo(Context& ctx) {
    auto session = ctx.session();
    if (!session) return ctx.fail(session.failure());
    ops::quieten(*session.value());
    const auto read = ops::readIdentity(*session.value(), ctx.timeoutMs());
    if (!read) return ctx.fail(read.failure());
    const ops::Identity& i = read.value();
    const auto& l = i.labels;
    // The machine number as its label shows it: decoded from GBK, the 'S' 'H' number when that
    // reply came. Each reply's own codes only when it came.
    nlohmann::json doc{
        {"machine_number", withoutCaption(l.machineNumber, link::kCaptionMachineNumber)}};
    if (i.instrument || i.product) {
        doc["host_firmware"] = link::versionText(i.hostFirmwareVersion);
        doc["host_firmware_code"] = i.hostFirmwareVersion;
    }
    if (i.product) {
        doc["model_code"] = optionalNumber(i.product->modelCode);
        doc["gprs_module_code"] = optionalNumber(i.product->gprsModule);
    }
    if (i.instrument) {
        doc["module_type_code"] = optionalNumber(i.instrument->moduleType);
        doc["module_firmware_code"] = optionalNumber(i.instrument->moduleFirmware);
        doc["module_hardware_code"] = optionalNumber(i.instrument->moduleHardware);
    }
    doc["labels"] = {{"model", optionalText(l.model)},
                     {"host_firmware", optionalText(l.hostFirmware)},
                     {"machine_number", optionalText(l.machineNumber)},
                     {"module_type", optionalText(l.moduleType)},
                     {"module_firmware", optionalText(l.moduleFirmware)},
                     {"module_hardware", optionalText(l.moduleHardware)},
                     {"gprs_module", optionalText(l.gprsModule)}};
    std::ostringstream text;
    for (const auto* label : {&l.model, &l.hostFirmware, &l.machineNumber, &l.moduleType,
                              &l.moduleFirmware, &l.moduleHardware, &l.gprsModule})
        if (*label) text << ops::identityLabelText(**label) << '\n';
    if (i.complete()) return ctx.succeed(doc, text.str());
    // A reply that did not come: what the other gave, then the window's time-out text of each
    // missing one, and the no-answer exit.
    const ops::Failure missing = i.timeoutFailure();
    if (ctx.globals.json) {
        doc["error"] = {{"kind", failureKindName(missing.kind)}, {"messages", missing.messages}};
        return ctx.report(doc, {}, exitCodeFor(missing.kind));
    }
    if (!text.str().empty()) ctx.report(nullptr, text.str(), kExitOk);
    return ctx.fail(missing);
}

}  // namespace

void addInfoCommand(CLI::App& app, Context& ctx) {
    auto* cmd = app.add_subcommand("info", "read the receiver's identity");
    cmd->callback([&ctx] { runCommand(ctx, [&ctx] { return showInfo(ctx); }); });
}

}  // namespace dunel::cli
