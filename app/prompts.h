// Every modal prompt of the window goes through this interface, so tests can answer prompts
// from a script and read what was asked.
#pragma once

#include <QString>

class QWidget;

class Prompter {
public:
    virtual ~Prompter() = default;

    // A message box with an OK button.
    virtual void message(const QString& text) = 0;
    // An OK/Cancel confirmation; true for OK.
    virtual bool confirm(const QString& text) = 0;
    // The modification-permission dialog; true when it ended with OK.
    virtual bool askPermission() = 0;
    // The file-open dialog with a filter; an empty string when cancelled.
    virtual QString openFile(const QString& filter) = 0;
    // The file-save dialog with a filter in the same form; an empty string when cancelled
    // (what a prompter without one answers).
    virtual QString saveFile(const QString& filter) {
        (void)filter;
        return {};
    }
};
