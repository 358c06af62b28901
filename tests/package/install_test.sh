#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks what a desktop expects there.
set -euo pipefail
build=$1
prefix=$(mktemp -d /tmp/dunel-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

id=org.duneldesk.DunelDesk
for f in bin/dunel-desk bin/dunel-sim bin/dunelctl; do
    [ -x "$prefix/$f" ] || fail "$f missing or not executable"
done
for f in "share/applications/$id.desktop" "share/icons/hicolor/scalable/apps/$id.svg" \
         "share/metainfo/$id.metainfo.xml" share/man/man1/dunelctl.1 \
         share/bash-completion/completions/dunelctl; do
    [ -s "$prefix/$f" ] || fail "$f missing"
done

desktop="$prefix/share/applications/$id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate refused the desktop entry"
grep -qx 'Name=Dunel Desk' "$desktop" || fail "no English name"
grep -q '^Name\[zh_CN\]=' "$desktop" || fail "no Chinese name"
grep -qx "Icon=$id" "$desktop" || fail "icon name differs from the installed icon"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" \
    || fail "appstreamcli refused the metadata"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "icon is no SVG"

# The installed programs run from the prefix, without the build tree.
version=$("$prefix/bin/dunel-desk" --version)
[[ "$version" == "dunel-desk "[0-9]* ]] || fail "dunel-desk --version printed '$version'"
"$prefix/bin/dunel-sim" --help >/dev/null || fail "dunel-sim --help failed"
version=$("$prefix/bin/dunelctl" --version)
[[ "$version" == "dunelctl "[0-9]* ]] || fail "dunelctl --version printed '$version'"
# The manual page renders without warnings and documents every exit code.
warnings=$(man -l --warnings "$prefix/share/man/man1/dunelctl.1" 2>&1 >/dev/null) \
    || fail "man cannot render dunelctl.1"
[ -z "$warnings" ] || fail "dunelctl.1 warnings: $warnings"
page=$(MANWIDTH=100 man -l "$prefix/share/man/man1/dunelctl.1" 2>/dev/null)
for code in 0 1 2 3 4 5 6 7; do
    grep -Eq "^ +$code\b" <<<"$page" || fail "dunelctl.1 lacks exit code $code"
done
# The completion loads and completes the top-level commands.
completion=$(bash -c 'source /usr/share/bash-completion/bash_completion 2>/dev/null
    source "$1"; COMP_WORDS=(dunelctl con); COMP_CWORD=1; COMP_LINE="dunelctl con"
    COMP_POINT=${#COMP_LINE}; _dunelctl; echo "${COMPREPLY[*]}"' _ \
    "$prefix/share/bash-completion/completions/dunelctl")
[ "$completion" = config ] || fail "completion of 'dunelctl con' gave '$completion'"
echo "install tree complete and valid"
