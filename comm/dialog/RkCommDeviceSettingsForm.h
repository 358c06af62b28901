// The port settings dialog of the communication device: port, line settings, flow control,
// modem auto-answer and the two byte-queue sizes; checks the entries, applies them in a fixed
// order, reopens the port, and puts every setting back when applying fails.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <array>
#include <functional>
#include <memory>

#include "CommSettingsTarget.h"
#include "comm/platform/ui_language.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace KestrinComm32 {

class TRkCustomCommDevice;

class TForm_RkCommDevice_Settings : public QDialog {
    Q_OBJECT

public:
    // Shows one message box and returns when the user has answered it.
    using MessageBoxFn = std::function<void(QWidget* parent, QMessageBox::Icon icon,
                                            const QString& caption, const QString& text)>;

    // Reads the target's settings (kept for rollback) and shows them. The UI language and
    // the port list are taken at creation.
    TForm_RkCommDevice_Settings(QWidget* owner, bool openAfter, TCommSettingsTarget& target);
    // The same for a communication device component.
    TForm_RkCommDevice_Settings(QWidget* owner, bool openAfter, TRkCustomCommDevice& device);
    ~TForm_RkCommDevice_Settings() override;

    // Creates the dialog, runs it modally and deletes it; true when it ended with OK.
    static bool Execute(QWidget* owner, bool openAfter, TCommSettingsTarget& target);

    // Process-wide message box handler; an empty function restores the QMessageBox one.
    static void SetMessageBoxHandler(MessageBoxFn handler);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void BnOKClick();
    void BnDefaultClick();
    void BnAboutClick();

private:
    TForm_RkCommDevice_Settings(QWidget* owner, bool openAfter,
                                std::unique_ptr<TCommSettingsTarget> owned,
                                TCommSettingsTarget* borrowed);

    struct TKeptSettings {
        bool active = false;
        int portNo = 0, baud = 0, byteSize = 0, parity = 0, stopBits = 0, flowControl = 0;
        int autoAnswer = 0;
        long inBufSize = 0, outBufSize = 0;
    };

    void CreateControls();
    void SetCaptions();
    void FillLists();
    void FillPortList();
    void RefreshPortList();
    void PlaceButtons();
    void ReadSettings();
    void ShowSettings();
    bool ValidateFields();
    bool Fail(QWidget* field, int textIndex);
    void ApplySettings(const TKeptSettings& values);
    void Rollback();
    void ShowMessage(QMessageBox::Icon icon, const QString& text);
    QString Text(int index) const;

    std::unique_ptr<TCommSettingsTarget> FOwnedTarget;
    TCommSettingsTarget& FTarget;
    const bool FOpenAfter;
    const platform::UiLanguage FLanguage;
    TKeptSettings FKept;

    QGroupBox *GboxBase = nullptr, *GBoxModem = nullptr, *GBoxBuffer = nullptr;
    QLabel *lbPort = nullptr, *lbBaud = nullptr, *lbCheck = nullptr, *lbBits = nullptr,
           *lbStops = nullptr, *lbFlow = nullptr, *lbAAns = nullptr, *lbInbs = nullptr,
           *lbOutbs = nullptr;
    QComboBox *CbPort = nullptr, *CbSelBaud = nullptr, *CbParity = nullptr, *CbByteSize = nullptr,
              *CbStopBits = nullptr, *CbFlow = nullptr;
    QLineEdit *EditAutoAns = nullptr, *EditInBufSize = nullptr, *EditOutBufSize = nullptr;
    QPushButton *BnAbout = nullptr, *BnDefault = nullptr, *BnOK = nullptr, *BnCancel = nullptr;
    // The fields in Enter order.
    std::array<QWidget*, 9> FFieldOrder{};
};

}  // namespace KestrinComm32
