#!/usr/bin/env bash
# Idle CPU of an open port under Wine: dunelctl.exe (Windows build) monitors an idle dunel-sim
# through the Win32 serial layer, once for a short and once for a long time; the difference of
# the CPU seconds spent (dunelctl.exe and every other process of the Wine prefix, wineserver
# included) over the difference of the wall seconds is what an open, idle port costs. Start-up
# and identification cancel out. Also shown: the prefix's own background CPU with no port open.
#   wine_idle_bench.sh DUNEL_SIM DUNELCTL.exe [LONG_SECONDS]
# Prints name=value lines. Not a test: the figures depend on the machine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tests/windows/wine_env.sh"
sim=$1
dunelctl=$2
long=${3:-12}
short=2

work=$(mktemp -d "${TMPDIR:-/tmp}/dunel-wine-bench.XXXXXX")
sim_pid=
cleanup() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
    wine_down
    rm -rf "$work"
}
trap cleanup EXIT
wine_up

# prefix_sample FILE: "pid ticks" (user + system) of every live process of this prefix.
prefix_sample() {
    python3 - "$WINEPREFIX" >"$1" <<'PY'
import os, sys
prefix = ("WINEPREFIX=" + sys.argv[1]).encode()
for pid in filter(str.isdigit, os.listdir("/proc")):
    try:
        if prefix not in open("/proc/%s/environ" % pid, "rb").read().split(b"\0"):
            continue
        fields = open("/proc/%s/stat" % pid).read().rsplit(")", 1)[1].split()
        print(pid, int(fields[11]) + int(fields[12]))
    except OSError:
        pass
PY
}

# prefix_cpu BEFORE AFTER: CPU seconds the prefix's processes spent between two samples (a
# process that started meanwhile counts whole; one that ended meanwhile is not seen).
prefix_cpu() {
    python3 - "$1" "$2" <<'PY'
import os, sys
def load(name):
    return {p: int(t) for p, t in (line.split() for line in open(name))}
before, after = load(sys.argv[1]), load(sys.argv[2])
print("%.3f" % (sum(t - before.get(p, 0) for p, t in after.items()) / os.sysconf("SC_CLK_TCK")))
PY
}

mkfifo "$work/ready"
"$sim" --ports-dir "$work/ports" --port COM7 >"$work/ready" 2>"$work/sim.err" &
sim_pid=$!
read -r name pty <"$work/ready"
[ "$name" = COM7 ] || { echo "dunel-sim did not start: $(cat "$work/sim.err")" >&2; exit 1; }
wine_link_com 7 "$pty"

sleep 2  # let the prefix's services settle
prefix_sample "$work/a"
sleep 5
prefix_sample "$work/b"
background=$(python3 -c "print('%.3f' % ($(prefix_cpu "$work/a" "$work/b") / 5 * 100))")

# One monitor run of $1 seconds: "wall cpu", cpu = dunelctl.exe plus the rest of the prefix.
monitor_run() {
    local others
    prefix_sample "$work/a"
    /usr/bin/time -f "%e %U %S" -o "$work/time" \
        "$WINE" "$dunelctl" --port COM7 monitor --duration "$1" >/dev/null 2>"$work/err" \
        || { echo "dunelctl monitor failed: $(cat "$work/err")" >&2; exit 1; }
    prefix_sample "$work/b"
    others=$(prefix_cpu "$work/a" "$work/b")
    read -r wall user sys <"$work/time"
    python3 -c "print('%s %.3f %.3f' % ($wall, $user + $sys + $others, $user + $sys))"
}
read -r wall_s cpu_s own_s <<<"$(monitor_run "$short")"
read -r wall_l cpu_l own_l <<<"$(monitor_run "$long")"

python3 - <<PY
wall = $wall_l - $wall_s
print("wine_background_cpu_percent=%.2f" % $background)
print("wine_open_port_seconds=%.1f" % wall)
print("wine_open_port_cpu_percent=%.2f" % (($cpu_l - $cpu_s) / wall * 100))
print("wine_open_port_dunelctl_cpu_percent=%.2f" % (($own_l - $own_s) / wall * 100))
print("wine_monitor_%ss_cpu_seconds=%.3f" % ("$short", $cpu_s))
print("wine_monitor_%ss_cpu_seconds=%.3f" % ("$long", $cpu_l))
PY
