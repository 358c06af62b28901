#!/usr/bin/env bash
# Renders the main window offscreen and refreshes docs/main-window.png (the README screenshot).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j2 --target app_main_window_screenshot_test
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
QT_QPA_PLATFORM=offscreen DUNEL_SCREENSHOT_DIR="$out" \
    build/default/tests/app/app_main_window_screenshot_test >/dev/null
cp "$out/main-window.png" docs/main-window.png
echo "docs/main-window.png updated"
