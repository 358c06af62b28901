#!/usr/bin/env bash
# dunelctl.exe under Wine against dunel-sim on a pty: identifies the simulator (info), lists
# its files (files list) and upgrades its firmware (firmware FILE --target host --yes), checking
# output, exit codes and the image the simulator received.
#   dunelctl_test.sh DUNEL_SIM DUNELCTL.exe
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"
sim=$1
dunelctl=$2
[ -x "$sim" ] || { echo "dunel-sim not found at $sim: build the default preset first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/dunelctl-wine.XXXXXX")
sim_pid=
cleanup() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
    wine_down
    rm -rf "$work"
}
trap cleanup EXIT
wine_up

mkfifo "$work/ready"
"$sim" --ports-dir "$work/ports" --port COM7 --save-image "$work/image.bin" \
    --loader-after-ms 300 >"$work/ready" 2>"$work/sim.err" &
sim_pid=$!
read -r name pty <"$work/ready"
[ "$name" = COM7 ] || { echo "dunel-sim did not start: $(cat "$work/sim.err")" >&2; exit 1; }
wine_link_com 7 "$pty"

failures=0
check() {  # check NAME EXPECTED_RC PATTERN -- dunelctl arguments
    local label=$1 want_rc=$2 pattern=$3
    shift 4
    local rc=0
    wine_run "$dunelctl" --lang zh_CN --port COM7 "$@" >"$work/out" 2>"$work/err" </dev/null || rc=$?
    if [ "$rc" -ne "$want_rc" ] || ! grep -Eq -- "$pattern" "$work/out"; then
        echo "FAIL $label: exit $rc (want $want_rc), output:" >&2
        sed 's/^/  | /' "$work/out" "$work/err" >&2
        failures=$((failures + 1))
    else
        echo "ok   $label: exit $rc, $(grep -Em1 -- "$pattern" "$work/out")"
    fi
}

check info 0 'Dunel' -- info
check "info --json" 0 '"machine_number": *"5300731"' -- --json info
check "files list" 0 'A0010001\.DAT' -- files list
check "files list --json" 0 'A0010020\.DAT' -- --json files list

# A firmware image of whole 4-byte words (the loader stores words), with every byte value.
python3 -c "import sys; sys.stdout.buffer.write(bytes(range(256)) * 40)" >"$work/fw.098.kxb"
check "firmware upgrade" 0 '' -- firmware "$(wine_path "$work/fw.098.kxb")" --target host --yes
if cmp -s "$work/fw.098.kxb" "$work/image.bin"; then
    echo "ok   the simulator received the image byte for byte ($(stat -c %s "$work/image.bin") bytes)"
else
    echo "FAIL the simulator's image differs from the file" >&2
    failures=$((failures + 1))
fi

# A port another program holds (a second dunelctl monitoring it) is refused with the busy
# advice: Windows refuses the second CreateFile, Wine does not, so this checks the library's
# own mark of a held port across processes.
busy=no
for _ in $(seq 5); do
    wine_run "$dunelctl" --lang zh_CN --port COM7 monitor --duration 6 >"$work/holder" 2>&1 </dev/null &
    holder=$!
    sleep 2  # until the holder has the port (a slow start is tried again)
    rc=0
    wine_run "$dunelctl" --lang zh_CN --port COM7 info >"$work/out" 2>"$work/err" </dev/null || rc=$?
    wait "$holder" || true
    if [ "$rc" -eq 3 ] && grep -q "正被其他程序占用" "$work/out" "$work/err"; then busy=yes; break; fi
done
if [ "$busy" = yes ]; then
    echo "ok   port held by another dunelctl: exit 3 with the busy advice"
else
    echo "FAIL port held by another dunelctl: exit $rc" >&2
    sed 's/^/  | /' "$work/out" "$work/err" "$work/holder" >&2
    failures=$((failures + 1))
fi

# A port nobody serves: the open fails with the open-failure exit code and the driver's text.
rc=0
wine_run "$dunelctl" --lang zh_CN --port COM42 info >"$work/out" 2>"$work/err" </dev/null || rc=$?
if [ "$rc" -ne 0 ] && grep -q "打开串口时发生错误" "$work/out" "$work/err"; then
    echo "ok   missing port: exit $rc with the open-failure text"
else
    echo "FAIL missing port: exit $rc" >&2; sed 's/^/  | /' "$work/out" "$work/err" >&2
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || { echo "$failures dunelctl check(s) failed under Wine" >&2; exit 1; }
echo "all dunelctl checks passed under Wine"
