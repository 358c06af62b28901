#include "app/firmware_file.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "app/connection.h"
#include "app/firmware_transfer.h"
#include "app/main_window.h"
#include "app/prompts.h"

namespace dunel::app {

namespace {

constexpr int kHost = 1;
constexpr int kModule = 2;

// An optional sign and decimal digits, nothing else.
bool isDecimalNumber(const QString& text) {
    qsizetype i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

}  // namespace

FirmwareFileFeature::FirmwareFileFeature(TForm1& form, ConnectionFeature& connection)
    : form_(form), connection_(connection) {
    const auto& w = form_.widgets();
    QObject::connect(w.chooseFileButton, &QPushButton::clicked, &context_,
                     [this] { chooseFile(); });
    QObject::connect(w.startUpgradeButton, &QPushButton::clicked, &context_,
                     [this] { startUpgrade(); });
    QObject::connect(w.upgradeDeviceCombo, &QComboBox::currentIndexChanged, &context_,
                     [this](int index) { onDeviceChanged(index); });
}

void FirmwareFileFeature::chooseFile() {
    const QString path = form_.prompter().openFile(form_.firmwareFileFilter());
    if (path.isEmpty()) return;
    form_.widgets().firmwarePathEdit->setText(path);
    form_.setStatus(kSwitchOffStatus);
}

void FirmwareFileFeature::onDeviceChanged(int index) {
    if (index <= 0)
        device_ = kHost;
    else if (index == 1)
        device_ = kModule;
    else
        form_.prompter().message(kDeviceChoiceError);
}

std::uint8_t FirmwareFileFeature::typeCodeOf(const QString& path, qsizetype kxbIndex) {
    const QString digits = kxbIndex >= 3 ? path.mid(kxbIndex - 3, 3) : path.left(3);
    if (!isDecimalNumber(digits)) return 0;
    return static_cast<std::uint8_t>(digits.toInt() & 0xFF);
}

void FirmwareFileFeature::startUpgrade() {
    if (!connection_.requirePortOpen()) return;
    const auto& w = form_.widgets();
    Prompter& prompter = form_.prompter();
    const QString path = w.firmwarePathEdit->text();

    const qsizetype kxb = path.indexOf(QStringLiteral(".kxb"), 0, Qt::CaseSensitive);
    if (kxb < 0) {
        prompter.message(kNotKxb);
        return;
    }
    hardwareType_ = typeCodeOf(path, kxb);

    const bool moduleFile = path.contains(QLatin1String(kModuleMarker), Qt::CaseSensitive);
    if (device_ == kHost) {
        if (moduleFile) {
            prompter.message(kNotHostFirmware);
            return;
        }
    } else if (device_ == kModule) {
        if (!moduleFile) {
            prompter.message(kNotModuleFirmware);
            return;
        }
    } else {
        prompter.message(kChooseDevice);
        return;
    }

    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        prompter.message(kCannotOpen);
        return;
    }
    if (file->size() == 0) {
        prompter.message(kEmptyFile);
        return;
    }
    if (w.modelLabel->text() == QString::fromUtf8(kArdelModelLabel))
        prompter.message(kArdelPowerOff);
    // The port may have been lost while the reminder was open.
    if (!connection_.device().Active()) return;
    const auto size = static_cast<std::uint32_t>(file->size());
    if (auto* transfer = form_.feature<FirmwareTransferFeature>())
        transfer->start(
            std::move(file), size, hardwareType_,
            device_ == kModule ? link::UpgradeTarget::Module : link::UpgradeTarget::Host);
}

}  // namespace dunel::app
