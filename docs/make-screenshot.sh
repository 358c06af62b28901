#!/usr/bin/env bash
# Renders the main window offscreen in its three languages and refreshes the README screenshots:
# docs/main-window.png (simplified Chinese), docs/main-window-en.png and
# docs/main-window-zh_TW.png.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j2 --target app_main_window_screenshot_test
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 DUNEL_SCREENSHOT_DIR="$out" \
    build/default/tests/app/app_main_window_screenshot_test >/dev/null
for name in main-window main-window-en main-window-zh_TW; do
    cp "$out/$name.png" "docs/$name.png"
    echo "docs/$name.png updated"
done
