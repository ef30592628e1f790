#!/usr/bin/env bash
# The Windows installer under wine, in a fresh 64-bit prefix and a fresh 32-bit
# one: the silent install puts exactly the expected files into the folders the
# README names (on 32-bit Windows the 32-bit ones only), each the bytes the
# release build made, and registers the uninstaller (name, version, publisher,
# size); our VST 3, CLAP and VST 2.4 test hosts, cross-built, load the installed
# files from there and render bit for bit what the engine renders; a second
# install over the first (with another VST 2.4 folder) replaces it; the silent
# uninstall removes every file it installed and nothing else.
#   installer.sh <dist folder> <release work folder> <win64 test tree> <win32 test tree>
set -euo pipefail
dist="$(realpath "$1")" release="$(realpath "$2")" win64="$(realpath "$3")" win32="$(realpath "$4")"
here="$(cd "$(dirname "$0")/../.." && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }
setups=("$dist"/Cindervault-*-windows-setup.exe)
[ -f "${setups[0]}" ] || fail "no installer in $dist"
setup="${setups[0]}"
version=$(basename "$setup" | sed 's/^Cindervault-\(.*\)-windows-setup\.exe$/\1/')
work=$(mktemp -d "${TMPDIR:-/tmp}/cindervault-installer.XXXXXX")
trap 'WINEPREFIX="$work/prefix64" wineserver --kill >/dev/null 2>&1 || true
      WINEPREFIX="$work/prefix32" wineserver --kill >/dev/null 2>&1 || true
      rm -rf "$work"' EXIT
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# The files below drive_c, without the ones wine and the installer's own
# unpacking make and remove as they run.
filesOf() {
    (cd "$WINEPREFIX/drive_c" && find . -type f ! -path './users/*/Temp/*' ! -path './windows/*' | LC_ALL=C sort)
}
run() { # run <program> [arguments...]: under wine, waiting for every process it starts
    wine "$@" </dev/null >"$work/wine.log" 2>&1 || { cat "$work/wine.log"; fail "wine $(basename "$1") $2: exit status $?"; }
    wineserver --wait
}
# The uninstall entry, as the registry file holds it (64-bit view).
entry() { # entry <name>
    wineserver --wait
    sed -n '/^\[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Cindervault\]/,/^$/p' \
        "$WINEPREFIX/system.reg" | sed -n "s/^\"$1\"=//p"
}
hostTest() { # hostTest <test tree> <program> <variable> <Windows path>
    env "$3=$4" CINDERVAULT_EXPECTED_VERSION="$version" wine "$1/tests/$2" --gtest_brief=1 </dev/null >"$work/host.log" 2>&1 ||
        { cat "$work/host.log"; fail "$2 on $4"; }
    grep -q '^\[  PASSED  \]' "$work/host.log" || { cat "$work/host.log"; fail "$2 on $4 ran no test"; }
}

