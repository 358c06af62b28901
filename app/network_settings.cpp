#include "app/network_settings.h"

#include <arpa/inet.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <cstring>

#include "app/combo_choice.h"
#include "app/connection.h"
#include "app/gbk_text.h"
#include "app/main_window.h"
#include "app/network_text.h"
#include "app/prompts.h"
#include "app/receive_handler.h"
#include "link/board_packet.h"
#include "link/network_records.h"

namespace dunel::app {
namespace {

// The number fields' checks: the longest text in GBK bytes and the characters allowed.
struct FieldCheck {
    QLineEdit* TForm1::Widgets::*edit;
    qsizetype maxBytes;
    const char* tooLong;
    bool dotAllowed;
};

constexpr FieldCheck kFieldChecks[] = {
    {&TForm1::Widgets::userGroupEdit, 7, "用户组号超过长度！", false},
    {&TForm1::Widgets::smallGroupEdit, 3, "小组号超过长度！", false},
    {&TForm1::Widgets::serverIpEdit, 15, "IP超过长度！", true},
    {&TForm1::Widgets::serverPortEdit, 5, "端口超过长度！", false},
    {&TForm1::Widgets::phoneEdit, 16, "电话号码超过长度！", false},
};

constexpr const char* kNotDigits = "不能输入非数字字符！";
// Only the first characters of the decoded credentials are used.
constexpr qsizetype kDecodedCredentialsLimit = 100;

bool isBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// Base64 as the receiver's credentials field is read: "=" characters are skipped and decoding
// stops at the first character outside the alphabet, keeping what was decoded before it.
QByteArray decodeCredentials(const std::string& field) {
    QByteArray text;
    for (char c : field) {
        if (c == '=') continue;
        if (!isBase64Char(c)) break;
        text.append(c);
    }
    return QByteArray::fromBase64(text);
}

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
    applyEnablement();
}

NetworkSettingsFeature::~NetworkSettingsFeature() {
    receiver_.removeBranch(link::PacketRoute::Network);
}

QColor NetworkSettingsFeature::onColour() {
    return QApplication::palette().color(QPalette::Active, QPalette::Light);
}

QColor NetworkSettingsFeature::offColour() {
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

int NetworkSettingsFeature::networkMode() const {
    return selectedItem(form_.widgets().networkModeCombo) == 0 ? 0 : 1;
}

int NetworkSettingsFeature::commMode() const {
    const int item = selectedItem(form_.widgets().commModeCombo);
    return item < 0 ? 0 : item;
}

void NetworkSettingsFeature::readParameters() {
    if (!connection_.requirePortOpen()) return;
    connection_.write(link::kUnlogallCom1NoNul.bytes());
    connection_.write(link::buildNetworkReadRequest());
    form_.setStatus(QStringLiteral("正在读参数......"));
}

void NetworkSettingsFeature::writeParameters() {
    if (!connection_.requirePortOpen()) {
        form_.setStatus(QStringLiteral("通讯串口没有打开！"));
        return;
    }
    const link::NetworkForm form = link::networkFormFor(form_.hostFirmwareVersion);
    link::NetworkRecord r;
    r.networkMode = static_cast<std::uint8_t>(networkMode());
    r.commMode = static_cast<std::uint8_t>(commMode());
    if (!putGroups(r) || !putServer(r, form) || !putTexts(r, form)) return;
    connection_.write(link::buildNetworkWrite(r, form));
    form_.setStatus(QStringLiteral("正在设置参数....."));
}

std::optional<int> NetworkSettingsFeature::number(const QString& text, int max,
                                                  const char* rangeMessage) {
    const auto value = parseInteger(text);
    if (!value) {
        form_.prompter().message(invalidIntegerMessage(text));
        return std::nullopt;
    }
    // A value the record's bytes cannot hold would reach the receiver as another number.
    if (*value < 0 || *value > max) {
        form_.prompter().message(QString::fromUtf8(rangeMessage));
        return std::nullopt;
    }
    return value;
}

bool NetworkSettingsFeature::putGroups(link::NetworkRecord& r) {
    const auto& w = form_.widgets();
    if (w.userGroupEdit->text().isEmpty()) {
        form_.prompter().message(QStringLiteral("用户组为空！"));
        return false;
    }
    const QString group = trimBlanks(w.userGroupEdit->text());
    const qsizetype split = std::max<qsizetype>(0, group.size() - 3);
    const auto head = number(group.left(split), 0xFFFF, kUserGroupHeadRange);
    if (!head) return false;
    const auto tail = number(group.mid(split), 0xFF, kUserGroupTailRange);
    if (!tail) return false;
    r.userGroupHead = static_cast<std::uint16_t>(*head);
    r.userGroupTail = static_cast<std::uint8_t>(*tail);

    if (w.smallGroupEdit->text().isEmpty()) {
        form_.prompter().message(QStringLiteral("小组号为空！"));
        return false;
    }
    const auto smallGroup = number(w.smallGroupEdit->text(), 0xFF, kSmallGroupRange);
    if (!smallGroup) return false;
    r.smallGroup = static_cast<std::uint8_t>(*smallGroup);
    return true;
}

bool NetworkSettingsFeature::putServer(link::NetworkRecord& r, link::NetworkForm form) {
    const auto& w = form_.widgets();
    const bool useDomain = w.useDomainCheck->isChecked();
    if (!useDomain && w.serverIpEdit->text().isEmpty()) {
        form_.prompter().message(QStringLiteral("服务器IP为空！"));
        return false;
    }
    // Converted also when the domain name is used. inet_addr's "no address" (all ones) is
    // warned about and sent as all ones; but a text that is no address at all, without a
    // domain name to go by (unchecked, or the short record that has none), would replace the
    // server's address with all ones, so the write stops there.
    const std::string ipText = toGbk(trimBlanks(w.serverIpEdit->text()));
    const in_addr_t address = ::inet_addr(ipText.c_str());
    if (address == INADDR_NONE) {
        form_.prompter().message(QString::fromUtf8(kBadIp));
        in_addr parsed{};
        const bool domainSent = useDomain && form == link::NetworkForm::Long;
        const bool allOnes =
            ::inet_aton(ipText.c_str(), &parsed) != 0 && parsed.s_addr == INADDR_NONE;
        if (!domainSent && !allOnes) return false;
        r.ip = {0xFF, 0xFF, 0xFF, 0xFF};
    } else {
        std::memcpy(r.ip.data(), &address, r.ip.size());  // network order: as written
    }

    if (w.serverPortEdit->text().isEmpty()) {
        form_.prompter().message(QStringLiteral("服务器端口为空！"));
        return false;
    }
    const auto port = number(trimBlanks(w.serverPortEdit->text()), 0xFFFF, kPortRange);
    if (!port) return false;
    r.port = static_cast<std::uint16_t>(*port);
    return true;
}

std::optional<std::string> NetworkSettingsFeature::fitting(const ReadBackBytes& field,
                                                           std::size_t size, const char* tooLong) {
    std::string bytes = field.bytesOrTrimmedText();
    if (bytes.size() > size) {
        form_.prompter().message(QString::fromUtf8(tooLong));
        return std::nullopt;
    }
    return bytes;
}

bool NetworkSettingsFeature::putTexts(link::NetworkRecord& r, link::NetworkForm form) {
    const auto& w = form_.widgets();
    r.gsmMaster = w.gsmMasterCheck->isChecked() ? 1 : 0;
    // The phone field warns while it is typed; what does not fit is left out.
    r.phone = phone_.bytes() ? *phone_.bytes()
                             : toGbkFitting(trimBlanks(w.phoneEdit->text()), link::kPhoneSize);
    const auto apn = fitting(apn_, link::kApnSize, kApnTooLong);
    if (!apn) return false;
    r.apn = *apn;

    r.credentials = credentialsField();
    if (r.credentials.size() > link::kCredentialsSize) {
        form_.prompter().message(QString::fromUtf8(kCredentialsTooLong));
        return false;
    }
    const auto sourceTable = fitting(sourceTable_, link::kSourceTableSize, kSourceTableTooLong);
    if (!sourceTable) return false;
    r.sourceTable = *sourceTable;

    r.useDomain = w.useDomainCheck->isChecked() ? 1 : 0;
    if (form == link::NetworkForm::Long) {  // the short record has no domain name
        const auto domain = fitting(domain_, link::kDomainSize, kDomainTooLong);
        if (!domain) return false;
        r.domain = *domain;
    }
    return true;
}

std::string NetworkSettingsFeature::credentialsField() const {
    if (vrsUser_.bytes() && vrsPassword_.bytes()) return credentialsRead_;
    const std::string text =
        vrsUser_.bytesOrTrimmedText() + ':' + vrsPassword_.bytesOrTrimmedText();
    return QByteArray::fromStdString(text).toBase64().toStdString();
}

void NetworkSettingsFeature::fillCredentials(const std::string& field) {
    const QByteArray credentials = decodeCredentials(field).left(kDecodedCredentialsLimit);
    const qsizetype colon = credentials.indexOf(':');
    const QByteArray user = colon < 0 ? credentials : credentials.left(colon);
    const QByteArray password = colon < 0 ? QByteArray() : credentials.mid(colon + 1);
    vrsUser_.fill(user.toStdString());
    vrsPassword_.fill(password.toStdString());
    credentialsRead_ = field;
}

void NetworkSettingsFeature::onReply(std::span<const std::uint8_t> packet) {
    // A reply of another length, or one shorter than its length field announces, is ignored.
    const auto reply = link::decodeNetworkReply(packet);
    if (!reply) return;
    if (!reply->record) {
        form_.setStatus(QStringLiteral("参数设置成功！"));
        return;
    }
    const link::NetworkRecord& r = *reply->record;
    const auto& w = form_.widgets();
    w.networkModeCombo->setCurrentIndex(r.networkMode == 0 ? 0 : 1);
    w.commModeCombo->setCurrentIndex(r.commMode <= 2 ? r.commMode : 0);
    w.userGroupEdit->setText(
        QString::asprintf("%04u%03u", unsigned{r.userGroupHead}, unsigned{r.userGroupTail}));
    w.smallGroupEdit->setText(QString::asprintf("%03u", unsigned{r.smallGroup}));
    w.serverIpEdit->setText(QString::asprintf("%u.%u.%u.%u", unsigned{r.ip[0]}, unsigned{r.ip[1]},
                                              unsigned{r.ip[2]}, unsigned{r.ip[3]}));
    w.serverPortEdit->setText(QString::number(r.port));
    w.gsmMasterCheck->setChecked(r.gsmMaster == 1);
    // The text fields keep the bytes they were read with, for a write-back.
    phone_.fill(r.phone);
    apn_.fill(r.apn);
    fillCredentials(r.credentials);
    sourceTable_.fill(r.sourceTable);
    if (reply->form == link::NetworkForm::Long) {
        w.useDomainCheck->setChecked(r.useDomain == 1);
        domain_.fill(r.domain);
    }
    applyEnablement();
    form_.setStatus(QStringLiteral("参数读取完毕！"));
}

void NetworkSettingsFeature::applyEnablement() {
    const auto& w = form_.widgets();
    const bool vrs = networkMode() == 0;
    const int comm = commMode();
    const bool gsm = comm == 1;
    const bool gprs = comm == 0;

    const bool groups = !vrs && !gsm;
    const bool ipPort = !gsm;
    const bool phone = gsm;
    const bool apn = gprs;
    const bool domain = !gsm;
    const bool vrsAccount = vrs && !gsm;

    for (QLineEdit* e : {w.userGroupEdit, w.smallGroupEdit}) setEditOn(e, groups);
    for (QLineEdit* e : {w.serverIpEdit, w.serverPortEdit}) setEditOn(e, ipPort);
    w.gsmMasterCheck->setEnabled(phone);
    setEditOn(w.phoneEdit, phone);
    setEditOn(w.apnEdit, apn);
    w.useDomainCheck->setEnabled(domain);
    setEditOn(w.domainEdit, domain);
    for (QLineEdit* e : {w.vrsUserEdit, w.vrsPasswordEdit, w.sourceTableEdit})
        setEditOn(e, vrsAccount);

    applyDomainStep();

    const bool vpn = w.useVpnCheck->isChecked();
    w.vpnUserEdit->setEnabled(vpn);
    w.vpnPasswordEdit->setEnabled(vpn);
}

void NetworkSettingsFeature::applyDomainStep() {
    const auto& w = form_.widgets();
    const bool useDomain = w.useDomainCheck->isChecked();
    w.serverIpEdit->setEnabled(!useDomain);
    w.domainEdit->setEnabled(useDomain);
}

void NetworkSettingsFeature::checkField(QLineEdit* edit) {
    const auto& w = form_.widgets();
    for (const FieldCheck& check : kFieldChecks) {
        if (w.*check.edit != edit) continue;
        const QString text = edit->text();
        if (gbkLength(text) > check.maxBytes)
            form_.prompter().message(QString::fromUtf8(check.tooLong));
        for (QChar c : text) {
            const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
            if (!digit && !(check.dotAllowed && c == QLatin1Char('.'))) {
                form_.prompter().message(QString::fromUtf8(kNotDigits));
                break;
            }
        }
        return;
    }
}

}  // namespace dunel::app
