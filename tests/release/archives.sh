#!/usr/bin/env bash
# The release archives, unpacked as a musician unpacks them: SHA256SUMS checks
# every artifact; each archive holds exactly the plug-ins by format, the
# README and the licence; every plug-in in them loads in our test hosts and
# renders bit for bit what the engine renders (the Linux ones natively, the
# Windows ones under wine, each with the host of its word size), and the LV2
# bundle renders through lv2apply the bits the release build's bundle renders.
#   archives.sh <dist folder> <release work folder> <native test tree> <win64 test tree> <win32 test tree>
set -euo pipefail
dist="$(realpath "$1")" release="$(realpath "$2")" native="$(realpath "$3")" win64="$(realpath "$4")" win32="$(realpath "$5")"
here="$(cd "$(dirname "$0")/../.." && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "sha256sum -c SHA256SUMS"
echo "checksums: $(grep -c . "$dist/SHA256SUMS") artifacts match SHA256SUMS"
tars=("$dist"/Cindervault-*-linux-x86_64.tar.gz)
version=$(basename "${tars[0]}" | sed 's/^Cindervault-\(.*\)-linux-x86_64\.tar\.gz$/\1/')
work=$(mktemp -d "${TMPDIR:-/tmp}/cindervault-archives.XXXXXX")
trap 'rm -rf "$work"' EXIT
export CINDERVAULT_EXPECTED_VERSION="$version"

layout() { # layout <folder> <expected files...>: exactly these files, nothing else
    local folder="$1"
    shift
    diff <(cd "$folder" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) <(printf '%s\n' "$@" | LC_ALL=C sort) >&2 ||
        fail "$(basename "$folder") holds other files than expected (< in it, > expected)"
}
hostTest() { # hostTest <runner...> -- <program> <variable> <path>
    local runner=()
    while [ "$1" != -- ]; do runner+=("$1"); shift; done
    shift
    env "$2=$3" "${runner[@]}" "$1" --gtest_brief=1 </dev/null >"$work/host.log" 2>&1 ||
        { cat "$work/host.log"; fail "$(basename "$1") on $3"; }
    grep -q '^\[  PASSED  \]' "$work/host.log" || { cat "$work/host.log"; fail "$(basename "$1") on $3 ran no test"; }
}

linux="$work/Cindervault-$version-linux-x86_64"
tar -C "$work" -xzf "${tars[0]}"
layout "$linux" README.md LICENSE CLAP/Cindervault.clap VST2/Cindervault.so \
    LV2/Cindervault.lv2/manifest.ttl LV2/Cindervault.lv2/Cindervault.ttl LV2/Cindervault.lv2/presets.ttl \
    LV2/Cindervault.lv2/Cindervault.so LV2/Cindervault.lv2/Cindervault_ui.so \
    VST3/Cindervault.vst3/Contents/x86_64-linux/Cindervault.so \
    VST3/Cindervault.vst3/Contents/Resources/moduleinfo.json
hostTest -- "$native/tests/vst/vst_host_test" CINDERVAULT_VST_PLUGIN "$linux/VST2/Cindervault.so"
hostTest -- "$native/tests/vst3/vst3_host_test" CINDERVAULT_VST3_BUNDLE "$linux/VST3/Cindervault.vst3"
hostTest -- "$native/tests/clap/clap_host_test" CINDERVAULT_CLAP_PLUGIN "$linux/CLAP/Cindervault.clap"
[ "$(LV2_PATH="$linux/LV2" lv2ls)" = urn:brackenfold:cindervault ] || fail "lv2ls does not list the archive's bundle"
sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/in.wav" synth 0.5 pluck 220 pluck 330 gain -6 pad 0 1
for from in archive build; do
    bundles="$linux/LV2"
    [ "$from" = archive ] || bundles="$release/linux/lv2/bundles"
    LV2_PATH="$bundles" lv2apply -i "$work/in.wav" -o "$work/$from.wav" urn:brackenfold:cindervault >/dev/null 2>&1 ||
        fail "lv2apply through the $from's LV2 bundle"
done
# The samples, not the files: libsndfile dates the PEAK chunk it writes.
for from in archive build; do sox -V1 "$work/$from.wav" -t f32 "$work/$from.f32"; done
cmp -s "$work/archive.f32" "$work/build.f32" || fail "the archive's LV2 bundle renders other bits than the release build's"
echo "Linux archive: VST 2.4, VST 3 and CLAP pass the host tests; LV2 renders the release build's bits"

zips=("$dist"/Cindervault-*-windows.zip)
windows="$work/Cindervault-$version-windows"
unzip -q "${zips[0]}" -d "$work"
layout "$windows" README.txt LICENSE.txt CLAP/64-bit/Cindervault.clap CLAP/32-bit/Cindervault.clap \
    VST2/64-bit/Cindervault64.dll VST2/32-bit/Cindervault32.dll \
    VST3/Cindervault.vst3/Contents/x86_64-win/Cindervault.vst3 VST3/Cindervault.vst3/Contents/x86-win/Cindervault.vst3 \
    VST3/Cindervault.vst3/Contents/Resources/moduleinfo.json
prefix="$work/wine-prefix"
bash "$here/tests/wine/make-prefix.sh" "$prefix"
trap 'WINEPREFIX="$prefix" wineserver --kill >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
wine=(bash "$here/tests/wine/run-wine.sh" "$prefix")
for bits in 64 32; do
    tree="$win64"
    [ "$bits" = 64 ] || tree="$win32"
    hostTest "${wine[@]}" -- "$tree/tests/vst/windows/vst_host_test.exe" CINDERVAULT_VST_PLUGIN "Z:$windows/VST2/$bits-bit/Cindervault$bits.dll"
    hostTest "${wine[@]}" -- "$tree/tests/vst3/windows/vst3_host_test.exe" CINDERVAULT_VST3_BUNDLE "Z:$windows/VST3/Cindervault.vst3"
    hostTest "${wine[@]}" -- "$tree/tests/clap/windows/clap_host_test.exe" CINDERVAULT_CLAP_PLUGIN "Z:$windows/CLAP/$bits-bit/Cindervault.clap"
done
echo "Windows archive: the 64- and 32-bit VST 2.4, VST 3 and CLAP files pass the host tests under wine"
