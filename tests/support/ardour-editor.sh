#!/usr/bin/env bash
# The plug-in's own editor in Ardour 7's GUI: a session with the plug-in on a
# track, its window opened from the mixer, the first knob dragged down, the
# session saved, and the value read back from the saved session.
#   ardour-editor.sh vst3 WORK_DIR SCANNER BUNDLE CLASS_ID EXPECTED
#   ardour-editor.sh lv2  WORK_DIR LV2_BUNDLES URI EXPECTED
# EXPECTED is the first parameter's value after the drag (six decimals).
# Leaves editor.png (the plug-in's window) and editor-dragged.png in WORK_DIR.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/support/ardour-gui.sh
source "$here/ardour-gui.sh"

format="$1"
work="$2"
ardour_gui_init "$work"
case "$format" in
vst3)
    ardour_gui_vst3_scan "$3" "$4"
    type=VST3 id="$5" expected="$6"
    ;;
lv2)
    export LV2_PATH="$3"
    type=LV2 id="$4" expected="$5"
    ;;
*) ardour_gui_fail "unknown format $format" ;;
esac

processor="$(ardour_gui_make_session editor "$type" "$id" | sed 's/^processor //')"
ardour_gui_start editor
ardour_gui_open_mixer
ardour_gui_open_plugin_window "$processor"
window="$ARDOUR_GUI_PLUGIN_WINDOW"

# Our window: the child of Ardour's plug-in window that is the editor's size.
editor_window()
{
    DISPLAY="$ARDOUR_GUI_DISPLAY" xwininfo -tree -id "$window" 2>/dev/null |
        sed -n 's/^ *\(0x[0-9a-f]*\) .*: ( *[0-9]*x[0-9]*+.*) *600x320+.*/\1/p; s/^ *\(0x[0-9a-f]*\) (has no name): () *600x320+.*/\1/p' |
        head -n 1
}
ardour_gui_poll "$ARDOUR_GUI_TIMEOUT" test -n "$(editor_window)" || {
    DISPLAY="$ARDOUR_GUI_DISPLAY" xwininfo -tree -id "$window" >&2 || true
    ardour_gui_fail "no 600x320 editor window inside the plug-in window"
}
editor="$(editor_window)"
sleep 0.5 # a few timer ticks: the decay is drawn
ardour_gui_screenshot "$ARDOUR_GUI_WORK/editor.png" "$window"

# The first knob's centre in the editor's layout (the box 15..127 x 52..182):
# dragged down 60 pixels, its value falls by 60 / 200.
ardour_gui_drag "$editor" 70 117 70 177
sleep 0.5
ardour_gui_screenshot "$ARDOUR_GUI_WORK/editor-dragged.png" "$window"
ardour_gui_save
ardour_gui_stop

got="$(ardour_gui_read_params editor "$processor" | awk '$2 == 0 { print $3 }')"
echo "first parameter saved: $got (expected $expected)"
[ "$got" = "$expected" ] || ardour_gui_fail "the saved value is $got, not $expected"
