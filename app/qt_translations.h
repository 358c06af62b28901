// The window's language: its own texts from the translations built in (:/i18n, compiled from
// translations/dunel_desk_*.ts), Qt's own texts (standard buttons, the edit fields' context menus,
// the file dialog) from the translations Qt ships (Debian: qt6-translations-l10n), and the texts
// of ops/ and the serial library through their own choice. Simplified Chinese is the source.
#pragma once

#include "ops/text.h"

class QCoreApplication;

namespace dunel::app {

// Installs the translations of `language` on the application, replacing those of an earlier
// call, and makes ops/ and the serial library speak it. False when a translation is missing
// (Qt's own are then English; the window's own stay in their source language).
bool installLanguage(QCoreApplication& app, ops::TextLanguage language);

// Simplified Chinese: Qt's own texts in the window's source language.
bool installQtTranslations(QCoreApplication& app);

}  // namespace dunel::app
