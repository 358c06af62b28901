// The language of the serial library's own texts, taken from the locale unless a program chose
// one (a --lang option).
#pragma once

namespace KestrinComm32::platform {

enum class UiLanguage { English, SimplifiedChinese, TraditionalChinese };

// The language chosen with setUiLanguage(), else the system's (systemUiLanguage()).
UiLanguage uiLanguage();
// Chooses the language for the rest of the process (call before any text is shown).
void setUiLanguage(UiLanguage language);

// LC_ALL, then LC_MESSAGES, then LANG (the first one set and not empty): zh_CN and zh_SG give
// simplified Chinese, any other zh_* traditional Chinese, everything else English.
UiLanguage systemUiLanguage();

}  // namespace KestrinComm32::platform
