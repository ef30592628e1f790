#!/usr/bin/env bash
# Qtractor embeds the CLAP editor: under a private X server, with a JACK
# server of its own and a fresh home, Qtractor (whose MIDI engine cannot
# start without the ALSA sequencer: the message is confirmed) adds an audio
# track with Cindervault from its plug-in list; the plug-in's editor must come
# up as a 600 x 320 child of Qtractor's plug-in window, and take a drag of the
# first knob. Leaves qtractor-editor.png (the editor after the drag) in WORK.
#   qtractor-editor.sh WORK_DIR FILE.clap [QTRACTOR]
set -euo pipefail
work="$1"
plugin="$2"
qtractorProgram="${3:-qtractor}"
# A tree configured without Qtractor passes its stand-in, which says what to install.
case "$qtractorProgram" in */missing-programs/*) exec "$qtractorProgram" ;; esac
for tool in Xvfb jackd jack_wait xdotool xwininfo import compare; do
    command -v "$tool" >/dev/null ||
        { echo "FAIL: $tool not found: bash scripts/install-deps.sh clap editor ardour-gui installs it" >&2; exit 1; }
done
timeout_s=60
rm -rf "$work"
mkdir -p "$work/home/.config" "$work/home/.clap" "$work/session" "$work/logs"
work="$(cd "$work" && pwd)"
cp "$plugin" "$work/home/.clap/"
pids=()
qtractor=""
# Qtractor is killed outright (asked to quit, it would ask to save); the JACK
# server and the X server are asked to stop and given time: a JACK server
# killed outright keeps its place in JACK's machine-wide list of servers,
# which holds eight.
cleanup() {
    local i pid
    [ -n "$qtractor" ] && kill -KILL "$qtractor" 2>/dev/null
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid="${pids[i]}"
        kill -TERM "$pid" 2>/dev/null || continue
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
    done
    [ -n "${jack:-}" ] && rm -f /dev/shm/jack*_"$jack"_* 2>/dev/null
    return 0
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    DISPLAY="$display" import -window root "$work/failure.png" 2>/dev/null && echo "screen: $work/failure.png" >&2
    for w in $(DISPLAY="$display" xdotool search --onlyvisible --name . 2>/dev/null); do
        echo "window $w: $(DISPLAY="$display" xdotool getwindowname "$w" 2>/dev/null)" >&2
    done
    exit 1
}
poll() { # poll SECONDS COMMAND...
    local deadline=$((SECONDS + $1)); shift
    until "$@"; do [ "$SECONDS" -lt "$deadline" ] || return 1; sleep 0.2; done
}

Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" >"$work/logs/xvfb.log" 2>&1 &
pids+=($!)
poll 30 test -s "$work/display" || { display=""; fail "no X display"; }
display=":$(tr -d '\n' <"$work/display")"
export DISPLAY="$display"
# One name for every run: a server that died without leaving JACK's list of
# servers (which holds eight on a machine) keeps its place only until a server
# of the same name starts again.
jack="cindervault-qtractor-editor"
jackd --no-realtime -n "$jack" -d dummy -r 48000 -p 256 >"$work/logs/jackd.log" 2>&1 &
pids+=($!)
# jack_wait -w gives up at once on a server caught half-way up (as when
# several start at a time): ask until it says it runs.
jack_running() { [ "$(JACK_NO_START_SERVER=1 jack_wait -s "$jack" -c 2>/dev/null)" = running ]; }
poll 30 jack_running || fail "the JACK server did not start"

# Qtractor saves its sessions in the folder it starts in.
(cd "$work/session" && HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" JACK_DEFAULT_SERVER="$jack" \
    CLAP_PATH="$work/home/.clap" exec "$qtractorProgram") >"$work/logs/qtractor.log" 2>&1 &
qtractor=$!

window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true; }
shown() { [ -n "$(window "$1")" ]; }
wait_window() { # wait_window NAME: prints its id
    poll "$timeout_s" shown "$1" || fail "no window '$1'"
    window "$1"
}
click() { xdotool mousemove --window "$1" "$2" "$3" sleep 0.2 click 1 >/dev/null 2>&1; }

main=$(wait_window "^Untitled")
# The engine's message box (no MIDI engine here): Return over it.
error=$(wait_window "^Error")
xdotool mousemove --window "$error" 20 20 sleep 0.2 key Return >/dev/null 2>&1
poll "$timeout_s" bash -c "! xdotool search --onlyvisible --name '^Error' >/dev/null 2>&1" ||
    fail "the engine's message stays"
# Track > Add Track..., an audio track, then its plug-ins.
click "$main" 99 8
sleep 0.5
click "$main" 141 30
track=$(wait_window "^Track")
click "$track" 36 151  # Type: Audio
click "$track" 97 21   # the Plugins tab
click "$track" 391 55  # Add...
list=$(wait_window "^Plugins")
click "$list" 456 14   # the plug-in type list
sleep 0.5
click "$list" 441 81   # CLAP: the scan of CLAP_PATH lists Cindervault
sleep 1
click "$list" 43 56    # its row
click "$list" 371 237  # OK: Qtractor opens the plug-in's own editor
holder=$(wait_window "^Cindervault")
editor_child() {
    xwininfo -tree -id "$holder" 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .* 600x320+0+0 .*/\1/p' | head -n 1
}
has_editor() { [ -n "$(editor_child)" ]; }
poll "$timeout_s" has_editor || { xwininfo -tree -id "$holder" >&2; fail "no 600x320 editor in Qtractor's window"; }
editor=$(editor_child)
echo "the editor: window $editor in '$(xdotool getwindowname "$holder")'"
sleep 1
import -window "$editor" "$work/qtractor-editor-opened.png"
# The first knob, dragged down 60 pixels (Regen 0.5 to 0.2): its box redrawn.
xdotool mousemove --window "$editor" 70 117 sleep 0.2 mousedown 1 >/dev/null 2>&1
for y in 127 137 147 157 167 177; do xdotool mousemove --window "$editor" 70 "$y" sleep 0.05 >/dev/null 2>&1; done
xdotool mouseup 1 >/dev/null 2>&1
sleep 1
import -window "$editor" "$work/qtractor-editor.png"
echo "screenshot: $work/qtractor-editor.png"
changed=$(compare -metric AE \( "$work/qtractor-editor-opened.png" -crop 112x130+15+52 \) \
    \( "$work/qtractor-editor.png" -crop 112x130+15+52 \) null: 2>&1 || true)
[ "${changed%% *}" -gt 0 ] 2>/dev/null || fail "the dragged knob was not redrawn ($changed)"
echo "the dragged knob redrawn: $changed pixels"
