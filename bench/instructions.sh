#!/usr/bin/env bash
# Instructions per stereo frame of the engine, counted by callgrind (repeatable,
# unlike time on a shared machine): two runs of engine_frames that differ only
# in length, so that start-up and the first blocks cancel out.
#   bench/instructions.sh [ENGINE_FRAMES] [EXTRA ...]   (default builds/native/bench/engine_frames)
set -euo pipefail
binary="${1:-builds/native/bench/engine_frames}"
shift || true
count() { # distance downrez block frames [form]
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$binary" "$@" 2>&1 >/dev/null |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
printf '%-34s %12s\n' "setting" "instr/frame"
row() { # label distance downrez block [form]
    local label="$1" d="$2" r="$3" b="$4" form="${5:-}"
    local short=$((b * 40)) long=$((b * 40 + 24576))
    [ "$b" -lt 64 ] && short=2560 && long=$((2560 + 6144))
    local a c
    a=$(count "$d" "$r" "$b" "$short" $form)
    c=$(count "$d" "$r" "$b" "$long" $form)
    printf '%-34s %12.1f\n' "$label" "$(echo "($c - $a) / ($long - $short)" | bc -l)"
}
row "defaults (Distance 0.25), block 512" 0.25 1.0 512
row "Distance 0" 0 1.0 512
row "Distance 0.5" 0.5 1.0 512
row "Distance 1.0" 1.0 1.0 512
row "DownRez 0.5" 0.25 0.5 512
row "DownRez 0" 0.25 0 512
row "block 64" 0.25 1.0 64
row "block 1" 0.25 1.0 1
row "software fused multiply-add" 0.25 1.0 512 software
row "double precision" 0.25 1.0 512 double
row "Audio Unit" 0.25 1.0 512 au
