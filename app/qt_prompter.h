// The production Prompter: Qt message boxes over the main window, the file-open dialog and the
// modification-permission dialog TForm2.
#pragma once

#include <QPointer>

#include "app/prompts.h"

class TForm2;
class QWidget;

class QtPrompter : public Prompter {
public:
    // Both may be set later (the main window is created before the dialog).
    explicit QtPrompter(QWidget* window = nullptr, TForm2* permissionDialog = nullptr);

    void setWindow(QWidget* window);
    void setPermissionDialog(TForm2* dialog);

    void message(const QString& text) override;
    bool confirm(const QString& text) override;
    // Clears the dialog's entry and shows it modally; true when it ended with OK.
    bool askPermission() override;
    QString openFile(const QString& filter) override;
    QString saveFile(const QString& filter) override;

    // A "text|pattern|text|pattern" filter as a Qt name filter
    // ("text (pattern);;..."); "*.*" becomes "*", which matches every file on Linux.
    static QString toQtFilter(const QString& filter);

private:
    QString title() const;

    QPointer<QWidget> window_;
    QPointer<TForm2> dialog_;
};
