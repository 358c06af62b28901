#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, when any is missing.
# Idempotent: does nothing when everything is there. Without root it names what is missing.
set -euo pipefail

# Build and tests; Qt's own texts in Chinese; the translations (lrelease, lupdate and Qt's
# CMake support for them; python3 turns them into the command line's table); the install and
# package checks (desktop entry, AppStream data, cpack's Debian package with its computed
# dependencies); clang and libclang-rt-14-dev (libFuzzer and the sanitizer runtimes for clang)
# for the fuzz targets;
# the Windows cross build (mingw-w64 with std::thread, GoogleTest's sources) and its tests under
# Wine (the pty hub in Python, /usr/bin/time for the Wine bench) with the NSIS installer.
packages=(g++ cmake ninja-build qt6-base-dev libgl-dev libgtest-dev libgmock-dev
          fonts-noto-cjk ccache qt6-translations-l10n
          desktop-file-utils appstream dpkg-dev file clang libclang-rt-14-dev
          libcli11-dev nlohmann-json3-dev libtomlplusplus-dev
          qt6-tools-dev qt6-l10n-tools
          g++-mingw-w64-x86-64-posix googletest wine wine64 nsis python3 time)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "dunel-desk: these Debian packages are missing: ${missing[*]}" >&2
    echo "dunel-desk: install them as root:  apt-get install -y ${missing[*]}" >&2
    exit 1
fi

echo "dunel-desk: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y -q "${missing[@]}"; then
    apt-get update -q
    apt-get install -y -q "${missing[@]}"
fi
