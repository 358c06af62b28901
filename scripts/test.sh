#!/usr/bin/env bash
# Builds everything and runs every test: the default build (all layers, GUI tests offscreen),
# then every test again under ASan+UBSan (GUI tests included, offscreen), and the serial
# library, link layer and simulator tests under TSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

for preset in default asan tsan; do
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset tests"
    if [ "$preset" = tsan ]; then
        ctest --preset "$preset" -j "$jobs" -L 'comm|link|sim'
    else
        ctest --preset "$preset" -j "$jobs"
    fi
done
