# Shell functions for running the Windows build under Wine: a throw-away prefix (made with
# mktemp, removed at the end with its wineserver), and COM ports of that prefix linked to ptys.
# Sourced by wine_test.sh, dunelctl_test.sh, installer_test.sh and the Wine bench.

wine_program() {
    command -v wine >/dev/null 2>&1 || { echo "wine is not installed: run scripts/deps.sh" >&2; return 1; }
    echo wine
}

# Makes $WINEPREFIX a fresh prefix and starts its wineserver; wine_down removes both.
wine_up() {
    WINE=$(wine_program) || return 1
    WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/dunel-wine.XXXXXX")
    export WINEPREFIX WINE
    # Quiet, no Mono or Gecko installer prompts, no desktop integration.
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
    unset DISPLAY WAYLAND_DISPLAY
    "$WINE" wineboot --init >/dev/null 2>&1 || { echo "wineboot failed" >&2; return 1; }
}

wine_down() {
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        wineserver -k >/dev/null 2>&1 || true
        wineserver -w >/dev/null 2>&1 || true
        rm -rf "$WINEPREFIX"
    fi
}

# wine_link_com N DEVICE: COM<N> of the prefix opens DEVICE (a pty slave).
wine_link_com() {
    ln -sfn "$2" "$WINEPREFIX/dosdevices/com$1"
}

# wine_run PROGRAM.exe ARGS...: runs it, its exit code is the function's.
wine_run() {
    "$WINE" "$@"
}

# wine_path UNIX_PATH: the same file as a Windows path (the prefix maps / to Z:).
wine_path() {
    printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"
}
