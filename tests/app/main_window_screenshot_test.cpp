// Renders the main window offscreen (QWidget::grab) to PNG files: the window with each notebook
// page in front, and the permission dialog. The files go to $DUNEL_SCREENSHOT_DIR when it is set
// (docs/make-screenshot.sh uses it to refresh docs/main-window.png), else to a temporary folder.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "app/dialogs/permission_dialog.h"
#include "app/main_window.h"
#include "support/manual_clock.h"
#include "support/scripted_prompter.h"

class MainWindowScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QApplication::setApplicationName("Dunel Desk");
        const QByteArray dir = qgetenv("DUNEL_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            outDir_ = QString::fromLocal8Bit(dir);
        } else {
            QVERIFY(tmp_.isValid());
            outDir_ = tmp_.path();
        }
        QVERIFY(QDir().mkpath(outDir_));
    }

    void windowPages_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("file");
        QTest::newRow("GPRS page") << 0 << "main-window.png";
        QTest::newRow("VPN page") << 1 << "main-window-vpn.png";
        QTest::newRow("other page") << 2 << "main-window-other.png";
    }

    void windowPages() {
        QFETCH(int, page);
        QFETCH(QString, file);
        ScriptedPrompter prompter;
        ManualClock clock;
        TForm1 window(prompter, clock);
        // As on a machine with two serial ports.
        window.widgets().portCombo->addItems({"COM10", "COM3"});
        window.widgets().portCombo->setCurrentIndex(0);
        window.widgets().notebook->setCurrentIndex(page);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QImage image = window.grab().toImage();
        QCOMPARE(image.size(), QSize(TForm1::kWidth, TForm1::kHeight));
        const QString path = QDir(outDir_).filePath(file);
        QVERIFY2(image.save(path), qPrintable(path));
        qInfo("wrote %s", qPrintable(path));
    }

    void permissionDialog() {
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
