#!/usr/bin/env bash
# Builds everything and runs every test: the default build (all layers, GUI tests offscreen),
# then the serial library, link layer and simulator tests under ASan+UBSan and under TSan.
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
    if [ "$preset" = default ]; then
        ctest --preset "$preset" -j "$jobs"
    else
        ctest --preset "$preset" -j "$jobs" -L 'comm|link|sim'
    fi
done
