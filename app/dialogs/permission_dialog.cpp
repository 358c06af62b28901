/*
 * Builds the password dialog at a fixed geometry, with the prompt label, a masked bold entry field
 * and OK/Cancel buttons. OK compares the entry with kPassword and accepts only on an exact match.
 * Otherwise it reports the wrong-password text through the message sink or a message box and stays
 * open. Cancel goes straight to reject.
 */
#include "app/dialogs/permission_dialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "app/main_window_style.h"

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName("Form2");
    setFont(style::windowFont());
    setFixedSize(289, 129);
    setModal(true);
    // The form resource's caption "请输入密码" is replaced by the application title at creation.
    setWindowTitle(QApplication::applicationName());

    label1_ = new QLabel(this);
    label1_->setObjectName("Label1");
    label1_->setTextFormat(Qt::PlainText);
    label1_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label1_->setGeometry(16, 10, 257, 38);
    label1_->setText(QCoreApplication::translate("TForm2", "防止误操作,请输入修改允许密码：\r\n %1")
                         .arg(QString::fromLatin1(kPassword)));

    edit1_ = new QLineEdit(this);
    edit1_->setObjectName("Edit1");
    edit1_->setGeometry(16, 54, 257, 23);
    edit1_->setEchoMode(QLineEdit::Password);
    QFont bold = edit1_->font();
    bold.setBold(true);
    edit1_->setFont(bold);
    // Show "*" for each character, as the original's PasswordChar.
    edit1_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));

    button1_ = new QPushButton(QCoreApplication::translate("TForm2", "确定"), this);
    button1_->setObjectName("Button1");
    button1_->setGeometry(56, 90, 75, 25);
    // OK is the default button, so Enter in the entry field triggers onOk; Cancel is not
    // auto-default, so it never takes that role.
    button1_->setDefault(true);
    button2_ = new QPushButton(QCoreApplication::translate("TForm2", "取消"), this);
    button2_->setObjectName("Button2");
    button2_->setGeometry(160, 90, 75, 25);
    button2_->setAutoDefault(false);

    connect(button1_, &QPushButton::clicked, this, &TForm2::onOk);
    connect(button2_, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm2::clearEntry() {
    edit1_->clear();
}

void TForm2::onOk() {
    // The comparison is exact and case-sensitive, so a stray leading or trailing space makes it
    // fail.
    if (edit1_->text() == QLatin1String(kPassword)) {
        accept();
        return;
    }
    const QString text = QCoreApplication::translate("TForm2", "密码错误！");
    if (sink_) {
        sink_(text);
    } else {
        QMessageBox box(QMessageBox::NoIcon, windowTitle(), text, QMessageBox::Ok, this);
        // The box is modal over the dialog; after it closes, the entry still holds what was typed.
        box.exec();
    }
}
