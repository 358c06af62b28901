#!/usr/bin/env bash
# Builds the Debian package once and checks its metadata and contents.
set -euo pipefail
build=$1
out=$(mktemp -d /tmp/dunel-deb-XXXXXX)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$out" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >cpack.log 2>&1) \
    || { cat "$out/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$out"/dunel-desk_*.deb)
[ -n "$deb" ] || fail "no package built"

info=$(dpkg-deb --info "$deb")
echo "$info"
depends=$(echo "$info" | sed -n 's/^ Depends: //p')
[ -n "$depends" ] || fail "no Depends field"
# Computed from the binaries: the C library and Qt's widget library at least.
for lib in libc6 libstdc++6 libqt6widgets6; do
    [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done

# Not linked but loaded at start: the window cannot start without Qt's platform plugins.
IFS=',' read -ra items <<<"$depends"
found=no
for item in "${items[@]}"; do
    read -r name _ <<<"$item"
    [ "$name" = qt6-qpa-plugins ] && found=yes
done
[ "$found" = yes ] || fail "Depends lacks qt6-qpa-plugins: $depends"

contents=$(dpkg-deb --contents "$deb")
for f in ./usr/bin/dunel-desk ./usr/bin/dunel-sim ./usr/bin/dunelctl \
         ./usr/share/bash-completion/completions/dunelctl \
         ./usr/share/applications/org.duneldesk.DunelDesk.desktop \
         ./usr/share/metainfo/org.duneldesk.DunelDesk.metainfo.xml; do
    grep -q " $f\$" <<<"$contents" || fail "package lacks $f"
done
grep -Eq " ./usr/share/man/man1/dunelctl\.1(\.gz)?\$" <<<"$contents" \
    || fail "package lacks the manual page of dunelctl"
echo "package built with its dependencies"
