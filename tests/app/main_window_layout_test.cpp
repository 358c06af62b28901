// The main window's layout after start-up:
// every control by its object name with its parent, caption or start-up text and geometry
// (relative to its parent), the hidden controls, the grids, the combo boxes, the button sets,
// the caption, and that no text is clipped and no two controls overlap.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/main_window.h"
#include "comm/platform/port_map.h"
#include "support/manual_clock.h"
#include "support/scripted_prompter.h"

namespace {

// The caption or start-up text a control shows.
QString shownText(const QWidget* w) {
    // Checks the control's type and returns the first match, since the six widget types here are
    // distinct classes. Anything else, such as the tab widget, the progress bar or a grid, gives
    // an empty string, so their rows in controls_data expect "". An editable combo box reports the
    // text in its edit field.
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
    if (auto* m = qobject_cast<const QPlainTextEdit*>(w)) return m->toPlainText();
    return {};
}

// Gives the pixel width of `text` in the control's own font, not the application font. The checks
// below subtract a margin from this before comparing it with a column or field width.
int advance(const QWidget* w, const QString& text) {
    return w->fontMetrics().horizontalAdvance(text);
}

// The names of the button sets, in their order.
const QStringList kButtonOrder = {
    "Button1",  "Button2",  "Button3",  "Button4",  "Button5",  "Button6",  "Button7",
    "Button8",  "Button9",  "Button11", "Button12", "Button13", "Button14", "Button15",
    "Button16", "Button17", "Button18", "Button19", "Button20", "Button21", "Button22",
    "Button23", "Button24", "Button25", "Button26", "Button27"};
// Runs parallel to kButtonOrder, so entry i is the caption of button i, 26 entries each. "读回参数"
// and "设置参数" each appear twice (Button5 and Button11, Button6 and Button12), so a caption alone
// does not identify a button and buttonOrder checks the names as well.
const QStringList kButtonCaptions = {
    "打开串口",     "恢复波特率",     "选择文件",         "开始升级",        "读回参数",
    "设置参数",     "刷新目录",       "删除选中",         "格式化/全部删除", "读回参数",
    "设置参数",     "读回频率参数",   "设置频率参数",     "查看频率默认值",  "连接内置电台",
    "刷新仪器信息", "设置空中波特率", "查询空中波特率",   "设置VPN参数",     "读回VPN参数",
    "COM1输出GGA",  "COM2输出GGA",    "测试GPRS信号强度", "清除显示",        "暂停显示",
    "关闭GPRS输出"};

}  // namespace

// Every slot gets a new window from init(), which cleanup() destroys. Enabled states, added ports,
// a shown window or an installed event filter from one slot never reach the next. For controls()
// this happens for each data row.
class MainWindowLayoutTest : public QObject {
    Q_OBJECT

private:
    // The prompter and the clock are passed by reference into every TForm1. They are declared
    // before window_, so they are destroyed after it and outlive the window.
    ScriptedPrompter prompter_;
    ManualClock clock_;
    std::unique_ptr<TForm1> window_;
    // The port roots in initTestCase are built from this temporary directory's path. The directory
    // is removed when the test object is destroyed.
    QTemporaryDir noPorts_;

    // Searches the whole tree, not just direct children. It returns null when no control has the
    // name and also when two or more do, so controls() fails on duplicates as well as on missing
    // names.
    QWidget* find(const QString& name) const {
        const QList<QWidget*> found = window_->findChildren<QWidget*>(name);
        return found.size() == 1 ? found.first() : nullptr;
    }
    // Visible controls of the window, on any notebook page: not hidden by the layout, and no Qt
    // internals (viewports, scroll bars, headers, the combo boxes' edit fields).
    QList<QWidget*> layoutControls(QWidget* container) const {
        // Takes direct children only. Controls inside a group box or page are checked against that
        // container in noOverlap, not against the window.
        QList<QWidget*> out;
        for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Explicitly hidden controls are left out, such as Label36, Label39 and the prefix and
            // file-number fields. So are unnamed widgets and Qt's own "qt_" children.
            if (child->isHidden() || child->objectName().isEmpty() ||
                child->objectName().startsWith("qt_"))
                continue;
            out << child;
        }
        return out;
    }

