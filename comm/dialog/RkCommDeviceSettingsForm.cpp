/*
 * Builds the port settings dialog as a fixed-size Qt form over a TCommSettingsTarget, which it
 * either borrows or owns. Construction reads all ten settings once into FKept and shows them as
 * list rows and text. OK validates the fields, turns rows back into ordinals and writes every
 * setting to the target, closing on success. If any setter throws, Rollback writes the kept values
 * back and the exception text is shown. Messages go through a replaceable process-wide handler,
 * and the port list is read from the system again each time it drops down.
 */
#include "RkCommDeviceSettingsForm.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <optional>

#include "RkCommDeviceSettingsText.h"
#include "comm/CommSerialPortInfo.h"
#include "comm/platform/port_map.h"

namespace KestrinComm32 {

namespace {

constexpr int kClientWidth = 393;
constexpr int kClientHeight = 228;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonTop = 200;
// The smallest buffer size OK accepts. It is also the fallback when a buffer field fails to parse.
constexpr int kMinBufSize = 4096;

// Flow-control list rows and the TFlowControl ordinals they stand for.
constexpr int kFcNone = 0, kFcRtsCts = 1, kFcXonXoff = 2, kFcTranXonXoff = 3, kFcRtsCtsXonXoff = 4;
// TranXonXoff has no row of its own. Reading ordinal 3 shows row 2, and OK then writes kFcXonXoff
// (2), so that setting does not survive an OK.
constexpr int kFlowByRow[] = {kFcNone, kFcRtsCts, kFcXonXoff, kFcRtsCtsXonXoff};

constexpr int kBaudRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                              19200, 38400, 56000, 57600, 115200, 128000, 256000};
// Row of 115200 in kBaudRates, counting from 110 at row 0. The baud setting travels as this row
// index, so reordering the list changes which ordinal each rate sends.
constexpr int kBaud115200Index = 12;

// Inverse of kFlowByRow. Unknown ordinals show as row 0 (none).
int flowRow(int flowControl) {
    switch (flowControl) {
        case kFcRtsCts:
            return 1;
        case kFcXonXoff:
        case kFcTranXonXoff:
            return 2;
        case kFcRtsCtsXonXoff:
            return 3;
        default:
            return 0;
    }
}

void selectRow(QComboBox* box, int row) {
    // An out-of-range value, such as byte size 4 giving row -1, leaves the box empty.
    // ValidateFields then refuses OK until the user picks a row.
    box->setCurrentIndex(row >= 0 && row < box->count() ? row : -1);
}

// A whole decimal integer (blanks around it allowed), or nothing.
std::optional<int> parseInteger(const QString& text) {
    bool ok = false;
    // Base 10 with no sign tricks: " 42 " gives 42. "4k" fails, and so does "99999999999", because
    // it overflows int.
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

void showWithQMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                         const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

TForm_RkCommDevice_Settings::MessageBoxFn& messageBoxHandler() {
    // A function-local static, so one handler serves every form in the process.
    static TForm_RkCommDevice_Settings::MessageBoxFn handler = showWithQMessageBox;
    return handler;
}

// Tooltips for the port list: the device behind each port and a USB adapter's maker and
// product.
std::map<std::string, QString> portTooltips() {
    std::map<std::string, QString> tips;
    // When the platform port map yields nothing, the ports are still listed, just without
    // tooltips.
    const auto ports = platform::PortMap{}.list();
    if (!ports) return tips;
    for (const auto& entry : *ports)
        tips[entry.name] = QString::fromStdString(platform::portDetails(entry));
    return tips;
}

// The port list reads the system's ports again each time it opens, so an adapter plugged in
// while the dialog is up appears.
class PortComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> beforePopup;

    // The refresh runs before Qt opens the popup, so the list shown is already current.
    void showPopup() override {
        if (beforePopup) beforePopup();
        QComboBox::showPopup();
    }
};

}  // namespace

TForm_RkCommDevice_Settings::TForm_RkCommDevice_Settings(QWidget* owner, bool openAfter,
                                                         TCommSettingsTarget& target)
    : TForm_RkCommDevice_Settings(owner, openAfter, nullptr, &target) {}

TForm_RkCommDevice_Settings::~TForm_RkCommDevice_Settings() = default;

