#!/usr/bin/env bash
# The dunelctl installer under Wine: a silent install puts dunelctl.exe and README.md into
# Program Files\Dunel Desk and that folder on the machine's PATH (dunelctl then runs by its
# name), a silent uninstall removes the files, the folder, the uninstall key and the PATH entry.
#   installer_test.sh SETUP.exe VERSION
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"
setup=$1
version=$2

trap wine_down EXIT
wine_up
dir="$WINEPREFIX/drive_c/Program Files/Dunel Desk"
env_key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\DunelDesk.dunelctl'
failures=0
fail() { echo "FAIL $*" >&2; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }
machine_path() { wine_run reg query "$env_key" /v Path 2>/dev/null | tr -d '\r' | grep -i 'Path' || true; }

path_before=$(machine_path)
wine_run "$setup" /S
wineserver -w
for f in dunelctl.exe README.md uninstall.exe; do
    [ -f "$dir/$f" ] && ok "installed $f" || fail "$f is not in $dir"
done
machine_path | grep -qi 'C:\\Program Files\\Dunel Desk' && ok "the folder is on the PATH" \
    || fail "the folder is not on the PATH: $(machine_path)"
out=$(wine_run "C:\\Program Files\\Dunel Desk\\dunelctl.exe" --version 2>&1 | tr -d '\r') || true
[[ "$out" == *"$version"* ]] && ok "dunelctl.exe --version: $out" || fail "--version said: $out"
out=$(wine_run cmd /c "dunelctl --version" 2>&1 | tr -d '\r') || true
[[ "$out" == *"$version"* ]] && ok "dunelctl found through PATH: $out" || fail "by name: $out"

# Installing again keeps one PATH entry.
wine_run "$setup" /S
wineserver -w
count=$(machine_path | grep -oi 'C:\\Program Files\\Dunel Desk' | wc -l)
[ "$count" -eq 1 ] && ok "a second install keeps one PATH entry" || fail "$count PATH entries"

wine_run "C:\\Program Files\\Dunel Desk\\uninstall.exe" /S
wineserver -w  # the uninstaller runs from a copy of itself: wait for it
[ ! -e "$dir" ] && ok "the folder is gone" || fail "left behind: $(ls -A "$dir" 2>&1)"
machine_path | grep -qi 'Dunel Desk' && fail "PATH still names the folder: $(machine_path)" \
    || ok "the PATH entry is gone"
[ "$(machine_path)" = "$path_before" ] && ok "the PATH is as before" \
    || fail "PATH before: $path_before / after: $(machine_path)"
wine_run reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall key is still there" \
    || ok "the uninstall key is gone"

# A PATH as long as the installer's strings cannot be read whole: it stays exactly as it was.
long="C:\\windows\\system32;C:\\windows$(printf ';C:\\Tools\\%04d' $(seq 1 120))"
wine_run reg add "$env_key" /v Path /t REG_EXPAND_SZ /d "$long" /f >/dev/null 2>&1
long_before=$(machine_path)
wine_run "$setup" /S
wineserver -w
[ "$(machine_path)" = "$long_before" ] && ok "a PATH too long to handle is left as it was" \
    || fail "a long PATH changed: $(machine_path | head -c 300)..."
wine_run "C:\\Program Files\\Dunel Desk\\uninstall.exe" /S
wineserver -w
[ "$(machine_path)" = "$long_before" ] && ok "the uninstaller leaves the long PATH as it was" \
    || fail "the uninstaller changed a long PATH"

[ "$failures" -eq 0 ] || { echo "$failures installer check(s) failed under Wine" >&2; exit 1; }
echo "the installer installs and uninstalls cleanly under Wine"
