// The language a program chose for the library's texts, over the system's.
#include <atomic>

#include "platform/ui_language.h"

namespace KestrinComm32::platform {
namespace {

// -1 while no language was chosen; else a UiLanguage.
std::atomic<int> chosen{-1};

}  // namespace

void setUiLanguage(UiLanguage language) {
    chosen.store(static_cast<int>(language), std::memory_order_relaxed);
}

UiLanguage uiLanguage() {
    const int c = chosen.load(std::memory_order_relaxed);
    return c < 0 ? systemUiLanguage() : static_cast<UiLanguage>(c);
}

}  // namespace KestrinComm32::platform
