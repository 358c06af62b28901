#include "app/main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/main_window_style.h"
#include "app/prompt_guard.h"

TForm1::TForm1(Prompter& prompter, Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      prompts_(std::make_unique<dunel::app::PromptGuard>(prompter)),
      clock_(clock) {
    setObjectName("Form1");
    setFont(style::windowFont());
    setFixedSize(kWidth, kHeight);

    buildSerialGroup();
    buildFirmwareGroup();
    buildStaticGroup();
    buildRadioGroup();
    buildNotebook();
    buildStatusStrip();

    // The button sets, in their fixed order.
    buttons_ = {w_.openButton,          w_.restoreBaudButton,    w_.chooseFileButton,
                w_.startUpgradeButton,  w_.readStaticButton,     w_.setStaticButton,
                w_.refreshDirButton,    w_.deleteSelectedButton, w_.formatButton,
                w_.readGprsButton,      w_.setGprsButton,        w_.readChannelsButton,
                w_.writeChannelsButton, w_.showDefaultsButton,   w_.passThroughButton,
                w_.refreshInfoButton,   w_.setAirRateButton,     w_.queryAirRateButton,
                w_.setVpnButton,        w_.readVpnButton,        w_.gga1Button,
                w_.gga2Button,          w_.signalTestButton,     w_.clearMonitorButton,
                w_.pauseMonitorButton,  w_.gprsOutputOffButton};

    formCreate();
}

TForm1::~TForm1() {
    // Features first (last added first), while the controls they point to still exist.
    while (!features_.empty()) features_.pop_back();
}

void TForm1::formCreate() {
    // 1. The port list is the connection feature's (it fills portCombo and calls
    //    sortPorts()); the status line starts as when a port key exists.
    setStatus(QCoreApplication::translate("MainWindow", "请先打开对应串口！"));

    // 2. Shrink the firmware group, move the static group up and make it and its grid taller.
    QRect g = w_.firmwareGroup->geometry();
    w_.firmwareGroup->setGeometry(g.x(), g.y(), g.width(), g.height() - 30);
    g = w_.staticGroup->geometry();
    w_.staticGroup->setGeometry(g.x(), g.y() - 30, g.width(), g.height() + 30);
    g = w_.fileGrid->geometry();
    w_.fileGrid->setGeometry(g.x(), g.y(), g.width(), g.height() + 30);

    // 3. The firmware open-dialog's filter.
    firmwareFileFilter_ = QCoreApplication::translate(
        "MainWindow",
        "Dunel固件文件(*.098.kxb)|*.098.kxb|Ardel固件文件(*.088.kxb)|*.088.kxb|"
        "所有文件(*.*)|*.*");

    // 4. Caption.
    setWindowTitle(QApplication::applicationName() + QStringLiteral("V1.3.0"));

    // 5. File grid header row.
    const QStringList fileHeaders = {
        QStringLiteral("0"), QCoreApplication::translate("MainWindow", "文件名"),
        QCoreApplication::translate("MainWindow", "文件大小"),
        QCoreApplication::translate("MainWindow", "建立时间(GPS时间)")};
    for (int c = 0; c < fileHeaders.size(); ++c) w_.fileGrid->setCell(c, 0, fileHeaders[c]);

    // 6. Channel grid header row and channel numbers.
    const QStringList channelHeaders = {QCoreApplication::translate("MainWindow", "频道"),
                                        QCoreApplication::translate("MainWindow", "发射频率MHz"),
                                        QCoreApplication::translate("MainWindow", "接收频率MHz")};
    for (int c = 0; c < channelHeaders.size(); ++c)
        w_.channelGrid->setCell(c, 0, channelHeaders[c]);
    for (int r = 1; r <= 16; ++r) w_.channelGrid->setCell(0, r, QString::number(r - 1));

    // 7. Hidden controls.
    for (QWidget* hidden :
         {static_cast<QWidget*>(w_.prefixCaptionLabel), static_cast<QWidget*>(w_.prefixEdit),
          static_cast<QWidget*>(w_.fileSnCaptionLabel), static_cast<QWidget*>(w_.fileSnEdit),
          static_cast<QWidget*>(w_.spareLabel36), static_cast<QWidget*>(w_.spareLabel39)}) {
        hidden->hide();
    }

    // 8. The static group's "读回参数" 15 down and 120 left, "设置参数" 15 up.
    w_.readStaticButton->move(w_.readStaticButton->pos() + QPoint(-120, 15));
    w_.setStaticButton->move(w_.setStaticButton->pos() + QPoint(0, -15));

    // 9. The upgrade-device combo box.
    w_.upgradeDeviceCombo->clear();
    w_.upgradeDeviceCombo->addItems({QCoreApplication::translate("MainWindow", "主机"),
                                     QCoreApplication::translate("MainWindow", "模块")});
    w_.upgradeDeviceCombo->setCurrentIndex(0);

    // 10. The network page's field enablement is the network feature's (it applies it
    //     when it is added).
}

Prompter& TForm1::prompter() const {
    return *prompts_;
}

void TForm1::setStatus(const QString& text) {
    if (prompts_->abandoned()) return;
    w_.statusLabel->setText(text);
    w_.statusLabel->repaint();
}

QString TForm1::status() const {
    return w_.statusLabel->text();
}

void TForm1::disableAllButtons() {
    for (QPushButton* b : buttons_) b->setEnabled(false);
}

void TForm1::enableAllButtons() {
    for (QPushButton* b : buttons_) b->setEnabled(true);
}

void TForm1::sortPorts() {
    QComboBox* combo = w_.portCombo;
    const QString current = combo->currentText();
    combo->model()->sort(0);
    const int index = combo->findText(current);
    combo->setCurrentIndex(index >= 0 ? index : (combo->count() > 0 ? 0 : -1));
}
