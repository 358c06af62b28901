// The "其它设置" page: GGA output on the receiver's COM1 or COM2, switching the GPRS output off,
// the GPRS signal-strength test, and the controls of the monitor memo (clear, pause, and the
// monitor switch that follows the notebook's page changes).
#pragma once

#include <QObject>
#include <QtGlobal>
#include <vector>

#include "app/receive_handler.h"
#include "ops/console.h"

class TForm1;

namespace dunel::app {

class ConnectionFeature;

class DiagnosticsFeature {
public:
    DiagnosticsFeature(TForm1& form, ConnectionFeature& connection);

    DiagnosticsFeature(const DiagnosticsFeature&) = delete;
    DiagnosticsFeature& operator=(const DiagnosticsFeature&) = delete;

    // "COM1输出GGA" / "COM2输出GGA": board packet, 100 ms, log command, 100 ms, saveconfig.
    void ggaOutput(int port);
    // "关闭GPRS输出": "Unlogall", 500 ms, the output-off board packet.
    void outputOff();
    // "测试GPRS信号强度" / "停止测试GPRS信号强度".
    void toggleSignalTest();
    // "清除显示".
    void clearMonitor();
    // "暂停显示" / "继续显示".
    void togglePause();
    // The notebook switched from page `left` to another: leaving "其它设置" switches the
    // monitor off; leaving any other page switches it on unless the display is paused.
    void onPageLeft(int left);

    static constexpr const char* kSignalTestCaption =
        QT_TRANSLATE_NOOP("DiagnosticsFeature", "测试GPRS信号强度");
    static constexpr const char* kStopSignalTestCaption =
        QT_TRANSLATE_NOOP("DiagnosticsFeature", "停止测试GPRS信号强度");
    static constexpr const char* kContinueCaption = ReceiveHandler::kContinueCaption;

private:
    // The console steps of ops/console.h: each write, then its pause.
    void writeSteps(const std::vector<ops::ConsoleStep>& steps);

    TForm1& form_;
    ConnectionFeature& connection_;
    // The notebook reports a page change after the switch; the page being left is the one
    // that was current before.
    int currentPage_ = 0;
    QObject context_;
};

}  // namespace dunel::app
