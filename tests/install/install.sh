#!/usr/bin/env bash
# `cmake --install` of each component into a prefix of its own: every file
# lands in the folder hosts search below a prefix, the component installs
# nothing outside it, and what landed there works (Ardour 7's scanners load the
# VST 2.4 library and the VST 3 bundle, lilv finds the LV2 bundle, the renderer
# runs). Ardour's own default VST 2.4 search list is read too, so that the
# folder chosen is checked against a real host rather than against this
# script's belief.
#   install.sh BUILD_DIRECTORY WORK_DIRECTORY [ARDOUR_LUA ARDOUR_VST_SCANNER ARDOUR_VST3_SCANNER]
set -euo pipefail
build="$1" work="$2" lua="${3:-}" vstScanner="${4:-}" vst3Scanner="${5:-}"
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/home" "$work/cache" "$work/config"
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
vst3Contents="Cindervault.vst3/Contents/$(uname -m)-linux"

# component | the folder hosts search, below the prefix | the files it must hold, below that folder
components=(
    "vst|lib/lxvst|Cindervault.so"
    "vst3|lib/vst3|$vst3Contents/Cindervault.so"
    "clap|lib/clap|Cindervault.clap"
    "lv2|lib/lv2|Cindervault.lv2/manifest.ttl Cindervault.lv2/Cindervault.ttl Cindervault.lv2/Cindervault.so"
    "renderer|bin|cindervault-render"
)
for entry in "${components[@]}"; do
    IFS='|' read -r component folder files <<<"$entry"
    prefix="$work/$component"
    cmake --install "$build" --component "$component" --prefix "$prefix" >/dev/null
    for file in $files; do
        [ -f "$prefix/$folder/$file" ] || fail "component $component: no $folder/$file below the prefix"
    done
    stray=$(cd "$prefix" && find . -type f ! -path "./$folder/*")
    [ -z "$stray" ] || fail "component $component installs outside $folder: $stray"
done

"$work/renderer/bin/cindervault-render" --version | grep -q '^cindervault-render ' || fail "the installed renderer does not run"
[ "$(LV2_PATH="$work/lv2/lib/lv2" lv2ls 2>/dev/null)" = urn:brackenfold:cindervault ] ||
    fail "lv2ls does not list the installed bundle"

if [ -n "$lua" ]; then
    # With no LXVST_PATH, Ardour searches its default list.
    printf 'print("LXVST_PATH=" .. ARDOUR.config():get_plugin_path_lxvst())\n' >"$work/paths.lua"
    paths=$(env -u LXVST_PATH timeout 120 "$lua" "$work/paths.lua" 2>"$work/paths.log" | sed -n 's/^LXVST_PATH=//p')
    for expected in /usr/lib/lxvst /usr/local/lib/lxvst; do
        [[ ":$paths:" == *":$expected:"* ]] || {
            cat "$work/paths.log" >&2
            fail "Ardour's default VST 2.4 path ($paths) lacks $expected"
        }
    done
fi
scanner() {
    LD_LIBRARY_PATH="$(dirname "$1")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$@" >"$work/scan.log" 2>&1 ||
        { cat "$work/scan.log"; fail "$(basename "$1") failed on $3"; }
}
if [ -n "$vstScanner" ]; then
    scanner "$vstScanner" -f "$work/vst/lib/lxvst/Cindervault.so"
    grep -q "Found Plugin: .* Cindervault" "$work/scan.log" || { cat "$work/scan.log"; fail "no plug-in found"; }
fi
if [ -n "$vst3Scanner" ]; then
    scanner "$vst3Scanner" -f "$work/vst3/lib/vst3/Cindervault.vst3"
    grep -q 'name="Cindervault"' "$work"/cache/ardour7/vst/*.v3i || { cat "$work/scan.log"; fail "no class found"; }
fi
echo "installed components: as expected"
