// The language of the serial library's own texts, from the user's Windows UI language.
#include "comm/platform/ui_language.h"
#include "comm/platform/win32_api.h"

namespace KestrinComm32::platform {

UiLanguage systemUiLanguage() {
    const LANGID lang = ::GetUserDefaultUILanguage();
    if (PRIMARYLANGID(lang) != LANG_CHINESE) return UiLanguage::English;
    // zh-CN, zh-SG and zh-Hans write simplified characters; zh-TW, zh-HK and zh-MO traditional
    // ones.
    switch (SUBLANGID(lang)) {
        case SUBLANG_NEUTRAL:  // zh-Hans, the neutral Chinese of the simplified script
        case SUBLANG_CHINESE_SIMPLIFIED:
        case SUBLANG_CHINESE_SINGAPORE:
            return UiLanguage::SimplifiedChinese;
        default:
            return UiLanguage::TraditionalChinese;
    }
}

}  // namespace KestrinComm32::platform
