// The main window TForm1: the whole layout built in code with fixed pixel geometry, the status
// line, the button sets and the shared flags.
//
// How features plug in
// --------------------
// Each feature (connection, identification, static parameters, file directory, firmware file,
// firmware transfer, radio channels, radio link, network settings, VPN, diagnostics) is one
// object that the window owns, constructed as Feature(TForm1&, args...). The window's
// constructor only draws the window and knows no feature: they are all added in one place,
// dunel::app::installShellFeatures (app/shell_features.cpp), which main() and the test fixtures
// call right after constructing the window:
//
//     auto& conn = window.addFeature<ConnectionFeature>();
//     ConnectionFeature* same = window.feature<ConnectionFeature>();  // nullptr when not added
//
// A feature owns a `QObject context_;` used as the context of its Qt connections, so they die
// with it. It registers the receive routes it owns with the ReceiveHandler
// (setBranch, one feature per route) and removes them in its destructor (removeBranch). A
// feature with a long operation (firmware transfer, format wait) ends it cleanly on the
// connection's port-closed notice (ConnectionFeature::events().portClosed).
// A feature reaches the controls through widgets(): a struct of named pointers, one per control
// (openButton, portCombo, statusLabel, modelLabel, fileGrid, ...). Every control also carries the
// form's object name (`Button1`, `ComboBox1`, `Label31`, `StringGrid1`, `Edit23`, ...);
// controls known only by their caption carry a descriptive object name equal to their
// member name below (`fileCaptionLabel`, `serialGroup`).
// Prompts go through prompter() and pauses and time through clock(), so tests can script them.
// prompter() is the window's PromptGuard (app/prompt_guard.h) over the prompter given to the
// constructor: a port lost while a prompt is open ends that operation, and setStatus() ignores
// what the abandoned operation writes.
// Features are destroyed before the controls, in the reverse order of their addition.
//
// The two grids are StringGrid (app/string_grid.h), addressed like TStringGrid: cell(col, row),
// row 0 the header row, column 0 the fixed column.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

#include "app/string_grid.h"

