// The language of the texts people read: messages, captions and status texts. Their source is
// simplified Chinese, written in the code; English and traditional Chinese come from the
// translation files in translations/ (the same files the window's Qt translator is built from),
// compiled into a table at build time. Bytes sent to the receiver never pass through here.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// DUNEL_TR_NOOP(context, source) marks a text for the translation files where it is written;
// it is translated where it is shown, with trText() and the same context.
#include "link/text_mark.h"

namespace dunel::ops {

enum class TextLanguage { SimplifiedChinese, TraditionalChinese, English };

// The language trText() translates into; simplified Chinese (the source) until set.
void setTextLanguage(TextLanguage language);
TextLanguage textLanguage();

// "en", "zh_TW" or "zh_CN" (the --lang values); nullopt for anything else.
std::optional<TextLanguage> parseTextLanguage(std::string_view name);
std::string_view textLanguageName(TextLanguage language);

// The language of the locale: LC_ALL, then LC_MESSAGES, then LANG (the first one set and not
// empty); zh_CN and zh_SG simplified Chinese, any other zh_* traditional, everything else English.
TextLanguage localeTextLanguage();

// Chooses the language for this process: the serial library's texts follow it as well.
void applyTextLanguage(TextLanguage language);

// The source text in the chosen language; the source itself under simplified Chinese or when
// the translation files have no finished translation for it.
const char* trText(const char* context, const char* source);

// Replaces %1 .. %9 in a translated pattern with the arguments (a missing one stays as it is).
std::string formatText(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace dunel::ops
