/*
 * Binds the VPN page's buttons and check box to ops::vpn and routes Vpn packets from the
 * ReceiveHandler to onReply. A write runs both fields through ops::checkVpnWrite, shows each of
 * its messages, and sends the frame only when a record came back. A read sends the request frame
 * and leaves the fields to the reply. The reply branch is set in the constructor and removed in
 * the destructor, so it lives exactly as long as the feature.
 */
#include "app/vpn.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include "app/connection.h"
#include "app/core_text.h"
#include "app/main_window.h"
#include "app/network_settings.h"
#include "app/prompts.h"
#include "app/receive_handler.h"
#include "link/network_records.h"
#include "ops/vpn.h"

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
    // With context_ as the context object, each connection is cut when context_ is destroyed with
    // the feature.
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
    // Each action stops here when requirePortOpen reports the port closed.
    if (!connection_.requirePortOpen()) return;
    const ops::VpnWrite write = ops::checkVpnWrite({user_.field(), password_.field()});
    // The messages are shown before the record is checked, so they appear even when the write is
    // refused.
    for (const std::string& message : write.messages) form_.prompter().message(coreText(message));
    if (!write.record) return;
    connection_.write(write.frame);
    form_.setStatus(QCoreApplication::translate("VpnFeature", "正在设置VPN参数....."));
}

void VpnFeature::readParameters() {
    if (!connection_.requirePortOpen()) return;
    connection_.write(link::buildVpnReadRequest());
    form_.setStatus(QCoreApplication::translate("VpnFeature", "读取VPN参数......"));
}

void VpnFeature::onReply(std::span<const std::uint8_t> packet) {
    const auto reply = ops::readVpnReply(packet);
    if (!reply) return;
    // A reply without fields is the acknowledgement of a write.
    if (!reply->fields) {
        form_.setStatus(QCoreApplication::translate("VpnFeature", "参数设置成功！"));
        return;
    }
    user_.fill(reply->fields->user.bytes);
    password_.fill(reply->fields->password.bytes);
    // The enablement rule is re-applied only after both fields hold the read-back bytes.
    network_.applyEnablement();
    form_.setStatus(QCoreApplication::translate("VpnFeature", "参数读取完毕！"));
}

}  // namespace dunel::app
