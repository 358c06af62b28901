/*
 * Creates every feature of the main window through form.addFeature and passes each one the shared
 * objects it needs. These are the connection, the receive handler built on the connection's
 * device, and, for the VPN feature, the network settings feature.
 */
#include "app/shell_features.h"

#include "app/connection.h"
#include "app/diagnostics.h"
#include "app/file_directory.h"
#include "app/firmware_file.h"
#include "app/firmware_transfer.h"
#include "app/identification.h"
#include "app/main_window.h"
#include "app/network_settings.h"
#include "app/radio_channels.h"
#include "app/radio_link.h"
#include "app/receive_handler.h"
#include "app/static_params.h"
#include "app/vpn.h"

namespace dunel::app {

void installShellFeatures(TForm1& form) {
    auto& connection = form.addFeature<ConnectionFeature>();
    form.addFeature<IdentificationFeature>(connection);
    // The receive handler takes the connection's device, so it must follow the connection. Every
    // feature given the receiver comes after it.
    auto& receiver = form.addFeature<ReceiveHandler>(connection.device());
    form.addFeature<StaticParamsFeature>(connection, receiver);
    form.addFeature<FileDirectoryFeature>(connection, receiver);
    form.addFeature<FirmwareFileFeature>(connection);
    form.addFeature<FirmwareTransferFeature>(connection);
    form.addFeature<RadioChannelsFeature>(connection, receiver);
    form.addFeature<RadioLinkFeature>(connection, receiver);
    auto& network = form.addFeature<NetworkSettingsFeature>(connection, receiver);
    form.addFeature<VpnFeature>(connection, receiver, network);
    form.addFeature<DiagnosticsFeature>(connection);
}

}  // namespace dunel::app
