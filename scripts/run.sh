#!/usr/bin/env bash
# Builds the tool and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "dunel-desk: no display found (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
    echo "dunel-desk: run this from a desktop session, or over ssh -X." >&2
    exit 1
fi

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target dunel-desk
exec build/default/app/dunel-desk "$@"
