#include "app/identification.h"

#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <QPushButton>

#include "app/connection.h"
#include "app/core_text.h"
#include "app/main_window.h"
#include "app/prompts.h"
#include "app/sync_read.h"
#include "link/identification.h"
#include "link/receiver_frame.h"
#include "ops/identity.h"

namespace dunel::app {

namespace {

QString fromUtf8(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

void setLabel(QLabel* label, const std::optional<std::string>& text) {
    if (text) label->setText(IdentificationFeature::shownLabel(*text));
}

struct Caption {
    QString source;
    QString shown;
};

// The captions a label may start with, in the source language and as shown; then the same
// without their final colon, for the one module type the receiver's tool writes with an ASCII
// colon ("模块类型: UHF-X").
QList<Caption> captions() {
    QList<Caption> full;
    for (std::string_view c :
         {link::kCaptionModel, link::kCaptionHostFirmware, link::kCaptionMachineNumber,
          link::kCaptionModuleType, link::kCaptionModuleFirmware, link::kCaptionModuleHardware,
          link::kCaptionGprsModule})
        full.append({fromUtf8(c), linkText(c)});
    QList<Caption> all = full;
    const auto colon = [](const QString& s) {
        return s.endsWith(QChar(u'：')) || s.endsWith(QLatin1Char(':'));
    };
    for (const Caption& c : full) {
        if (colon(c.source))
            all.append({c.source.chopped(1), colon(c.shown) ? c.shown.chopped(1) : c.shown});
    }
    return all;
}

}  // namespace

IdentificationFeature::IdentificationFeature(TForm1& form, ConnectionFeature& connection)
    : form_(form), connection_(connection) {
    QObject::connect(form_.widgets().refreshInfoButton, &QPushButton::clicked, &context_,
                     [this] { refreshInstrumentInfo(); });
}

void IdentificationFeature::resetFirmwareGroupLabels(TForm1& form) {
    const auto& w = form.widgets();
    w.modelLabel->setText(shownLabel(link::kCaptionModel));
    w.hostFirmwareLabel->setText(shownLabel(link::kCaptionHostFirmware));
    w.machineNumberLabel->setText(shownLabel(link::kCaptionMachineNumber));
    w.moduleTypeLabel->setText(shownLabel(link::kCaptionModuleType));
    w.moduleFirmwareLabel->setText(shownLabel(link::kCaptionModuleFirmware));
    w.moduleHardwareLabel->setText(shownLabel(link::kCaptionModuleHardware));
    w.firmwareGroup->repaint();
}

QString IdentificationFeature::shownLabel(std::string_view text) {
    return fromUtf8(ops::identityLabelText(text));
}

std::string IdentificationFeature::sourceLabel(const QString& shown) {
    for (const Caption& c : captions()) {
        if (!c.shown.isEmpty() && shown.startsWith(c.shown))
            return (c.source + shown.mid(c.shown.size())).toStdString();
    }
    return shown.toStdString();
}

void IdentificationFeature::refreshInstrumentInfo() {
    resetFirmwareGroupLabels(form_);
    if (!connection_.requirePortOpen()) return;
    readInstrumentInfo();
    readProductInfo();
}

// Packet delivery goes off before the request is written, so that a quick reply cannot be cut
// into a packet and lost while the switch happens; it is back on at every way out. A lost port
// is reported once by the connection, not as a time-out.
void IdentificationFeature::readInstrumentInfo() {
    auto& device = connection_.device();
    SyncResult r;
    {
        PacketDeliveryOff off(device);
        connection_.write(link::buildReceiverFrame('S', 'I'));
        r = waitForReply(device, form_.clock(), link::SyncReply::InstrumentInfo);
        if (r.outcome == WaitOutcome::TimedOut)
            form_.prompter().message(coreText(kInstrumentTimeout));
    }
    if (r.outcome != WaitOutcome::Done) return;
    apply(ops::updateFrom(link::decodeInstrumentInfo(r.collected)));
}

void IdentificationFeature::readProductInfo() {
    auto& device = connection_.device();
    SyncResult r;
    {
        PacketDeliveryOff off(device);
        connection_.write(link::buildReceiverFrame('S', 'H'));
        r = waitForReply(device, form_.clock(), link::SyncReply::ProductInfo);
        if (r.outcome == WaitOutcome::TimedOut) form_.prompter().message(coreText(kProductTimeout));
    }
    if (r.outcome != WaitOutcome::Done) return;
    apply(ops::updateFrom(link::decodeProductInfo(r.collected)));
}

// The labels the reply sets, in the window's order; the rest keep what they show.
void IdentificationFeature::apply(const link::IdentificationUpdate& update) {
    const auto& w = form_.widgets();
    if (update.hostFirmwareVersion) form_.hostFirmwareVersion = *update.hostFirmwareVersion;
    setLabel(w.hostFirmwareLabel, update.labels.hostFirmware);
    setLabel(w.machineNumberLabel, update.labels.machineNumber);
    setLabel(w.modelLabel, update.labels.model);
    setLabel(w.moduleFirmwareLabel, update.labels.moduleFirmware);
    setLabel(w.moduleTypeLabel, update.labels.moduleType);
    setLabel(w.moduleHardwareLabel, update.labels.moduleHardware);
    setLabel(w.gprsModuleLabel, update.labels.gprsModule);
}

}  // namespace dunel::app
