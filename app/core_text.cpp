/*
 * Converts texts from the operations core and link layer into QStrings through ops::trText, under
 * the context "ops" or "link".
 */
#include "app/core_text.h"

#include "ops/text.h"

namespace dunel::app {

QString coreText(const char* source) {
    return QString::fromUtf8(ops::trText("ops", source));
}

QString coreText(const std::string& source) {
    return QString::fromUtf8(ops::trText("ops", source.c_str()));
}

QString linkText(std::string_view source) {
    // Copied because trText takes a C string, and a string_view need not be NUL-terminated.
    const std::string text(source);
    return QString::fromUtf8(ops::trText("link", text.c_str()));
}

}  // namespace dunel::app
