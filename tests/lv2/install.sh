#!/usr/bin/env bash
# `cmake --install` of the lv2 component, into a prefix and with a DESTDIR as a
# packager runs it: the bundle lands in <prefix>/lib/lv2/Cindervault.lv2 with
# its four files, and lilv finds the installed plug-in there by its URI.
#   install.sh BUILD_DIRECTORY WORK_DIRECTORY
set -euo pipefail
build="$1" work="$2"
uri=urn:brackenfold:cindervault
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"

check() {
    local lv2dir="$1"
    for file in manifest.ttl Cindervault.ttl presets.ttl Cindervault.so; do
        [ -f "$lv2dir/Cindervault.lv2/$file" ] || fail "no $lv2dir/Cindervault.lv2/$file"
    done
    [ "$(LV2_PATH="$lv2dir" lv2ls 2>/dev/null)" = "$uri" ] || fail "lv2ls does not list $uri under $lv2dir"
    LV2_PATH="$lv2dir" lv2info "$uri" 2>/dev/null | grep -q "Binary:.*$lv2dir/Cindervault.lv2/Cindervault.so" ||
        fail "lv2info does not name the installed binary"
}

cmake --install "$build" --component lv2 --prefix "$work/prefix" >/dev/null
check "$work/prefix/lib/lv2"
DESTDIR="$work/stage" cmake --install "$build" --component lv2 --prefix /usr >/dev/null
check "$work/stage/usr/lib/lv2"
echo "installed bundles: as expected"