class Clock;
class Prompter;
namespace dunel::app {
class PromptGuard;
}
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Client area of the fixed-size window.
    static constexpr int kWidth = 770;
    static constexpr int kHeight = 652;

    // Start-up texts of the server address, the server domain name and the VPN user name.
    static constexpr const char* kDefaultServerIp = "203.0.113.10";
    static constexpr const char* kDefaultServerDomain = "caster.example.com";
    static constexpr const char* kDefaultVpnUser = "guest";

    // Every control of the window. Object names in brackets.
    struct Widgets {
        // Serial port group "串行端口" (connection, identification).
        QGroupBox* serialGroup;          // [serialGroup]
        QComboBox* portCombo;            // [ComboBox1] sorted port names; see sortPorts()
        QPushButton* openButton;         // [Button1] "打开串口" / "关闭串口"
        QPushButton* refreshInfoButton;  // [Button17] "刷新仪器信息"
        QPushButton* restoreBaudButton;  // [Button2] "恢复波特率"

        // Firmware group "固件升级" (firmware file and transfer) with the identification labels.
        QGroupBox* firmwareGroup;         // [firmwareGroup]
        QLabel* fileCaptionLabel;         // [fileCaptionLabel] "文件："
        QLineEdit* firmwarePathEdit;      // [Edit1]
        QPushButton* chooseFileButton;    // [Button3] "选择文件"
        QPushButton* startUpgradeButton;  // [Button4] "开始升级"
        QLabel* deviceCaptionLabel;       // [deviceCaptionLabel] "升级设备："
        QComboBox* upgradeDeviceCombo;    // [Dunel] "主机", "模块"
        QLabel* progressCaptionLabel;     // [progressCaptionLabel] "进度："
        QProgressBar* progressBar;        // [ProgressBar1] 0..100 at start-up
        QLabel* modelLabel;               // [Label31] "仪器型号："
        QLabel* hostFirmwareLabel;        // [Label22] "固件版本："
        QLabel* machineNumberLabel;       // [Label21] "机号："
        QLabel* moduleTypeLabel;          // [Label28] "模块类型："
        QLabel* moduleFirmwareLabel;      // [Label29] "固件版本："
        QLabel* moduleHardwareLabel;      // [Label30] "硬件版本："
        QTimer* handshakeTimer;           // [Timer2] 500 ms, stopped (loader handshake)

        // Static management group "静态管理" (recording parameters, file directory).
        QGroupBox* staticGroup;             // [staticGroup]
        QLabel* intervalCaptionLabel;       // [intervalCaptionLabel] "采集间隔："
        QLineEdit* intervalEdit;            // [Edit2] "5"
        QLabel* cutoffCaptionLabel;         // [cutoffCaptionLabel] "截   止  角："
        QLineEdit* cutoffEdit;              // [Edit3] "12"
        QLabel* prefixCaptionLabel;         // [prefixCaptionLabel] "Prefixion：" (hidden)
        QLineEdit* prefixEdit;              // [Edit23] "0" (hidden)
        QLabel* fileSnCaptionLabel;         // [fileSnCaptionLabel] "File SN：" (hidden)
        QLineEdit* fileSnEdit;              // [Edit24] "001" (hidden)
        QPushButton* readStaticButton;      // [Button5] "读回参数"
        QPushButton* setStaticButton;       // [Button6] "设置参数"
        QPushButton* refreshDirButton;      // [Button7] "刷新目录"
        QPushButton* deleteSelectedButton;  // [Button8] "删除选中"
        QPushButton* formatButton;          // [Button9] "格式化/全部删除"
        StringGrid* fileGrid;               // [StringGrid1] 4 x 15, row selection with ranges

        // Radio group "电台频率设置（接收机应工作在UHF移动台方式）".
        QGroupBox* radioGroup;             // [radioGroup]
        StringGrid* channelGrid;           // [StringGrid2] 3 x 17, editable data cells
        QRadioButton* band460Radio;        // [RadioButton1] "460M", checked
        QRadioButton* band230Radio;        // [RadioButton2] "230M"
        QPushButton* passThroughButton;    // [Button16] "连接内置电台"
        QPushButton* readChannelsButton;   // [Button13] "读回频率参数"
        QPushButton* writeChannelsButton;  // [Button14] "设置频率参数"
        QPushButton* showDefaultsButton;   // [Button15] "查看频率默认值"
        QLabel* airRateCaptionLabel;       // [airRateCaptionLabel] "波特率："
        QComboBox* airRateCombo;        // [ComboBox4] "9600", "19200"; shows "19200", none selected
        QPushButton* setAirRateButton;  // [Button18] "设置空中波特率"
        QPushButton* queryAirRateButton;  // [Button19] "查询空中波特率"

        // Tabbed notebook. QTabWidget::currentChanged fires after the
        // switch; the diagnostics feature must remember the page being left itself.
        QTabWidget* notebook;  // [PageControl1]
        QWidget* gprsPage;     // [TabSheet1] "GPRS参数设置"
        QWidget* vpnPage;      // [TabSheet2] "VPN参数设置"
        QWidget* otherPage;    // [TabSheet3] "其它设置"

        // GPRS page, group "GPRS设置".
        QGroupBox* gprsGroup;             // [gprsGroup]
        QLabel* networkModeCaptionLabel;  // "网络模式："
        QComboBox* networkModeCombo;      // [ComboBox2] "VRS", "QVX"; shows "QVX", none selected
        QLabel* commModeCaptionLabel;     // "通讯方式："
        QComboBox* commModeCombo;         // [ComboBox3] "GPRS", "GSM", "CDMA"; shows "GPRS"
        QLabel* userGroupCaptionLabel;    // "用户组号："
        QLineEdit* userGroupEdit;         // [Edit5] "0020001"
        QLabel* smallGroupCaptionLabel;   // "小  组 号 ："
        QLineEdit* smallGroupEdit;        // [Edit6] "001"
        QLabel* serverIpCaptionLabel;     // "服务器IP："
        QLineEdit* serverIpEdit;          // [Edit7] kDefaultServerIp
        QLabel* serverPortCaptionLabel;   // "   端    口  ："
        QLineEdit* serverPortEdit;        // [Edit8] "9000"
        QCheckBox* useDomainCheck;        // [CheckBox2] "使用服务器网址方式"
        QLineEdit* domainEdit;            // [Edit20] kDefaultServerDomain
        QCheckBox* gsmMasterCheck;  // [CheckBox1] "使用GSM拨号方式时本机是否是主机（做基站）"
        QLabel* phoneCaptionLabel;        // "基站或拨号接入服务器电话号码："
        QLineEdit* phoneEdit;             // [Edit9] "1234567890"
        QLabel* apnCaptionLabel;          // "网 络 运 营 商 简 称（PDP）："
        QLineEdit* apnEdit;               // [Edit10] "CMNET"
        QLabel* vrsUserCaptionLabel;      // "V R S用户名："
        QLineEdit* vrsUserEdit;           // [Edit11] "123"
        QLabel* vrsPasswordCaptionLabel;  // "密码："
        QLineEdit* vrsPasswordEdit;       // [Edit12] "587"
        QLabel* sourceTableCaptionLabel;  // "源列表名称："
        QLineEdit* sourceTableEdit;       // [Edit13] "RTCM"
        QLabel* gprsModuleLabel;          // [Label35] "GPRS模块："
        QPushButton* readGprsButton;      // [Button11] "读回参数"
        QPushButton* setGprsButton;       // [Button12] "设置参数"

        // VPN page, group "VPN参数设置".
        QGroupBox* vpnGroup;              // [vpnGroup]
        QCheckBox* useVpnCheck;           // [CheckBox3] "是否使用VPN", unchecked
        QLabel* vpnUserCaptionLabel;      // "用户名："
        QLineEdit* vpnUserEdit;           // [Edit21] kDefaultVpnUser
        QLabel* vpnPasswordCaptionLabel;  // "密码："
        QLineEdit* vpnPasswordEdit;       // [Edit22] "lynx"
        QPushButton* setVpnButton;        // [Button20] "设置VPN参数"
        QPushButton* readVpnButton;       // [Button21] "读回VPN参数"

        // Diagnostics page "其它设置".
        QPushButton* gga1Button;           // [Button22] "COM1输出GGA"
        QPushButton* gga2Button;           // [Button23] "COM2输出GGA"
        QPushButton* gprsOutputOffButton;  // [Button27] "关闭GPRS输出"
        QPushButton* signalTestButton;     // [Button24] "测试GPRS信号强度"
        QPushButton* clearMonitorButton;   // [Button25] "清除显示"
        QPushButton* pauseMonitorButton;   // [Button26] "暂停显示"
        QPlainTextEdit* monitorMemo;       // [Memo1] read-write, vertical scroll bar

        // Status strip.
        QLabel* statusCaptionLabel;  // [statusCaptionLabel] "提示信息：" in red
        QLabel* statusLabel;         // [Label1] the status line; write it with setStatus()

        // Spare labels, hidden.
        QLabel* spareLabel36;  // [Label36]
        QLabel* spareLabel39;  // [Label39]
    };

    // The prompter and the clock must outlive the window.
    TForm1(Prompter& prompter, Clock& clock, QWidget* parent = nullptr);
    ~TForm1() override;

    const Widgets& widgets() const { return w_; }
    Prompter& prompter() const;
    dunel::app::PromptGuard& promptGuard() const { return *prompts_; }
    Clock& clock() const { return clock_; }

    // Replaces the status line's text and repaints it at once (before a blocking wait); nothing
    // while an operation is abandoned (see PromptGuard).
    void setStatus(const QString& text);
    QString status() const;

    // The 26 buttons of the button sets, in their fixed order ("打开串口", "恢复波特率",
    // "选择文件", ..., "暂停显示", "关闭GPRS输出").
    const QList<QPushButton*>& allButtons() const { return buttons_; }
    // Disable / enable every button of allButtons(); no memory of earlier states. Edit fields,
    // combo boxes, grids and check boxes are not touched.
    void disableAllButtons();
    void enableAllButtons();

    // The firmware open-dialog's filter in the "text|pattern|text|pattern" form
    // (FormCreate step 3); Prompter::openFile takes it as it is.
    const QString& firmwareFileFilter() const { return firmwareFileFilter_; }

    // Sorts the port combo box alphabetically (the Delphi Sorted property): call after adding
    // port names; COM10 sorts before COM3.
    void sortPorts();

    // Shared flags: the upgrade state, the monitor switch and the host firmware version byte.
    bool upgradeInProgress = false;
    bool monitorEnabled = true;
    unsigned hostFirmwareVersion = 13;

    // Features: see the top of this file.
    template <class Feature, class... Args>
    Feature& addFeature(Args&&... args) {
        auto owned = std::make_shared<Feature>(*this, std::forward<Args>(args)...);
        Feature& ref = *owned;
        features_.emplace_back(std::type_index(typeid(Feature)), std::move(owned));
        return ref;
    }
    template <class Feature>
    Feature* feature() const {
        for (const auto& [type, object] : features_) {
            if (type == std::type_index(typeid(Feature)))
                return static_cast<Feature*>(object.get());
        }
        return nullptr;
    }

private:
    // Layout, one function per area (layout_shell.cpp, layout_static.cpp, layout_radio.cpp,
    // layout_notebook.cpp). They build the controls at their design-time bounds; formCreate()
    // then applies the start-up steps.
    void buildSerialGroup();
    void buildFirmwareGroup();
    void buildStatusStrip();
    void buildStaticGroup();
    void buildRadioGroup();
    void buildNotebook();
    void buildGprsPage(QWidget* page);
    void buildVpnPage(QWidget* page);
    void buildOtherPage(QWidget* page);
    void formCreate();

    // Outlives the features.
    std::unique_ptr<dunel::app::PromptGuard> prompts_;
    Clock& clock_;
    Widgets w_{};
    QList<QPushButton*> buttons_;
    QString firmwareFileFilter_;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> features_;
};