// Only one target is used: a borrowed target wins, otherwise the owned one. The setup calls depend
// on their order. Controls must exist before captions and lists. ReadSettings fills FKept before
// ShowSettings displays it.
TForm_RkCommDevice_Settings::TForm_RkCommDevice_Settings(QWidget* owner, bool openAfter,
                                                         std::unique_ptr<TCommSettingsTarget> owned,
                                                         TCommSettingsTarget* borrowed)
    : QDialog(owner),
      FOwnedTarget(std::move(owned)),
      FTarget(borrowed ? *borrowed : *FOwnedTarget),
      FOpenAfter(openAfter),
      FLanguage(platform::uiLanguage()) {
    setObjectName("Form_RkCommDevice_Settings");
    setFont(SettingsFont(FLanguage));
    setFixedSize(kClientWidth, kClientHeight);
    // The dialog is centred on the owner's screen, or on the primary screen when there is no
    // owner.
    if (QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    CreateControls();
    SetCaptions();
    FillLists();
    PlaceButtons();
    ReadSettings();
    ShowSettings();
}

bool TForm_RkCommDevice_Settings::Execute(QWidget* owner, bool openAfter,
                                          TCommSettingsTarget& target) {
    TForm_RkCommDevice_Settings form(owner, openAfter, target);
    return form.exec() == QDialog::Accepted;
}

void TForm_RkCommDevice_Settings::SetMessageBoxHandler(MessageBoxFn handler) {
    // Passing an empty handler restores the QMessageBox default instead of leaving calls to an
    // empty function.
    messageBoxHandler() = handler ? std::move(handler) : MessageBoxFn(showWithQMessageBox);
}

void TForm_RkCommDevice_Settings::CreateControls() {
    auto group = [this](const char* name, int x, int y, int w, int h) {
        auto* box = new QGroupBox(this);
        box->setObjectName(name);
        box->setGeometry(x, y, w, h);
        return box;
    };
    auto label = [](QWidget* parent, const char* name, int row) {
        auto* l = new QLabel(parent);
        l->setObjectName(name);
        // Rows sit 32 px apart from y=22, so row 4 is at y=150, inside the 185 px group.
        l->setGeometry(8, 22 + 32 * row, 68, 22);
        return l;
    };
    // Accepts a ready-made box, so CbPort can be a PortComboBox laid out like the other boxes.
    auto combo = [](QWidget* parent, const char* name, int row, QComboBox* c = nullptr) {
        if (!c) c = new QComboBox(parent);
        c->setObjectName(name);
        c->setEditable(false);
        c->setGeometry(80, 22 + 32 * row, 97, 22);
        return c;
    };
    auto edit = [](QWidget* parent, const char* name, int row) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(name);
        e->setGeometry(80, 22 + 32 * row, 97, 22);
        return e;
    };
    auto button = [this](const char* name, int x) {
        auto* b = new QPushButton(this);
        b->setObjectName(name);
        b->setGeometry(x, kButtonTop, kButtonWidth, kButtonHeight);
        return b;
    };

    GboxBase = group("GboxBase", 8, 8, 185, 185);
    lbPort = label(GboxBase, "lbPort", 0);
    // CbPort must be created as a PortComboBox, because FillLists static_casts it to install the
    // refresh hook.
    CbPort = combo(GboxBase, "CbPort", 0, new PortComboBox(GboxBase));
    lbBaud = label(GboxBase, "lbBaud", 1);
    CbSelBaud = combo(GboxBase, "CbSelBaud", 1);
    lbCheck = label(GboxBase, "lbCheck", 2);
    CbParity = combo(GboxBase, "CbParity", 2);
    lbBits = label(GboxBase, "lbBits", 3);
    CbByteSize = combo(GboxBase, "CbByteSize", 3);
    lbStops = label(GboxBase, "lbStops", 4);
    CbStopBits = combo(GboxBase, "CbStopBits", 4);

    GBoxModem = group("GBoxModem", 200, 8, 185, 89);
    lbFlow = label(GBoxModem, "lbFlow", 0);
    CbFlow = combo(GBoxModem, "CbFlow", 0);
    lbAAns = label(GBoxModem, "lbAAns", 1);
    EditAutoAns = edit(GBoxModem, "EditAutoAns", 1);

    GBoxBuffer = group("GBoxBuffer", 200, 104, 185, 89);
    lbInbs = label(GBoxBuffer, "lbInbs", 0);
    EditInBufSize = edit(GBoxBuffer, "EditInBufSize", 0);
    lbOutbs = label(GBoxBuffer, "lbOutbs", 1);
    EditOutBufSize = edit(GBoxBuffer, "EditOutBufSize", 1);

    BnAbout = button("BnAbout", 8);
    BnDefault = button("BnDefault", 88);
    BnOK = button("BnOK", 230);
    BnCancel = button("BnCancel", 310);
    BnOK->setDefault(true);

    // This one list drives both the tab order and Enter-to-next-field in keyPressEvent.
    FFieldOrder = {CbPort, CbSelBaud,   CbParity,      CbByteSize,    CbStopBits,
                   CbFlow, EditAutoAns, EditInBufSize, EditOutBufSize};
    for (std::size_t i = 1; i < FFieldOrder.size(); ++i)
        setTabOrder(FFieldOrder[i - 1], FFieldOrder[i]);
    setTabOrder(EditOutBufSize, BnOK);
    setTabOrder(BnOK, BnCancel);

    connect(BnOK, &QPushButton::clicked, this, &TForm_RkCommDevice_Settings::BnOKClick);
    connect(BnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BnDefault, &QPushButton::clicked, this, &TForm_RkCommDevice_Settings::BnDefaultClick);
    connect(BnAbout, &QPushButton::clicked, this, &TForm_RkCommDevice_Settings::BnAboutClick);
}

