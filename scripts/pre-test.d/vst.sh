#!/usr/bin/env bash
# Cross-builds the Windows trees (builds/win64, builds/win32: the plug-ins and
# their test hosts) before the native build, whose tests run them under wine.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${CINDERVAULT_JOBS:-$(nproc)}
if [ "$jobs" -gt 8 ]; then jobs=8; fi
for preset in win64 win32; do
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j"$jobs"
done
