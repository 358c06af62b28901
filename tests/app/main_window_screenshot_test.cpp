// Renders the main window offscreen (QWidget::grab) to PNG files: the window in each of its
// languages with each notebook page in front, and the permission dialog. The files go to
// $DUNEL_SCREENSHOT_DIR when it is set (docs/make-screenshot.sh uses it to refresh the
// screenshots under docs/), else to a temporary folder. The window is built as main() builds
// it: the language installed first, then Fusion and the window's font.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "app/dialogs/permission_dialog.h"
#include "app/main_window.h"
#include "app/main_window_style.h"
#include "app/qt_translations.h"
#include "app/shell_features.h"
#include "shell_harness.h"
#include "support/manual_clock.h"
#include "support/scripted_prompter.h"

Q_DECLARE_METATYPE(dunel::ops::TextLanguage)

class MainWindowScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QApplication::setApplicationName("Dunel Desk");
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setFont(style::windowFont());
        const QByteArray dir = qgetenv("DUNEL_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            outDir_ = QString::fromLocal8Bit(dir);
        } else {
            QVERIFY(tmp_.isValid());
            outDir_ = tmp_.path();
        }
        QVERIFY(QDir().mkpath(outDir_));
    }

    void cleanupTestCase() {
        dunel::app::installLanguage(*qApp, dunel::ops::TextLanguage::SimplifiedChinese);
    }

    // main-window.png (simplified Chinese), main-window-en.png and main-window-zh_TW.png, and
    // the same with the VPN and the other page in front (-vpn, -other).
    void windowPages_data() {
        QTest::addColumn<dunel::ops::TextLanguage>("language");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("file");
        const QList<QPair<dunel::ops::TextLanguage, QString>> languages = {
            {dunel::ops::TextLanguage::SimplifiedChinese, ""},
            {dunel::ops::TextLanguage::English, "-en"},
            {dunel::ops::TextLanguage::TraditionalChinese, "-zh_TW"}};
        const QStringList pages = {"", "-vpn", "-other"};
        for (const auto& [language, suffix] : languages) {
            for (int page = 0; page < pages.size(); ++page) {
                const QString file = "main-window" + suffix + pages[page] + ".png";
                QTest::newRow(qPrintable(file)) << language << page << file;
            }
        }
    }

    void windowPages() {
        QFETCH(dunel::ops::TextLanguage, language);
        QFETCH(int, page);
        QFETCH(QString, file);
        QVERIFY(dunel::app::installLanguage(*qApp, language));
        ScriptedPrompter prompter;
        ManualClock clock;
        // As on a machine with two serial ports, with the start-up state the features give
        // (the port list, the network page's field enablement).
        shell_test::FakePortMap map;
        map.addName("COM10");
        map.addName("COM3");
        TForm1 window(prompter, clock);
        dunel::app::installShellFeatures(window);
        window.widgets().notebook->setCurrentIndex(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QImage image = window.grab().toImage();
        QCOMPARE(image.size(), QSize(TForm1::kWidth, TForm1::kHeight));
        const QString path = QDir(outDir_).filePath(file);
        QVERIFY2(image.save(path), qPrintable(path));
        qInfo("wrote %s", qPrintable(path));
    }

    // The window with the longest texts the features write, to look for clipping.
    void filledWindow() {
        QVERIFY(dunel::app::installLanguage(*qApp, dunel::ops::TextLanguage::SimplifiedChinese));
        ScriptedPrompter prompter;
        ManualClock clock;
        TForm1 window(prompter, clock);
        const TForm1::Widgets& w = window.widgets();
        w.portCombo->addItem("COM96");
        w.modelLabel->setText("仪器型号：DunelS");
        w.hostFirmwareLabel->setText("固件版本：2.55      CS");
        w.machineNumberLabel->setText("机号：8888888");
        w.moduleTypeLabel->setText("模块类型: UHF-X");
        w.moduleFirmwareLabel->setText("固件版本：2.55");
        w.moduleHardwareLabel->setText("硬件版本：2.55");
        w.gprsModuleLabel->setText("GPRS模块：DTL800C");
        w.openButton->setText("关闭串口");
        w.firmwarePathEdit->setText("/home/survey/firmware/main.098.kxb");
        w.progressBar->setRange(0, 1000);
        w.progressBar->setValue(768);
        for (int r = 1; r <= 3; ++r) {
            w.fileGrid->setCell(0, r, QString::number(r));
            w.fileGrid->setCell(1, r, QString("A001000%1.DAT").arg(r));
            w.fileGrid->setCell(2, r, "20480k");
            w.fileGrid->setCell(3, r, "2009年12月28日23时59分");
        }
        for (int r = 1; r <= 16; ++r) {
            w.channelGrid->setCell(1, r, "459.225");
            w.channelGrid->setCell(2, r, "460.725");
        }
        window.setStatus("升级中，不要关闭接收机和本软件，请稍候！");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString path = QDir(outDir_).filePath("main-window-filled.png");
        QVERIFY2(window.grab().save(path), qPrintable(path));
        qInfo("wrote %s", qPrintable(path));
    }

    void permissionDialog() {
        QVERIFY(dunel::app::installLanguage(*qApp, dunel::ops::TextLanguage::SimplifiedChinese));
        ScriptedPrompter prompter;
        ManualClock clock;
        TForm1 window(prompter, clock);
        TForm2 dialog(&window);
        dialog.passwordEdit()->setText("quill");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage image = dialog.grab().toImage();
        const QString path = QDir(outDir_).filePath("permission-dialog.png");
        QVERIFY2(image.save(path), qPrintable(path));
        qInfo("wrote %s", qPrintable(path));
    }

private:
    QTemporaryDir tmp_;
    QString outDir_;
};

QTEST_MAIN(MainWindowScreenshotTest)
#include "main_window_screenshot_test.moc"
