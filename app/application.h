// The application object of the tool. An exception that escapes an event handler (a click, a
// timer, a device event) is shown in a message box and the window stays open, instead of
// ending the process.
#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

class DunelApplication : public QApplication {
    Q_OBJECT
public:
    DunelApplication(int& argc, char** argv);

    // Where the text of an escaped exception goes; a message box over the active window by
    // default.
    void setExceptionSink(std::function<void(const QString&)> sink) { sink_ = std::move(sink); }

    bool notify(QObject* receiver, QEvent* event) override;

    // The text shown for an exception: its message, or a fixed text when it carries none.
    static QString exceptionText(std::exception_ptr error);

private:
    void report(const QString& text);

    std::function<void(const QString&)> sink_;
};
