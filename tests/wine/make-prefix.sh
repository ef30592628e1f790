#!/usr/bin/env bash
# Creates the wine prefix the Windows tests share (once; later runs find it
# ready). No Mono or Gecko installers: the tests need neither, and they would
# slow the first start down or wait for a display.
#   make-prefix.sh <prefix>
set -euo pipefail
export WINEPREFIX="$1"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/.cindervault-ready" ]; then
    exit 0
fi
for attempt in 1 2; do
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    if timeout 240 wineboot --init </dev/null >/dev/null 2>&1 && timeout 60 wineserver --wait; then
        if [ -f "$WINEPREFIX/system.reg" ]; then
            touch "$WINEPREFIX/.cindervault-ready"
            exit 0
        fi
    fi
    echo "wine prefix creation failed (attempt $attempt)" >&2
    wineserver --kill >/dev/null 2>&1 || true
done
exit 1
