#!/usr/bin/env bash
# Every artifact of a release, and what hosts read from it, carries the one
# version of CMakeLists.txt (with a snapshot's label where there is one): the
# artifacts' names, the package's Version, the installer's version resource and
# its uninstall entry, the VST 3 module info, the CLAP descriptor, the LV2
# minor and micro versions, the renderer's --version, the man page.
#   versions.sh <dist folder> <release work folder> <version text>
set -euo pipefail
dist="$1" work="$2" full="$3"
here="$(cd "$(dirname "$0")/../.." && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }
numbers=$(sed -n 's/^project(Cindervault VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$here/CMakeLists.txt")
[ -n "$numbers" ] || fail "no project version in CMakeLists.txt"
[[ "$full" == "$numbers" || "$full" == "$numbers+"* ]] || fail "$full is not the project's version $numbers"
IFS=. read -r major minor micro <<<"$numbers"

# The artifacts' names, and nothing else in dist/.
expected=$(printf '%s\n' "Cindervault-$full-linux-x86_64.tar.gz" "Cindervault-$full-windows-setup.exe" \
    "Cindervault-$full-windows.zip" SHA256SUMS "cindervault_${full}_amd64.deb" | LC_ALL=C sort)
[ "$(cd "$dist" && LC_ALL=C ls)" = "$expected" ] || fail "dist/ holds $(cd "$dist" && echo *), expected $expected"

deb="$dist/cindervault_${full}_amd64.deb"
[ "$(dpkg-deb -f "$deb" Version)" = "$full" ] || fail "the package's Version is $(dpkg-deb -f "$deb" Version)"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp/deb"
[ "$(zcat "$tmp/deb/usr/share/doc/cindervault/changelog.gz" | sed -n '1s/^cindervault (\([^)]*\)).*/\1/p')" = "$full" ] ||
    fail "the package's changelog does not start with $full"
zcat "$tmp/deb/usr/share/man/man1/cindervault-render.1.gz" | grep -cF ".TH CINDERVAULT-RENDER \"1\" \"" >/dev/null ||
    fail "the man page has no header"
zcat "$tmp/deb/usr/share/man/man1/cindervault-render.1.gz" | grep -c "^\.TH .* \"Cindervault ${full//./\\.}\" " >/dev/null ||
    fail "the man page's header lacks Cindervault $full"

# What hosts read, from the package's files (the archives hold the same).
"$tmp/deb/usr/bin/cindervault-render" --version | grep -qx "cindervault-render $full" ||
    fail "cindervault-render --version says $("$tmp/deb/usr/bin/cindervault-render" --version)"
# The module info (JSON5: trailing commas) gives the module's and the class's version.
moduleInfo="$tmp/deb/usr/lib/vst3/Cindervault.vst3/Contents/Resources/moduleinfo.json"
[ "$(grep -c '"Version": ' "$moduleInfo")" = 2 ] && [ "$(grep -cF "\"Version\": \"$full\"," "$moduleInfo")" = 2 ] ||
    fail "the VST 3 module info's versions: $(grep '"Version"' "$moduleInfo" | tr -s ' ')"
# The CLAP descriptor's version is a string of the plug-in file; the full text
# is in each build's file (Linux and both Windows ones).
for clap in "$tmp/deb/usr/lib/clap/Cindervault.clap" "$work"/win64/clap/Cindervault.clap "$work"/win32/clap/Cindervault.clap; do
    strings -a "$clap" | grep -cx "$full" >/dev/null || fail "$clap holds no version text $full"
done
ttl="$tmp/deb/usr/lib/lv2/Cindervault.lv2/Cindervault.ttl"
lv2Minor=$(sed -n 's/.*lv2:minorVersion \([0-9]*\).*/\1/p' "$ttl")
lv2Micro=$(sed -n 's/.*lv2:microVersion \([0-9]*\).*/\1/p' "$ttl")
# LV2 has two numbers, each even in a release: 2 * (major * 1000 + minor), 2 * micro.
[ "$lv2Minor" = $((2 * (major * 1000 + minor))) ] && [ "$lv2Micro" = $((2 * micro)) ] ||
    fail "LV2 minor/micro versions $lv2Minor/$lv2Micro for $numbers"

# The installer's version resource and the uninstall entry it writes.
strings -a -el "$dist/Cindervault-$full-windows-setup.exe" | grep -cx "$full" >/dev/null ||
    fail "the installer's version resource lacks $full"
echo "versions: $full in every artifact"
