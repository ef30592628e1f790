#!/usr/bin/env bash
# Builds the VST fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a bounded time.
#   run-fuzz.sh <clang++> <source root> <work dir> <seconds> <fuzz source> <sources...> [libraries...]
# Sources are compiled and instrumented; libraries (the engine as the tree
# built it) are linked as they are.
set -euo pipefail
clangxx="$1"; root="$2"; work="$3"; seconds="$4"; shift 4
mkdir -p "$work/corpus"
"$clangxx" -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -ffp-contract=off -I"$root" "$@" -o "$work/vst_fuzz"
# Seeds: the default chunk and a short command sequence.
printf '\x00\x14\x00\x00\x00\x3f\x00\x00\x40\x3f\x00\x00\x80\x3f\x00\x00\x80\x3e\x00\x00\x00\x3f' > "$work/corpus/seed-chunk"
printf '\x01\x07\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x10' > "$work/corpus/seed-commands"
cd "$work"
exec ./vst_fuzz -max_total_time="$seconds" -max_len=512 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 corpus
