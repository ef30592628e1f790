#!/usr/bin/env bash
# Runs a Windows program under wine in the test prefix, quietly:
#   run-wine.sh <prefix> <program.exe> [arguments...]
# The prefix is created on first use (see make-prefix.sh); a 64-bit prefix runs
# both the x86-64 and the i686 programs.
set -euo pipefail
export WINEPREFIX="$1"
shift
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# The server outlives the program for a short while; its output must not
# hold the test's pipes open.
exec wine "$@"
