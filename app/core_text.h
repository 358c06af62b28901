// The texts of the operations core (ops/) and the link layer (link/) as the window shows them: in
// the chosen language, through the same translation tables dunelctl uses. The core marks its
// texts with the contexts "ops" and "link"; a text without a translation (a composed one whose
// pattern the core already translated, or a value from the receiver) is shown as it is.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace dunel::app {

QString coreText(const char* source);
QString coreText(const std::string& source);
QString linkText(std::string_view source);

}  // namespace dunel::app
