// Layout of the tabbed notebook: "GPRS参数设置", "VPN参数设置" and "其它设置".
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "app/layout_util.h"
#include "app/main_window.h"

using namespace layout;

namespace {

// Width of a page's group box; a page is 345 pixels wide.
constexpr int kPageGroupWidth = 337;
// Distance between the rows of the GPRS page.
constexpr int kRowPitch = 23;

}  // namespace

// The notebook sits at x 416, to the right of the 401-pixel-wide groups. Each page is a parentless
// QWidget until addTab reparents it into the notebook, which then owns it. The build*Page calls
// come after addTab, so their controls are placed into pages the notebook already holds.
void TForm1::buildNotebook() {
    auto* notebook = new QTabWidget(this);
    notebook->setObjectName("PageControl1");
    notebook->setGeometry(416, 56, 353, 305);
    notebook->setUsesScrollButtons(false);
    w_.notebook = notebook;

    w_.gprsPage = new QWidget;
    w_.gprsPage->setObjectName("TabSheet1");
    w_.vpnPage = new QWidget;
    w_.vpnPage->setObjectName("TabSheet2");
    w_.otherPage = new QWidget;
    w_.otherPage->setObjectName("TabSheet3");
    notebook->addTab(w_.gprsPage, QCoreApplication::translate("MainWindow", "GPRS参数设置"));
    notebook->addTab(w_.vpnPage, QCoreApplication::translate("MainWindow", "VPN参数设置"));
    notebook->addTab(w_.otherPage, QCoreApplication::translate("MainWindow", "其它设置"));
    // Index 0 makes the GPRS page the one shown at start.
    notebook->setCurrentIndex(0);

    buildGprsPage(w_.gprsPage);
    buildVpnPage(w_.vpnPage);
    buildOtherPage(w_.otherPage);
}

