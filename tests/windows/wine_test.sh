#!/usr/bin/env bash
# Runs a Windows test program under Wine in a throw-away prefix.
#   wine_test.sh [--hub PTY_HUB.py] -- PROGRAM.exe [ARGS...]
# With --hub the Linux-side pty hub serves the program's pseudo-terminals (DUNEL_PTY_HUB).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"

hub=
while [ $# -gt 0 ]; do
    case "$1" in
        --hub) hub=$2; shift 2 ;;
        --) shift; break ;;
        *) echo "wine_test.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

hub_pid=
cleanup() {
    if [ -n "$hub_pid" ]; then kill "$hub_pid" 2>/dev/null || true; wait "$hub_pid" 2>/dev/null || true; fi
    wine_down
}
trap cleanup EXIT
wine_up

if [ -n "$hub" ]; then
    python3 "$hub" --prefix "$WINEPREFIX" --port-file "$WINEPREFIX/hub.port" &
    hub_pid=$!
    for _ in $(seq 100); do [ -s "$WINEPREFIX/hub.port" ] && break; sleep 0.05; done
    [ -s "$WINEPREFIX/hub.port" ] || { echo "the pty hub did not start" >&2; exit 1; }
    export DUNEL_PTY_HUB="127.0.0.1:$(cat "$WINEPREFIX/hub.port")"
fi

rc=0
wine_run "$@" || rc=$?
exit "$rc"
