#include "app/connection.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <array>
#include <functional>
#include <string>
#include <utility>

#include "app/clock.h"
#include "app/core_text.h"
#include "app/identification.h"
#include "app/main_window.h"
#include "app/open_failure.h"
#include "app/popup_combo.h"
#include "app/port_list.h"
#include "app/prompt_guard.h"
#include "app/prompts.h"
#include "app/sync_read.h"
#include "app/wire_log.h"
#include "comm/Comm32.h"
#include "link/board_packet.h"
#include "link/sync_reply.h"
#include "ops/console.h"
#include "ops/identity.h"
#include "ops/session.h"

namespace dunel::app {

namespace kc = KestrinComm32;

namespace {

constexpr const char* kOpenCaption = QT_TRANSLATE_NOOP("ConnectionFeature", "打开串口");
constexpr const char* kCloseCaption = QT_TRANSLATE_NOOP("ConnectionFeature", "关闭串口");
constexpr const char* kNoPorts = QT_TRANSLATE_NOOP("ConnectionFeature", "该电脑无可用串口！");
constexpr const char* kChoosePort = QT_TRANSLATE_NOOP("ConnectionFeature", "请先打开对应串口！");

// A text of this feature in the chosen language.
QString shown(const char* source) {
    return QCoreApplication::translate("ConnectionFeature", source);
}

// Runs a function when the watched window receives its close event (before it is hidden).
class WindowCloseWatcher : public QObject {
public:
    explicit WindowCloseWatcher(std::function<void()> onClose) : onClose_(std::move(onClose)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && onClose_) onClose_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onClose_;
};

// The hourglass for the length of a synchronous wait, restored on every way out.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

ConnectionFeature::ConnectionFeature(TForm1& form) : form_(form) {
    configureDevice();
    const auto& w = form_.widgets();
    QObject::connect(w.openButton, &QPushButton::clicked, &eventContext_,
                     [this] { toggleConnection(); });
    QObject::connect(w.restoreBaudButton, &QPushButton::clicked, &eventContext_,
                     [this] { restoreReceiverBaud(); });
    // Closing the window closes an open port as "关闭串口" does, while the other features
    // still exist to hear the notice.
    closeWatcher_ = std::make_unique<WindowCloseWatcher>([this] {
        if (shownOpen()) closePort();
    });
    form_.installEventFilter(closeWatcher_.get());
    fillPortList();
    if (auto* combo = dynamic_cast<PopupComboBox*>(w.portCombo))
        combo->setBeforePopup([this] { refreshPortList(); });
}

ConnectionFeature::~ConnectionFeature() {
    form_.removeEventFilter(closeWatcher_.get());
    if (auto* combo = dynamic_cast<PopupComboBox*>(form_.widgets().portCombo))
        combo->setBeforePopup({});
    // Stop the events first: the handlers reach into the window.
    device_.setOnCommNotify({});
    device_.setOnPackage({});
    // A port still open (the window destroyed without being closed) is closed by the user
    // all the same: its unsent output is dropped, and whoever still listens hears it.
    if (device_.Active() && shownOpen()) {
        closeDevice();
        emit events_.portClosed(PortCloseReason::ByUser);
    }
}

// Port 1 with the receiver's settings at 19200 bit/s (see configureReceiverDevice). Events reach
// the window's thread through its event queue, in posting order.
void ConnectionFeature::configureDevice() {
    device_.setPoster([ctx = &eventContext_](std::function<void()> fn) {
        QMetaObject::invokeMethod(ctx, std::move(fn), Qt::QueuedConnection);
    });
    device_.setPortNo(1);
    ops::configureReceiverDevice(device_, 19200);
    device_.setOnCommNotify(
        [this](kc::TRkCustomCommDevice*, int notifyType) { onCommNotify(notifyType); });
}

void ConnectionFeature::fillPortList() {
    form_.setStatus(shown(loadPortList() ? kChoosePort : kNoPorts));
    QComboBox* combo = form_.widgets().portCombo;
    if (combo->count() > 0) combo->setCurrentIndex(0);
}

bool ConnectionFeature::loadPortList() {
    QComboBox* combo = form_.widgets().portCombo;
    const auto ports = listedPorts();
    combo->clear();
    if (!ports) return false;
    for (const ListedPort& port : *ports) {
        combo->addItem(QString::fromStdString(port.name));
        combo->setItemData(combo->count() - 1, QString::fromStdString(port.details),
                           Qt::ToolTipRole);
    }
    form_.sortPorts();
    return true;
}

void ConnectionFeature::refreshPortList() {
    QComboBox* combo = form_.widgets().portCombo;
    if (shownOpen()) return;
    const QString chosen = combo->currentText();
    const bool readable = loadPortList();
    // The start-up texts follow whether the ports can be read at all; any other status
    // (the last operation's result) stays.
    if (!readable)
        form_.setStatus(shown(kNoPorts));
    else if (form_.status() == shown(kNoPorts))
        form_.setStatus(shown(kChoosePort));
    const int index = combo->findText(chosen);
    combo->setCurrentIndex(index >= 0 ? index : (combo->count() > 0 ? 0 : -1));
}

bool ConnectionFeature::selectPort(const QString& name) {
    QComboBox* combo = form_.widgets().portCombo;
    const int index = combo->findText(name);
    if (index < 0) return false;
    combo->setCurrentIndex(index);
    return true;
}

void ConnectionFeature::setWireLog(std::shared_ptr<WireLog> log) {
    wireLog_ = std::move(log);
    if (!wireLog_) {
        device_.Comm()->fSetWireTap(nullptr);
        return;
    }
    device_.Comm()->fSetWireTap([log = wireLog_](kc::TWireDirection direction,
                                                 const std::uint8_t* data, std::size_t count) {
        log->bytes(direction == kc::TWireDirection::Sent ? WireLog::Direction::Sent
                                                         : WireLog::Direction::Received,
                   {data, count});
    });
}

bool ConnectionFeature::requirePortOpen() {
    if (device_.Active()) return true;
    form_.prompter().message(shown(kPortNotOpen));
    return false;
}

// The driver keeps bytes written while the port is closed and sends them when a port opens
// next, so nothing is handed to it then: a closed port (lost while a prompt was open) takes
// no request meant for the receiver that was on it, and neither does any port while the
// operation that lost it goes on.
void ConnectionFeature::write(std::span<const std::uint8_t> bytes) {
    if (!device_.Active() || form_.promptGuard().abandoned()) return;
    device_.Write(bytes.data(), static_cast<int>(bytes.size()));
}

// The button's caption is the connection's state as the user sees it. It starts with the
// window's own caption; only this feature puts "关闭串口" on it.
bool ConnectionFeature::shownOpen() const {
    return form_.widgets().openButton->text() == shown(kCloseCaption);
}

void ConnectionFeature::toggleConnection() {
    if (shownOpen())
        closePort();
    else
        openPort();
}

void ConnectionFeature::openPort() {
    // Whatever an earlier loss abandoned is over: opening is a new operation of the user's.
    form_.promptGuard().reset();
    const auto& w = form_.widgets();
    const QString digits = w.portCombo->currentText().mid(3);
    bool ok = false;
    const int portNo = digits.toInt(&ok);
    if (!ok) {
        form_.prompter().message(QString("'%1' is not a valid integer value").arg(digits));
        return;
    }
    device_.setPortNo(portNo);
    // Noted before the device opens, so that the note comes before the first bytes.
    const std::string portName = "COM" + std::to_string(portNo);
    if (wireLog_) wireLog_->note(portName + " opening");
    try {
        device_.setActive(true);
    } catch (const kc::EComm32Error& e) {
        if (wireLog_) wireLog_->note(portName + " not opened: " + e.what());
        form_.prompter().message(openFailureText(QString::fromUtf8(e.what()), portNo));
        return;
    }
    IdentificationFeature::resetFirmwareGroupLabels(form_);
    w.portCombo->setEnabled(false);
    w.openButton->setText(shown(kCloseCaption));
    form_.setStatus(QCoreApplication::translate("ConnectionFeature", "已打开串口%1").arg(portNo));

    // Quieten the receiver's positioning board before asking who the receiver is.
    ops::quieten(form_.clock(), [this](std::span<const std::uint8_t> b) { write(b); });

    if (auto* ident = form_.feature<IdentificationFeature>()) {
        ident->readInstrumentInfo();
        ident->readProductInfo();
    }
}

void ConnectionFeature::closePort() {
    closeDevice();
    form_.setStatus(QCoreApplication::translate("ConnectionFeature", "已关闭串口!"));
    emit events_.portClosed(PortCloseReason::ByUser);
}

// Bytes still queued for the port are dropped first: they were meant for the receiver on this
// port and must never go out on the next port opened.
void ConnectionFeature::closeDevice() {
    device_.PurgeWrite(true);
    try {
        device_.setActive(false);
    } catch (const kc::EComm32Error&) {
        // Closing always ends in the closed state; there is nothing the user could do.
    }
    if (wireLog_) wireLog_->note("COM" + std::to_string(device_.PortNo()) + " closed");
    showClosed();
}

void ConnectionFeature::showClosed() {
    const auto& w = form_.widgets();
    w.openButton->setText(shown(kOpenCaption));
    w.portCombo->setEnabled(true);
}

void ConnectionFeature::restoreReceiverBaud() {
    if (!requirePortOpen()) return;
    // Packet delivery goes off before the request is written, so that a quick reply is not
    // cut into a packet and lost while the switch happens; it is back on at every way out.
    PacketDeliveryOff off(device_);
    write(link::kRestoreBaudRequest);
    form_.setStatus(coreText(ops::kRestoringBaudStatus));
    SyncResult r;
    {
        WaitCursor hourglass;
        r = waitForReply(device_, form_.clock(), link::SyncReply::RestoreBaud);
    }
    // The same message whether the reply came or the time ran out; a lost port is reported
    // once by onCommNotify, not as a restored baud rate.
    if (r.outcome != WaitOutcome::PortLost)
        form_.prompter().message(coreText(ops::kRestoredBaudMessage));
}

// A device that disappears while open (USB adapter pulled, pty peer gone) is closed here and
// the user is told, instead of leaving a port that looks open and answers nothing.
void ConnectionFeature::onCommNotify(int notifyType) {
    if ((notifyType & kc::EV_RXCHAR) && device_.Active()) emit events_.bytesArrived();
    if (!device_.DeviceGone() || !shownOpen()) return;
    const int portNo = device_.PortNo();
    // What was written after the device went can never reach it; the driver would send it to
    // the next port that is opened.
    closeDevice();
    form_.setStatus(
        QCoreApplication::translate("ConnectionFeature", "串口COM%1已断开!").arg(portNo));
    // A prompt is open when its modal loop delivered this: its operation ends here, and the
    // status line keeps the text above.
    form_.promptGuard().portLost();
    emit events_.portClosed(PortCloseReason::Lost);
    form_.promptGuard().lossMessage(coreText(kPortLost));
}

}  // namespace dunel::app
