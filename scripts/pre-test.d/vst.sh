#!/usr/bin/env bash
# Cross-builds the Windows plug-ins and their test host (builds/win64,
# builds/win32) before the native build, whose tests run them under wine.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${CINDERVAULT_JOBS:-$(nproc)}
if [ "$jobs" -gt 8 ]; then jobs=8; fi
for variant in "win64 x86_64" "win32 i686"; do
    set -- $variant
    cmake -S . -B "builds/$1" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/mingw-w64-$2.cmake"
    cmake --build "builds/$1" -j"$jobs"
done
