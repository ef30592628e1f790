#!/usr/bin/env bash
# Ardour 7 as the host, headless: ardour7-lua checks the maker and class Ardour
# lists for Cindervault, makes a session with it (found by its URI through
# LV2_PATH) on a stereo track and records the dummy backend's sine into it;
# ardour7-export renders the session range through the plug-in, and once more
# from a snapshot with the plug-in switched off; the checker compares the two
# files.
#   ardour.sh BUNDLES_DIRECTORY WORK_DIRECTORY RENDER_CHECK [ARDOUR_LUA [ARDOUR_EXPORT]]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bundles="$1" work="$2" check="$3" lua="${4:-ardour7-lua}" export="${5:-ardour7-export}"
rm -rf "$work"
mkdir -p "$work/home"
# Ardour's configuration and caches go into the work directory, never the
# user's. This build's bundle comes first on the LV2 path, before the system's
# LV2 directory, whose core description gives the plug-in classes their names.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache"
export LV2_PATH="$bundles:/usr/lib/lv2"
session="$work/session"
log="$work/ardour.log"

run() { timeout 60 "$@" >>"$log" 2>&1 || { echo "FAIL: $* (log follows)" >&2; cat "$log" >&2; exit 1; }; }

run "$lua" "$here/make-session.lua" "$session" cindervault
frames=$(sed -n 's/^range \([0-9][0-9]*\)$/\1/p' "$log" | tail -n 1)
[ -n "$frames" ] || { echo "FAIL: no session range reported" >&2; cat "$log" >&2; exit 1; }
run "$lua" "$here/dry-snapshot.lua" "$session" cindervault
run "$export" -b float -o "$work/wet.wav" "$session" cindervault
run "$export" -b float -o "$work/dry.wav" "$session" dry
"$check" "$work/wet.wav" "$work/dry.wav" "$frames" 48000
