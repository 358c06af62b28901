/*
 * Runs the GPRS page. The read button sends two frames, and the reply later arrives on the Network
 * route, where onReply fills the fields. The write button builds a frame from input() through
 * ops::checkNetworkWrite and sends it only when a record results. Which fields are enabled follows
 * the two combo boxes through ops::networkEnablement, and this is recomputed on every combo change
 * and after each reply. The route is set in the constructor and removed in the destructor, so
 * replies stop reaching a destroyed feature.
 */
#include "app/network_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include "app/combo_choice.h"
#include "app/connection.h"
#include "app/core_text.h"
#include "app/main_window.h"
#include "app/prompts.h"
#include "app/receive_handler.h"
#include "link/board_packet.h"
#include "link/network_records.h"
#include "ops/network.h"

namespace dunel::app {
namespace {

// The number fields and the input check each one runs as its text changes.
struct FieldCheck {
    // This is a pointer to member, so the table can be constexpr and is resolved against the
    // window's Widgets only at run time (w.*check.edit).
    QLineEdit* TForm1::Widgets::*edit;
    ops::NumberField field;
};

// checkField finds an edit's entry by comparing pointers, so an edit left out of this table gets
// no input check.
constexpr FieldCheck kFieldChecks[] = {
    {&TForm1::Widgets::userGroupEdit, ops::NumberField::UserGroup},
    {&TForm1::Widgets::smallGroupEdit, ops::NumberField::SmallGroup},
    {&TForm1::Widgets::serverIpEdit, ops::NumberField::ServerIp},
    {&TForm1::Widgets::serverPortEdit, ops::NumberField::ServerPort},
    {&TForm1::Widgets::phoneEdit, ops::NumberField::Phone},
};

// The background colour comes from the palette's Base role. It marks the state as well as
// setEnabled does.
void setEditOn(QLineEdit* edit, bool on) {
    edit->setEnabled(on);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base,
                     on ? NetworkSettingsFeature::onColour() : NetworkSettingsFeature::offColour());
    edit->setPalette(palette);
}

}  // namespace

NetworkSettingsFeature::NetworkSettingsFeature(TForm1& form, ConnectionFeature& connection,
                                               ReceiveHandler& receiver)
    : form_(form),
      connection_(connection),
      receiver_(receiver),
      phone_(form.widgets().phoneEdit),
      apn_(form.widgets().apnEdit),
      vrsUser_(form.widgets().vrsUserEdit),
      vrsPassword_(form.widgets().vrsPasswordEdit),
      sourceTable_(form.widgets().sourceTableEdit),
      domain_(form.widgets().domainEdit) {
    const auto& w = form_.widgets();
    QObject::connect(w.readGprsButton, &QPushButton::clicked, &context_,
                     [this] { readParameters(); });
    QObject::connect(w.setGprsButton, &QPushButton::clicked, &context_,
                     [this] { writeParameters(); });
    // Both signals are connected, so text typed into an editable combo recomputes enablement too,
    // not just a change of the selected index.
    for (QComboBox* combo : {w.networkModeCombo, w.commModeCombo}) {
        QObject::connect(combo, &QComboBox::currentIndexChanged, &context_,
                         [this] { applyEnablement(); });
        QObject::connect(combo, &QComboBox::editTextChanged, &context_,
                         [this] { applyEnablement(); });
    }
    QObject::connect(w.useDomainCheck, &QCheckBox::toggled, &context_,
                     [this] { applyDomainStep(); });
    for (const FieldCheck& check : kFieldChecks) {
        QLineEdit* edit = w.*check.edit;
        QObject::connect(edit, &QLineEdit::textChanged, &context_,
                         [this, edit] { checkField(edit); });
    }
    receiver_.setBranch(link::PacketRoute::Network,
                        [this](std::span<const std::uint8_t> packet, const link::PacketClass&) {
                            onReply(packet);
                        });
    // This runs once here, so the page starts in the state the start-up combo texts call for,
    // before any signal fires.
    applyEnablement();
}

NetworkSettingsFeature::~NetworkSettingsFeature() {
    receiver_.removeBranch(link::PacketRoute::Network);
}

// This is read from the application palette at each call, so it follows a palette or style set
// after construction.
QColor NetworkSettingsFeature::onColour() {
    return QApplication::palette().color(QPalette::Active, QPalette::Light);
}