checkPrefix() { # checkPrefix <64|32>
    local bits="$1"
    export WINEPREFIX="$work/prefix$bits"
    WINEARCH=$([ "$bits" = 64 ] && echo win64 || echo win32) bash "$here/tests/wine/make-prefix.sh" "$WINEPREFIX"
    filesOf >"$work/before"

    # where the file is, below drive_c | what it is, below the release work folder
    local placed=(
        "Program Files/Common Files/VST3/Cindervault.vst3/Contents/x86-win/Cindervault.vst3|win32/vst3/Cindervault.vst3/Contents/x86-win/Cindervault.vst3"
        "Program Files/Common Files/VST3/Cindervault.vst3/Contents/Resources/moduleinfo.json|win32/vst3/Cindervault.vst3/Contents/Resources/moduleinfo.json"
        "Program Files/Cindervault/README.txt|stage/windows-docs/README.txt"
        "Program Files/Cindervault/LICENSE.txt|stage/windows-docs/LICENSE.txt"
    )
    local x86="Program Files (x86)" clap32 vst32
    if [ "$bits" = 64 ]; then
        placed+=(
            "Program Files/Common Files/VST3/Cindervault.vst3/Contents/x86_64-win/Cindervault.vst3|win64/vst3/Cindervault.vst3/Contents/x86_64-win/Cindervault.vst3"
            "Program Files/Common Files/CLAP/Cindervault.clap|win64/clap/Cindervault.clap"
            "Program Files (x86)/Common Files/CLAP/Cindervault.clap|win32/clap/Cindervault.clap"
            "Program Files/VstPlugins/Cindervault64.dll|win64/vst/Cindervault64.dll"
            "Program Files (x86)/VstPlugins/Cindervault32.dll|win32/vst/Cindervault32.dll"
        )
    else
        x86="Program Files"
        placed+=(
            "Program Files/Common Files/CLAP/Cindervault.clap|win32/clap/Cindervault.clap"
            "Program Files/VstPlugins/Cindervault32.dll|win32/vst/Cindervault32.dll"
        )
    fi
    clap32="C:\\$x86\\Common Files\\CLAP\\Cindervault.clap"
    vst32="C:\\$x86\\VstPlugins\\Cindervault32.dll"

    run "$setup" /S
    local expected=("Program Files/Cindervault/uninstall.exe") entry
    for entry in "${placed[@]}"; do
        expected+=("${entry%%|*}")
        cmp -s "$WINEPREFIX/drive_c/${entry%%|*}" "$release/${entry#*|}" ||
            fail "$bits-bit: C:\\${entry%%|*} is not the release build's ${entry#*|}"
    done
    diff <(comm -13 "$work/before" <(filesOf)) <(printf './%s\n' "${expected[@]}" | LC_ALL=C sort) >&2 ||
        fail "$bits-bit: the install added other files than expected (< added, > expected)"
    comm -23 "$work/before" <(filesOf) | grep -q . && fail "$bits-bit: the install removed files"
    [ "$(entry DisplayName)" = '"Cindervault"' ] && [ "$(entry DisplayVersion)" = "\"$version\"" ] &&
        [ "$(entry Publisher)" = '"brackenfold"' ] && [[ "$(entry EstimatedSize)" == dword:* ]] &&
        [ "$(entry QuietUninstallString)" = '"\"C:\\Program Files\\Cindervault\\uninstall.exe\" /S"' ] ||
        fail "$bits-bit: the uninstall entry: $(entry DisplayName) $(entry DisplayVersion) $(entry Publisher)"
    # The size shown among the installed programs: what was installed, in KiB.
    local kib=0
    for entry in "${placed[@]}"; do
        kib=$((kib + ($(stat -c %s "$WINEPREFIX/drive_c/${entry%%|*}") + 1023) / 1024))
    done
    [ "$(entry EstimatedSize)" = "$(printf 'dword:%08x' "$kib")" ] ||
        fail "$bits-bit: the uninstall entry's size is $(entry EstimatedSize), the files take $kib KiB"
    echo "$bits-bit Windows: the silent install put ${#expected[@]} files where the README says, registered $version"

    # The test hosts load the installed plug-ins, each of its own word size.
    local bundle="C:\\Program Files\\Common Files\\VST3\\Cindervault.vst3"
    hostTest "$win32" vst3/windows/vst3_host_test.exe CINDERVAULT_VST3_BUNDLE "$bundle"
    hostTest "$win32" clap/windows/clap_host_test.exe CINDERVAULT_CLAP_PLUGIN "$clap32"
    hostTest "$win32" vst/windows/vst_host_test.exe CINDERVAULT_VST_PLUGIN "$vst32"
    if [ "$bits" = 64 ]; then
        hostTest "$win64" vst3/windows/vst3_host_test.exe CINDERVAULT_VST3_BUNDLE "$bundle"
        hostTest "$win64" clap/windows/clap_host_test.exe CINDERVAULT_CLAP_PLUGIN "C:\\Program Files\\Common Files\\CLAP\\Cindervault.clap"
        hostTest "$win64" vst/windows/vst_host_test.exe CINDERVAULT_VST_PLUGIN "C:\\Program Files\\VstPlugins\\Cindervault64.dll"
    fi
    echo "$bits-bit Windows: the test hosts load the installed VST 3, CLAP and VST 2.4 files and match the engine"

    # Again, over the first, with the 32-bit VST 2.4 plug-in in another folder:
    # the first installation's files go, the second's take their place.
    run "$setup" /S '/VST2DIR32=C:\VST32'
    local moved=("${expected[@]/"$x86/VstPlugins/Cindervault32.dll"/VST32/Cindervault32.dll}")
    diff <(comm -13 "$work/before" <(filesOf)) <(printf './%s\n' "${moved[@]}" | LC_ALL=C sort) >&2 ||
        fail "$bits-bit: the second install left other files than expected (< there, > expected)"
    [ "$(entry Vst2Dir32)" = '"C:\\VST32"' ] || fail "$bits-bit: the second install's VST 2.4 folder: $(entry Vst2Dir32)"
    cmp -s "$WINEPREFIX/drive_c/VST32/Cindervault32.dll" "$release/win32/vst/Cindervault32.dll" ||
        fail "$bits-bit: the second install's Cindervault32.dll"
    echo "$bits-bit Windows: a second install replaced the first"

    run "C:\\Program Files\\Cindervault\\uninstall.exe" /S
    diff "$work/before" <(filesOf) >&2 || fail "$bits-bit: the uninstall left the files other than before the install (< before, > after)"
    [ -z "$(entry DisplayName)" ] || fail "$bits-bit: the uninstall entry is still there"
    [ ! -e "$WINEPREFIX/drive_c/Program Files/Cindervault" ] && [ ! -e "$WINEPREFIX/drive_c/Program Files/Common Files/VST3/Cindervault.vst3" ] ||
        fail "$bits-bit: the uninstall left our folders"
    echo "$bits-bit Windows: the silent uninstall removed every file it installed and nothing else"
    wineserver --kill >/dev/null 2>&1 || true
}
checkPrefix 64
checkPrefix 32
