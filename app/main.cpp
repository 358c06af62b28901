#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStyleFactory>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/application.h"
#include "app/command_line.h"
#include "app/connection.h"
#include "app/dialogs/permission_dialog.h"
#include "app/main_window.h"
#include "app/main_window_style.h"
#include "app/qt_prompter.h"
#include "app/qt_translations.h"
#include "app/real_clock.h"
#include "app/shell_features.h"
#include "app/wire_log.h"
#include "comm/dialog/RkCommDeviceSettingsDialog.h"

namespace {

// Without a display Qt aborts deep inside the platform plugin; say what is wrong instead.
bool displayAvailable() {
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(var);
        if (value && *value) return true;
    }
    return false;
}

void setIdentity() {
    QCoreApplication::setApplicationName("Dunel Desk");
    QCoreApplication::setApplicationVersion(DUNEL_VERSION);
}

// --help, --version and wrong arguments end the program here with their text.
bool finishedByCommandLine(const dunel::app::CommandLine& cl, int& code) {
    if (!cl.exit) return false;
    std::fputs(cl.output.toLocal8Bit().constData(), cl.error ? stderr : stdout);
    code = cl.exitCode;
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    int code = 0;
    if (!displayAvailable()) {
        // --help and --version need no display.
        QCoreApplication core(argc, argv);
        setIdentity();
        if (finishedByCommandLine(dunel::app::parseCommandLine(core.arguments()), code))
            return code;
        std::fprintf(stderr,
                     "dunel-desk: no display found (DISPLAY and WAYLAND_DISPLAY are unset).\n"
                     "dunel-desk: start it from a desktop session, or over ssh -X.\n");
        return 1;
    }
    DunelApplication app(argc, argv);
    setIdentity();
    // After the application object: it takes Qt's own options (-style, -platform) away first.
    const dunel::app::CommandLine commandLine = dunel::app::parseCommandLine(app.arguments());
    if (finishedByCommandLine(commandLine, code)) return code;
    std::shared_ptr<dunel::app::WireLog> wireLog;
    if (!commandLine.wireLog.isEmpty()) {
        wireLog = std::make_shared<dunel::app::WireLog>();
        if (!wireLog->open(commandLine.wireLog.toStdString())) {
            std::fprintf(stderr, "dunel-desk: cannot write the wire log %s: %s\n",
                         commandLine.wireLog.toLocal8Bit().constData(), std::strerror(errno));
            return 1;
        }
    }
    // Before any window: captions are translated when the widgets are made.
    dunel::app::installLanguage(app,
                                commandLine.language.value_or(dunel::ops::localeTextLanguage()));
    // The fixed pixel layout is measured with Fusion and the Noto CJK face; a desktop style with
    // other paddings would clip it.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setFont(style::windowFont());
    // The serial component shows its port settings dialog through this provider.
    KestrinComm32::InstallRkCommDeviceSettingsDialog();

    RealClock clock;
    QtPrompter prompter;
    app.setExceptionSink([&prompter](const QString& text) { prompter.message(text); });
    // The main window first, then the modification-permission dialog. An exception here
    // leaves no window to work in: it is shown, and the process ends.
    std::unique_ptr<TForm1> window;
    std::unique_ptr<TForm2> permissionDialog;
    try {
        window = std::make_unique<TForm1>(prompter, clock);
        dunel::app::installShellFeatures(*window);
        if (auto* connection = window->feature<dunel::app::ConnectionFeature>()) {
            if (wireLog) connection->setWireLog(wireLog);
            if (!commandLine.port.isEmpty() && !connection->selectPort(commandLine.port))
                std::fprintf(stderr, "dunel-desk: %s is not in the port list\n",
                             commandLine.port.toLocal8Bit().constData());
        }
        prompter.setWindow(window.get());
        // No parent: the dialog is a window of its own, and its object names (Label1,
        // Button1, ...) stay apart from the main window's.
        permissionDialog = std::make_unique<TForm2>();
        prompter.setPermissionDialog(permissionDialog.get());
    } catch (...) {
        QMessageBox box(QMessageBox::Critical, QApplication::applicationName(),
                        DunelApplication::exceptionText(std::current_exception()), QMessageBox::Ok);
        box.exec();
        return 1;
    }

    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect frame = window->frameGeometry();
        window->move(screen->availableGeometry().center() - frame.center() + window->pos());
    }
    window->show();
    code = app.exec();
    app.setExceptionSink({});  // the prompter goes before the application object
    return code;
}
