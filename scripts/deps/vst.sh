#!/usr/bin/env bash
# The 32-bit Windows plug-in is tested under wine32, which lives in the i386
# architecture; add it once so that apt can see those packages.
set -euo pipefail
SUDO="${SUDO:-}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
    $SUDO apt-get update -q
fi
