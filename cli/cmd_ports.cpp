// dunelctl ports: the ports of the port map, each with its device and a USB adapter's maker
// and product.
#include <sstream>

#include "cli/context.h"
#include "comm/platform/port_map.h"

namespace dunel::cli {

namespace {

int listPorts(Context& ctx) {
    const auto ports = KestrinComm32::platform::PortMap{}.list();
    // A list that cannot be read fails as OpenFailed; an empty list is still a success.
    if (!ports)
        return ctx.fail(ops::failure(ops::FailureKind::OpenFailed, "the port list cannot be read"));
    nlohmann::json list = nlohmann::json::array();
    std::ostringstream text;
    for (const auto& p : *ports) {
        list.push_back({{"name", p.name},
                        {"device", p.device},
                        {"manufacturer", p.manufacturer},
                        {"product", p.description},
                        {"virtual", p.isVirtual}});
        text << p.name << '\t' << p.device;
        // The maker-and-product column appears only when one of them is known, with a space
        // between them only when the maker is present.
        if (!p.manufacturer.empty() || !p.description.empty())
            text << '\t' << p.manufacturer << (p.manufacturer.empty() ? "" : " ") << p.description;
        text << '\n';
    }
    // This note goes to the text output only; the JSON carries an empty ports array.
    if (ports->empty()) text << "no serial ports\n";
    return ctx.succeed({{"ports", list}}, text.str());
}

}  // namespace

void addPortsCommand(CLI::App& app, Context& ctx) {
    auto* cmd = app.add_subcommand("ports", "list the serial ports");
    cmd->callback([&ctx] { runCommand(ctx, [&ctx] { return listPorts(ctx); }); });
}

}  // namespace dunel::cli
