#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks what a desktop expects there.
set -euo pipefail
build=$1
prefix=$(mktemp -d /tmp/dunel-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

id=org.duneldesk.DunelDesk
for f in bin/dunel-desk bin/dunel-sim; do
    [ -x "$prefix/$f" ] || fail "$f missing or not executable"
done
for f in "share/applications/$id.desktop" "share/icons/hicolor/scalable/apps/$id.svg" \
         "share/metainfo/$id.metainfo.xml"; do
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
echo "install tree complete and valid"