// A page is 345 pixels wide, so the 337-pixel group starting at x 4 leaves 4 pixels on each side.
// With y starting at 18 and kRowPitch 23, the rows fall at 18, 41, 64, 87, 110, 133, 156, 179 and
// 202. The button row is at 202 + 27 = 229, and its 25-pixel buttons end at 254, inside the
// 266-pixel group. Every field's right edge is 329, for example 248 + 81 and 192 + 137, which
// leaves an 8-pixel margin to the group's edge.
void TForm1::buildGprsPage(QWidget* page) {
    QGroupBox* g = group(page, "gprsGroup", QCoreApplication::translate("MainWindow", "GPRS设置"),
                         4, 2, kPageGroupWidth, 266);
    w_.gprsGroup = g;

    // Rows kRowPitch apart. Two columns of short fields: captions at x 8 and 176, fields at x 72
    // and 248.
    int y = 18;
    // A caption is 17 pixels high at y + 2, and a field is 21 pixels high at y, so the caption
    // sits 2 pixels inside the field on top and bottom.
    w_.networkModeCaptionLabel =
        label(g, "networkModeCaptionLabel", QCoreApplication::translate("MainWindow", "网络模式："),
              8, y + kCaptionDy, 64);
    // No item is selected, so currentIndex() stays -1 while the edit text reads "QVX".
    w_.networkModeCombo =
        editableCombo(g, "ComboBox2", {QStringLiteral("VRS"), QStringLiteral("QVX")},
                      QStringLiteral("QVX"), 72, y, 89);
    w_.commModeCaptionLabel =
        label(g, "commModeCaptionLabel", QCoreApplication::translate("MainWindow", "通讯方式："),
              176, y + kCaptionDy, 64);
    w_.commModeCombo = editableCombo(
        g, "ComboBox3", {QStringLiteral("GPRS"), QStringLiteral("GSM"), QStringLiteral("CDMA")},
        QStringLiteral("GPRS"), 248, y, 81);

    y += kRowPitch;
    w_.userGroupCaptionLabel =
        label(g, "userGroupCaptionLabel", QCoreApplication::translate("MainWindow", "用户组号："),
              8, y + kCaptionDy, 64);
    w_.userGroupEdit = edit(g, "Edit5", QStringLiteral("0020001"), 72, y, 89);
    w_.smallGroupCaptionLabel =
        label(g, "smallGroupCaptionLabel",
              QCoreApplication::translate("MainWindow", "小  组 号 ："), 176, y + kCaptionDy, 68);
    w_.smallGroupEdit = edit(g, "Edit6", QStringLiteral("001"), 248, y, 81);

    y += kRowPitch;
    w_.serverIpCaptionLabel =
        label(g, "serverIpCaptionLabel", QCoreApplication::translate("MainWindow", "服务器IP："), 8,
              y + kCaptionDy, 64);
    w_.serverIpEdit = edit(g, "Edit7", QString::fromLatin1(kDefaultServerIp), 72, y, 97);
    w_.serverPortCaptionLabel = label(g, "serverPortCaptionLabel",
                                      QCoreApplication::translate("MainWindow", "   端    口  ："),
                                      176, y + kCaptionDy, 68);
    w_.serverPortEdit = edit(g, "Edit8", QStringLiteral("9000"), 248, y, 81);

    y += kRowPitch;
    w_.useDomainCheck =
        check(g, "CheckBox2", QCoreApplication::translate("MainWindow", "使用服务器网址方式"), 8,
              y + kCaptionDy, 132);
    // The domain field runs from x 144 to 329, ending level with the fields of the right column.
    w_.domainEdit = edit(g, "Edit20", QString::fromLatin1(kDefaultServerDomain), 144, y, 185);

    y += kRowPitch;
    // The check box is 321 pixels wide, the whole row from x 8 to the 329 edge.
    w_.gsmMasterCheck = check(
        g, "CheckBox1",
        QCoreApplication::translate("MainWindow", "使用GSM拨号方式时本机是否是主机（做基站）"), 8,
        y + kCaptionDy, 321);

    // Long captions: fields at x 192.
    y += kRowPitch;
    w_.phoneCaptionLabel =
        label(g, "phoneCaptionLabel",
              QCoreApplication::translate("MainWindow", "基站或拨号接入服务器电话号码："), 8,
              y + kCaptionDy, 184);
    w_.phoneEdit = edit(g, "Edit9", QStringLiteral("1234567890"), 192, y, 137);

    y += kRowPitch;
    w_.apnCaptionLabel =
        label(g, "apnCaptionLabel",
              QCoreApplication::translate("MainWindow", "网 络 运 营 商 简 称（PDP）："), 8,
              y + kCaptionDy, 184);
    w_.apnEdit = edit(g, "Edit10", QStringLiteral("CMNET"), 192, y, 137);

    // VRS (NTRIP) account.
    y += kRowPitch;
    w_.vrsUserCaptionLabel =
        label(g, "vrsUserCaptionLabel", QCoreApplication::translate("MainWindow", "V R S用户名："),
              8, y + kCaptionDy, 84);
    w_.vrsUserEdit = edit(g, "Edit11", QStringLiteral("123"), 92, y, 81);
    w_.vrsPasswordCaptionLabel =
        label(g, "vrsPasswordCaptionLabel", QCoreApplication::translate("MainWindow", "密码："),
              184, y + kCaptionDy, 40);
    w_.vrsPasswordEdit = edit(g, "Edit12", QStringLiteral("587"), 224, y, 105);

    y += kRowPitch;
    w_.sourceTableCaptionLabel =
        label(g, "sourceTableCaptionLabel",
              QCoreApplication::translate("MainWindow", "源列表名称："), 8, y + kCaptionDy, 84);
    w_.sourceTableEdit = edit(g, "Edit13", QStringLiteral("RTCM"), 92, y, 81);

    // The GPRS module label (filled by identification) and the two buttons.
    y += kRowPitch + 4;
    // The label is 17 pixels high at y + 4, next to 25-pixel buttons at y, so it is centred with 4
    // pixels above and below. IdentificationFeature::apply() sets its text, but
    // resetFirmwareGroupLabels() does not reset it, so it keeps its last text until a reply fills
    // it.
    w_.gprsModuleLabel =
        label(g, "Label35", QCoreApplication::translate("MainWindow", "GPRS模块："), 8, y + 4, 144);
    w_.readGprsButton =
        button(g, "Button11", QCoreApplication::translate("MainWindow", "读回参数"), 160, y, 81);
    w_.setGprsButton =
        button(g, "Button12", QCoreApplication::translate("MainWindow", "设置参数"), 248, y, 81);
}

