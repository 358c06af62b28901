/*
 * Switches the application's language. The translators installed by the previous call are removed
 * and deleted, the core's text language is set, and then the window's own translation from the
 * resources and Qt's shipped translation are loaded, as each language needs them. The two
 * module-level QPointers hold the installed translators between calls.
 */
#include "app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace dunel::app {
namespace {

// The translators of the last installLanguage(), removed by the next one.
QPointer<QTranslator> windowTranslator;
QPointer<QTranslator> qtTranslator;

void removeInstalled() {
    // Deleting a translator nulls its QPointer, so the next removal skips it.
    for (QPointer<QTranslator>* t : {&windowTranslator, &qtTranslator}) {
        if (!*t) continue;
        QCoreApplication::removeTranslator(*t);
        delete t->data();
    }
}

// Loads and installs one translation; nullptr when it cannot be loaded.
QTranslator* install(QCoreApplication& app, const QString& file, const QString& folder) {
    auto* translator = new QTranslator(&app);
    // A translator that loads but cannot be installed is deleted too, so only installed
    // translators are kept.
    if (!translator->load(file, folder) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace

bool installLanguage(QCoreApplication& app, ops::TextLanguage language) {
    removeInstalled();
    // The core's language is set before any translation loads, so the ops/ texts switch even when
    // a translation below is missing.
    ops::applyTextLanguage(language);
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    switch (language) {
        case ops::TextLanguage::SimplifiedChinese:
            // Only Qt's translation is loaded for this language; windowTranslator stays null after
            // the removal above.
            qtTranslator = install(app, "qtbase_zh_CN", qtFolder);
            return qtTranslator;
        case ops::TextLanguage::TraditionalChinese:
            windowTranslator = install(app, "dunel_desk_zh_TW", ":/i18n");
            qtTranslator = install(app, "qtbase_zh_TW", qtFolder);
            return windowTranslator && qtTranslator;
        case ops::TextLanguage::English:
            // Qt's own texts are English without a translation.
            windowTranslator = install(app, "dunel_desk_en", ":/i18n");
            return windowTranslator;
    }
    // Reached only for a value outside the listed enumerators.
    return false;
}

bool installQtTranslations(QCoreApplication& app) {
    return installLanguage(app, ops::TextLanguage::SimplifiedChinese);
}

}  // namespace dunel::app
