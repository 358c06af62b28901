#include <QApplication>

#include "main_window.h"
#include <cstdio>
#include <cstdlib>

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
    QApplication app(argc, argv);
    QApplication::setApplicationName("Dunel Desk");
    TForm1 window;
    window.show();
    return app.exec();
}