// The fields sit at y 52 and 84. The 25-pixel buttons sit 2 pixels higher, at 50 and 82, so a
// button and a 21-pixel field share a centre line (62.5 and 94.5). Fields end at 72 + 145 = 217,
// and the buttons run from 232 to 329.
void TForm1::buildVpnPage(QWidget* page) {
    QGroupBox* g = group(page, "vpnGroup", QCoreApplication::translate("MainWindow", "VPN参数设置"),
                         4, 2, kPageGroupWidth, 129);
    w_.vpnGroup = g;

    w_.useVpnCheck = check(g, "CheckBox3", QCoreApplication::translate("MainWindow", "是否使用VPN"),
                           16, 24, 120);
    w_.vpnUserCaptionLabel =
        label(g, "vpnUserCaptionLabel", QCoreApplication::translate("MainWindow", "用户名："), 16,
              52 + kCaptionDy, 52);
    w_.vpnUserEdit = edit(g, "Edit21", QString::fromLatin1(kDefaultVpnUser), 72, 52, 145);
    w_.vpnPasswordCaptionLabel =
        label(g, "vpnPasswordCaptionLabel", QCoreApplication::translate("MainWindow", "密码："), 16,
              84 + kCaptionDy, 52);
    w_.vpnPasswordEdit = edit(g, "Edit22", QStringLiteral("lynx"), 72, 84, 145);

    w_.setVpnButton = button(g, "Button20",
                             QCoreApplication::translate("MainWindow", "设置VPN参数"), 232, 50, 97);
    w_.readVpnButton = button(
        g, "Button21", QCoreApplication::translate("MainWindow", "读回VPN参数"), 232, 82, 97);
}

// This page has no group box; its controls sit directly on the page. The buttons' right edges and
// the memo's right edge are all at 337, 8 pixels short of the 345-pixel page.
void TForm1::buildOtherPage(QWidget* page) {
    w_.gga1Button = button(page, "Button22",
                           QCoreApplication::translate("MainWindow", "COM1输出GGA"), 8, 8, 105);
    w_.gga2Button = button(page, "Button23",
                           QCoreApplication::translate("MainWindow", "COM2输出GGA"), 120, 8, 105);
    w_.gprsOutputOffButton = button(
        page, "Button27", QCoreApplication::translate("MainWindow", "关闭GPRS输出"), 232, 8, 105);

    w_.signalTestButton =
        button(page, "Button24", QCoreApplication::translate("MainWindow", "测试GPRS信号强度"), 8,
               40, 161);
    w_.clearMonitorButton = button(
        page, "Button25", QCoreApplication::translate("MainWindow", "清除显示"), 176, 40, 77);
    w_.pauseMonitorButton = button(
        page, "Button26", QCoreApplication::translate("MainWindow", "暂停显示"), 260, 40, 77);

    auto* memo = new QPlainTextEdit(page);
    memo->setObjectName("Memo1");
    memo->setGeometry(8, 72, 329, 192);
    // The vertical scroll bar is always shown, so the width available for wrapping stays the same
    // and lines do not reflow when the text grows past one screen.
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    w_.monitorMemo = memo;
}