QString TForm_RkCommDevice_Settings::Text(int index) const {
    return SettingsText(index, FLanguage);
}

void TForm_RkCommDevice_Settings::SetCaptions() {
    setWindowTitle(Text(stCaption));
    const std::pair<QWidget*, int> captions[] = {
        {lbPort, stPort},           {lbBaud, stBaud},        {lbCheck, stParity},
        {lbBits, stByteSize},       {lbStops, stStopBits},   {lbFlow, stFlowControl},
        {lbAAns, stAutoAnswer},     {lbInbs, stInBuf},       {lbOutbs, stOutBuf},
        {BnAbout, stAbout},         {BnDefault, stDefault},  {BnOK, stOK},
        {BnCancel, stCancel},       {GboxBase, stGroupPort}, {GBoxModem, stGroupModem},
        {GBoxBuffer, stGroupBuffer}};
    // Labels, buttons and groups set their text through different calls, so each widget is
    // dispatched by type.
    for (auto [widget, index] : captions) {
        if (auto* l = qobject_cast<QLabel*>(widget))
            l->setText(Text(index));
        else if (auto* b = qobject_cast<QPushButton*>(widget))
            b->setText(Text(index));
        else if (auto* g = qobject_cast<QGroupBox*>(widget))
            g->setTitle(Text(index));
    }
}

void TForm_RkCommDevice_Settings::FillPortList() {
    const TCommSerialPortInfo ports;
    const auto tips = portTooltips();
    CbPort->clear();
    // Tooltips are matched by exact port name; a port without details gets none.
    for (const std::string& name : ports.PortList()) {
        CbPort->addItem(QString::fromStdString(name));
        if (auto tip = tips.find(name); tip != tips.end())
            CbPort->setItemData(CbPort->count() - 1, tip->second, Qt::ToolTipRole);
    }
}

void TForm_RkCommDevice_Settings::RefreshPortList() {
    const QString chosen = CbPort->currentText();
    FillPortList();
    // The chosen port stays chosen while it is listed; otherwise nothing is, as when the
    // component's port is not listed at creation.
    CbPort->setCurrentIndex(chosen.isEmpty() ? -1 : CbPort->findText(chosen));
    CbPort->view()->setMinimumWidth(CbPort->view()->sizeHintForColumn(0) + 8);
}

void TForm_RkCommDevice_Settings::FillLists() {
    FillPortList();
    // The hook is installed after the first fill, so construction does not trigger a refresh.
    static_cast<PortComboBox*>(CbPort)->beforePopup = [this] { RefreshPortList(); };
    for (int rate : kBaudRates) CbSelBaud->addItem(QString::number(rate));
    for (int index : {stNoParity, stOdd, stEven, stMark, stSpace}) CbParity->addItem(Text(index));
    // Row index is byte size minus 5, so 8 is row 3. ShowSettings and BnOKClick rely on this.
    CbByteSize->addItems({"5", "6", "7", "8"});
    CbStopBits->addItems({"1", "1.5", "2"});
    for (int index : {stFlowNone, stFlowRtsCts, stFlowXonXoff, stFlowBoth})
        CbFlow->addItem(Text(index));
    // Long entries ("RTS/CTS & Xon/Xoff ...") are shown whole in the open list.
    for (QComboBox* box : {CbPort, CbParity, CbFlow})
        box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0) + 8);
}

