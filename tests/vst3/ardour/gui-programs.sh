#!/usr/bin/env bash
# A factory program chosen in Ardour's own preset menu, in its GUI: the generic
# editor's five sliders move to the program's values, and the saved session
# holds them as its control values, under the program's name, unmodified.
#   gui-programs.sh <scanner> <bundle> <work dir> <preset_table>
# preset_table prints "name<TAB>v0 v1 v2 v3 v4" a line, in the list's order;
# the seventh program is chosen, every one of whose values differs from the
# first's (the defaults), so that a slider left where it was shows.
# The screenshots stay in the work dir: before.png, after.png (the plug-in's
# window) and screen.png (the whole screen, after the choice).
set -euo pipefail
scanner="$1" bundle="$2" work="$3" table="$4"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source-path=SCRIPTDIR/../../support
# shellcheck source=ardour-gui.sh
source "$here/../../support/ardour-gui.sh"

ardour_gui_init "$work"
expected="$ARDOUR_GUI_WORK/expected.tsv"
"$table" >"$expected"
label=$(sed -n '7p' "$expected" | cut -f1)
read -r -a values <<<"$(sed -n '7p' "$expected" | cut -f2)"
read -r -a defaults <<<"$(sed -n '1p' "$expected" | cut -f2)"
# Each slider must move by twice the reading's tolerance, or a stale one could pass.
awk -v a="${values[*]}" -v b="${defaults[*]}" 'BEGIN {
    split(a, v, " "); split(b, d, " ")
    for (i = 1; i <= 5; i++) if (v[i] - d[i] < 0.06 && d[i] - v[i] < 0.06) exit 1
}' || ardour_gui_fail "'$label' (${values[*]}) is too close to the defaults (${defaults[*]}) for this test"
# Ardour's menu lists the presets sorted by name.
position=$(cut -f1 "$expected" | LC_ALL=C sort | grep -nxF "$label" | cut -d: -f1)

# The fill of each horizontal slider in a screenshot of the generic editor,
# top to bottom, as a fraction of its length: in each bar the row with the
# most bar pixels (no value text on it), filled (bluish) against empty (the
# near-black trough) pixels of Ardour's default theme.
slider_values()
{
    convert "$1" -depth 8 txt:- | awk 'NR > 1 {
        split($1, xy, /[,:]/); y = xy[2] + 0
        rgb = $2; gsub(/[()]/, "", rgb); split(rgb, c, ","); r = c[1] + 0; g = c[2] + 0; b = c[3] + 0
        if (b - r >= 24) fill[y]++
        else if (r == g && g == b && r >= 5 && r <= 16) trough[y]++
        if (y > last) last = y
    }
    END {
        inBar = 0
        for (y = 0; y <= last + 1; y++) {
            total = fill[y] + trough[y]
            if (total >= 150) {
                if (!inBar || total > bestTotal) { bestTotal = total; bestFill = fill[y] }
                inBar = 1
            } else if (inBar) {
                printf "%s%.3f", (bars++ ? " " : ""), bestFill / bestTotal
                inBar = 0
            }
        }
        print ""
    }'
}

# True if the sliders of the screenshot show these five values (within the
# bars' pixel steps and their borders: 0.03 of the length).
sliders_show()
{
    local shown
    read -r -a shown <<<"$(slider_values "$1")"
    shift
    [ "${#shown[@]}" -eq 5 ] || return 1
    awk -v shown="${shown[*]}" -v wanted="$*" 'BEGIN {
        split(shown, s, " "); split(wanted, w, " ")
        for (i = 1; i <= 5; i++) if (s[i] - w[i] > 0.03 || w[i] - s[i] > 0.03) exit 1
    }'
}

ardour_gui_vst3_scan "$scanner" "$bundle"
ardour_gui_make_session programs VST3 970169CF698A4FA482E898817D4F9C53 >/dev/null
ardour_gui_start programs
ardour_gui_open_mixer
# The plug-in has an editor of its own: Alt asks for Ardour's generic one.
ARDOUR_GUI_OPEN_MODIFIER=alt ardour_gui_open_plugin_window Cindervault
window="$ARDOUR_GUI_PLUGIN_WINDOW"

# wait_for_sliders SHOT WHAT V0..V4: screenshots of the editor into SHOT until its sliders
# show the values (a redraw takes what it takes), for at most 20 s.
wait_for_sliders()
{
    local shot="$ARDOUR_GUI_WORK/$1" what="$2" deadline=$((SECONDS + 20))
    shift 2
    until ardour_gui_screenshot "$shot" "$window" && sliders_show "$shot" "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || ardour_gui_fail "$what: the sliders show $(slider_values "$shot"), not $*"
        sleep 0.3
    done
}

# The editor first shows the defaults (this also proves the sliders are read right).
wait_for_sliders before.png "the new editor" "${defaults[@]}"

# The preset menu is the third widget of the window's top row; it opens as a
# window of its own, walked with the arrow keys (the first press selects the
# first entry).
menu_open() { [ -n "$(ardour_gui_menus)" ]; }
ardour_gui_click "$window" 149 16
ardour_gui_poll 20 menu_open || ardour_gui_fail "the preset menu did not open"
keys=()
for ((i = 0; i < position; i++)); do keys+=(Down); done
DISPLAY="$ARDOUR_GUI_DISPLAY" xdotool key --delay 60 "${keys[@]}" Return

wait_for_sliders after.png "after '$label'" "${values[@]}"
ardour_gui_screenshot "$ARDOUR_GUI_WORK/screen.png"
echo "the sliders show '$label': $(slider_values "$ARDOUR_GUI_WORK/after.png")"

ardour_gui_save
ardour_gui_stop
session="$ARDOUR_GUI_WORK/programs/programs.ardour"
grep -q "last-preset-label=\"$label\" parameter-changed-since-last-preset=\"0\"" "$session" ||
    ardour_gui_fail "the session does not name '$label' unmodified: $(grep -o '<vst3 [^>]*>' "$session")"
saved=$(ardour_gui_read_params programs Cindervault | awk '{printf "%s%s", (NR > 1 ? " " : ""), $3}')
wanted=$(printf '%.6f ' "${values[@]}")
[ "$saved" = "${wanted% }" ] || ardour_gui_fail "the saved session restores $saved, not ${wanted% }"
echo "Ardour's GUI applied '$label' from its preset menu; the saved session restores $saved"
