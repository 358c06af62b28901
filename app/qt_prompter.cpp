/*
 * Shows the window's prompts with Qt: message and confirmation boxes titled with the application
 * name, file dialogs titled with the window's title, and the permission dialog. The window and the
 * dialog are held as QPointers, so a destroyed window leaves the boxes with no parent, and a
 * destroyed dialog makes askPermission answer false.
 */
#include "app/qt_prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

#include "app/dialogs/permission_dialog.h"

namespace {

// The texts carry Windows line breaks ("\r\n"); show them as plain line breaks.
QString displayText(const QString& text) {
    QString shown = text;
    // Pairs are replaced first, so "\r\n" becomes one line break rather than two; a lone '\r' left
    // after that also becomes one.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

}  // namespace

QtPrompter::QtPrompter(QWidget* window, TForm2* permissionDialog)
    : window_(window), dialog_(permissionDialog) {}

void QtPrompter::setWindow(QWidget* window) {
    window_ = window;
}

void QtPrompter::setPermissionDialog(TForm2* dialog) {
    dialog_ = dialog;
}

QString QtPrompter::title() const {
    // With no window, or after it has been destroyed, the application name is the title.
    return window_ ? window_->windowTitle() : QApplication::applicationName();
}

void QtPrompter::message(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), displayText(text),
                    QMessageBox::Ok, window_);
    box.exec();
}

bool QtPrompter::confirm(const QString& text) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), displayText(text),
                    QMessageBox::Ok | QMessageBox::Cancel, window_);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

bool QtPrompter::askPermission() {
    if (!dialog_) return false;
    // The entry is cleared before each showing, so text typed for an earlier request does not
    // carry over.
    dialog_->clearEntry();
    return dialog_->exec() == QDialog::Accepted;
}

QString QtPrompter::openFile(const QString& filter) {
    return QFileDialog::getOpenFileName(window_, title(), QString(), toQtFilter(filter));
}

QString QtPrompter::saveFile(const QString& filter) {
    return QFileDialog::getSaveFileName(window_, title(), QString(), toQtFilter(filter));
}

QString QtPrompter::toQtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in pairs; a trailing text with no pattern after it is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts[i];
        QString pattern = parts[i + 1];
        // Drop a "(pattern)" already written at the end of the text; it is added back below.
        const QString written = QLatin1Char('(') + pattern + QLatin1Char(')');
        // For "Text files (*.txt;*.csv)|*.txt;*.csv" the written suffix is removed, the ';'
        // becomes a space, and the result is "Text files (*.txt *.csv)".
        if (text.endsWith(written)) text.chop(written.size());
        pattern.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << text.trimmed() + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}
