// Qt's own texts (standard buttons, the edit fields' context menus, the file dialog) in the
// window's language, simplified Chinese, from the translations Qt ships (Debian:
// qt6-translations-l10n).
#pragma once

class QCoreApplication;

namespace dunel::app {

// Installs Qt's simplified-Chinese translations on the application; false when they are not
// installed on this system (Qt's texts then stay English).
bool installQtTranslations(QCoreApplication& app);

}  // namespace dunel::app
