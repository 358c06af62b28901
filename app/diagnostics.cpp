/*
 * Connects the buttons of the diagnostics page and the notebook's page changes to handlers. These
 * handlers write receiver commands through the ConnectionFeature and switch the window's
 * monitorEnabled flag. Command buttons first check requirePortOpen, and writeSteps sends a list of
 * console steps, pausing on the window's clock after each step that asks for it. The signal-test
 * and pause buttons keep their state in their captions, so each click compares the caption and
 * flips it. context_ is the context of every connection, so they end with this feature.
 */
#include "app/diagnostics.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "app/clock.h"
#include "app/connection.h"
#include "app/core_text.h"
#include "app/main_window.h"
#include "app/receive_handler.h"
#include "link/network_records.h"
#include "ops/console.h"

namespace dunel::app {

DiagnosticsFeature::DiagnosticsFeature(TForm1& form, ConnectionFeature& connection)
    : form_(form), connection_(connection) {
    const auto& w = form_.widgets();
    // Seeded from the notebook so that the first page change reports the page that was actually
    // left.
    currentPage_ = w.notebook->currentIndex();
    QObject::connect(w.gga1Button, &QPushButton::clicked, &context_, [this] { ggaOutput(1); });
    QObject::connect(w.gga2Button, &QPushButton::clicked, &context_, [this] { ggaOutput(2); });
    QObject::connect(w.gprsOutputOffButton, &QPushButton::clicked, &context_,
                     [this] { outputOff(); });
    QObject::connect(w.signalTestButton, &QPushButton::clicked, &context_,
                     [this] { toggleSignalTest(); });
    QObject::connect(w.clearMonitorButton, &QPushButton::clicked, &context_,
                     [this] { clearMonitor(); });
    QObject::connect(w.pauseMonitorButton, &QPushButton::clicked, &context_,
                     [this] { togglePause(); });
    // currentPage_ is updated before onPageLeft runs, so the handler sees the page left; going
    // from page 2 to page 0 calls onPageLeft(2).
    QObject::connect(w.notebook, &QTabWidget::currentChanged, &context_, [this](int index) {
        const int left = currentPage_;
        currentPage_ = index;
        onPageLeft(left);
    });
}

void DiagnosticsFeature::ggaOutput(int port) {
    if (!connection_.requirePortOpen()) return;
    // Any port number other than 2 selects COM1.
    writeSteps(ops::ggaOutputSteps(port == 2 ? ops::GgaOutput::Com2 : ops::GgaOutput::Com1));
}

void DiagnosticsFeature::outputOff() {
    if (!connection_.requirePortOpen()) return;
    writeSteps(ops::ggaOutputSteps(ops::GgaOutput::Off));
}

void DiagnosticsFeature::writeSteps(const std::vector<ops::ConsoleStep>& steps) {
    for (const ops::ConsoleStep& step : steps) {
        connection_.write(step.bytes);
        // A step with a zero or negative pause is followed by the next step at once.
        if (step.pauseAfterMs > 0) form_.clock().pauseMs(step.pauseAfterMs);
    }
}

void DiagnosticsFeature::toggleSignalTest() {
    if (!connection_.requirePortOpen()) return;
    // The caption is the state: it starts with the window's own "测试GPRS信号强度", and only
    // this page puts "停止测试GPRS信号强度" on it.
    QPushButton* button = form_.widgets().signalTestButton;
    // Any caption other than the stop text, including the window's starting caption, counts as the
    // test not running.
    if (button->text() != ReceiveHandler::caption(kStopSignalTestCaption)) {
        connection_.write(link::signalTestFrame(true));
        form_.setStatus(coreText(ops::kSignalTestStartedStatus));
        button->setText(ReceiveHandler::caption(kStopSignalTestCaption));
    } else {
        connection_.write(link::signalTestFrame(false));
        form_.setStatus(coreText(ops::kSignalTestStoppedStatus));
        button->setText(ReceiveHandler::caption(kSignalTestCaption));
    }
}

void DiagnosticsFeature::clearMonitor() {
    form_.widgets().monitorMemo->clear();
}

void DiagnosticsFeature::togglePause() {
    QPushButton* button = form_.widgets().pauseMonitorButton;
    if (!ReceiveHandler::displayPaused(button)) {
        button->setText(ReceiveHandler::caption(kContinueCaption));
        form_.monitorEnabled = false;
    } else {
        button->setText(ReceiveHandler::caption(ReceiveHandler::kPauseCaption));
        form_.monitorEnabled = true;
    }
}

void DiagnosticsFeature::onPageLeft(int left) {
    const auto& w = form_.widgets();
    // The page, not its caption, which follows the language.
    if (w.notebook->widget(left) == w.otherPage)
        form_.monitorEnabled = false;
    else
        form_.monitorEnabled = !ReceiveHandler::displayPaused(w.pauseMonitorButton);
}

}  // namespace dunel::app