QColor NetworkSettingsFeature::offColour() {
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

int NetworkSettingsFeature::networkMode() const {
    return ops::networkModeOf(selectedItem(form_.widgets().networkModeCombo));
}

int NetworkSettingsFeature::commMode() const {
    return ops::commModeOf(selectedItem(form_.widgets().commModeCombo));
}

void NetworkSettingsFeature::readParameters() {
    if (!connection_.requirePortOpen()) return;
    // The unlog frame is written before the read request. The reply is handled later in onReply,
    // not here.
    connection_.write(link::kUnlogallCom1NoNul.bytes());
    connection_.write(link::buildNetworkReadRequest());
    form_.setStatus(QCoreApplication::translate("NetworkSettingsFeature", "正在读参数......"));
}

void NetworkSettingsFeature::writeParameters() {
    if (!connection_.requirePortOpen()) {
        form_.setStatus(
            QCoreApplication::translate("NetworkSettingsFeature", "通讯串口没有打开！"));
        return;
    }
    const ops::NetworkWrite write = ops::checkNetworkWrite(input());
    // Messages are shown even when a record results. Only the record decides whether the frame is
    // sent.
    for (const std::string& message : write.messages) form_.prompter().message(coreText(message));
    if (!write.record) return;
    connection_.write(write.frame);
    form_.setStatus(QCoreApplication::translate("NetworkSettingsFeature", "正在设置参数....."));
}

ops::NetworkInput NetworkSettingsFeature::input() const {
    const auto& w = form_.widgets();
    ops::NetworkInput in;
    in.networkModeItem = selectedItem(w.networkModeCombo);
    in.commModeItem = selectedItem(w.commModeCombo);
    in.userGroup = w.userGroupEdit->text().toStdString();
    in.smallGroup = w.smallGroupEdit->text().toStdString();
    in.serverIp = w.serverIpEdit->text().toStdString();
    in.serverPort = w.serverPortEdit->text().toStdString();
    in.gsmMaster = w.gsmMasterCheck->isChecked();
    in.phone = phone_.field();
    in.apn = apn_.field();
    in.vrsUser = vrsUser_.field();
    in.vrsPassword = vrsPassword_.field();
    in.sourceTable = sourceTable_.field();
    in.useDomain = w.useDomainCheck->isChecked();
    in.domain = domain_.field();
    // This comes from the last reply, so what is written depends on whether a read has happened
    // since start-up.
    in.credentialsRead = credentialsRead_;
    in.hostFirmwareVersion = form_.hostFirmwareVersion;
    return in;
}

void NetworkSettingsFeature::onReply(std::span<const std::uint8_t> packet) {
    const auto reply = ops::readNetworkReply(packet);
    // Packets that readNetworkReply rejects are dropped silently. A reply without fields is taken
    // as the acknowledgement of a write.
    if (!reply) return;
    if (!reply->fields) {
        form_.setStatus(QCoreApplication::translate("NetworkSettingsFeature", "参数设置成功！"));
        return;
    }
    const ops::NetworkFields& f = *reply->fields;
    const auto& w = form_.widgets();
    w.networkModeCombo->setCurrentIndex(f.networkModeItem);
    w.commModeCombo->setCurrentIndex(f.commModeItem);
    // setText emits textChanged, so the number checks of kFieldChecks run on the values read back
    // and may show messages.
    w.userGroupEdit->setText(QString::fromStdString(f.userGroup));
    w.smallGroupEdit->setText(QString::fromStdString(f.smallGroup));
    w.serverIpEdit->setText(QString::fromStdString(f.serverIp));
    w.serverPortEdit->setText(QString::fromStdString(f.serverPort));
    w.gsmMasterCheck->setChecked(f.gsmMaster);
    // The text fields keep the bytes they were read with, for a write-back.
    phone_.fill(f.phone.bytes);
    apn_.fill(f.apn.bytes);
    vrsUser_.fill(f.vrsUser.bytes);
    vrsPassword_.fill(f.vrsPassword.bytes);
    credentialsRead_ = f.credentials;
    sourceTable_.fill(f.sourceTable.bytes);
    // The domain is set only when the reply carries it. Otherwise the check box and the edit keep
    // their current contents.
    if (f.domain) {
        w.useDomainCheck->setChecked(f.domain->use);
        domain_.fill(f.domain->name.bytes);
    }
    // This runs after all fields are set, so the enablement matches the combo items the reply
    // chose.
    applyEnablement();
    form_.setStatus(QCoreApplication::translate("NetworkSettingsFeature", "参数读取完毕！"));
}

void NetworkSettingsFeature::applyEnablement() {
    const auto& w = form_.widgets();
    const ops::NetworkEnablement on =
        ops::networkEnablement(selectedItem(w.networkModeCombo), selectedItem(w.commModeCombo));
    for (QLineEdit* e : {w.userGroupEdit, w.smallGroupEdit}) setEditOn(e, on.groups);
    for (QLineEdit* e : {w.serverIpEdit, w.serverPortEdit}) setEditOn(e, on.ipPort);
    w.gsmMasterCheck->setEnabled(on.gsmMaster);
    setEditOn(w.phoneEdit, on.phone);
    setEditOn(w.apnEdit, on.apn);
    w.useDomainCheck->setEnabled(on.domain);
    setEditOn(w.domainEdit, on.domain);
    for (QLineEdit* e : {w.vrsUserEdit, w.vrsPasswordEdit, w.sourceTableEdit})
        setEditOn(e, on.vrsAccount);

    // This runs after the settings above and overrides the enabled state of serverIpEdit and
    // domainEdit. For example, with on.ipPort true and the domain box checked, the IP edit ends up
    // disabled.
    applyDomainStep();

    // The VPN edits follow the check box as it stands each time applyEnablement runs.
    const bool vpn = w.useVpnCheck->isChecked();
    w.vpnUserEdit->setEnabled(vpn);
    w.vpnPasswordEdit->setEnabled(vpn);
}

void NetworkSettingsFeature::applyDomainStep() {
    const auto& w = form_.widgets();
    // The checked state drives these two edits even while the check box itself is disabled.
    const bool useDomain = w.useDomainCheck->isChecked();
    w.serverIpEdit->setEnabled(!useDomain);
    w.domainEdit->setEnabled(useDomain);
}

void NetworkSettingsFeature::checkField(QLineEdit* edit) {
    const auto& w = form_.widgets();
    // This is a linear search over the five entries. Each message checkNumberField returns is
    // shown as its own prompt, on every text change.
    for (const FieldCheck& check : kFieldChecks) {
        if (w.*check.edit != edit) continue;
        for (const std::string& message :
             ops::checkNumberField(check.field, edit->text().toStdString()))
            form_.prompter().message(coreText(message));
        return;
    }
}

}  // namespace dunel::app
