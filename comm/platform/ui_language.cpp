/*
 * Picks the library's text language from the first non-empty of LC_ALL, LC_MESSAGES and LANG,
 * checked in that order; with none set it falls to English.
 */
#include "ui_language.h"

#include <cstdlib>
#include <string_view>

namespace KestrinComm32::platform {

UiLanguage systemUiLanguage() {
    std::string_view locale;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    if (!locale.starts_with("zh")) return UiLanguage::English;
    // For example, zh_TW.UTF-8 fails both tests and gives traditional Chinese.
    if (locale.starts_with("zh_CN") || locale.starts_with("zh_SG"))
        return UiLanguage::SimplifiedChinese;
    return UiLanguage::TraditionalChinese;
}

}  // namespace KestrinComm32::platform
