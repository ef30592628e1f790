# Ardour 7's GUI, driven by a script: a library for tests to source.
#
#   source tests/support/ardour-gui.sh
#   ardour_gui_init WORK_DIR            # fresh HOME, private X server (and JACK server), cleanup trap
#   ardour_gui_vst3_scan SCANNER BUNDLE # or: export LV2_PATH=... for an LV2 bundle
#   ardour_gui_make_session NAME TYPE ID   # a stereo track "Track" with the plug-in (ardour7-lua)
#   ardour_gui_start NAME               # the GUI on that session, its dialogs confirmed
#   ardour_gui_open_mixer
#   ardour_gui_open_plugin_window PROCESSOR_NAME   # sets ARDOUR_GUI_PLUGIN_WINDOW
#   ardour_gui_screenshot FILE
#   ardour_gui_save; ardour_gui_stop
#   ardour_gui_read_params NAME PROCESSOR_NAME     # "param <i> <value>" lines from the saved session
#
# shellcheck disable=SC2034 # the ARDOUR_GUI_* variables are for the sourcing test to read
#
# Everything runs under WORK_DIR with names of its own: HOME and the XDG folders, an X server
# found with -displayfd, an audio engine of its own (48 kHz, 256 frames; see ARDOUR_GUI_BACKEND).
# An EXIT/INT/TERM trap stops what was started, by PID; a watchdog does the same if the test
# itself is killed outright. Waits are bounded polls, never fixed sleeps: on a loaded machine a
# step takes what it takes, up to ARDOUR_GUI_TIMEOUT seconds (default 60).
#
# Lower-level pieces for tests that need more: ardour_gui_wait_window NAME (the window id of a
# visible window whose title matches), ardour_gui_click WINDOW X Y [COUNT], ardour_gui_drag
# WINDOW X1 Y1 X2 Y2, ardour_gui_key WINDOW KEYS, ardour_gui_menus (open pop-up menus),
# ardour_gui_lua SCRIPT ARGS (ardour7-lua in the same HOME). The X display is
# ARDOUR_GUI_DISPLAY, Ardour's PID ARDOUR_GUI_ARDOUR_PID.

ARDOUR_GUI_TIMEOUT="${ARDOUR_GUI_TIMEOUT:-60}"
# The GUI's audio engine: Ardour's own dummy backend, in its process (nothing shared with
# other programs), or "jack": a JACK server of the run's own on the dummy driver. A machine
# has room for a few JACK servers only, and a server that dies unannounced keeps its room
# until one of the same name starts: on a machine shared with other tests they run out.
ARDOUR_GUI_BACKEND="${ARDOUR_GUI_BACKEND:-dummy}"
# Ardour 7: its configuration folder is ardour7.
ARDOUR_GUI_LUA="${ARDOUR_GUI_LUA:-$(command -v ardour7-lua || true)}"
ARDOUR_GUI_PROGRAM="${ARDOUR_GUI_PROGRAM:-$(command -v ardour || true)}"
ARDOUR_GUI_SUPPORT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ARDOUR_GUI_PIDS=()

