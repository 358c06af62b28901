#!/usr/bin/env bash
# scripts/run.sh in a copy of the tree with the real simulator and a stand-in tool that records
# its arguments: the tool must start with the simulator's port chosen, and the simulator must
# end with it. Build and package steps are stubbed out (the build tree is already built).
set -euo pipefail
source_dir=$1
sim=$2
work=$(mktemp -d /tmp/dunel-run-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/tree/scripts" "$work/tree/build/default/sim" "$work/tree/build/default/app" \
         "$work/bin" "$work/runtime"
cp "$source_dir/scripts/run.sh" "$work/tree/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$work/tree/scripts/deps.sh"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
ln -s "$sim" "$work/tree/build/default/sim/dunel-sim"
cat >"$work/tree/build/default/app/dunel-desk" <<TOOL
#!/bin/sh
# The stand-in tool: what it was given, and whether the chosen port is registered.
echo "\$@" >"$work/args"
ls "$work/runtime/dunel-desk/ports" >"$work/ports"
TOOL
chmod +x "$work/bin/cmake" "$work/tree/build/default/app/dunel-desk"

out=$(PATH="$work/bin:$PATH" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen \
      timeout 30 bash "$work/tree/scripts/run.sh" 2>&1) || fail "run.sh failed: $out"
echo "$out"
[ -f "$work/args" ] || fail "the tool was not started"
[ "$(cat "$work/args")" = "--port COM9" ] || fail "the tool got '$(cat "$work/args")'"
grep -qx COM9 "$work/ports" || fail "COM9 was not registered while the tool ran"
[[ "$out" == *"receiver simulator on COM9"* ]] || fail "the port was not named: $out"
# Closing the tool ends the simulator, which removes its link.
for _ in $(seq 50); do
    [ -L "$work/runtime/dunel-desk/ports/COM9" ] || break
    sleep 0.1
done
[ ! -L "$work/runtime/dunel-desk/ports/COM9" ] || fail "the simulator outlived the tool"
echo "run.sh starts the tool on the simulator's port"
