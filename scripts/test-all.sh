#!/usr/bin/env bash
# Builds everything and runs every test, from a fresh machine: installs what it
# needs, configures, builds the native tree (engine, plug-ins, tools, tests,
# benchmarks) and the Windows plug-ins, runs the tests, checks the engine's
# bits once more as clang builds it, then runs the tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

# Steps other parts of the tree add (cross builds, say) run before the native
# build, so that its tests can find what they produced.
for step in scripts/pre-test.d/*.sh; do
    [ -f "$step" ] && bash "$step"
done

# The native tree runs the Windows trees' binaries under wine.
windowsTrees=(-DCINDERVAULT_WIN64_BUILD_DIR="$PWD/builds/win64" -DCINDERVAULT_WIN32_BUILD_DIR="$PWD/builds/win32")
cmake --preset native "${windowsTrees[@]}"
cmake --build --preset native -j"$jobs"
ctest --preset native -j"$jobs"

# The Audio Unit's own platform compiles with clang, and the tree here builds
# it with this machine's compiler against a stand-in SDK: the engine's
# arithmetic check runs once more as clang compiles it, and must give the
# same bits.
cmake -S . -B builds/clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCINDERVAULT_BUILD_TESTS=OFF -DCINDERVAULT_BUILD_BENCH=OFF -DCINDERVAULT_BUILD_TOOLS=OFF
cmake --build builds/clang --target cindervault_numerics_check -j"$jobs"
builds/clang/tests/numerics/cindervault_numerics_check

cmake --preset native-asan
cmake --build --preset native-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset native-asan -j"$jobs"
