/*
 * Handles choosing a firmware file, picking the upgrade device, and starting an upgrade.
 * startUpgrade runs the name, open and size checks in order and stops at the first failure with
 * its message. On success it passes ownership of the open file to the transfer feature, together
 * with the size, the hardware type and the target.
 */
#include "app/firmware_file.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "app/connection.h"
#include "app/core_text.h"
#include "app/firmware_transfer.h"
#include "app/identification.h"
#include "app/main_window.h"
#include "app/prompts.h"

namespace dunel::app {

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
    // An empty path, such as a cancelled dialog, leaves both the path field and the status
    // unchanged.
    if (path.isEmpty()) return;
    form_.widgets().firmwarePathEdit->setText(path);
    form_.setStatus(coreText(kSwitchOffStatus));
}

void FirmwareFileFeature::onDeviceChanged(int index) {
    // An index with no device keeps the previous device_ and shows an error.
    if (const auto device = ops::upgradeDeviceForIndex(index))
        device_ = *device;
    else
        form_.prompter().message(coreText(kDeviceChoiceError));
}

std::uint8_t FirmwareFileFeature::typeCodeOf(const QString& path, qsizetype kxbIndex) {
    const QByteArray utf8 = path.toUtf8();
    // The ops function works on UTF-8 bytes, so the character index becomes a byte offset. For
    // example, in "dé123.kxb" index 5 becomes 6, because é takes two bytes.
    const auto at = static_cast<std::size_t>(path.left(kxbIndex).toUtf8().size());
    return ops::firmwareTypeCode(std::string_view(utf8.constData(), std::size_t(utf8.size())), at);
}

void FirmwareFileFeature::startUpgrade() {
    if (!connection_.requirePortOpen()) return;
    const auto& w = form_.widgets();
    Prompter& prompter = form_.prompter();
    const QString path = w.firmwarePathEdit->text();

    const auto name = ops::checkFirmwareName(path.toStdString(), device_, &hardwareType_);
    if (!name) {
        prompter.message(coreText(name.failure().messages.front()));
        return;
    }

    auto file = std::make_unique<QFile>(path);
    // On any early return, the unique_ptr closes and frees the file.
    if (!file->open(QIODevice::ReadOnly)) {
        prompter.message(coreText(kCannotOpen));
        return;
    }
    const auto size = ops::checkFirmwareSize(static_cast<std::uint64_t>(file->size()));
    if (!size) {
        prompter.message(coreText(size.failure().messages.front()));
        return;
    }
    // The reminder is shown only when the model label's source calls for it.
    if (ops::needsPowerOffReminder(IdentificationFeature::sourceLabel(w.modelLabel->text())))
        prompter.message(coreText(kArdelPowerOff));
    // The port may have been lost while the reminder was open.
    if (!connection_.device().Active()) return;
    const auto bytes = static_cast<std::uint32_t>(file->size());
    // If there is no transfer feature, nothing starts and the file is closed when this returns.
    if (auto* transfer = form_.feature<FirmwareTransferFeature>())
        transfer->start(std::move(file), bytes, name.value().hardwareType, name.value().target);
}

}  // namespace dunel::app
