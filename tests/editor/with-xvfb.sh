#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb server of its own, which
# picks a free display number itself, and stops the server afterwards.
#   with-xvfb.sh <command> [arguments...]
set -euo pipefail
command -v Xvfb >/dev/null ||
    { echo "FAIL: Xvfb not found: bash scripts/install-deps.sh editor installs it" >&2; exit 1; }
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
server=$!
if ! read -r -t 30 number <"$fifo"; then echo "Xvfb did not start" >&2; kill "$server" 2>/dev/null; exit 1; fi
rm -f "$fifo"
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
export DISPLAY=":$number"
"$@"
