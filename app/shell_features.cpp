#include "app/shell_features.h"

#include "app/connection.h"
#include "app/firmware_file.h"
#include "app/firmware_transfer.h"
#include "app/identification.h"
#include "app/main_window.h"
#include "app/radio_channels.h"
#include "app/radio_link.h"
#include "app/receive_handler.h"

namespace dunel::app {

void installShellFeatures(TForm1& form) {
    auto& connection = form.addFeature<ConnectionFeature>();
    form.addFeature<IdentificationFeature>(connection);
    auto& receiver = form.addFeature<ReceiveHandler>(connection.device());
    form.addFeature<FirmwareFileFeature>(connection);
    form.addFeature<FirmwareTransferFeature>(connection);
    form.addFeature<RadioChannelsFeature>(connection, receiver);
    form.addFeature<RadioLinkFeature>(connection, receiver);
}

}  // namespace dunel::app
