/*
 * Moves the static recording parameters between the window and the receiver. Each click sends two
 * frames with a blocking pause between them. The 'F' 'J' and 'F' 'K' replies arrive through two
 * receive-handler routes, registered in the constructor and removed in the destructor. The
 * interval and cut-off fields are checked on every text change, so values from a reply pass the
 * same check as typed ones. The prefix and file serial fields go through ReadBackBytes, which
 * keeps the bytes of a read-back until the user edits the field.
 */
#include "app/static_params.h"

#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <variant>

#include "app/clock.h"
#include "app/connection.h"
#include "app/core_text.h"
#include "app/main_window.h"
#include "app/prompts.h"
#include "app/receive_handler.h"
#include "link/static_frames.h"

namespace dunel::app {

namespace {

// The string is built with an explicit length, so zero bytes and bytes that are not valid text are
// copied unchanged.
std::string bytesOf(std::span<const std::uint8_t> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Puts the text into the field when it differs (a change runs the field's handlers).
void show(QLineEdit* edit, const std::string& text) {
    const QString t = QString::fromStdString(text);
    // An equal text is not set again, so nothing is triggered for a field whose text the plan
    // leaves as it is.
    if (edit->text() != t) edit->setText(t);
}

}  // namespace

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

void StaticParamsFeature::check(QLineEdit* edit, const ops::LimitedNumber& field) {
    // numberRefusal yields a message source only when the text breaks the field's rule. An
    // accepted text leaves the field alone.
    const auto refusal = ops::numberRefusal(field, edit->text().toStdString());
    if (!refusal) return;
    form_.prompter().message(coreText(*refusal));
    // The reset text passes the check, so the change it makes ends after one more pass.
    edit->setText(QString::fromUtf8(field.defaultText));
}

void StaticParamsFeature::readBack() {
    if (!connection_.requirePortOpen()) return;
    connection_.write(link::buildIntervalReadRequest());
    form_.setStatus(coreText(kReading));
    // The prefix request waits kReadPauseMs after the interval request, so the two read requests
    // are not sent back to back.
    form_.clock().pauseMs(kReadPauseMs);
    connection_.write(link::buildPrefixReadRequest());
}

void StaticParamsFeature::writeParams() {
    if (!connection_.requirePortOpen()) return;
    const auto& w = form_.widgets();
    // The plan takes the fields as they stand, including any kept read-back bytes. It returns both
    // the texts to show and the params the frames are built from.
    const ops::StaticWritePlan plan = ops::planStaticWrite({w.intervalEdit->text().toStdString(),
                                                            w.cutoffEdit->text().toStdString(),
                                                            prefix_.field(), fileSn_.field()});
    // The fields take the plan's texts before the frame that carries them is sent.
    show(w.intervalEdit, plan.interval);
    show(w.cutoffEdit, plan.cutoff);
    connection_.write(ops::intervalWriteFrame(plan.params));
    // This pause separates the 'F' 'J' write from the 'F' 'K' write.
    form_.clock().pauseMs(kWritePauseMs);

    show(w.prefixEdit, plan.prefix);
    show(w.fileSnEdit, plan.fileSn);
    connection_.write(ops::prefixWriteFrame(plan.params));
    // The status reads "writing" until the 'F' 'J' acknowledgement replaces it with the written
    // text.
    form_.setStatus(coreText(kWriting));
}

void StaticParamsFeature::onIntervalReply(std::span<const std::uint8_t> packet) {
    const auto reply = link::decodeIntervalReply(packet);
    // A reply the decoder cannot read is ignored.
    if (!reply) return;
    // A write acknowledgement changes only the status and leaves the field values as they are.
    if (std::holds_alternative<link::WriteAcknowledged>(*reply)) {
        form_.setStatus(coreText(kWritten));
        return;
    }
    const auto& values = std::get<link::IntervalValues>(*reply);
    const auto& w = form_.widgets();
    // Each assignment runs the field's check: a value above the limit is refused like a typed
    // one, with its message, and the field shows the reset text.
    w.intervalEdit->setText(QString::number(values.interval));
    w.cutoffEdit->setText(QString::number(values.cutoff));
    form_.setStatus(coreText(kRead));
}

void StaticParamsFeature::onPrefixReply(std::span<const std::uint8_t> packet) {
    const auto reply = link::decodePrefixReply(packet);
    // A reply the decoder cannot read is ignored.
    if (!reply) return;
    const auto* values = std::get_if<link::PrefixValues>(&*reply);
    if (!values) return;  // the acknowledgement of a prefix write changes nothing
    // The prefix is a single byte and the serial is filled from its own bytes. Both are kept
    // through fill(), so an unedited field is written back with exactly these bytes.
    prefix_.fill(bytesOf(std::span(&values->prefix, 1)));
    fileSn_.fill(bytesOf(values->serial));
}

}  // namespace dunel::app
