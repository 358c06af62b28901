#!/usr/bin/env bash
# Builds the tool and the receiver simulator, starts dunel-sim on a virtual port, then the
# tool with the simulator's COM<n> chosen in its port list. Closing the tool ends the
# simulator. Arguments go to dunel-sim (for example --model ardel); DUNEL_NO_SIM=1 starts the
# tool alone.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "dunel-desk: no display found (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
    echo "dunel-desk: run this from a desktop session, or over ssh -X." >&2
    exit 1
fi

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target dunel-desk dunel-sim

if [ "${DUNEL_NO_SIM:-0}" = 1 ]; then
    exec build/default/app/dunel-desk
fi

for arg in "$@"; do
    case "$arg" in -h | --help) exec build/default/sim/dunel-sim "$@" ;; esac
done

# dunel-sim prints one line, "COM<n> <pty path>", once its port is registered; the tool then
# starts with that port chosen.
exec 3< <(build/default/sim/dunel-sim "$@")
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if ! read -r -t 10 -u 3 port pty || [[ "$port" != COM[1-9]* ]]; then
    echo "dunel-desk: the receiver simulator did not start" >&2
    exit 1
fi
echo "dunel-desk: receiver simulator on $port ($pty)"

build/default/app/dunel-desk --port "$port"
