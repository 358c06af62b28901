// dunelctl info: who the receiver is, as the window's firmware group shows it after opening.
#include <sstream>

#include "cli/context.h"
#include "ops/identity.h"

namespace dunel::cli {

namespace {

nlohmann::json optionalNumber(const std::optional<std::uint8_t>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

nlohmann::json optionalText(const std::optional<std::string>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

int showInfo(Context& ctx) {
    auto session = ctx.session();
    if (!session) return ctx.fail(session.failure());
    ops::quieten(*session.value());
    const auto id = ops::readIdentity(*session.value(), ctx.timeoutMs());
    if (!id) return ctx.fail(id.failure());
    const ops::Identity& i = id.value();
    const auto& l = i.labels;
    nlohmann::json doc{{"machine_number", optionalText(i.instrument.machineNumber)},
                       {"host_firmware", link::versionText(i.hostFirmwareVersion)},
                       {"host_firmware_code", i.hostFirmwareVersion},
                       {"model_code", optionalNumber(i.product.modelCode)},
                       {"module_type_code", optionalNumber(i.instrument.moduleType)},
                       {"module_firmware_code", optionalNumber(i.instrument.moduleFirmware)},
                       {"module_hardware_code", optionalNumber(i.instrument.moduleHardware)},
                       {"gprs_module_code", optionalNumber(i.product.gprsModule)},
                       {"labels",
                        {{"model", optionalText(l.model)},
                         {"host_firmware", optionalText(l.hostFirmware)},
                         {"machine_number", optionalText(l.machineNumber)},
                         {"module_type", optionalText(l.moduleType)},
                         {"module_firmware", optionalText(l.moduleFirmware)},
                         {"module_hardware", optionalText(l.moduleHardware)},
                         {"gprs_module", optionalText(l.gprsModule)}}}};
    std::ostringstream text;
    for (const auto* label : {&l.model, &l.hostFirmware, &l.machineNumber, &l.moduleType,
                              &l.moduleFirmware, &l.moduleHardware, &l.gprsModule})
        if (*label) text << **label << '\n';
    return ctx.succeed(doc, text.str());
}

}  // namespace

void addInfoCommand(CLI::App& app, Context& ctx) {
    auto* cmd = app.add_subcommand("info", "read the receiver's identity");
    cmd->callback([&ctx] { runCommand(ctx, [&ctx] { return showInfo(ctx); }); });
}

}  // namespace dunel::cli
