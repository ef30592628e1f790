#!/usr/bin/env bash
# Ardour 7 with the factory presets, headless: it lists exactly the presets of
# the bundle's presets.ttl (as factory presets), loading each gives its
# controls that preset's values, and a saved session brings back the values
# and the name of the preset loaded last.
#   presets.sh BUNDLES_DIRECTORY WORK_DIRECTORY [ARDOUR_LUA]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bundles="$1" work="$2" lua="${3:-ardour7-lua}"
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/home"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache"
export LV2_PATH="$bundles:/usr/lib/lv2"
log="$work/ardour.log"
run() { timeout 60 "$lua" "$here/presets.lua" "$@" >>"$log" 2>&1 || { cat "$log" >&2; fail "presets.lua $*"; }; }

# "LABEL|V1 V2 V3 V4 V5" per preset of the bundle, values in port order (the
# order the description gives them) and in Lua's %.9g form.
expected=$(awk '
    /rdfs:label "/ { label = $0; sub(/^[^"]*"/, "", label); sub(/" ;$/, "", label); values = "" }
    /pset:value / { values = values (values == "" ? "" : " ") sprintf("%.9g", $2) }
    /^$/ && label != "" { print label "|" values; label = "" }
    END { if (label != "") print label "|" values }' "$bundles/Cindervault.lv2/presets.ttl" | sort)
[ -n "$expected" ] || fail "no preset in presets.ttl"

run apply "$work/session" presets
listed=$(sed -n 's/^listed //p' "$log" | sort)
[ "$listed" = "$(printf '%s\n' "$expected" | cut -d'|' -f1)" ] || fail "Ardour lists:
$listed
expected the labels of:
$expected"
applied=$(sed -n 's/^applied //p' "$log" | sort)
[ "$applied" = "$expected" ] || fail "values after each load:
$applied
expected:
$expected"

last=$(sed -n 's/^applied //p' "$log" | tail -n 1)
run reload "$work/session" presets
restored=$(sed -n 's/^restored //p' "$log")
[ "$restored" = "$last" ] || fail "the reloaded session has '$restored', expected '$last'"
echo "Ardour: $(printf '%s\n' "$expected" | wc -l) presets listed, each applied, the last restored with the session"
