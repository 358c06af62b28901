/*
 * Catches any exception that escapes Qt's event dispatch and turns it into display text. The text
 * goes to the sink set with setExceptionSink or, without one, to a modal critical box over the
 * active window.
 */
#include "app/application.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QWidget>

DunelApplication::DunelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool DunelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        report(exceptionText(std::current_exception()));
    }
    // Reached only after an exception was reported; false tells Qt the event was not handled.
    return false;
}

QString DunelApplication::exceptionText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        // An exception whose what() is empty falls through to the fixed text below.
        if (!text.isEmpty()) return text;
    } catch (...) {
    }
    return QCoreApplication::translate("DunelApplication", "发生未知错误！");
}

void DunelApplication::report(const QString& text) {
    if (sink_) {
        sink_(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, applicationName(), text, QMessageBox::Ok,
                    activeWindow());
    box.exec();
}