ardour_gui_fail()
{
    echo "FAIL: $*" >&2
    if [ -n "${ARDOUR_GUI_WORK:-}" ]; then
        local log
        for log in "$ARDOUR_GUI_WORK"/logs/*.log; do
            [ -s "$log" ] || continue
            echo "--- $(basename "$log") (last lines)" >&2
            tail -n 25 "$log" >&2
        done
        if [ -n "${ARDOUR_GUI_DISPLAY:-}" ] && [ -z "${ARDOUR_GUI_FAILING:-}" ]; then
            ARDOUR_GUI_FAILING=1
            DISPLAY="$ARDOUR_GUI_DISPLAY" import -window root "$ARDOUR_GUI_WORK/failure.png" 2>/dev/null &&
                echo "screen at the failure: $ARDOUR_GUI_WORK/failure.png" >&2
        fi
    fi
    exit 1
}

# Stops what this library started, newest first: SIGTERM, then SIGKILL after a grace period.
ardour_gui_cleanup()
{
    local i pid
    for ((i = ${#ARDOUR_GUI_PIDS[@]} - 1; i >= 0; i--)); do
        pid="${ARDOUR_GUI_PIDS[i]}"
        kill -0 "$pid" 2>/dev/null && kill -TERM "$pid" 2>/dev/null
    done
    for pid in "${ARDOUR_GUI_PIDS[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
    done
    ARDOUR_GUI_PIDS=()
    ardour_gui_remove_jack_files
    [ -n "${ARDOUR_GUI_WATCHDOG:-}" ] && kill "$ARDOUR_GUI_WATCHDOG" 2>/dev/null
    ARDOUR_GUI_WATCHDOG=""
    # The watchdog list is rewritten on each start; nothing left to watch.
    [ -n "${ARDOUR_GUI_WORK:-}" ] && : >"$ARDOUR_GUI_WORK/pids"
    return 0
}

# A client killed while connected leaves its semaphores behind; all of them carry the
# server's name, which is this run's own.
ardour_gui_remove_jack_files()
{
    [ -n "${ARDOUR_GUI_JACK:-}" ] && rm -f /dev/shm/jack*_"$ARDOUR_GUI_JACK"_* 2>/dev/null
    return 0
}

# Remembers a process to stop; the watchdog reads the same list.
ardour_gui_track()
{
    ARDOUR_GUI_PIDS+=("$1")
    printf '%s\n' "${ARDOUR_GUI_PIDS[@]}" >"$ARDOUR_GUI_WORK/pids"
}

ardour_gui_forget()
{
    local kept=() pid
    for pid in "${ARDOUR_GUI_PIDS[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
    ARDOUR_GUI_PIDS=("${kept[@]}")
    printf '%s\n' "${ARDOUR_GUI_PIDS[@]}" >"$ARDOUR_GUI_WORK/pids"
}

# Polls COMMAND... every 0.2 s until it succeeds, for at most SECONDS.
ardour_gui_poll()
{
    local seconds="$1"; shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# ardour_gui_init WORK_DIR: a fresh home, an X server (and a JACK server) of this run's own.
ardour_gui_init()
{
    local work="$1"
    if [ -z "$ARDOUR_GUI_LUA" ] || [ -z "$ARDOUR_GUI_PROGRAM" ]; then
        ardour_gui_fail "Ardour (ardour, ardour7-lua) not found: install Debian's ardour (bash scripts/install-deps.sh ardour-gui)"
    fi
    local tool
    for tool in Xvfb xdotool xwininfo import; do
        command -v "$tool" >/dev/null || ardour_gui_fail "$tool not found: bash scripts/install-deps.sh ardour-gui installs it"
    done
    case "$ARDOUR_GUI_BACKEND" in
        dummy) ;;
        jack) command -v jackd >/dev/null || ardour_gui_fail "jackd not found: bash scripts/install-deps.sh ardour-gui installs it" ;;
        *) ardour_gui_fail "ARDOUR_GUI_BACKEND is dummy or jack, not '$ARDOUR_GUI_BACKEND'" ;;
    esac
    rm -rf "$work"
    mkdir -p "$work/home" "$work/logs"
    ARDOUR_GUI_WORK="$(cd "$work" && pwd)"
    export HOME="$ARDOUR_GUI_WORK/home" XDG_CONFIG_HOME="$ARDOUR_GUI_WORK/home/config"
    export XDG_CACHE_HOME="$ARDOUR_GUI_WORK/home/cache" XDG_DATA_HOME="$ARDOUR_GUI_WORK/home/data"
    export XDG_RUNTIME_DIR="$ARDOUR_GUI_WORK/home/runtime"
    mkdir -p "$XDG_CONFIG_HOME/ardour7" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    trap ardour_gui_cleanup EXIT
    trap 'ardour_gui_cleanup; exit 130' INT
    trap 'ardour_gui_cleanup; exit 143' TERM
    : >"$ARDOUR_GUI_WORK/pids"
    # If this shell is killed outright, its trap never runs: the watchdog then stops the rest.
    (
        set +eu
        trap '' INT
        parent=$$
        while kill -0 "$parent" 2>/dev/null; do sleep 1; done
        xargs -r kill -TERM <"$ARDOUR_GUI_WORK/pids" 2>/dev/null
        sleep 2
        xargs -r kill -KILL <"$ARDOUR_GUI_WORK/pids" 2>/dev/null
        [ -s "$ARDOUR_GUI_WORK/jack-name" ] && rm -f /dev/shm/jack*_"$(cat "$ARDOUR_GUI_WORK/jack-name")"_*
    ) </dev/null >/dev/null 2>&1 &
    ARDOUR_GUI_WATCHDOG=$!

    # The first-run wizard and the locked-memory warning are skipped by their marker files;
    # the engine dialog by a saved engine state that Ardour starts by itself: its own dummy
    # backend, or JACK, which then finds our running server and connects to it.
    : >"$XDG_CONFIG_HOME/ardour7/.a7"
    : >"$XDG_CONFIG_HOME/ardour7/.no-memory-warning"
    local backend='backend="JACK" driver="" device=""'
    [ "$ARDOUR_GUI_BACKEND" = jack ] || backend='backend="None (Dummy)" driver="Normal Speed" device="Silence"'
    cat >"$XDG_CONFIG_HOME/ardour7/config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="check-announcements" value="0"/>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State $backend input-device="" output-device="" sample-rate="48000" buffer-size="256" n-periods="2" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF

    local displayFile="$ARDOUR_GUI_WORK/display"
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$displayFile" >"$ARDOUR_GUI_WORK/logs/xvfb.log" 2>&1 &
    ardour_gui_track $!
    ardour_gui_poll 30 test -s "$displayFile" || ardour_gui_fail "Xvfb gave no display"
    ARDOUR_GUI_DISPLAY=":$(tr -d '\n' <"$displayFile")"

    if [ "$ARDOUR_GUI_BACKEND" = jack ]; then
        ARDOUR_GUI_JACK="cv-gui-$$-$RANDOM"
        echo "$ARDOUR_GUI_JACK" >"$ARDOUR_GUI_WORK/jack-name"
        ardour_gui_start_jack
    fi
}

# One machine runs at most a few JACK servers at a time (its registry has a slot each): when
# they are taken, jackd quits at once, and is started again once one is free. jack_wait -w
# gives up when it catches a server half-way up: it is asked again until the server runs.
ardour_gui_start_jack()
{
    local deadline=$((SECONDS + ARDOUR_GUI_TIMEOUT)) jack
    while [ "$SECONDS" -lt "$deadline" ]; do
        jackd --no-realtime -n "$ARDOUR_GUI_JACK" -d dummy -r 48000 -p 256 >>"$ARDOUR_GUI_WORK/logs/jackd.log" 2>&1 &
        jack=$!
        ardour_gui_track "$jack"
        ardour_gui_poll 15 ardour_gui_jack_up "$jack" && kill -0 "$jack" 2>/dev/null && return 0
        ardour_gui_forget "$jack"
        kill -0 "$jack" 2>/dev/null && ardour_gui_fail "the JACK server did not start"
        echo "no JACK server to be had yet: trying again" >&2
        sleep 2
    done
    ardour_gui_fail "the JACK server did not start"
}

# True once the server runs, or its process has quit.
ardour_gui_jack_up() { ardour_gui_jack_running || ! kill -0 "$1" 2>/dev/null; }

ardour_gui_jack_running()
{
    [ "$(JACK_NO_START_SERVER=1 jack_wait -s "$ARDOUR_GUI_JACK" -c 2>/dev/null)" = running ]
}

# ardour_gui_lua SCRIPT ARGS...: Ardour's headless Lua tool in this run's home, bounded in
# time; its output goes to logs/lua.log and to stdout.
ardour_gui_lua()
{
    local output
    output="$(timeout "$ARDOUR_GUI_TIMEOUT" "$ARDOUR_GUI_LUA" "$@" 2>&1)" || {
        printf '%s\n' "$output" >>"$ARDOUR_GUI_WORK/logs/lua.log"
        ardour_gui_fail "ardour7-lua $(basename "$1") failed"; }
    printf '%s\n' "$output" >>"$ARDOUR_GUI_WORK/logs/lua.log"
    printf '%s\n' "$output"
}

# ardour_gui_vst3_scan SCANNER BUNDLE: a fresh copy of a VST 3 bundle, scanned into this home's
# cache, and VST3_PATH naming it. Ardour takes a cache entry only if the module is strictly
# older than it (whole seconds), so the scan waits for the next second.
ardour_gui_vst3_scan()
{
    local scanner="$1" bundle="$2"
    mkdir -p "$ARDOUR_GUI_WORK/vst3"
    cp -R "$bundle" "$ARDOUR_GUI_WORK/vst3/"
    sleep 1.1
    LD_LIBRARY_PATH="$(dirname "$scanner")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
        timeout "$ARDOUR_GUI_TIMEOUT" "$scanner" -f "$ARDOUR_GUI_WORK/vst3/$(basename "$bundle")" \
        >"$ARDOUR_GUI_WORK/logs/scan.log" 2>&1 || ardour_gui_fail "Ardour's VST 3 scanner failed"
    export VST3_PATH="$ARDOUR_GUI_WORK/vst3"
}

# ardour_gui_make_session NAME TYPE ID: a session NAME (in WORK/NAME) with a stereo track
# "Track" that holds the plug-in TYPE (LV2, VST3, ...) found by ID (URI or class ID).
ardour_gui_make_session()
{
    ardour_gui_lua "$ARDOUR_GUI_SUPPORT_DIR/ardour-gui-session.lua" "$ARDOUR_GUI_WORK/$1" "$1" "$2" "$3" \
        | grep '^processor ' || ardour_gui_fail "no processor in session $1"
}

# Windows of the X server whose title matches the extended regular expression (visible only).
ardour_gui_windows() { DISPLAY="$ARDOUR_GUI_DISPLAY" xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }

# ardour_gui_wait_window NAME [SECONDS]: prints the id of a visible window whose title matches.
ardour_gui_wait_window()
{
    local name="$1" seconds="${2:-$ARDOUR_GUI_TIMEOUT}" found=""
    local deadline=$((SECONDS + seconds))
    while [ "$SECONDS" -lt "$deadline" ]; do
        found="$(ardour_gui_windows "$name" | head -n 1)"
        [ -n "$found" ] && { echo "$found"; return 0; }
        ardour_gui_running || ardour_gui_fail "Ardour quit while waiting for a window '$name'"
        sleep 0.2
    done
    ardour_gui_fail "no window '$name' within ${seconds}s"
}

ardour_gui_running() { [ -n "${ARDOUR_GUI_ARDOUR_PID:-}" ] && kill -0 "$ARDOUR_GUI_ARDOUR_PID" 2>/dev/null; }

# Unnamed top-level windows bigger than a pixel: Ardour's message boxes (the root is excluded).
ardour_gui_dialogs()
{
    local window geometry root
    root=$(($(DISPLAY="$ARDOUR_GUI_DISPLAY" xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')))
    for window in $(DISPLAY="$ARDOUR_GUI_DISPLAY" xdotool search --onlyvisible --maxdepth 1 --name '^$' 2>/dev/null || true); do
        [ "$window" -eq "$root" ] && continue
        geometry="$(DISPLAY="$ARDOUR_GUI_DISPLAY" xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/ *Geometry: //p')"
        case "$geometry" in 1x1 | "") continue ;; esac
        echo "$window"
    done
}

# Ardour's pop-up menus: on-screen windows titled "Ardour", taller than a tooltip (which has
# the same title) or the off-screen 10x10 ones that GTK keeps.
ardour_gui_menus()
{
    local window geometry
    for window in $(ardour_gui_windows '^Ardour$'); do
        geometry="$(DISPLAY="$ARDOUR_GUI_DISPLAY" xdotool getwindowgeometry --shell "$window" 2>/dev/null)" || continue
        (
            eval "$geometry"
            [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ "$HEIGHT" -ge 60 ]
        ) && echo "$window"
    done
    return 0
}

# ardour_gui_start NAME: Ardour's GUI on session NAME, its engine started; the message boxes
# it opens on the way (the engine's device changed, since the session was made headless) are
# confirmed with their default button. A JACK client can fail to connect when several servers
# start at once: Ardour then shows its engine dialog, and is started again (three tries).
ardour_gui_start()
{
    local name="$1" attempt
    ulimit -l unlimited 2>/dev/null || true
    for attempt in 1 2 3; do
        env DISPLAY="$ARDOUR_GUI_DISPLAY" ${ARDOUR_GUI_JACK:+JACK_DEFAULT_SERVER="$ARDOUR_GUI_JACK"} JACK_NO_START_SERVER=1 \
            "$ARDOUR_GUI_PROGRAM" -n -a "$ARDOUR_GUI_WORK/$name/$name.ardour" \
            >"$ARDOUR_GUI_WORK/logs/ardour.log" 2>&1 &
        # The wrapper script execs the program: this PID is Ardour's own.
        ARDOUR_GUI_ARDOUR_PID=$!
        ardour_gui_track "$ARDOUR_GUI_ARDOUR_PID"
        ardour_gui_wait_up "$name" && return 0
        echo "Ardour did not start its engine (try $attempt): starting it again" >&2
        ardour_gui_stop
    done
    ardour_gui_fail "Ardour did not start its audio engine"
}

# Up once the session's window has been shown with no message box for 2 s in a row; false if
# the engine dialog comes up instead.
ardour_gui_wait_up()
{
    local name="$1" deadline=$((SECONDS + ARDOUR_GUI_TIMEOUT)) dialog quiet=0
    while [ "$SECONDS" -lt "$deadline" ]; do
        ardour_gui_running || ardour_gui_fail "Ardour quit while starting"
        [ -z "$(ardour_gui_windows '^Audio/MIDI Setup$')" ] || return 1
        quiet=$((quiet + 1))
        for dialog in $(ardour_gui_dialogs); do
            echo "confirming a message box of Ardour's" >&2
            ardour_gui_key "$dialog" Return
            quiet=0
        done
        ARDOUR_GUI_MAIN_WINDOW="$(ardour_gui_windows "^\\*?$name - Ardour\$" | head -n 1)"
        [ -n "$ARDOUR_GUI_MAIN_WINDOW" ] || quiet=0
        [ "$quiet" -lt 8 ] || return 0
        sleep 0.25
    done
    ardour_gui_fail "Ardour's window for session $name did not come up"
}

# ardour_gui_key WINDOW KEYS...: the keys with the pointer over the window (with no window
# manager the keyboard focus follows the pointer).
ardour_gui_key()
{
    local window="$1"; shift
    DISPLAY="$ARDOUR_GUI_DISPLAY" xdotool mousemove --window "$window" 5 5 sleep 0.1 key --clearmodifiers "$@" \
        >/dev/null 2>&1
}

# ardour_gui_click WINDOW X Y [COUNT]: a click (or a double-click, COUNT 2) at X Y of the window.
ardour_gui_click()
{
    DISPLAY="$ARDOUR_GUI_DISPLAY" xdotool mousemove --window "$1" "$2" "$3" sleep 0.1 \
        click --repeat "${4:-1}" --delay 80 1 >/dev/null 2>&1
}

# ardour_gui_drag WINDOW X1 Y1 X2 Y2: a drag with the first button, in steps.
ardour_gui_drag()
{
    local window="$1" x1="$2" y1="$3" x2="$4" y2="$5" step
    DISPLAY="$ARDOUR_GUI_DISPLAY" xdotool mousemove --window "$window" "$x1" "$y1" sleep 0.1 mousedown 1 >/dev/null 2>&1
    for step in 1 2 3 4 5 6 7 8; do
        DISPLAY="$ARDOUR_GUI_DISPLAY" xdotool mousemove --window "$window" \
            $((x1 + (x2 - x1) * step / 8)) $((y1 + (y2 - y1) * step / 8)) sleep 0.05 >/dev/null 2>&1
    done
    DISPLAY="$ARDOUR_GUI_DISPLAY" xdotool mouseup 1 >/dev/null 2>&1
}

# ardour_gui_screenshot FILE [WINDOW]: the whole screen, or one window.
ardour_gui_screenshot()
{
    DISPLAY="$ARDOUR_GUI_DISPLAY" import -window "${2:-root}" "$1" || ardour_gui_fail "no screenshot $1"
}

# ardour_gui_open_mixer: the mixer, shown in the main window (alt+m).
ardour_gui_open_mixer()
{
    ardour_gui_key "$ARDOUR_GUI_MAIN_WINDOW" alt+m
}

ardour_gui_session_name() { DISPLAY="$ARDOUR_GUI_DISPLAY" xdotool getwindowname "$ARDOUR_GUI_MAIN_WINDOW" | sed 's/^\*//; s/ - Ardour$//'; }

# The pre-fader plug-in entries of the mixer's processor boxes, as "X Y" (their centres, in
# the main window) a line, top to bottom, leftmost strip first. The processor box has no X
# window of its own: its entries are found in a screenshot, by the dark red of Ardour's
# default theme for a plug-in before the fader (red about twice the green, green equal to
# blue), as runs of rows with 40 or more such pixels in one strip; every other pixel is looked
# at (the entries are some 100 by 18 pixels), which keeps it to a second.
ardour_gui_processor_entries()
{
    local shot="$ARDOUR_GUI_WORK/mixer-find.png"
    ardour_gui_screenshot "$shot" "$ARDOUR_GUI_MAIN_WINDOW"
    convert "$shot" -sample 50% -depth 8 txt:- | awk 'NR > 1 {
        split($1, xy, /[,:]/); x = 2 * xy[1]; y = xy[2] + 0
        rgb = $2; gsub(/[()]/, "", rgb); split(rgb, c, ","); r = c[1] + 0; g = c[2] + 0; b = c[3] + 0
        if (g == b && r >= 80 && r <= 140 && r >= 1.8 * g) {
            count[y]++; sum[y] += x
            if (y > last) last = y
        }
    }
    END {
        inEntry = 0
        for (y = 0; y <= last + 1; y++) {
            if (count[y] >= 20) {
                if (!inEntry) { top = y; xs = 0; rows = 0 }
                xs += sum[y] / count[y]; rows++; inEntry = 1
            } else if (inEntry) {
                printf "%d %d\n", xs / rows, top + y - 1
                inEntry = 0
            }
        }
    }'
}

