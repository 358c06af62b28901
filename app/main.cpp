#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStyleFactory>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/application.h"
#include "app/dialogs/permission_dialog.h"
#include "app/main_window.h"
#include "app/main_window_style.h"
#include "app/qt_prompter.h"
#include "app/real_clock.h"
#include "app/shell_features.h"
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

}  // namespace

int main(int argc, char* argv[]) {
    if (!displayAvailable()) {
        std::fprintf(stderr,
                     "dunel-desk: no display found (DISPLAY and WAYLAND_DISPLAY are unset).\n"
                     "dunel-desk: start it from a desktop session, or over ssh -X.\n");
        return 1;
    }
    DunelApplication app(argc, argv);
    QApplication::setApplicationName("Dunel Desk");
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
    const int code = app.exec();
    app.setExceptionSink({});  // the prompter goes before the application object
    return code;
}
