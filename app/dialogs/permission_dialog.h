// The modification-permission dialog TForm2: a small fixed-size modal dialog that asks for the
// constant password before the radio's channel table or air rate is written.
//
// Use (what Prompter::askPermission does in production):
//     dialog.clearEntry();
//     bool ok = dialog.exec() == QDialog::Accepted;
// OK accepts only the exact password; a wrong one shows "密码错误！" through the message sink and
// leaves the dialog open with the entry as typed. Cancel or the close box reject it.
#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kPassword = "quillmox";

    explicit TForm2(QWidget* parent = nullptr);

    // Where the wrong-password message goes; a QMessageBox over the dialog by default.
    void setMessageSink(std::function<void(const QString&)> sink) { sink_ = std::move(sink); }

    void clearEntry();

    QLabel* promptLabel() const { return label1_; }         // [Label1]
    QLineEdit* passwordEdit() const { return edit1_; }      // [Edit1]
    QPushButton* okButton() const { return button1_; }      // [Button1] "确定"
    QPushButton* cancelButton() const { return button2_; }  // [Button2] "取消"

private:
    void onOk();

    QLabel* label1_;
    QLineEdit* edit1_;
    QPushButton* button1_;
    QPushButton* button2_;
    std::function<void(const QString&)> sink_;
};