void TForm_RkCommDevice_Settings::PlaceButtons() {
    // Outside design mode, About and Default are hidden and OK and Cancel are centred. (393-75)/2
    // = 159, which puts OK at x=99 and Cancel at x=219.
    if (FTarget.Designing()) return;
    BnAbout->hide();
    BnDefault->hide();
    const int centre = (width() - kButtonWidth) / 2;
    BnOK->move(centre - 60, kButtonTop);
    BnCancel->move(centre + 60, kButtonTop);
}

// FKept is the snapshot that Rollback restores. BnOKClick also reads its active flag.
void TForm_RkCommDevice_Settings::ReadSettings() {
    FKept.active = FTarget.Active();
    FKept.portNo = FTarget.PortNo();
    FKept.baud = FTarget.Baud();
    FKept.byteSize = FTarget.ByteSize();
    FKept.parity = FTarget.Parity();
    FKept.stopBits = FTarget.StopBits();
    FKept.flowControl = FTarget.FlowControl();
    FKept.autoAnswer = FTarget.AutoAnswer();
    FKept.inBufSize = FTarget.InBufSize();
    FKept.outBufSize = FTarget.OutBufSize();
}

void TForm_RkCommDevice_Settings::ShowSettings() {
    // The port number is turned into a name and matched exactly and case-sensitively. An unlisted
    // port leaves no row chosen.
    CbPort->setCurrentIndex(
        CbPort->findText(QString::fromStdString(TCommSerialPortInfo::PortName(FKept.portNo)),
                         Qt::MatchFixedString | Qt::MatchCaseSensitive));
    selectRow(CbSelBaud, FKept.baud);
    selectRow(CbByteSize, FKept.byteSize - 5);
    selectRow(CbParity, FKept.parity);
    selectRow(CbStopBits, FKept.stopBits);
    selectRow(CbFlow, flowRow(FKept.flowControl));
    EditAutoAns->setText(QString::number(FKept.autoAnswer));
    EditInBufSize->setText(QString::number(FKept.inBufSize));
    EditOutBufSize->setText(QString::number(FKept.outBufSize));
}

void TForm_RkCommDevice_Settings::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter carries KeypadModifier. Masking it off lets both Enter keys count as plain
    // Enter.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!enter || modifiers != Qt::NoModifier) {
        QDialog::keyPressEvent(event);
        return;
    }
    // Enter in one of the fields moves to the next one; in the last field it means OK.
    const auto field = std::find(FFieldOrder.begin(), FFieldOrder.end(), focusWidget());
    if (field != FFieldOrder.end() && field + 1 != FFieldOrder.end())
        (*(field + 1))->setFocus(Qt::TabFocusReason);
    else
        BnOK->click();
    event->accept();
}

// Returns false so validation can fail with a single return statement.
bool TForm_RkCommDevice_Settings::Fail(QWidget* field, int textIndex) {
    field->setFocus(Qt::OtherFocusReason);
    ShowMessage(QMessageBox::Critical, Text(textIndex));
    return false;
}

bool TForm_RkCommDevice_Settings::ValidateFields() {
    if (CbPort->currentIndex() < 0) return Fail(CbPort, stMustSelectPort);
    if (CbSelBaud->currentIndex() < 0) return Fail(CbSelBaud, stMustSelectBaud);
    if (CbByteSize->currentIndex() < 0) return Fail(CbByteSize, stMustSelectByteSize);
    if (CbParity->currentIndex() < 0) return Fail(CbParity, stMustSelectParity);
    if (CbStopBits->currentIndex() < 0) return Fail(CbStopBits, stMustSelectStopBits);
    if (CbFlow->currentIndex() < 0) return Fail(CbFlow, stMustSelectFlow);
    const auto autoAnswer = parseInteger(EditAutoAns->text());
    // Only 0 to 255 is accepted for the auto-answer field.
    if (!autoAnswer || *autoAnswer < 0 || *autoAnswer > 255)
        return Fail(EditAutoAns, stAutoAnswerRange);
    const auto inBufSize = parseInteger(EditInBufSize->text());
    if (!inBufSize || *inBufSize < kMinBufSize) return Fail(EditInBufSize, stInBufError);
    const auto outBufSize = parseInteger(EditOutBufSize->text());
    if (!outBufSize || *outBufSize < kMinBufSize) return Fail(EditOutBufSize, stOutBufError);
    return true;
}

