// The fixture of the end-to-end tests: dunel-sim started as a child process on COM7 of a fake
// port map, and the real window with every feature once the simulator's port is listed.
#pragma once

#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <memory>

#include "app/main_window.h"
#include "app/shell_features.h"
#include "shell_harness.h"

namespace shell_test {

struct SimWindow {
    FakePortMap map;
    QProcess sim;
    ManualClock clock;
    ScriptedPrompter prompter;
    std::unique_ptr<TForm1> form;

    SimWindow() { letDataFlow(clock); }
    ~SimWindow() {
        form.reset();
        stopSim();
    }
    SimWindow(const SimWindow&) = delete;
    SimWindow& operator=(const SimWindow&) = delete;

    void stopSim() {
        if (sim.state() == QProcess::NotRunning) return;
        sim.terminate();
        if (!sim.waitForFinished(5000)) sim.kill();
        sim.waitForFinished(5000);
    }

    // Starts the simulator on COM7 with the extra arguments, then builds the window with its
    // features once the port is there; true when COM7 is the port chosen in the list.
    bool start(const QStringList& args) {
        const QString ports = QString::fromStdString(map.portsDir());
        const QString port = ports + "/COM7";
        sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim.start(DUNEL_SIM_PATH, QStringList{"--port", "COM7", "--ports-dir", ports} + args);
        if (!sim.waitForStarted(10000)) return false;
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(port) && t.elapsed() < 10000) QTest::qWait(20);
        if (!QFileInfo::exists(port)) return false;
        form = std::make_unique<TForm1>(prompter, clock);
        dunel::app::installShellFeatures(*form);
        return w().portCombo->currentText() == "COM7";
    }

    // Presses "打开串口"; true when the port opened and the identification asked nothing.
    bool openPort() {
        w().openButton->click();
        return w().openButton->text() == "关闭串口" && prompter.prompts().isEmpty();
    }

    const TForm1::Widgets& w() const { return form->widgets(); }
};

}  // namespace shell_test