private slots:
    // initTestCase runs once, before init() builds the first window. The window title is derived
    // from the application name, so the name must be set first.
    void initTestCase() {
        QApplication::setApplicationName("Dunel Desk");
        // An empty port map, so the port list at start-up does not depend on this machine.
        const std::string empty = noPorts_.path().toStdString();
        // Set before any window exists, so the port combo box starts with no items. comboBoxes
        // relies on this when it expects an empty list and index -1.
        KestrinComm32::platform::PortMap::setDefaultRoots(
            {empty + "/ports", empty + "/sys", "/dev"});
    }

    // init() and cleanup() run around every slot and every data row.
    void init() { window_ = std::make_unique<TForm1>(prompter_, clock_); }
    void cleanup() { window_.reset(); }

    // Each row is one control. Its name doubles as the data tag, so a failure report names the
    // control.
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("hidden");
        // Visible controls need no fifth argument; only the rows for hidden controls pass true.
        auto row = [](const char* name, const char* parent, const QString& text, QRect geometry,
                      bool hidden = false) {
            QTest::newRow(name) << QString(name) << QString(parent) << text << geometry << hidden;
        };

        // The window, after FormCreate's moves.
        row("serialGroup", "Form1", "串行端口", {8, 0, 401, 49});
        row("firmwareGroup", "Form1", "固件升级", {8, 56, 401, 155});
        row("staticGroup", "Form1", "静态管理", {8, 218, 401, 407});
        // With the title check in textsFit, this long title must fit within 353 − 16 = 337 px.
        row("radioGroup", "Form1", "电台频率设置（接收机应工作在UHF移动台方式）",
            {416, 368, 353, 255});
        // The tab widget has no caption under shownText, so its expected text is empty. Its page
        // titles are checked in notebookPages.
        row("PageControl1", "Form1", "", {416, 56, 353, 305});
        row("statusCaptionLabel", "Form1", "提示信息：", {312, 626, 73, 25});
        row("Label1", "Form1", "请先打开对应串口！", {384, 626, 385, 25});
        // These two are hidden, and their text is their own object name, so they are skipped by
        // both textsFit and noOverlap.
        row("Label36", "Form1", "Label36", {8, 630, 60, 17}, true);
        row("Label39", "Form1", "Label39", {80, 630, 60, 17}, true);

        // Serial port group.
        row("ComboBox1", "serialGroup", "", {8, 16, 57, 21});
        row("Button1", "serialGroup", "打开串口", {72, 16, 89, 25});
        row("Button17", "serialGroup", "刷新仪器信息", {168, 16, 105, 25});
        row("Button2", "serialGroup", "恢复波特率", {288, 16, 97, 25});

        // Firmware group and identification labels.
        row("fileCaptionLabel", "firmwareGroup", "文件：", {8, 22, 40, 17});
        // This prompt is the line edit's actual text, not a placeholder, because shownText reads
        // text().
        row("Edit1", "firmwareGroup", "选择固件文件路径，升级前请关闭接收机！", {48, 20, 249, 21});
        row("Button3", "firmwareGroup", "选择文件", {304, 18, 89, 25});
        row("deviceCaptionLabel", "firmwareGroup", "升级设备：", {8, 52, 64, 17});
        // This combo box's object name is "Dunel". Its shown text is item 0, "主机", which it
        // selects at start-up.
        row("Dunel", "firmwareGroup", "主机", {72, 50, 81, 21});
        row("Button4", "firmwareGroup", "开始升级", {304, 48, 89, 25});
        row("progressCaptionLabel", "firmwareGroup", "进度：", {8, 82, 40, 17});
        row("ProgressBar1", "firmwareGroup", "", {48, 82, 345, 17});
        row("Label31", "firmwareGroup", "仪器型号：", {8, 112, 124, 17});
        row("Label22", "firmwareGroup", "固件版本：", {136, 112, 132, 17});
        row("Label21", "firmwareGroup", "机号：", {272, 112, 121, 17});
        row("Label28", "firmwareGroup", "模块类型：", {8, 136, 124, 17});
        row("Label29", "firmwareGroup", "固件版本：", {136, 136, 132, 17});
        row("Label30", "firmwareGroup", "硬件版本：", {272, 136, 121, 17});

        // Static management group.
        row("intervalCaptionLabel", "staticGroup", "采集间隔：", {8, 22, 64, 17});
        row("Edit2", "staticGroup", "5", {72, 20, 81, 21});
        // The spaces inside this caption are part of the expected text and are compared exactly.
        row("cutoffCaptionLabel", "staticGroup", "截   止  角：", {8, 48, 64, 17});
        row("Edit3", "staticGroup", "12", {72, 46, 81, 21});
        // Button5's rectangle {168, 31, 97, 25} intersects this hidden label and Edit23. noOverlap
        // passes only because hidden controls are dropped from its list.
        row("prefixCaptionLabel", "staticGroup", "Prefixion：", {168, 22, 64, 17}, true);
        row("Edit23", "staticGroup", "0", {232, 20, 49, 21}, true);
        row("fileSnCaptionLabel", "staticGroup", "File SN：", {168, 48, 64, 17}, true);
        row("Edit24", "staticGroup", "001", {232, 46, 49, 21}, true);
        row("Button5", "staticGroup", "读回参数", {168, 31, 97, 25});
        row("Button6", "staticGroup", "设置参数", {288, 33, 97, 25});
        row("Button7", "staticGroup", "刷新目录", {8, 74, 113, 25});
        row("Button8", "staticGroup", "删除选中", {137, 74, 113, 25});
        row("Button9", "staticGroup", "格式化/全部删除", {264, 74, 121, 25});
        // The grid's contents are checked in fileGrid, not here.
        row("StringGrid1", "staticGroup", "", {8, 104, 385, 295});

        // Radio group.
        row("StringGrid2", "radioGroup", "", {8, 20, 213, 227});
        row("RadioButton1", "radioGroup", "460M", {228, 22, 57, 17});
        row("RadioButton2", "radioGroup", "230M", {288, 22, 57, 17});
        row("Button16", "radioGroup", "连接内置电台", {228, 44, 117, 25});
        row("Button13", "radioGroup", "读回频率参数", {228, 73, 117, 25});
        row("Button14", "radioGroup", "设置频率参数", {228, 102, 117, 25});
        row("Button15", "radioGroup", "查看频率默认值", {228, 131, 117, 25});
        row("airRateCaptionLabel", "radioGroup", "波特率：", {228, 166, 48, 17});
        row("ComboBox4", "radioGroup", "19200", {276, 164, 69, 21});
        row("Button18", "radioGroup", "设置空中波特率", {228, 193, 117, 25});
        row("Button19", "radioGroup", "查询空中波特率", {228, 222, 117, 25});

        // GPRS page.
        row("gprsGroup", "TabSheet1", "GPRS设置", {4, 2, 337, 266});
        row("networkModeCaptionLabel", "gprsGroup", "网络模式：", {8, 20, 64, 17});
        row("ComboBox2", "gprsGroup", "QVX", {72, 18, 89, 21});
        row("commModeCaptionLabel", "gprsGroup", "通讯方式：", {176, 20, 64, 17});
        row("ComboBox3", "gprsGroup", "GPRS", {248, 18, 81, 21});
        row("userGroupCaptionLabel", "gprsGroup", "用户组号：", {8, 43, 64, 17});
        row("Edit5", "gprsGroup", "0020001", {72, 41, 89, 21});
        row("smallGroupCaptionLabel", "gprsGroup", "小  组 号 ：", {176, 43, 68, 17});
        row("Edit6", "gprsGroup", "001", {248, 41, 81, 21});
        row("serverIpCaptionLabel", "gprsGroup", "服务器IP：", {8, 66, 64, 17});
        // The expected text comes from TForm1's constant, so this row follows any change to that
        // default.
        row("Edit7", "gprsGroup", TForm1::kDefaultServerIp, {72, 64, 97, 21});
        row("serverPortCaptionLabel", "gprsGroup", "   端    口  ：", {176, 66, 68, 17});
        row("Edit8", "gprsGroup", "9000", {248, 64, 81, 21});
        row("CheckBox2", "gprsGroup", "使用服务器网址方式", {8, 89, 132, 17});
        row("Edit20", "gprsGroup", TForm1::kDefaultServerDomain, {144, 87, 185, 21});
        row("CheckBox1", "gprsGroup", "使用GSM拨号方式时本机是否是主机（做基站）",
            {8, 112, 321, 17});
        row("phoneCaptionLabel", "gprsGroup", "基站或拨号接入服务器电话号码：", {8, 135, 184, 17});
        row("Edit9", "gprsGroup", "1234567890", {192, 133, 137, 21});
        row("apnCaptionLabel", "gprsGroup", "网 络 运 营 商 简 称（PDP）：", {8, 158, 184, 17});
        row("Edit10", "gprsGroup", "CMNET", {192, 156, 137, 21});
        row("vrsUserCaptionLabel", "gprsGroup", "V R S用户名：", {8, 181, 84, 17});
        row("Edit11", "gprsGroup", "123", {92, 179, 81, 21});
        row("vrsPasswordCaptionLabel", "gprsGroup", "密码：", {184, 181, 40, 17});
        row("Edit12", "gprsGroup", "587", {224, 179, 105, 21});
        row("sourceTableCaptionLabel", "gprsGroup", "源列表名称：", {8, 204, 84, 17});
        row("Edit13", "gprsGroup", "RTCM", {92, 202, 81, 21});
        row("Label35", "gprsGroup", "GPRS模块：", {8, 233, 144, 17});
        row("Button11", "gprsGroup", "读回参数", {160, 229, 81, 25});
        row("Button12", "gprsGroup", "设置参数", {248, 229, 81, 25});

        // VPN page.
        row("vpnGroup", "TabSheet2", "VPN参数设置", {4, 2, 337, 129});
        row("CheckBox3", "vpnGroup", "是否使用VPN", {16, 24, 120, 17});
        row("vpnUserCaptionLabel", "vpnGroup", "用户名：", {16, 54, 52, 17});
        row("Edit21", "vpnGroup", TForm1::kDefaultVpnUser, {72, 52, 145, 21});
        row("vpnPasswordCaptionLabel", "vpnGroup", "密码：", {16, 86, 52, 17});
        row("Edit22", "vpnGroup", "lynx", {72, 84, 145, 21});
        row("Button20", "vpnGroup", "设置VPN参数", {232, 50, 97, 25});
        row("Button21", "vpnGroup", "读回VPN参数", {232, 82, 97, 25});

        // Diagnostics page.
        row("Button22", "TabSheet3", "COM1输出GGA", {8, 8, 105, 25});
        row("Button23", "TabSheet3", "COM2输出GGA", {120, 8, 105, 25});
        row("Button27", "TabSheet3", "关闭GPRS输出", {232, 8, 105, 25});
        row("Button24", "TabSheet3", "测试GPRS信号强度", {8, 40, 161, 25});
        row("Button25", "TabSheet3", "清除显示", {176, 40, 77, 25});
        row("Button26", "TabSheet3", "暂停显示", {260, 40, 77, 25});
        row("Memo1", "TabSheet3", "", {8, 72, 329, 192});
    }

    // Each QVERIFY or QCOMPARE returns from the slot on failure. The null check on the parent
    // therefore keeps the next line from dereferencing a null pointer.
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, parentName);
        QFETCH(QString, text);
        QFETCH(QRect, geometry);
        QFETCH(bool, hidden);

        QWidget* w = find(name);
        QVERIFY2(w, qPrintable("exactly one control named " + name));
        QVERIFY(w->parentWidget());
        QCOMPARE(w->parentWidget()->objectName(), parentName);
        QCOMPARE(shownText(w), text);
        // Compares the geometry before any show(), so the rectangle is the one the window's
        // constructor set, not one a layout produced.
        QCOMPARE(w->geometry(), geometry);
        QCOMPARE(w->isHidden(), hidden);
    }

    // The struct of named pointers points at the controls of those names.
    void widgetsStruct() {
        const TForm1::Widgets& w = window_->widgets();
        // The list uses QObject* because handshakeTimer ("Timer2") is a timer, not a widget, which
        // is also why find() is not used here.
        const QList<QPair<QObject*, QString>> named = {
            {w.serialGroup, "serialGroup"},
            {w.portCombo, "ComboBox1"},
            {w.openButton, "Button1"},
            {w.refreshInfoButton, "Button17"},
            {w.restoreBaudButton, "Button2"},
            {w.firmwareGroup, "firmwareGroup"},
            {w.fileCaptionLabel, "fileCaptionLabel"},
            {w.firmwarePathEdit, "Edit1"},
            {w.chooseFileButton, "Button3"},
            {w.startUpgradeButton, "Button4"},
            {w.deviceCaptionLabel, "deviceCaptionLabel"},
            {w.upgradeDeviceCombo, "Dunel"},
            {w.progressCaptionLabel, "progressCaptionLabel"},
            {w.progressBar, "ProgressBar1"},
            {w.modelLabel, "Label31"},
            {w.hostFirmwareLabel, "Label22"},
            {w.machineNumberLabel, "Label21"},
            {w.moduleTypeLabel, "Label28"},
            {w.moduleFirmwareLabel, "Label29"},
            {w.moduleHardwareLabel, "Label30"},
            {w.handshakeTimer, "Timer2"},
            {w.staticGroup, "staticGroup"},
            {w.intervalCaptionLabel, "intervalCaptionLabel"},
            {w.intervalEdit, "Edit2"},
            {w.cutoffCaptionLabel, "cutoffCaptionLabel"},
            {w.cutoffEdit, "Edit3"},
            {w.prefixCaptionLabel, "prefixCaptionLabel"},
            {w.prefixEdit, "Edit23"},
            {w.fileSnCaptionLabel, "fileSnCaptionLabel"},
            {w.fileSnEdit, "Edit24"},
            {w.readStaticButton, "Button5"},
            {w.setStaticButton, "Button6"},
            {w.refreshDirButton, "Button7"},
            {w.deleteSelectedButton, "Button8"},
            {w.formatButton, "Button9"},
            {w.fileGrid, "StringGrid1"},
            {w.radioGroup, "radioGroup"},
            {w.channelGrid, "StringGrid2"},
            {w.band460Radio, "RadioButton1"},
            {w.band230Radio, "RadioButton2"},
            {w.passThroughButton, "Button16"},
            {w.readChannelsButton, "Button13"},
            {w.writeChannelsButton, "Button14"},
            {w.showDefaultsButton, "Button15"},
            {w.airRateCaptionLabel, "airRateCaptionLabel"},
            {w.airRateCombo, "ComboBox4"},
            {w.setAirRateButton, "Button18"},
            {w.queryAirRateButton, "Button19"},
            {w.notebook, "PageControl1"},
            {w.gprsPage, "TabSheet1"},
            {w.vpnPage, "TabSheet2"},
            {w.otherPage, "TabSheet3"},
            {w.gprsGroup, "gprsGroup"},
            {w.networkModeCaptionLabel, "networkModeCaptionLabel"},
            {w.networkModeCombo, "ComboBox2"},
            {w.commModeCaptionLabel, "commModeCaptionLabel"},
            {w.commModeCombo, "ComboBox3"},
            {w.userGroupCaptionLabel, "userGroupCaptionLabel"},
            {w.userGroupEdit, "Edit5"},
            {w.smallGroupCaptionLabel, "smallGroupCaptionLabel"},
            {w.smallGroupEdit, "Edit6"},
            {w.serverIpCaptionLabel, "serverIpCaptionLabel"},
            {w.serverIpEdit, "Edit7"},
            {w.serverPortCaptionLabel, "serverPortCaptionLabel"},
            {w.serverPortEdit, "Edit8"},
            {w.useDomainCheck, "CheckBox2"},
            {w.domainEdit, "Edit20"},
            {w.gsmMasterCheck, "CheckBox1"},
            {w.phoneCaptionLabel, "phoneCaptionLabel"},
            {w.phoneEdit, "Edit9"},
            {w.apnCaptionLabel, "apnCaptionLabel"},
            {w.apnEdit, "Edit10"},
            {w.vrsUserCaptionLabel, "vrsUserCaptionLabel"},
            {w.vrsUserEdit, "Edit11"},
            {w.vrsPasswordCaptionLabel, "vrsPasswordCaptionLabel"},
            {w.vrsPasswordEdit, "Edit12"},
            {w.sourceTableCaptionLabel, "sourceTableCaptionLabel"},
            {w.sourceTableEdit, "Edit13"},
            {w.gprsModuleLabel, "Label35"},
            {w.readGprsButton, "Button11"},
            {w.setGprsButton, "Button12"},
            {w.vpnGroup, "vpnGroup"},
            {w.useVpnCheck, "CheckBox3"},
            {w.vpnUserCaptionLabel, "vpnUserCaptionLabel"},
            {w.vpnUserEdit, "Edit21"},
            {w.vpnPasswordCaptionLabel, "vpnPasswordCaptionLabel"},
            {w.vpnPasswordEdit, "Edit22"},
            {w.setVpnButton, "Button20"},
            {w.readVpnButton, "Button21"},
            {w.gga1Button, "Button22"},
            {w.gga2Button, "Button23"},
            {w.gprsOutputOffButton, "Button27"},
            {w.signalTestButton, "Button24"},
            {w.clearMonitorButton, "Button25"},
            {w.pauseMonitorButton, "Button26"},
            {w.monitorMemo, "Memo1"},
            {w.statusCaptionLabel, "statusCaptionLabel"},
            {w.statusLabel, "Label1"},
            {w.spareLabel36, "Label36"},
            {w.spareLabel39, "Label39"}};
        // Every member is listed above: the struct holds nothing but these pointers.
        QCOMPARE(static_cast<qsizetype>(sizeof(TForm1::Widgets) / sizeof(void*)), named.size());
        // Each pointer must be non-null, carry the expected name, and be the object that findChild
        // returns for that name. A pointer to a same-named object that findChild does not reach
        // first fails the last check.
        for (const auto& [object, name] : named) {
            QVERIFY2(object, qPrintable(name));
            QCOMPARE(object->objectName(), name);
            QCOMPARE(window_->findChild<QObject*>(name), object);
        }
    }

    // Object names of the window's own controls are unique.
    void uniqueNames() {
        // Covers every QObject descendant, including the timer, not just widgets. Unnamed objects
        // and Qt's "qt_" objects are exempt. The first repeated name is reported.
        QSet<QString> seen;
        for (QObject* o : window_->findChildren<QObject*>()) {
            const QString name = o->objectName();
            if (name.isEmpty() || name.startsWith("qt_")) continue;
            QVERIFY2(!seen.contains(name), qPrintable("duplicate object name " + name));
            seen.insert(name);
        }
    }

    void window() {
        QCOMPARE(window_->objectName(), QString("Form1"));
        // Checked twice: once as a literal, and once as the application name set in initTestCase
        // plus the version suffix. A window built before that name was set would fail the second
        // check.
        QCOMPARE(window_->windowTitle(), QString("Dunel DeskV1.3.0"));
        QCOMPARE(window_->windowTitle(), QApplication::applicationName() + "V1.3.0");
        // The size, the minimum size and the maximum size are all 770×652, so the window cannot be
        // resized.
        QCOMPARE(window_->size(), QSize(770, 652));
        QCOMPARE(window_->minimumSize(), QSize(770, 652));
        QCOMPARE(window_->maximumSize(), QSize(770, 652));
        QVERIFY(window_->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(window_->windowFlags() & Qt::WindowMaximizeButtonHint));
        // The face the layout was measured with is installed (fonts-noto-cjk) and used.
        QCOMPARE(QFontInfo(window_->font()).family(), QString("Noto Sans CJK SC"));
        QCOMPARE(window_->font().pixelSize(), 12);
        // The filter is one string of three description|pattern pairs joined by '|'.
        QCOMPARE(window_->firmwareFileFilter(),
                 QString("Dunel固件文件(*.098.kxb)|*.098.kxb|Ardel固件文件(*.088.kxb)|*.088.kxb|"
                         "所有文件(*.*)|*.*"));
    }

    // These are public members of the window. Other code reads them as shared state, so their
    // start values are pinned here.
    void sharedFlags() {
        QCOMPARE(window_->upgradeInProgress, false);
        QCOMPARE(window_->monitorEnabled, true);
        // The `u` suffix makes the expected value unsigned. QCOMPARE needs both arguments to have
        // matching types.
        QCOMPARE(window_->hostFirmwareVersion, 13u);
    }

    // Pins the page order, each page's object name, and that the notebook opens on the GPRS page.
    void notebookPages() {
        QTabWidget* notebook = window_->widgets().notebook;
        QCOMPARE(notebook->count(), 3);
        QCOMPARE(notebook->tabText(0), QString("GPRS参数设置"));
        QCOMPARE(notebook->tabText(1), QString("VPN参数设置"));
        QCOMPARE(notebook->tabText(2), QString("其它设置"));
        QCOMPARE(notebook->widget(0)->objectName(), QString("TabSheet1"));
        QCOMPARE(notebook->widget(1)->objectName(), QString("TabSheet2"));
        QCOMPARE(notebook->widget(2)->objectName(), QString("TabSheet3"));
        QCOMPARE(notebook->currentIndex(), 0);
    }

    // Row 0 holds the headers, so 15 rows give 14 empty body rows. Column 0 is the narrow fixed
    // column whose corner cell reads "0".
    void fileGrid() {
        StringGrid* grid = window_->widgets().fileGrid;
        QCOMPARE(grid->gridCols(), 4);
        QCOMPARE(grid->gridRows(), 15);
        const QStringList headers = {"0", "文件名", "文件大小", "建立时间(GPS时间)"};
        for (int c = 0; c < 4; ++c) QCOMPARE(grid->cell(c, 0), headers[c]);
        const int widths[] = {30, 94, 75, 158};
        for (int c = 0; c < 4; ++c) QCOMPARE(grid->colWidth(c), widths[c]);
        // Body rows and the header row are both 20 px high.
        QCOMPARE(grid->verticalHeader()->defaultSectionSize(), 20);
        QCOMPARE(grid->horizontalHeader()->height(), 20);
        for (int r = 1; r < 15; ++r)
            for (int c = 0; c < 4; ++c) QCOMPARE(grid->cell(c, r), QString());
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(grid->selectionMode(), QAbstractItemView::ContiguousSelection);
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        // Starts at column 1, so the corner cell is not measured. A header fits when its width
        // plus 4 px is within its column. For example, "建立时间(GPS时间)" may take up to 158 − 4 = 154
        // px.
        for (int c = 1; c < 4; ++c) {
            QVERIFY2(advance(grid, headers[c]) + 4 <= widths[c], qPrintable(headers[c]));
        }
    }

    // Row 0 holds the three headers. Rows 1 to 16 list channels 0 to 15 in column 0, with empty
    // transmit and receive cells.
    void channelGrid() {
        StringGrid* grid = window_->widgets().channelGrid;
        QCOMPARE(grid->gridCols(), 3);
        QCOMPARE(grid->gridRows(), 17);
        QCOMPARE(grid->cell(0, 0), QString("频道"));
        QCOMPARE(grid->cell(1, 0), QString("发射频率MHz"));
        QCOMPARE(grid->cell(2, 0), QString("接收频率MHz"));
        for (int r = 1; r <= 16; ++r) {
            QCOMPARE(grid->cell(0, r), QString::number(r - 1));
            QCOMPARE(grid->cell(1, r), QString());
            QCOMPARE(grid->cell(2, r), QString());
        }
        // Frequencies are edited in place by double-clicking, unlike the file grid, which allows
        // no editing.
        QVERIFY(grid->editTriggers() & QAbstractItemView::DoubleClicked);
        for (int c = 1; c < 3; ++c)
            QVERIFY(advance(grid, grid->cell(c, 0)) + 4 <= grid->colWidth(c));
        // "459.225" stands for a typical frequency value and gets 8 px of margin, twice the margin
        // a header gets.
        QVERIFY(advance(grid, "459.225") + 8 <= grid->colWidth(1));
        // The three columns and the scroll bar fit the grid's width: no horizontal scrolling.
        int width = 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width();
        for (int c = 0; c < 3; ++c) width += grid->colWidth(c);
        QVERIFY2(width <= grid->width(), qPrintable(QString::number(width)));
    }

    void comboBoxes() {
        const TForm1::Widgets& w = window_->widgets();
        // Collects the item texts only. An editable combo box's edit text can differ from every
        // item.
        auto items = [](QComboBox* c) {
            QStringList out;
            for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
            return out;
        };
        QCOMPARE(items(w.portCombo), QStringList());
        QCOMPARE(w.portCombo->currentIndex(), -1);

        // This combo box is not editable, so it starts with item 0 selected and shows its text.
        QCOMPARE(items(w.upgradeDeviceCombo), (QStringList{"主机", "模块"}));
        QCOMPARE(w.upgradeDeviceCombo->currentIndex(), 0);
        QCOMPARE(w.upgradeDeviceCombo->currentText(), QString("主机"));

        // The start text is in the edit field without an item being selected. currentIndex stays
        // -1 even though "QVX" is item 1. The same holds for the two combo boxes below.
        QCOMPARE(items(w.networkModeCombo), (QStringList{"VRS", "QVX"}));
        QCOMPARE(w.networkModeCombo->currentIndex(), -1);
        QCOMPARE(w.networkModeCombo->currentText(), QString("QVX"));
        QVERIFY(w.networkModeCombo->isEditable());

        QCOMPARE(items(w.commModeCombo), (QStringList{"GPRS", "GSM", "CDMA"}));
        QCOMPARE(w.commModeCombo->currentIndex(), -1);
        QCOMPARE(w.commModeCombo->currentText(), QString("GPRS"));
        QVERIFY(w.commModeCombo->isEditable());

        QCOMPARE(items(w.airRateCombo), (QStringList{"9600", "19200"}));
        QCOMPARE(w.airRateCombo->currentIndex(), -1);
        QCOMPARE(w.airRateCombo->currentText(), QString("19200"));
        QVERIFY(w.airRateCombo->isEditable());
    }

    // Adds three names to the empty port list and sorts them.
    void sortedPorts() {
        QComboBox* ports = window_->widgets().portCombo;
        ports->addItems({"COM3", "COM10", "COM1"});
        window_->sortPorts();
        // The sort is plain text order, not numeric. "COM10" comes before "COM3" because '1' sorts
        // before '3' at the fourth character.
        QCOMPARE(ports->itemText(0), QString("COM1"));
        QCOMPARE(ports->itemText(1), QString("COM10"));
        QCOMPARE(ports->itemText(2), QString("COM3"));
    }

    void otherStartStates() {
        const TForm1::Widgets& w = window_->widgets();
        QVERIFY(w.band460Radio->isChecked());
        QVERIFY(!w.band230Radio->isChecked());
        QVERIFY(!w.gsmMasterCheck->isChecked());
        QVERIFY(!w.useDomainCheck->isChecked());
        QVERIFY(!w.useVpnCheck->isChecked());
        QCOMPARE(w.progressBar->minimum(), 0);
        QCOMPARE(w.progressBar->maximum(), 100);
        QCOMPARE(w.progressBar->value(), 0);
        // The handshake timer has a 500 ms interval and stays stopped until something starts it.
        QCOMPARE(w.handshakeTimer->interval(), 500);
        QVERIFY(!w.handshakeTimer->isActive());
        QVERIFY(!w.monitorMemo->isReadOnly());
        QCOMPARE(w.monitorMemo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(w.monitorMemo->toPlainText(), QString());
        // The status line uses a 13 px font, against the window's 12 px font checked in window().
        QCOMPARE(w.statusLabel->font().pixelSize(), 13);
        QCOMPARE(w.statusCaptionLabel->palette().color(QPalette::WindowText), QColor(Qt::red));
        // With autoFillBackground set, the status label paints its own background when it
        // repaints.
        QVERIFY(w.statusLabel->autoFillBackground());
        for (QPushButton* b : window_->allButtons()) QVERIFY(b->isEnabled());
    }

    // allButtons() must list the buttons in exactly the order of kButtonOrder and kButtonCaptions.
    // There is no Button10.
    void buttonOrder() {
        const QList<QPushButton*>& buttons = window_->allButtons();
        QCOMPARE(buttons.size(), 26);
        for (int i = 0; i < buttons.size(); ++i) {
            QCOMPARE(buttons[i]->objectName(), kButtonOrder[i]);
            QCOMPARE(buttons[i]->text(), kButtonCaptions[i]);
        }
        // Every push button of the window is in the set.
        QCOMPARE(window_->findChildren<QPushButton*>().size(), 26);
    }

    // Starts with two buttons and two combo boxes disabled, to show what the two calls change and
    // what they leave alone.
    void disableThenEnableAllButtons() {
        const TForm1::Widgets& w = window_->widgets();
        // Some buttons and other controls disabled before, for other reasons.
        w.openButton->setEnabled(false);
        w.formatButton->setEnabled(false);
        w.upgradeDeviceCombo->setEnabled(false);
        w.portCombo->setEnabled(false);

        // Only push buttons are disabled. The line edit, grid and check box checked below stay
        // enabled.
        window_->disableAllButtons();
        for (QPushButton* b : window_->allButtons())
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(w.intervalEdit->isEnabled());
        QVERIFY(w.fileGrid->isEnabled());
        QVERIFY(w.useVpnCheck->isEnabled());

        // Every button comes back enabled, including openButton and formatButton, which were
        // disabled before; earlier states are not remembered.
        window_->enableAllButtons();
        for (QPushButton* b : window_->allButtons())
            QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
        // Combo boxes are not touched.
        QVERIFY(!w.upgradeDeviceCombo->isEnabled());
        QVERIFY(!w.portCombo->isEnabled());
    }

    // The window is shown first because a widget that is not visible receives no paint events.
    void setStatusReplacesAndRepaints() {
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QLabel* status = window_->widgets().statusLabel;

        // Counts paint events without consuming them: returning false lets the label paint as
        // usual.
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) ++paints;
                return false;
            }
        } counter;
        status->installEventFilter(&counter);

        window_->setStatus("正在格式化......请稍候!");
        // The count is read straight after the call, with no events processed. It is 1 only if
        // setStatus paints the label immediately; scheduling a later repaint would leave it at 0.
        QCOMPARE(counter.paints, 1);  // painted at once, without an event loop
        QCOMPARE(status->text(), QString("正在格式化......请稍候!"));
        QCOMPARE(window_->status(), QString("正在格式化......请稍候!"));
        window_->setStatus("已发GPRS查信号强度命令！\r\n");
        // status() returns the text exactly as given, trailing "\r\n" included.
        QCOMPARE(window_->status(), QString("已发GPRS查信号强度命令！\r\n"));
        // Detaches the stack object before it goes out of scope at the end of the slot.
        status->removeEventFilter(&counter);
    }

    // Nothing clipped: every caption fits its control, also the longest values that the
    // features write into the identification labels, the port names and the combo items.
    void textsFit() {
        // The window is not shown here, so every size is the one the constructor set. Combo boxes
        // are not matched in this chain and are checked separately below.
        QList<QWidget*> all = window_->findChildren<QWidget*>();
        for (QWidget* w : all) {
            if (w->isHidden() || w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
                continue;
            const QString name = w->objectName();
            const QFontMetrics fm = w->fontMetrics();
            if (auto* l = qobject_cast<QLabel*>(w)) {
                // Only the first line of a label is measured against its width, while the font
                // height is compared with the label's full height.
                const QString first = l->text().split('\n').first();
                QVERIFY2(fm.horizontalAdvance(first) <= l->contentsRect().width(),
                         qPrintable(name));
                QVERIFY2(fm.height() <= l->height(), qPrintable(name));
            } else if (auto* b = qobject_cast<QPushButton*>(w)) {
                // Push buttons need 8 px of horizontal margin and 4 px of vertical margin. For
                // example, Button1 is 89 px wide, so its caption may take up to 81 px.
                QVERIFY2(fm.horizontalAdvance(b->text()) + 8 <= b->width(), qPrintable(name));
                QVERIFY2(fm.height() + 4 <= b->height(), qPrintable(name));
            } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
                QStyleOptionButton opt;
                opt.initFrom(c);
                // The style's contents rectangle for a check box or radio button starts to the
                // right of its indicator, so the caption has only the remaining width.
                const QRect text = c->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, c);
                QVERIFY2(fm.horizontalAdvance(c->text()) <= text.width(), qPrintable(name));
            } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
                QStyleOptionButton opt;
                opt.initFrom(r);
                const QRect text =
                    r->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, r);
                QVERIFY2(fm.horizontalAdvance(r->text()) <= text.width(), qPrintable(name));
            } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
                QVERIFY2(fm.horizontalAdvance(e->text()) + 8 <= e->width(), qPrintable(name));
            } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
                QVERIFY2(fm.horizontalAdvance(g->title()) + 16 <= g->width(), qPrintable(name));
            }
        }

        const TForm1::Widgets& w = window_->widgets();
        // Pairs each identification label with the longest full text it is expected to show.
        // moduleTypeLabel appears twice, once with a full-width colon and once with an ASCII colon
        // and a space. The two status texts are the longest status messages listed.
        const QList<QPair<QLabel*, QString>> longest = {
            {w.modelLabel, "仪器型号：DunelS"},
            {w.hostFirmwareLabel, "固件版本：2.55      CS"},
            {w.machineNumberLabel, "机号：WWWWWWW"},
            {w.moduleTypeLabel, "模块类型：XW-200"},
            {w.moduleTypeLabel, "模块类型: UHF-X"},
            {w.moduleFirmwareLabel, "固件版本：2.55"},
            {w.moduleHardwareLabel, "硬件版本：2.55"},
            {w.gprsModuleLabel, "GPRS模块：DTL800C"},
            {w.statusLabel, "正在恢复仪器内部串口为默认，请稍候！"},
            {w.statusLabel, "升级中，不要关闭接收机和本软件，请稍候！"}};
        for (const auto& [label, text] : longest)
            QVERIFY2(advance(label, text) <= label->contentsRect().width(), qPrintable(text));

        // Builds the combo box's style option the way the style expects, then asks for the edit
        // field's rectangle. That rectangle is the part left of the drop-down arrow.
        auto editField = [](QComboBox* c) {
            QStyleOptionComboBox opt;
            opt.initFrom(c);
            opt.editable = c->isEditable();
            opt.frame = true;
            return c->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                              QStyle::SC_ComboBoxEditField, c);
        };
        // The label of a non-editable combo box is drawn 1 pixel inside its edit field.
        QVERIFY(advance(w.portCombo, "COM96") <= editField(w.portCombo).width() - 2);
        for (QComboBox* c :
             {w.upgradeDeviceCombo, w.networkModeCombo, w.commModeCombo, w.airRateCombo}) {
            for (int i = 0; i < c->count(); ++i)
                QVERIFY2(advance(c, c->itemText(i)) <= editField(c).width() - 2,
                         qPrintable(c->itemText(i)));
        }
        // "停止测试GPRS信号强度" replaces "测试GPRS信号强度" and "继续显示" "暂停显示".
        QVERIFY(advance(w.signalTestButton, "停止测试GPRS信号强度") + 8 <=
                w.signalTestButton->width());
        QVERIFY(advance(w.pauseMonitorButton, "继续显示") + 8 <= w.pauseMonitorButton->width());
        // "关闭串口" replaces "打开串口" on the open button and gets the same 8 px margin as the other
        // captions.
        QVERIFY(advance(w.openButton, "关闭串口") + 8 <= w.openButton->width());
    }

    // Nothing overlaps: the visible controls of each container lie inside it (below a group
    // box's title line) and do not intersect each other.
    void noOverlap() {
        // Shown so that the notebook pages get their real sizes before their rectangles are
        // compared.
        window_->show();  // the notebook lays out its pages
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        const TForm1::Widgets& w = window_->widgets();
        // The containers are the window, the three pages and every group box anywhere in the
        // window. The notebook itself is not one; its pages are.
        QList<QWidget*> containers = {window_.get(), w.gprsPage, w.vpnPage, w.otherPage};
        for (QGroupBox* g : window_->findChildren<QGroupBox*>()) containers << g;
        for (QWidget* container : containers) {
            QRect inner = container->rect();
            if (auto* g = qobject_cast<QGroupBox*>(container)) {
                const int titleHeight = g->fontMetrics().height();
                // A group box's inner area is 2 px in from its left, right and bottom edges and
                // starts at the title's line height minus 2. For example, ComboBox1 at y 16 in
                // serialGroup fits only if that line height is at most 18 px.
                inner.adjust(2, titleHeight - 2, -2, -2);
            }
            const QList<QWidget*> controls = layoutControls(container);
            // Every container must have at least one visible control.
            QVERIFY(!controls.isEmpty());
            for (int i = 0; i < controls.size(); ++i) {
                const QRect a = controls[i]->geometry();
                QVERIFY2(inner.contains(a), qPrintable(controls[i]->objectName() + " inside " +
                                                       container->objectName()));
                // Compares each pair once. The status pair is skipped only when the caption label
                // comes before the status label among the window's children.
                for (int j = i + 1; j < controls.size(); ++j) {
                    if (controls[i] == w.statusCaptionLabel && controls[j] == w.statusLabel)
                        continue;  // checked below
                    QVERIFY2(!a.intersects(controls[j]->geometry()),
                             qPrintable(controls[i]->objectName() + " overlaps " +
                                        controls[j]->objectName()));
                }
            }
        }
        // The given bounds of the status strip overlap by one pixel (312 + 73 = 385); the
        // caption's text ends well before the status line.
        QCOMPARE(w.statusCaptionLabel->geometry().intersected(w.statusLabel->geometry()).width(),
                 1);
        // The comparison is strict: the caption's text must end at least one pixel before the
        // status label begins.
        QVERIFY(w.statusCaptionLabel->x() + advance(w.statusCaptionLabel, "提示信息：") <
                w.statusLabel->x());
    }
};

// Creates the application and runs the private slots in the order they are declared. Each data
// function feeds the slot of the same name, and init() and cleanup() wrap every slot.
QTEST_MAIN(MainWindowLayoutTest)
#include "main_window_layout_test.moc"
