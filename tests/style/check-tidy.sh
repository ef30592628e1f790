#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over every source the build
# compiles of the engine, the plug-in core, the analysis, the front ends and
# the tools (not the tests and benchmarks); any finding fails.
#   check-tidy.sh <run-clang-tidy> <source root> <build tree> <jobs>
set -uo pipefail
runClangTidy="$1"; root="$(cd "$2" && pwd)"; build="$3"; jobs="$4"
log="$build/clang-tidy.log"
"$runClangTidy" -p "$build" -quiet -j "$jobs" "^$root/(engine|plugin|analysis|editor|vst|vst3|clap|lv2|au|tools)/" >"$log" 2>&1
status=$?
grep -E '(warning|error): ' "$log" | sort -u
if [ "$status" -ne 0 ]; then echo "clang-tidy found the above (full output: $log)"; fi
exit "$status"
