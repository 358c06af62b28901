// Instrument identification: asks the receiver who it is ('S' 'I', then 'S' 'H') and shows the
// answer in the identification labels of the firmware group and the GPRS module label.
#pragma once

#include <QObject>
#include <optional>
#include <string>

#include "ops/identity.h"

class TForm1;

namespace dunel::link {
struct IdentificationUpdate;
}

namespace dunel::app {

class ConnectionFeature;

class IdentificationFeature {
public:
    IdentificationFeature(TForm1& form, ConnectionFeature& connection);

    // Sends 'S' 'I' and fills the labels from the reply (3 s limit).
    void readInstrumentInfo();
    // Sends 'S' 'H' and fills the labels from the reply (3 s limit).
    void readProductInfo();
    // The click handler of "刷新仪器信息".
    void refreshInstrumentInfo();

    // The six labels of the firmware group back to their bare captions, repainted.
    static void resetFirmwareGroupLabels(TForm1& form);

    static constexpr const char* kInstrumentTimeout = ops::kInstrumentTimeout;
    static constexpr const char* kProductTimeout = ops::kProductTimeout;

private:
    void apply(const link::IdentificationUpdate& update);

    TForm1& form_;
    ConnectionFeature& connection_;
    QObject context_;
};

}  // namespace dunel::app