# ardour_gui_open_plugin_window PROCESSOR_NAME [ENTRY]: double-clicks a pre-fader plug-in
# entry (ENTRY, from 0, of ardour_gui_processor_entries: the first by default) in the mixer,
# and waits for its window, which Ardour titles with the processor's name. A plug-in with an
# editor of its own shows that; with ARDOUR_GUI_OPEN_MODIFIER=alt the double-click holds Alt,
# and Ardour opens its generic editor instead.
ardour_gui_open_plugin_window()
{
    local processor="$1" entry=$((${2:-0} + 1)) position="" deadline=$((SECONDS + ARDOUR_GUI_TIMEOUT))
    local modifier="${ARDOUR_GUI_OPEN_MODIFIER:-}"
    # The mixer is drawn a moment after alt+m: look until the entry is there.
    while [ -z "$position" ]; do
        position="$(ardour_gui_processor_entries | sed -n "${entry}p")"
        [ -n "$position" ] || [ "$SECONDS" -lt "$deadline" ] || ardour_gui_fail "no plug-in entry in the mixer"
        [ -n "$position" ] || sleep 0.3
    done
    # A double-click that lands while the mixer is still settling is lost: try again.
    for _ in 1 2 3; do
        [ -n "$modifier" ] && DISPLAY="$ARDOUR_GUI_DISPLAY" xdotool keydown "$modifier" >/dev/null 2>&1
        # shellcheck disable=SC2086 # "X Y"
        ardour_gui_click "$ARDOUR_GUI_MAIN_WINDOW" $position 2
        [ -n "$modifier" ] && DISPLAY="$ARDOUR_GUI_DISPLAY" xdotool keyup "$modifier" >/dev/null 2>&1
        ARDOUR_GUI_PLUGIN_WINDOW="$(ardour_gui_poll_window "$processor" $((ARDOUR_GUI_TIMEOUT / 6)))" && return 0
    done
    ardour_gui_fail "no plug-in window for '$processor'"
}

