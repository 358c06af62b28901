#include "app/diagnostics.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "app/clock.h"
#include "app/connection.h"
#include "app/main_window.h"
#include "app/receive_handler.h"
#include "link/network_records.h"
#include "ops/console.h"

namespace dunel::app {
namespace {

constexpr const char* kOtherPageCaption = "其它设置";

}  // namespace

DiagnosticsFeature::DiagnosticsFeature(TForm1& form, ConnectionFeature& connection)
    : form_(form), connection_(connection) {
    const auto& w = form_.widgets();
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
    QObject::connect(w.notebook, &QTabWidget::currentChanged, &context_, [this](int index) {
        const int left = currentPage_;
        currentPage_ = index;
        onPageLeft(left);
    });
}

void DiagnosticsFeature::ggaOutput(int port) {
    if (!connection_.requirePortOpen()) return;
    writeSteps(ops::ggaOutputSteps(port == 2 ? ops::GgaOutput::Com2 : ops::GgaOutput::Com1));
}

void DiagnosticsFeature::outputOff() {
    if (!connection_.requirePortOpen()) return;
    writeSteps(ops::ggaOutputSteps(ops::GgaOutput::Off));
}

void DiagnosticsFeature::writeSteps(const std::vector<ops::ConsoleStep>& steps) {
    for (const ops::ConsoleStep& step : steps) {
        connection_.write(step.bytes);
        if (step.pauseAfterMs > 0) form_.clock().pauseMs(step.pauseAfterMs);
    }
}

void DiagnosticsFeature::toggleSignalTest() {
    if (!connection_.requirePortOpen()) return;
    QPushButton* button = form_.widgets().signalTestButton;
    if (button->text() == QString::fromUtf8(kSignalTestCaption)) {
        connection_.write(link::signalTestFrame(true));
        form_.setStatus(QString::fromUtf8(ops::kSignalTestStartedStatus));
        button->setText(QString::fromUtf8(kStopSignalTestCaption));
    } else {
        connection_.write(link::signalTestFrame(false));
        form_.setStatus(QString::fromUtf8(ops::kSignalTestStoppedStatus));
        button->setText(QString::fromUtf8(kSignalTestCaption));
    }
}

void DiagnosticsFeature::clearMonitor() {
    form_.widgets().monitorMemo->clear();
}

void DiagnosticsFeature::togglePause() {
    QPushButton* button = form_.widgets().pauseMonitorButton;
    if (button->text() == QString::fromUtf8(ReceiveHandler::kPauseCaption)) {
        button->setText(QString::fromUtf8(kContinueCaption));
        form_.monitorEnabled = false;
    } else {
        button->setText(QString::fromUtf8(ReceiveHandler::kPauseCaption));
        form_.monitorEnabled = true;
    }
}

void DiagnosticsFeature::onPageLeft(int left) {
    const auto& w = form_.widgets();
    if (w.notebook->tabText(left) == QString::fromUtf8(kOtherPageCaption))
        form_.monitorEnabled = false;
    else
        form_.monitorEnabled =
            w.pauseMonitorButton->text() == QString::fromUtf8(ReceiveHandler::kPauseCaption);
}

}  // namespace dunel::app
