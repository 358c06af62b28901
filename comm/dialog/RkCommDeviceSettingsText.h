// The port settings dialog's texts in three languages, and its font per language.
#pragma once

#include <QFont>
#include <QString>

#include "comm/platform/ui_language.h"

namespace KestrinComm32 {

// Entries of the dialog's text table (the numbers are the table's indices).
enum TSettingsText : int {
    stOK = 0,
    stCancel = 1,
    stCaption = 2,
    stPort = 3,
    stBaud = 4,
    stParity = 5,
    stByteSize = 6,
    stStopBits = 7,
    stFlowControl = 8,
    stNoParity = 9,
    stOdd = 10,
    stEven = 11,
    stMark = 12,
    stFlowNone = 13,
    stFlowRtsCts = 14,
    stFlowXonXoff = 15,
    stFlowBoth = 16,
    stMustSelectPort = 17,
    stMustSelectBaud = 18,
    stInvalidBaud = 19,
    stMustSelectByteSize = 20,
    stMustSelectParity = 21,
    stMustSelectStopBits = 22,
    stMustSelectFlow = 23,
    stAbout = 24,
    stDefault = 25,
    stGroupPort = 26,
    stGroupModem = 27,
    stGroupBuffer = 28,
    stAutoAnswer = 29,
    stInBuf = 30,
    stOutBuf = 31,
    stAutoAnswerRange = 32,
    stInBufError = 33,
    stOutBufError = 34,
    stSpace = 35,
    stCount = 36
};

// One entry of the table in the given language; an empty string for an index out of range.
QString SettingsText(int index, platform::UiLanguage language);

// The dialog font for a language: an installed CJK sans face of the right script at 9 pt for
// the two Chinese languages, the system sans face at 8 pt for English.
QFont SettingsFont(platform::UiLanguage language);

}  // namespace KestrinComm32
