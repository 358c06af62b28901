/*
 * Keeps the chosen language in one process-wide atomic and translates a source text by a binary
 * search of the generated catalog, falling back to the source when there is no entry or no
 * translation. applyTextLanguage sets both that value and the platform library's UI language.
 * formatText fills %1 to %9 in the translated pattern.
 */
#include "ops/text.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "comm/platform/ui_language.h"
#include "ops/text_catalog.h"

namespace dunel::ops {
namespace {

// Relaxed order is enough: loads and stores of the language are atomic, and no other memory
// depends on their order.
std::atomic<TextLanguage> current{TextLanguage::SimplifiedChinese};

namespace platform = KestrinComm32::platform;

// Must order entries exactly as the catalog is sorted (context, then source, by strcmp), or
// lower_bound misses entries.
bool before(const detail::CatalogEntry& e, const char* context, const char* source) {
    const int c = std::strcmp(e.context, context);
    return c < 0 || (c == 0 && std::strcmp(e.source, source) < 0);
}

}  // namespace

void setTextLanguage(TextLanguage language) {
    current.store(language, std::memory_order_relaxed);
}

TextLanguage textLanguage() {
    return current.load(std::memory_order_relaxed);
}

std::optional<TextLanguage> parseTextLanguage(std::string_view name) {
    if (name == "en") return TextLanguage::English;
    if (name == "zh_TW") return TextLanguage::TraditionalChinese;
    if (name == "zh_CN") return TextLanguage::SimplifiedChinese;
    return std::nullopt;
}

std::string_view textLanguageName(TextLanguage language) {
    switch (language) {
        case TextLanguage::English:
            return "en";
        case TextLanguage::TraditionalChinese:
            return "zh_TW";
        case TextLanguage::SimplifiedChinese:
            // Simplified Chinese falls through to the return below, as does any value no case
            // names.
            break;
    }
    return "zh_CN";
}

TextLanguage localeTextLanguage() {
    switch (platform::systemUiLanguage()) {
        case platform::UiLanguage::English:
            return TextLanguage::English;
        case platform::UiLanguage::TraditionalChinese:
            return TextLanguage::TraditionalChinese;
        case platform::UiLanguage::SimplifiedChinese:
            // Any system language other than English or traditional Chinese ends here as
            // simplified Chinese.
            break;
    }
    return TextLanguage::SimplifiedChinese;
}

void applyTextLanguage(TextLanguage language) {
    setTextLanguage(language);
    switch (language) {
        case TextLanguage::English:
            platform::setUiLanguage(platform::UiLanguage::English);
            break;
        case TextLanguage::TraditionalChinese:
            platform::setUiLanguage(platform::UiLanguage::TraditionalChinese);
            break;
        case TextLanguage::SimplifiedChinese:
            platform::setUiLanguage(platform::UiLanguage::SimplifiedChinese);
            break;
    }
}

const char* trText(const char* context, const char* source) {
    const TextLanguage language = textLanguage();
    // The source texts are simplified Chinese, so no lookup is needed.
    if (language == TextLanguage::SimplifiedChinese) return source;
    const auto catalog = detail::catalog();
    // The 0 is only a placeholder: the lambda ignores it and compares each entry against the
    // (context, source) pair directly.
    const auto it = std::lower_bound(
        catalog.begin(), catalog.end(), 0,
        [&](const detail::CatalogEntry& e, int) { return before(e, context, source); });
    // lower_bound gives the first entry not before the key, which may belong to another key, so
    // both strings are compared exactly.
    if (it == catalog.end() || std::strcmp(it->context, context) != 0 ||
        std::strcmp(it->source, source) != 0)
        return source;
    const char* t = language == TextLanguage::English ? it->english : it->traditional;
    return t ? t : source;
}

std::string formatText(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            // Only one digit is read: '1' selects the first argument, and "%12" becomes the first
            // argument followed by '2'.
            const auto n = static_cast<std::size_t>(pattern[i + 1] - '1');
            // A number beyond the arguments, as "%3" with two arguments, is copied as written.
            // "%0" and "%%" are also copied unchanged.
            if (n < args.size()) {
                out += *(args.begin() + n);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace dunel::ops