# Like ardour_gui_wait_window, but a miss is no failure: prints nothing and returns 1.
ardour_gui_poll_window()
{
    local deadline=$((SECONDS + $2)) found
    while [ "$SECONDS" -le "$deadline" ]; do
        found="$(ardour_gui_windows "$1" | head -n 1)"
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.2
    done
    return 1
}

# ardour_gui_save: ctrl+s with the pointer over the main window, then waits for the session
# file to be rewritten.
ardour_gui_save()
{
    local name
    name="$(ardour_gui_session_name)"
    local file="$ARDOUR_GUI_WORK/$name/$name.ardour"
    : >"$ARDOUR_GUI_WORK/saved-marker"
    ardour_gui_key "$ARDOUR_GUI_MAIN_WINDOW" ctrl+s
    ardour_gui_poll "$ARDOUR_GUI_TIMEOUT" test "$file" -nt "$ARDOUR_GUI_WORK/saved-marker" ||
        ardour_gui_fail "the session was not saved (ctrl+s)"
}

# ardour_gui_stop: stops Ardour by its PID (unsaved changes are lost: save first).
ardour_gui_stop()
{
    [ -n "${ARDOUR_GUI_ARDOUR_PID:-}" ] || return 0
    kill -TERM "$ARDOUR_GUI_ARDOUR_PID" 2>/dev/null
    ardour_gui_poll 20 bash -c "! kill -0 $ARDOUR_GUI_ARDOUR_PID 2>/dev/null" || kill -KILL "$ARDOUR_GUI_ARDOUR_PID" 2>/dev/null
    wait "$ARDOUR_GUI_ARDOUR_PID" 2>/dev/null || true
    ardour_gui_forget "$ARDOUR_GUI_ARDOUR_PID"
    ARDOUR_GUI_ARDOUR_PID=""
}

# ardour_gui_read_params NAME PROCESSOR_NAME: loads session NAME headless and prints
# "param <index> <value>" for each of the processor's control inputs. Ardour 7.3's Lua tool
# now and then dies of a bad free() on its way out, after the session is closed: the values
# it printed before its end marker count, and the crash is only noted.
ardour_gui_read_params()
{
    local output status=0
    output="$(timeout "$ARDOUR_GUI_TIMEOUT" "$ARDOUR_GUI_LUA" "$ARDOUR_GUI_SUPPORT_DIR/ardour-gui-params.lua" \
        "$ARDOUR_GUI_WORK/$1" "$1" "$2" 2>&1)" || status=$?
    printf '%s\n' "$output" >>"$ARDOUR_GUI_WORK/logs/lua.log"
    grep -qx 'params complete' <<<"$output" || ardour_gui_fail "ardour7-lua did not read session $1 (status $status)"
    [ "$status" -eq 0 ] || echo "note: ardour7-lua exited with status $status after closing the session" >&2
    grep '^param ' <<<"$output"
}
