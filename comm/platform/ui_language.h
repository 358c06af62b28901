// The language of the serial library's own texts, taken from the locale.
#pragma once

namespace KestrinComm32::platform {

enum class UiLanguage { English, SimplifiedChinese, TraditionalChinese };

// LC_ALL, then LC_MESSAGES, then LANG (the first one set and not empty): zh_CN and zh_SG give
// simplified Chinese, any other zh_* traditional Chinese, everything else English.
UiLanguage uiLanguage();

}  // namespace KestrinComm32::platform
