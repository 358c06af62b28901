// Layout of the serial port group, the firmware group with the identification labels and the
// status strip. Bounds are design-time bounds; formCreate()
// then shrinks the firmware group by 30 pixels.
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/layout_util.h"
#include "app/main_window.h"
#include "app/main_window_style.h"
#include "app/popup_combo.h"

using namespace layout;

void TForm1::buildSerialGroup() {
    QGroupBox* g = group(this, "serialGroup", QCoreApplication::translate("MainWindow", "串行端口"),
                         8, 0, 401, 49);
    w_.serialGroup = g;
    // The port list is read again each time it opens (see ConnectionFeature).
    w_.portCombo = listCombo(new PopupComboBox(g), "ComboBox1", 8, 16, 57, 21);
    slimArrow(w_.portCombo);
    w_.openButton =
        button(g, "Button1", QCoreApplication::translate("MainWindow", "打开串口"), 72, 16, 89, 25);
    w_.refreshInfoButton = button(
        g, "Button17", QCoreApplication::translate("MainWindow", "刷新仪器信息"), 168, 16, 105, 25);
    w_.restoreBaudButton = button(
        g, "Button2", QCoreApplication::translate("MainWindow", "恢复波特率"), 288, 16, 97, 25);
}

void TForm1::buildFirmwareGroup() {
    QGroupBox* g = group(this, "firmwareGroup",
                         QCoreApplication::translate("MainWindow", "固件升级"), 8, 56, 401, 185);
    w_.firmwareGroup = g;

    // Row 1: the firmware path and "选择文件".
    w_.fileCaptionLabel =
        label(g, "fileCaptionLabel", QCoreApplication::translate("MainWindow", "文件："), 8,
              20 + kCaptionDy, 40);
    w_.firmwarePathEdit =
        edit(g, "Edit1",
             QCoreApplication::translate("MainWindow", "选择固件文件路径，升级前请关闭接收机！"),
             48, 20, 249);
    w_.chooseFileButton = button(
        g, "Button3", QCoreApplication::translate("MainWindow", "选择文件"), 304, 18, 89, 25);

    // Row 2: the upgrade device and "开始升级".
    w_.deviceCaptionLabel =
        label(g, "deviceCaptionLabel", QCoreApplication::translate("MainWindow", "升级设备："), 8,
              50 + kCaptionDy, 64);
    w_.upgradeDeviceCombo = listCombo(g, "Dunel", 72, 50, 81);
    w_.startUpgradeButton = button(
        g, "Button4", QCoreApplication::translate("MainWindow", "开始升级"), 304, 48, 89, 25);

    // Row 3: the progress bar.
    w_.progressCaptionLabel =
        label(g, "progressCaptionLabel", QCoreApplication::translate("MainWindow", "进度："), 8,
              80 + kCaptionDy, 40);
    w_.progressBar = new QProgressBar(g);
    w_.progressBar->setObjectName("ProgressBar1");
    w_.progressBar->setGeometry(48, 82, 345, 17);
    w_.progressBar->setRange(0, 100);
    w_.progressBar->setValue(0);
    w_.progressBar->setTextVisible(false);

    // Identification labels: columns at x 8, 136 and 272, rows at y 112 and 136. They are as wide
    // as their column, so the longest identification values fit.
    w_.modelLabel =
        label(g, "Label31", QCoreApplication::translate("MainWindow", "仪器型号："), 8, 112, 124);
    w_.hostFirmwareLabel =
        label(g, "Label22", QCoreApplication::translate("MainWindow", "固件版本："), 136, 112, 132);
    w_.machineNumberLabel =
        label(g, "Label21", QCoreApplication::translate("MainWindow", "机号："), 272, 112, 121);
    w_.moduleTypeLabel =
        label(g, "Label28", QCoreApplication::translate("MainWindow", "模块类型："), 8, 136, 124);
    w_.moduleFirmwareLabel =
        label(g, "Label29", QCoreApplication::translate("MainWindow", "固件版本："), 136, 136, 132);
    w_.moduleHardwareLabel =
        label(g, "Label30", QCoreApplication::translate("MainWindow", "硬件版本："), 272, 136, 121);

    // The firmware loader handshake timer.
    w_.handshakeTimer = new QTimer(this);
    w_.handshakeTimer->setObjectName("Timer2");
    w_.handshakeTimer->setInterval(500);
}

void TForm1::buildStatusStrip() {
    w_.statusCaptionLabel =
        label(this, "statusCaptionLabel", QCoreApplication::translate("MainWindow", "提示信息："),
              312, 626, 73, 25);
    QPalette captionPalette = w_.statusCaptionLabel->palette();
    captionPalette.setColor(QPalette::WindowText, style::statusCaptionColour());
    w_.statusCaptionLabel->setPalette(captionPalette);

    w_.statusLabel = label(this, "Label1", QString(), 384, 626, 385, 25);
    w_.statusLabel->setFont(style::windowFont(style::kStatusFontPixelSize));
    // Top-aligned, so a text that ends in a line break ("...！\r\n") keeps its first line in view.
    w_.statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    w_.statusLabel->setContentsMargins(2, 3, 2, 0);
    w_.statusLabel->setAutoFillBackground(true);
    QPalette statusPalette = w_.statusLabel->palette();
    statusPalette.setColor(QPalette::Window, style::statusBackground());
    w_.statusLabel->setPalette(statusPalette);

    // Spare labels, hidden by formCreate().
    w_.spareLabel36 = label(this, "Label36", QStringLiteral("Label36"), 8, 630, 60);
    w_.spareLabel39 = label(this, "Label39", QStringLiteral("Label39"), 80, 630, 60);
}
