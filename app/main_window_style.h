// Fonts and colours of the windows. The original uses MS Sans Serif 8 pt / 宋体 9 pt and a
// 13-pixel status font on Windows; on Linux the CJK face of Debian's fonts-noto-cjk stands in, at
// pixel sizes that fit the fixed pixel geometry.
#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

#include "ops/text.h"

namespace style {

inline constexpr const char* kFontFamily = "Noto Sans CJK SC";
// The same face with traditional glyph forms, for the traditional-Chinese window. Its Latin
// letters and the width of its ideographs are those of kFontFamily, so the layout holds.
inline constexpr const char* kTraditionalFontFamily = "Noto Sans CJK TC";
// Body text of every control.
inline constexpr int kFontPixelSize = 12;
// The status line: a 13-pixel-high font.
inline constexpr int kStatusFontPixelSize = 13;

// In the face of the chosen language (dunel::ops::textLanguage()): call it after the language
// is installed.
inline QFont windowFont(int pixelSize = kFontPixelSize) {
    QFont font;
    QStringList families = {QString::fromLatin1(kFontFamily), QStringLiteral("Noto Sans CJK JP"),
                            QStringLiteral("sans-serif")};
    if (dunel::ops::textLanguage() == dunel::ops::TextLanguage::TraditionalChinese)
        families.prepend(QString::fromLatin1(kTraditionalFontFamily));
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// "light caption-coloured background" of the status line (Windows' gradient inactive caption).
inline QColor statusBackground() {
    return QColor(0xD7, 0xE4, 0xF2);
}
// The red "提示信息：" caption.
inline QColor statusCaptionColour() {
    return QColor(0xFF, 0x00, 0x00);
}

}  // namespace style
