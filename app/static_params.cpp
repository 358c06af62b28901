#include "app/static_params.h"

#include <QByteArray>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <string>
#include <variant>

#include "app/clock.h"
#include "app/connection.h"
#include "app/gbk_text.h"
#include "app/main_window.h"
#include "app/prompts.h"
#include "app/receive_handler.h"
#include "link/static_frames.h"

namespace dunel::app {

namespace {

// The GBK bytes of a field text without leading and trailing blanks and control characters
// (bytes up to 0x20; GBK's two-byte characters never use them, so the cut is safe).
std::string trimmedGbk(const QString& text) {
    const std::string b = toGbk(text);
    std::size_t begin = 0;
    std::size_t end = b.size();
    while (begin < end && static_cast<std::uint8_t>(b[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<std::uint8_t>(b[end - 1]) <= 0x20) --end;
    return b.substr(begin, end - begin);
}

std::uint8_t byteAt(const std::string& b, std::size_t i) {
    return i < b.size() ? static_cast<std::uint8_t>(b[i]) : 0;
}

std::string bytesOf(std::span<const std::uint8_t> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A serial number of one or two characters gets zeros in front, shown in the field; the bytes
// are the first three of the trimmed text.
std::string paddedSerial(QLineEdit* edit) {
    QString text = edit->text();
    const qsizetype length = gbkLength(text);
    if (length == 1) {
        text.prepend(QStringLiteral("00"));
    } else if (length == 2) {
        text.prepend(QStringLiteral("0"));
    }
    edit->setText(text);
    return trimmedGbk(text);
}

}  // namespace

std::optional<QString> refusalOf(const NumberField& field, const QString& text) {
    const std::string b = toGbk(text);
    if (b.empty()) return std::nullopt;
    if (b.size() >= 3) return QString::fromUtf8(field.tooLargeMessage);
    int value = 0;
    for (const char c : b) {
        if (c < '0' || c > '9') return QString::fromUtf8(StaticParamsFeature::kNotDigits);
        value = value * 10 + (c - '0');
    }
    if (value > field.max) return QString::fromUtf8(field.tooLargeMessage);
    return std::nullopt;
}

StaticParamsFeature::StaticParamsFeature(TForm1& form, ConnectionFeature& connection,
                                         ReceiveHandler& receiver)
    : form_(form),
      connection_(connection),
      receiver_(receiver),
      prefix_(form.widgets().prefixEdit),
      fileSn_(form.widgets().fileSnEdit) {
    const auto& w = form_.widgets();
    QObject::connect(w.readStaticButton, &QPushButton::clicked, &context_, [this] { readBack(); });
    QObject::connect(w.setStaticButton, &QPushButton::clicked, &context_,
                     [this] { writeParams(); });
    // Every change, typed or set by a reply or by the check's own reset.
    QObject::connect(w.intervalEdit, &QLineEdit::textChanged, &context_,
                     [this] { check(form_.widgets().intervalEdit, kInterval); });
    QObject::connect(w.cutoffEdit, &QLineEdit::textChanged, &context_,
                     [this] { check(form_.widgets().cutoffEdit, kCutoff); });
    receiver_.setBranch(link::PacketRoute::StaticInterval,
                        [this](std::span<const std::uint8_t> packet, const link::PacketClass&) {
                            onIntervalReply(packet);
                        });
    receiver_.setBranch(link::PacketRoute::StaticPrefix,
                        [this](std::span<const std::uint8_t> packet, const link::PacketClass&) {
                            onPrefixReply(packet);
                        });
}

StaticParamsFeature::~StaticParamsFeature() {
    receiver_.removeBranch(link::PacketRoute::StaticInterval);
    receiver_.removeBranch(link::PacketRoute::StaticPrefix);
}

void StaticParamsFeature::check(QLineEdit* edit, const NumberField& field) {
    const auto refusal = refusalOf(field, edit->text());
    if (!refusal) return;
    form_.prompter().message(*refusal);
    // The reset text passes the check, so the change it makes ends after one more pass.
    edit->setText(QString::fromUtf8(field.defaultText));
}

void StaticParamsFeature::readBack() {
    if (!connection_.requirePortOpen()) return;
    connection_.write(link::buildIntervalReadRequest());
    form_.setStatus(QString::fromUtf8(kReading));
    form_.clock().pauseMs(kReadPauseMs);
    connection_.write(link::buildPrefixReadRequest());
}

std::uint8_t StaticParamsFeature::numberByte(QLineEdit* edit, const NumberField& field) {
    if (edit->text().isEmpty()) edit->setText(QString::fromUtf8(field.defaultText));
    bool ok = false;
    int value = QByteArray::fromStdString(trimmedGbk(edit->text())).toInt(&ok);
    // The check lets only digits stay in the field; anything else counts as the default.
    if (!ok) value = QByteArray(field.defaultText).toInt();
    return static_cast<std::uint8_t>(value & 0xFF);
}

void StaticParamsFeature::writeParams() {
    if (!connection_.requirePortOpen()) return;
    const auto& w = form_.widgets();
    const std::uint8_t interval = numberByte(w.intervalEdit, kInterval);
    const std::uint8_t cutoff = numberByte(w.cutoffEdit, kCutoff);
    connection_.write(link::buildIntervalWriteRequest(interval, cutoff));
    form_.clock().pauseMs(kWritePauseMs);

    if (w.prefixEdit->text().isEmpty()) w.prefixEdit->setText(QStringLiteral("0"));
    const std::string prefixBytes =
        prefix_.bytes() ? *prefix_.bytes() : trimmedGbk(w.prefixEdit->text());
    const std::uint8_t prefix = byteAt(prefixBytes, 0);

    if (w.fileSnEdit->text().isEmpty()) w.fileSnEdit->setText(QStringLiteral("000"));
    const std::string serialBytes = fileSn_.bytes() ? *fileSn_.bytes() : paddedSerial(w.fileSnEdit);
    // A text that is shorter than three bytes once trimmed sends 0x00 for the missing ones.
    const std::array<std::uint8_t, 3> serial{byteAt(serialBytes, 0), byteAt(serialBytes, 1),
                                             byteAt(serialBytes, 2)};
    connection_.write(link::buildPrefixWriteRequest(prefix, serial));
    form_.setStatus(QString::fromUtf8(kWriting));
}

void StaticParamsFeature::onIntervalReply(std::span<const std::uint8_t> packet) {
    const auto reply = link::decodeIntervalReply(packet);
    if (!reply) return;
    if (std::holds_alternative<link::WriteAcknowledged>(*reply)) {
        form_.setStatus(QString::fromUtf8(kWritten));
        return;
    }
    const auto& values = std::get<link::IntervalValues>(*reply);
    const auto& w = form_.widgets();
    // Each assignment runs the field's check: a value above the limit is refused like a typed
    // one, with its message, and the field shows the reset text.
    w.intervalEdit->setText(QString::number(values.interval));
    w.cutoffEdit->setText(QString::number(values.cutoff));
    form_.setStatus(QString::fromUtf8(kRead));
}

void StaticParamsFeature::onPrefixReply(std::span<const std::uint8_t> packet) {
    const auto reply = link::decodePrefixReply(packet);
    if (!reply) return;
    const auto* values = std::get_if<link::PrefixValues>(&*reply);
    if (!values) return;  // the acknowledgement of a prefix write changes nothing
    prefix_.fill(bytesOf(std::span(&values->prefix, 1)));
    fileSn_.fill(bytesOf(values->serial));
}

}  // namespace dunel::app