void TForm_RkCommDevice_Settings::BnOKClick() {
    if (!ValidateFields()) return;
    TKeptSettings wanted;
    // The port name chosen in the list is turned back into the port number the target stores.
    wanted.portNo = TCommSerialPortInfo::PortNo(CbPort->currentText().toStdString());
    wanted.baud = CbSelBaud->currentIndex();
    wanted.parity = CbParity->currentIndex();
    wanted.byteSize = CbByteSize->currentIndex() + 5;
    wanted.stopBits = CbStopBits->currentIndex();
    // The index is at least 0 here, because ValidateFields rejected an empty flow box.
    wanted.flowControl = kFlowByRow[CbFlow->currentIndex()];
    wanted.autoAnswer = parseInteger(EditAutoAns->text()).value_or(0);
    wanted.inBufSize = parseInteger(EditInBufSize->text()).value_or(kMinBufSize);
    wanted.outBufSize = parseInteger(EditOutBufSize->text()).value_or(kMinBufSize);
    // OK never closes a port that was open. With openAfter it also opens a closed one.
    wanted.active = FKept.active || FOpenAfter;
    QString failure;
    // A non-std exception leaves the failure text empty, but the rollback and the message still
    // happen.
    try {
        ApplySettings(wanted);
        accept();
        return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
    }
    Rollback();
    CbPort->setFocus(Qt::OtherFocusReason);
    ShowMessage(QMessageBox::Critical, failure);
}

// SetActive comes last, so the port opens only after every other setting has been written.
void TForm_RkCommDevice_Settings::ApplySettings(const TKeptSettings& values) {
    FTarget.SetPortNo(values.portNo);
    FTarget.SetBaud(values.baud);
    FTarget.SetParity(values.parity);
    FTarget.SetByteSize(values.byteSize);
    FTarget.SetStopBits(values.stopBits);
    FTarget.SetFlowControl(values.flowControl);
    FTarget.SetAutoAnswer(values.autoAnswer);
    FTarget.SetInBufSize(values.inBufSize);
    FTarget.SetOutBufSize(values.outBufSize);
    FTarget.SetActive(values.active);
}

void TForm_RkCommDevice_Settings::Rollback() {
    // Every kept value is put back even when an earlier one fails.
    const TKeptSettings& k = FKept;
    // Each step has its own try, so a throwing setter does not stop later steps. SetActive again
    // runs last.
    const std::function<void()> steps[] = {[&] { FTarget.SetPortNo(k.portNo); },
                                           [&] { FTarget.SetBaud(k.baud); },
                                           [&] { FTarget.SetParity(k.parity); },
                                           [&] { FTarget.SetByteSize(k.byteSize); },
                                           [&] { FTarget.SetStopBits(k.stopBits); },
                                           [&] { FTarget.SetFlowControl(k.flowControl); },
                                           [&] { FTarget.SetAutoAnswer(k.autoAnswer); },
                                           [&] { FTarget.SetInBufSize(k.inBufSize); },
                                           [&] { FTarget.SetOutBufSize(k.outBufSize); },
                                           [&] { FTarget.SetActive(k.active); }};
    for (const auto& step : steps) {
        try {
            step();
        } catch (...) {
        }
    }
}

void TForm_RkCommDevice_Settings::BnDefaultClick() {
    // Defaults are 115200 baud, no parity (row 0), 8 data bits, 1 stop bit, no flow control, no
    // auto-answer and 8192-byte buffers. Only the fields change; nothing reaches the target until
    // OK.
    selectRow(CbSelBaud, kBaud115200Index);
    selectRow(CbParity, 0);
    selectRow(CbByteSize, 8 - 5);
    selectRow(CbStopBits, 0);
    selectRow(CbFlow, 0);
    EditAutoAns->setText("0");
    EditInBufSize->setText("8192");
    EditOutBufSize->setText("8192");
}

void TForm_RkCommDevice_Settings::BnAboutClick() {
    // remove('&') strips the accelerator marker from the button caption before it is reused as a
    // title.
    messageBoxHandler()(this, QMessageBox::Information, Text(stAbout).remove('&'),
                        "RkCommDevice\n" + Text(stCaption));
}

void TForm_RkCommDevice_Settings::ShowMessage(QMessageBox::Icon icon, const QString& text) {
    // Every message is titled with the dialog caption and parented to the form.
    messageBoxHandler()(this, icon, Text(stCaption), text);
}

}  // namespace KestrinComm32
