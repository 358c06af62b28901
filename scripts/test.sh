#!/usr/bin/env bash
# Builds everything and runs every test: the default build (all layers, GUI tests offscreen),
# then every test again under ASan+UBSan (GUI tests included, offscreen), and the serial
# library, link layer and simulator tests under TSan, and at last every fuzz target for a fixed
# number of inputs from its seed corpus (clang, libFuzzer with ASan+UBSan); at last the Windows
# cross build (mingw-w64) with its tests under Wine.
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
        ctest --preset "$preset" -j "$jobs" -L 'comm|link|sim|ops'
    else
        ctest --preset "$preset" -j "$jobs"
    fi
done

echo "== fuzz build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
echo "== fuzz targets"
log=build/fuzz/fuzz-tests.log
rc=0
ctest --preset fuzz --verbose >"$log" 2>&1 || rc=$?
# Each target with the number of inputs it ran, then ctest's verdict.
awk '/Test command:/ { n = split($4, p, "/"); name = p[n] }
     /: Done [0-9]+ runs/ { sub(/^[0-9]+: /, ""); print name ": " $0 }
     /tests passed/' "$log"
if [ "$rc" -ne 0 ]; then
    grep -E 'fuzz check failed|ERROR|SUMMARY|Failed|\*\*\*' "$log" || tail -40 "$log"
    exit "$rc"
fi

echo "== windows build"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
echo "== windows tests (under Wine)"
ctest --preset windows -j "$jobs"
