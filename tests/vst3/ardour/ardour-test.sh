#!/usr/bin/env bash
# Cindervault's VST 3 bundle in Ardour, headless, in a home of its own under
# <work dir> (caches, configuration, session: nothing of the user's):
#   ardour-test.sh scan   <scanner> <bundle> <work dir>
#   ardour-test.sh render <scanner> <bundle> <work dir> <ardour7-lua> <check_render>
#   ardour-test.sh presets <scanner> <bundle> <work dir> <ardour7-lua> <preset_table>
# scan: Ardour's VST 3 scanner finds one class, Cindervault by brackenfold, a
# reverb with 2 inputs and 2 outputs, under our class ID. render: after the
# scan, a Lua session (render.lua) inserts it on a track and exports a file,
# which check_render examines. presets: Ardour lists the factory programs by
# name (preset_table prints "name<TAB>v0 v1 v2 v3 v4" a line, in order);
# applying one shows its values in the controls, and the saved session
# restores them.
set -euo pipefail
mode="$1"; scanner="$2"; bundle="$3"; work="$4"
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$work"
mkdir -p "$work/home" "$work/cache" "$work/config/ardour7/scripts" "$work/config/ardour7/export" "$work/vst3"
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"

# A fresh copy of the bundle, so that its time stamp is now: Ardour takes a
# cache entry only if the module is strictly older than it (whole seconds),
# so the scan waits for the next second.
cp -R "$bundle" "$work/vst3/"
sleep 1.1
LD_LIBRARY_PATH="$(dirname "$scanner")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    "$scanner" -f "$work/vst3/$(basename "$bundle")" >"$work/scan.log" 2>&1 || {
    cat "$work/scan.log"; echo "the scanner failed"; exit 1; }

caches=("$work"/cache/ardour7/vst/*.v3i)
[ -f "${caches[0]}" ] || { cat "$work/scan.log"; echo "the scanner wrote no cache"; exit 1; }
[ "${#caches[@]}" -eq 1 ] || { echo "more than one cache file"; exit 1; }
classes=$(grep -c '<VST3Info ' "${caches[0]}" || true)
[ "$classes" -eq 1 ] || { cat "${caches[0]}"; echo "$classes classes, expected 1"; exit 1; }
for expected in 'uid="970169CF698A4FA482E898817D4F9C53"' 'name="Cindervault"' 'vendor="brackenfold"' \
    'category="Fx|Reverb"' "version=\"${CINDERVAULT_EXPECTED_VERSION:?the version the bundle must show}\"" \
    'n_inputs="2"' 'n_outputs="2"' 'n_aux_inputs="0"' 'n_aux_outputs="0"' 'n_midi_inputs="0"' 'n_midi_outputs="0"'; do
    grep -qF "$expected" "${caches[0]}" || { cat "${caches[0]}"; echo "the scan lacks $expected"; exit 1; }
done
echo "scanned: one class, Cindervault by brackenfold, Fx|Reverb, 2 in / 2 out"
[ "$mode" = scan ] && exit 0

lua="$5"; check="$6"
if [ "$mode" = presets ]; then
    expected="$work/expected.tsv"
    "$6" >"$expected"
    label=$(sed -n '7p' "$expected" | cut -f1)
    values=$(sed -n '7p' "$expected" | cut -f2)
    VST3_PATH="$work/vst3" timeout 120 "$lua" "$here/presets.lua" "$work/session" "$expected" "$label" >"$work/presets.log" 2>&1 || {
        cat "$work/presets.log"; echo "the Lua session failed"; exit 1; }
    diff <(cut -f1 "$expected" | sort) <(sed -n 's/^preset \(.*\) VST3-P:.*/\1/p' "$work/presets.log" | sort) || {
        cat "$work/presets.log"; echo "Ardour does not list the factory programs"; exit 1; }
    grep -qx "applied $values" "$work/presets.log" || {
        cat "$work/presets.log"; echo "applying '$label' did not show its values ($values)"; exit 1; }
    VST3_PATH="$work/vst3" timeout 120 "$lua" "$here/reload.lua" "$work/session" >"$work/reload.log" 2>&1 || {
        cat "$work/reload.log"; echo "the session did not reload"; exit 1; }
    grep -qx "restored $values" "$work/reload.log" || {
        cat "$work/reload.log"; echo "the saved session did not restore '$label' ($values)"; exit 1; }
    echo "Ardour lists $(wc -l <"$expected") programs; '$label' applied and restored: $values"
    exit 0
fi
cp "$here/impulses.lua" "$work/config/ardour7/scripts/"
cp "$here/float-wav.preset" "$work/config/ardour7/export/"
seconds=3
VST3_PATH="$work/vst3" timeout 120 "$lua" "$here/render.lua" "$work/session" wet "$seconds" >"$work/render.log" 2>&1 || {
    cat "$work/render.log"; echo "the Lua session failed"; exit 1; }
grep -q "^plug-in Cindervault brackenfold" "$work/render.log" || { cat "$work/render.log"; exit 1; }
"$check" "$work/session/wet.wav" 48000 2 $((seconds * 48000))
