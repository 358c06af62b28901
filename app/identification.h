// Instrument identification: asks the receiver who it is ('S' 'I', then 'S' 'H') and shows the
// answer in the identification labels of the firmware group and the GPRS module label.
//
// A label reads caption and value ("仪器型号：Ardel"): the caption (link/identification.h) is
// shown in the chosen language, the value from the receiver as it came.
#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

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

    // A label text as shown: a leading caption in the chosen language, the rest as it is.
    static QString shownLabel(std::string_view text);
    // The text behind a shown label, its caption back in the source language: what the
    // operations core compares (the Ardel model label) whatever the language.
    static std::string sourceLabel(const QString& shown);

    static constexpr const char* kInstrumentTimeout = ops::kInstrumentTimeout;
    static constexpr const char* kProductTimeout = ops::kProductTimeout;

private:
    void apply(const link::IdentificationUpdate& update);

    TForm1& form_;
    ConnectionFeature& connection_;
    QObject context_;
};

}  // namespace dunel::app
