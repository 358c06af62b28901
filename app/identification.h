// Instrument identification: asks the receiver who it is ('S' 'I', then 'S' 'H') and shows the
// answer in the identification labels of the firmware group and the GPRS module label.
#pragma once

#include <QObject>
#include <optional>
#include <string>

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

    static constexpr const char* kInstrumentTimeout =
        "读取仪器信息超时！\r\n请检查接收机是否连接正确！";
    static constexpr const char* kProductTimeout =
        "读取产品信息超时！\r\n请检查接收机是否连接正确！";

private:
    void apply(const link::IdentificationUpdate& update,
               const std::optional<std::string>& machineNumber);

    TForm1& form_;
    ConnectionFeature& connection_;
    QObject context_;
};

}  // namespace dunel::app
