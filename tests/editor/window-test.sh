#!/usr/bin/env bash
# The editor in a window of a host of ours, driven with xdotool under a private
# Xvfb: open, drag Regen up by 50 pixels (a quarter of the range), one wheel
# notch up on Distance and a double-click that returns it to its default, a
# screenshot. Checks that the host received those gestures on its main thread
# with the expected values. Given a second host (the Windows build, run under wine in
# the same server), does the same with it and requires the two screenshots to
# be identical, pixel for pixel.
#   window-test.sh <out dir> <host> [<wine runner...> <host.exe>]
set -euo pipefail
for tool in Xvfb xdotool import compare; do
    command -v "$tool" >/dev/null ||
        { echo "FAIL: $tool not found: bash scripts/install-deps.sh editor installs it" >&2; exit 1; }
done
here="$(cd "$(dirname "$0")" && pwd)"
out="$1"; shift
native="$1"; shift
windows=()
if [ $# -gt 0 ]; then windows=("$@"); fi
mkdir -p "$out"

if [ -z "${DISPLAY:-}" ] || [ -z "${EDITOR_TEST_IN_XVFB:-}" ]; then
    EDITOR_TEST_IN_XVFB=1 exec bash "$here/with-xvfb.sh" bash "$0" "$out" "$native" "${windows[@]}"
fi

# drive <name> <stop file prefix> <command...>: runs a host, drags, takes the
# screenshot <name>.png. A Windows program names the stop file on drive Z:.
drive() {
    local name="$1" prefix="$2"; shift 2
    local log="$out/$name.log" stop="$out/$name.stop"
    rm -f "$stop" "$log"
    "$@" "$prefix$stop" >"$log" 2>"$out/$name.err" &
    local pid=$!
    for _ in $(seq 1 300); do
        grep -q "^ready" "$log" 2>/dev/null && break
        kill -0 "$pid" 2>/dev/null || { echo "$name: the host stopped: $(cat "$out/$name.err")"; return 1; }
        sleep 0.1
    done
    grep -q '^ready' "$log" || { echo "$name: the host never opened the editor"; return 1; }
    sleep 0.5
    # Regen's knob: the first control, its centre at (69.6, 98).
    xdotool mousemove 70 98
    sleep 0.2
    xdotool mousedown 1
    for y in 88 78 68 58 48; do xdotool mousemove 70 "$y"; sleep 0.05; done
    xdotool mouseup 1
    sleep 0.2
    # Distance's knob, the fourth control: centre (415.2, 98).
    xdotool mousemove 415 98
    sleep 0.2
    xdotool click 4
    sleep 0.6
    xdotool click --repeat 2 --delay 80 1
    # Back over the top bar, so that no control is lit in the screenshot.
    xdotool mousemove 200 30
    # The decay of the new setting is measured meanwhile: the screenshot is
    # taken once two in a row, 0.3 s apart, are the same.
    local previous="$out/$name.previous.png"
    import -window root -crop 600x320+0+0 +repage "$previous"
    for _ in $(seq 1 40); do
        sleep 0.3
        import -window root -crop 600x320+0+0 +repage "$out/$name.png"
        [ "$(compare -metric AE "$previous" "$out/$name.png" null: 2>&1 || true)" = "0" ] && break
        cp "$out/$name.png" "$previous"
    done
    rm -f "$previous"
    touch "$stop"
    wait "$pid"
    if grep -q '^other' "$log"; then echo "$name: a host call came off the main thread"; return 1; fi
    local calls
    calls=$(tr -d "\r" <"$log" | grep -v "^ready" | sed "s/^main //")
    local drag rest
    drag=$(echo "$calls" | sed -n '1,/^end 0$/p')
    rest=$(echo "$calls" | sed '1,/^end 0$/d' | tr '\n' ',')
    if [ "$(echo "$drag" | head -1)" != "begin 0" ] || [ "$(echo "$drag" | tail -1)" != "end 0" ] ||
        [ "$(echo "$drag" | grep '^perform 0 ' | tail -1)" != "perform 0 0.750000" ]; then
        echo "$name: expected begin 0, values up to 0.750000, end 0; the host received:"; echo "$calls"
        return 1
    fi
    # The wheel's notch, then a click and the double-click's second press.
    local expected="begin 3,perform 3 0.260000,end 3,begin 3,end 3,begin 3,perform 3 0.250000,end 3,"
    if [ "$rest" != "$expected" ]; then
        echo "$name: after the drag, expected $expected; the host received $rest"
        return 1
    fi
    echo "$name: begin 0, $(echo "$drag" | grep -c '^perform') values up to 0.75, end 0; the wheel and a double-click on Distance"
}

drive x11 "" "$native"
if [ ${#windows[@]} -gt 0 ]; then
    drive win32 Z: "${windows[@]}"
    differing=$(compare -metric AE "$out/x11.png" "$out/win32.png" "$out/difference.png" 2>&1 || true)
    if [ "$differing" != "0" ]; then
        echo "the X11 and the Win32 screenshots differ in $differing pixels ($out/difference.png)"
        exit 1
    fi
    echo "the X11 and the Win32 screenshots are identical"
fi
