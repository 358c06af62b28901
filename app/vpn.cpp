#include "app/vpn.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/connection.h"
#include "app/main_window.h"
#include "app/network_settings.h"
#include "app/network_text.h"
#include "app/prompts.h"
#include "app/receive_handler.h"
#include "link/network_records.h"

namespace dunel::app {

VpnFeature::VpnFeature(TForm1& form, ConnectionFeature& connection, ReceiveHandler& receiver,
                       NetworkSettingsFeature& network)
    : form_(form),
      connection_(connection),
      receiver_(receiver),
      network_(network),
      user_(form.widgets().vpnUserEdit),
      password_(form.widgets().vpnPasswordEdit) {
    const auto& w = form_.widgets();
    QObject::connect(w.setVpnButton, &QPushButton::clicked, &context_,
                     [this] { writeParameters(); });
    QObject::connect(w.readVpnButton, &QPushButton::clicked, &context_,
                     [this] { readParameters(); });
    QObject::connect(w.useVpnCheck, &QCheckBox::toggled, &context_, [this](bool on) {
        form_.widgets().vpnUserEdit->setEnabled(on);
        form_.widgets().vpnPasswordEdit->setEnabled(on);
    });
    receiver_.setBranch(link::PacketRoute::Vpn,
                        [this](std::span<const std::uint8_t> packet, const link::PacketClass&) {
                            onReply(packet);
                        });
}

VpnFeature::~VpnFeature() {
    receiver_.removeBranch(link::PacketRoute::Vpn);
}

void VpnFeature::writeParameters() {
    if (!connection_.requirePortOpen()) return;
    const link::VpnRecord record{user_.bytesOrTrimmedText(), password_.bytesOrTrimmedText()};
    const char* tooLong = record.user.size() > link::kVpnUserSize           ? kUserTooLong
                          : record.password.size() > link::kVpnPasswordSize ? kPasswordTooLong
                                                                            : nullptr;
    if (tooLong) {
        form_.prompter().message(QString::fromUtf8(tooLong));
        return;
    }
    connection_.write(link::buildVpnWrite(record));
    form_.setStatus(QStringLiteral("正在设置VPN参数....."));
}

void VpnFeature::readParameters() {
    if (!connection_.requirePortOpen()) return;
    connection_.write(link::buildVpnReadRequest());
    form_.setStatus(QStringLiteral("读取VPN参数......"));
}

void VpnFeature::onReply(std::span<const std::uint8_t> packet) {
    // A reply of another length, or an 80-byte record cut short, is ignored.
    const auto reply = link::decodeVpnReply(packet);
    if (!reply) return;
    if (!reply->record) {
        form_.setStatus(QStringLiteral("参数设置成功！"));
        return;
    }
    user_.fill(reply->record->user);
    password_.fill(reply->record->password);
    network_.applyEnablement();
    form_.setStatus(QStringLiteral("参数读取完毕！"));
}

}  // namespace dunel::app
