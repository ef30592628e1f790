#!/usr/bin/env bash
# Hear Cindervault without a host: installs what the build needs, builds the
# VST 2.4 plug-in and the offline renderer (Release, in builds/demo), and runs
# cindervault-render with no arguments, which renders its built-in demo and
# writes cindervault-demo-dry.wav and cindervault-demo-wet.wav into the
# current directory. Extra arguments go to the renderer, e.g.
#   bash scripts/render-demo.sh my-take.wav --param Regen=0.8
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

bash "$here/scripts/install-deps.sh" toolchain render

# A tree of its own, without the tests and benchmarks and without the plug-in
# formats the renderer does not load (and the packages they need).
build="$here/builds/demo"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCINDERVAULT_BUILD_TESTS=OFF \
    -DCINDERVAULT_BUILD_BENCH=OFF -DCINDERVAULT_BUILD_VST=ON -DCINDERVAULT_BUILD_VST3=OFF \
    -DCINDERVAULT_BUILD_CLAP=OFF -DCINDERVAULT_BUILD_LV2=OFF -DCINDERVAULT_BUILD_AU=OFF >/dev/null
jobs=$(nproc)
if [ "$jobs" -gt 4 ]; then jobs=4; fi
cmake --build "$build" --target cindervault-render -j"$jobs"

# The renderer finds the plug-in it was built with; both live in the build tree.
renderer="$build/tools/render/cindervault-render"
exec "$renderer" "$@"
