#!/usr/bin/env bash
# Refreshes the translation files from the code (new texts come in unfinished, texts no longer in
# the code are dropped): dunel_core_* for ops/, link/ and dunelctl (shown through trText), and
# dunel_desk_* for the window (Qt's translator). Then translate the unfinished entries, with Qt
# Linguist or by hand, and rebuild.
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
aliases=QT_TRANSLATE_NOOP+=DUNEL_TR_NOOP,translate+=trText
"$lupdate" -silent -no-obsolete -locations none -source-language zh_CN -extensions cpp,h -tr-function-alias "$aliases" \
    ops link cli -ts translations/dunel_core_en.ts translations/dunel_core_zh_TW.ts
"$lupdate" -silent -no-obsolete -locations none -source-language zh_CN -extensions cpp,h -tr-function-alias "$aliases" \
    app -ts translations/dunel_desk_en.ts translations/dunel_desk_zh_TW.ts
