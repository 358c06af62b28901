#!/usr/bin/env bash
# Builds the tool and the receiver simulator, starts dunel-sim on a virtual port, then the
# tool, whose port list then offers the simulator's COM<n>. Closing the tool ends the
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

if [ -n "${XDG_RUNTIME_DIR:-}" ]; then
    ports_dir="$XDG_RUNTIME_DIR/dunel-desk/ports"
else
    ports_dir="/tmp/dunel-desk-$(id -u)/ports"
fi
before=$(ls "$ports_dir" 2>/dev/null | sort || true)

build/default/sim/dunel-sim "$@" &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Wait (at most 5 s) until the simulator has registered its port.
for _ in $(seq 50); do
    now=$(ls "$ports_dir" 2>/dev/null | sort || true)
    if [ "$now" != "$before" ]; then
        new=$(comm -13 <(echo "$before") <(echo "$now") | tr '\n' ' ')
        echo "dunel-desk: receiver simulator on ${new% }"
        break
    fi
    if ! kill -0 "$sim_pid" 2>/dev/null; then
        echo "dunel-desk: the receiver simulator did not start" >&2
        exit 1
    fi
    sleep 0.1
done

build/default/app/dunel-desk
