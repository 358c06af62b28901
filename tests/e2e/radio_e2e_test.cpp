// The window against dunel-sim's built-in radio: after pass-through the channel table is read,
// written and read back, and the air rate is set and reported.
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <thread>

#include "app/main_window.h"
#include "app/radio_channels.h"
#include "app/radio_link.h"
#include "app/shell_features.h"
#include "shell_harness.h"

using namespace shell_test;
using dunel::app::RadioChannelsFeature;
using dunel::app::RadioLinkFeature;

class RadioE2eTest : public QObject {
    Q_OBJECT
private slots:
    void channelTableRoundTrip_data();
    void channelTableRoundTrip();
    void airRateSetAndReported();

private:
    struct Bench {
        FakePortMap map;
        QProcess sim;
        ManualClock clock;
        ScriptedPrompter prompter;
        std::unique_ptr<TForm1> form;

        ~Bench() {
            form.reset();
            if (sim.state() != QProcess::NotRunning) {
                sim.terminate();
                if (!sim.waitForFinished(5000)) sim.kill();
                sim.waitForFinished(5000);
            }
        }
        // Starts the simulator on COM7 of the fake port map, then the window, and opens the
        // port (the simulator answers the identification).
        bool start(const QStringList& args) {
            letDataFlow(clock);
            const QString port = QString::fromStdString(map.portsDir()) + "/COM7";
            sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            sim.start(DUNEL_SIM_PATH, QStringList{"--port", "COM7", "--ports-dir",
                                                  QString::fromStdString(map.portsDir())} +
                                          args);
            if (!sim.waitForStarted(10000)) return false;
            QElapsedTimer t;
            t.start();
            while (!QFileInfo::exists(port) && t.elapsed() < 10000) QTest::qWait(20);
            if (!QFileInfo::exists(port)) return false;
            form = std::make_unique<TForm1>(prompter, clock);
            dunel::app::installShellFeatures(*form);
            if (form->widgets().portCombo->currentText() != "COM7") return false;
            form->widgets().openButton->click();
            return form->widgets().openButton->text() == "关闭串口" &&
                   prompter.messages().isEmpty();
        }
        const TForm1::Widgets& w() const { return form->widgets(); }
        QString cell(int col, int row) const { return w().channelGrid->cell(col, row); }
    };
};

void RadioE2eTest::channelTableRoundTrip_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("passThroughStatus");
    QTest::newRow("Dunel") << "dunel" << RadioLinkFeature::kHostModulePassThrough;
    QTest::newRow("Ardel") << "ardel" << RadioLinkFeature::kHostPassThrough;
}

void RadioE2eTest::channelTableRoundTrip() {
    QFETCH(QString, model);
    QFETCH(QString, passThroughStatus);
    Bench b;
    QVERIFY(b.start({"--model", model}));
    b.w().passThroughButton->click();
    QCOMPARE(b.form->status(), passThroughStatus);

    // The radio starts with the 460 MHz defaults.
    b.w().readChannelsButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(b.prompter.messages(), QStringList{RadioChannelsFeature::kAllDefault},
                              10000);
    QCOMPARE(b.form->status(), QString(RadioChannelsFeature::kReadDone));
    QCOMPARE(b.cell(1, 1), QString("459.225"));
    QCOMPARE(b.cell(2, 16), QString("460.725"));

    // Write two changed channels; the radio keeps what it was sent.
    b.w().channelGrid->setCell(1, 1, "463.130");
    b.w().channelGrid->setCell(2, 2, "X");
    b.prompter.clearRecord();
    b.prompter.answerPermission(true);
    b.w().writeChannelsButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(b.prompter.messages(), QStringList{RadioChannelsFeature::kWriteDone},
                              10000);
    QCOMPARE(b.form->status(), QString(RadioChannelsFeature::kWriteDone));

    b.prompter.clearRecord();
    b.w().readChannelsButton->click();
    const QStringList differences{"请注意：频道 0,  发射频率非默认值！",
                                  "请注意：频道 1,  接收频率非默认值！"};
    QTRY_COMPARE_WITH_TIMEOUT(b.prompter.messages(), differences, 10000);
    QCOMPARE(b.cell(1, 1), QString("463.125"));
    QCOMPARE(b.cell(2, 1), QString("459.225"));
    QCOMPARE(b.cell(2, 2), QString("000.000"));
}

void RadioE2eTest::airRateSetAndReported() {
    Bench b;
    QVERIFY(b.start({}));
    // The 500 ms pause really passes, so the radio's two answers arrive as two packets.
    b.clock.onPause([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
    b.w().passThroughButton->click();

    b.w().queryAirRateButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(b.form->status(), QString("现用电台空中波特率：19200"), 10000);

    b.w().airRateCombo->setCurrentIndex(0);
    b.prompter.answerPermission(true);
    b.w().setAirRateButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(b.form->status(), QString("现用电台空中波特率：9600"), 10000);
    QCOMPARE(b.prompter.messages(), QStringList{RadioLinkFeature::kRateWritten});
}

QTEST_MAIN(RadioE2eTest)
#include "radio_e2e_test.moc"
