#!/usr/bin/env bash
# The bundle as Debian's lilv-utils see it, with LV2_PATH naming this build's
# bundle directory (and the system's LV2 directory, for the class labels):
# lv2ls lists exactly Cindervault's URI, lv2info shows its class, maker and
# every port with its symbol, name, range and default, and every factory
# preset of the bundle (lilv orders them as it likes).
#   tools.sh BUNDLES_DIRECTORY LV2LS LV2INFO
set -euo pipefail
uri=urn:brackenfold:cindervault
lv2ls="$2"; lv2info="$3"
fail() { echo "FAIL: $*" >&2; exit 1; }

listed=$(LV2_PATH="$1" "$lv2ls")
[ "$listed" = "$uri" ] || fail "lv2ls lists '$listed', expected '$uri' alone"

info=$(LV2_PATH="$1:/usr/lib/lv2" "$lv2info" "$uri") || fail "lv2info $uri failed"
printf '%s\n' "$info"
expect() { printf '%s\n' "$info" | grep -qE "$1" || fail "lv2info shows no line matching '$1'"; }
expect '^[[:space:]]+Name:[[:space:]]+Cindervault$'
expect '^[[:space:]]+Class:[[:space:]]+Reverb Plugin$'
expect '^[[:space:]]+Author:[[:space:]]+brackenfold$'
if printf '%s\n' "$info" | grep -q 'Required Features:'; then fail "lv2info shows required features"; fi
expect '^[[:space:]]+Optional Features:[[:space:]]+http://lv2plug.in/ns/lv2core#hardRTCapable$'

# Each port's block of lines, as "index|symbol|name|minimum|maximum|default".
ports=$(printf '%s\n' "$info" | awk '
    function flush() { if (index_ != "") print index_ "|" symbol "|" name "|" min "|" max "|" def }
    /^\tPort [0-9]+:/ { flush(); index_ = $2; sub(":", "", index_); symbol = name = min = max = def = "" }
    /^\t\tSymbol:/ { symbol = $2 }
    /^\t\tName:/ { sub(/^\t\tName:[ \t]+/, ""); name = $0 }
    /^\t\tMinimum:/ { min = $2 }
    /^\t\tMaximum:/ { max = $2 }
    /^\t\tDefault:/ { def = $2 }
    END { flush() }')
expected="0|in_left|Left In|||
1|in_right|Right In|||
2|out_left|Left Out|||
3|out_right|Right Out|||
4|regen|Regen|0.000000|1.000000|0.500000
5|position|Position|0.000000|1.000000|0.750000
6|downrez|DownRez|0.000000|1.000000|1.000000
7|distance|Distance|0.000000|1.000000|0.250000
8|drywet|Dry/Wet|0.000000|1.000000|0.500000"
[ "$ports" = "$expected" ] || fail "ports as lv2info shows them:
$ports
expected:
$expected"

# The presets' labels as the bundle's presets.ttl gives them, against lv2info's
# "Presets:" block (the labels under it, up to the blank line), both sorted.
bundled=$(sed -n 's/^[[:space:]]*rdfs:label "\(.*\)" ;$/\1/p' "$1/Cindervault.lv2/presets.ttl" | sort)
[ -n "$bundled" ] || fail "presets.ttl has no labelled preset"
listedPresets=$(printf '%s\n' "$info" | awk '
    /^\tPresets:/ { inside = 1; next }
    inside && /^[[:space:]]*$/ { exit }
    inside { sub(/^[[:space:]]+/, ""); print }' | sort)
[ "$listedPresets" = "$bundled" ] || fail "presets as lv2info lists them:
$listedPresets
expected:
$bundled"
echo "lv2ls and lv2info: as expected"
