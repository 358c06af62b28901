/*
 * Looks up the dialog's texts in a table with one row per TSettingsText entry and one column per
 * language, and picks a font for each language. SettingsText turns the language into a column with
 * column() and converts that UTF-8 literal. SettingsFont walks a per-language list of preferred
 * families and keeps the first one the font database reports as installed; with none installed,
 * only the style hint and point size are set.
 */
#include "RkCommDeviceSettingsText.h"

#include <QFontDatabase>
#include <QStringList>

namespace KestrinComm32 {

namespace {

// Simplified Chinese, traditional Chinese, English.
constexpr const char* kTexts[stCount][3] = {
    /*  0 */ {"确定", "確定", "&OK"},
    /*  1 */ {"取消", "取消", "&Cancel"},
    /*  2 */ {"端口设置", "序列埠設置", "COM port Setup"},
    /*  3 */ {"端口", "序 列 埠", "COM port"},
    /*  4 */ {"波特率", "傳輸速率", "Baud"},
    /*  5 */ {"奇偶校验", "奇偶校驗", "Parity"},
    /*  6 */ {"数据位", "資料位元", "Byte Size"},
    /*  7 */ {"停止位", "停止位元", "Stop Bits"},
    /*  8 */ {"数据流控", "資料流控", "Flow Control"},
    /*  9 */ {"No parity (无)", "No parity (無)", "No parity"},
    /* 10 */ {"Odd (奇)", "Odd (奇)", "Odd"},
    /* 11 */ {"Even (偶)", "Even (偶)", "Even"},
    /* 12 */ {"Mark (标记)", "Mark (標記)", "Mark"},
    /* 13 */ {"None (无)", "None (無)", "None"},
    /* 14 */ {"RTS/CTS (硬件)", "RTS/CTS (硬體)", "RTS/CTS"},
    /* 15 */ {"Xon/Xoff (软件)", "Xon/Xoff (軟體)", "Xon/Xoff"},
    /* 16 */ {"RTS/CTS & Xon/Xoff (硬&软)", "RTS/CTS & Xon/Xoff (硬&軟)", "RTS/CTS & Xon/Xoff"},
    /* 17 */ {"必须选择端口", "必須選擇序列埠", "Must select COM Port"},
    /* 18 */ {"必须输入/选择波特率", "必須輸入/選擇序列傳輸速率", "Must select baud rate"},
    /* 19 */ {"无效的波特率", "無效的序列傳輸速率", "Invalid baud rate"},
    /* 20 */ {"必须选择数据位", "必須選擇資料位元", "Must select byte size"},
    /* 21 */ {"必须选择奇偶校验", "必須選擇奇偶校驗", "Must select parity check"},
    /* 22 */ {"必须选择停止位", "必須選擇停止位元", "Must select stop bits"},
    /* 23 */ {"必须选择数据流控制", "必須選擇資料流程控制", "Must select flow control"},
    /* 24 */ {"关于", "關於", "&About"},
    /* 25 */ {"默认", "默認", "&Default"},
    /* 26 */ {"端口选项", "埠選項", "Port"},
    /* 27 */ {"调制解调器选项", "數據機選項", "Modem"},
    /* 28 */ {"缓存容量", "緩存容量", "Buffer"},
    /* 29 */ {"自动应答", "自動回應", "Auto Answer"},
    /* 30 */ {"输入缓存", "輸入緩存", "Input Buf."},
    /* 31 */ {"输出缓存", "輸出緩存", "Output Buf."},
    /* 32 */
    {"自动应答必须是 0 - 255 的整数", "自動回應必須是 0 - 255 的整數", "Auto Answer: 0 - 255"},
    /* 33 */ {"输入缓存容量错误", "輸入緩存容量錯誤", "Input Buffer size error"},
    /* 34 */ {"输出缓存容量错误", "輸出緩存容量錯誤", "Output Buffer size error"},
    /* 35 */ {"Space (空格)", "Space (空白)", "Space Parity"},
};

// Gives the kTexts column for a language; any value outside the two Chinese cases, English
// included, falls through to column 2, so an unexpected enumerator still yields English text.
int column(platform::UiLanguage language) {
    switch (language) {
        case platform::UiLanguage::SimplifiedChinese:
            return 0;
        case platform::UiLanguage::TraditionalChinese:
            return 1;
        case platform::UiLanguage::English:
            break;
    }
    return 2;
}

// The first installed family of a list of preferences; empty when none is installed.
QString firstInstalled(const QStringList& preferences) {
    // The installed families are read once per call and compared without regard to case; the order
    // of the preference list, not the database's order, decides which family wins.
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : preferences)
        if (installed.contains(family, Qt::CaseInsensitive)) return family;
    return {};
}

}  // namespace

QString SettingsText(int index, platform::UiLanguage language) {
    // Keeps a stray index, e.g. -1 or stCount (36), from reading past the 36-row table; such an
    // index gives an empty string rather than text from another language.
    if (index < 0 || index >= stCount) return {};
    return QString::fromUtf8(kTexts[index][column(language)]);
}

QFont SettingsFont(platform::UiLanguage language) {
    QStringList preferences;
    // 9 pt holds for both Chinese languages; only the English branch lowers it to 8.
    int pointSize = 9;
    switch (language) {
        case platform::UiLanguage::SimplifiedChinese:
            // Each Chinese list ends with the other script's face as a last resort, so a machine
            // that has only Noto Sans CJK TC still gets a CJK face for simplified text.
            preferences = {"Noto Sans CJK SC", "Noto Sans SC", "WenQuanYi Micro Hei",
                           "Noto Sans CJK TC"};
            break;
        case platform::UiLanguage::TraditionalChinese:
            preferences = {"Noto Sans CJK TC", "Noto Sans TC", "Noto Sans CJK HK",
                           "WenQuanYi Micro Hei", "Noto Sans CJK SC"};
            break;
        case platform::UiLanguage::English:
            preferences = {"DejaVu Sans", "Liberation Sans", "Noto Sans"};
            pointSize = 8;
            break;
    }
    QFont font;
    const QString family = firstInstalled(preferences);
    // With no preferred family installed, the family stays at QFont's default and only the
    // SansSerif hint below steers the choice.
    if (!family.isEmpty()) font.setFamily(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(pointSize);
    return font;
}

}  // namespace KestrinComm32
