#!/usr/bin/env bash
# What the release script refuses, in a clone of this checkout's HEAD: an
# untagged commit, a tag of another version, a dirty tree, a changelog that
# lacks the release; what --snapshot builds instead (the version marked with
# the commit, and .dirty for changes); and a failing build, which stops the run
# naming its step.
#   refusals.sh <work folder>
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
work="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
clone="$work/clone"
git -c advice.detachedHead=false clone -q --no-local "$here" "$clone"
git -C "$clone" -c advice.detachedHead=false checkout -q --detach "$(git -C "$here" rev-parse HEAD)"
git -C "$clone" -c user.name=test -c user.email=test@example.invalid commit -q --allow-empty -m "the commit under test"
git -C "$clone" tag | xargs -r git -C "$clone" tag -d >/dev/null
version=$(sed -n 's/^project(Cindervault VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$clone/CMakeLists.txt")
short=$(git -C "$clone" rev-parse --short=7 HEAD)
date=$(date -u -d "@$(git -C "$clone" log -1 --format=%ct)" +%Y%m%d)
commitInClone() { git -C "$clone" -c user.name=test -c user.email=test@example.invalid commit -q -am "$1"; }

# refused <case> <message part> <release.sh arguments...>: exits 1 with the message, builds nothing
refused() {
    local name="$1" message="$2" status=0
    shift 2
    (cd "$clone" && bash scripts/release.sh --dist "$work/dist" --work "$work/build" "$@") >"$work/out" 2>&1 || status=$?
    [ "$status" -eq 1 ] || { cat "$work/out"; fail "$name: exit status $status, expected 1"; }
    grep -qF -- "$message" "$work/out" || { cat "$work/out"; fail "$name: no message '$message'"; }
    [ ! -e "$work/dist" ] && [ ! -e "$work/build" ] || fail "$name: built something before refusing"
}
printsVersion() { # printsVersion <case> <expected> <release.sh arguments...>
    local name="$1" expected="$2" printed
    shift 2
    printed=$(cd "$clone" && bash scripts/release.sh --print-version "$@") || fail "$name: refused"
    [ "$printed" = "$expected" ] || fail "$name: version $printed, expected $expected"
}

refused "untagged" "is not tagged v$version"
printsVersion "untagged snapshot" "$version+git$date.$short" --snapshot
git -C "$clone" tag "v9.$version"
refused "tagged with another version" "is not tagged v$version"
git -C "$clone" tag "v$version"
printsVersion "tagged release" "$version"
echo "changed" >>"$clone/README.md"
refused "dirty tree" "the tree has changes a release would not contain"
grep -qF "README.md" "$work/out" || fail "the refusal of a dirty tree does not name the file"
printsVersion "dirty snapshot" "$version+git$date.$short.dirty" --snapshot
git -C "$clone" checkout -q README.md

# A version bump without its changelog entry.
sed -i "s/^project(Cindervault VERSION $version/project(Cindervault VERSION 9.8.7/" "$clone/CMakeLists.txt"
commitInClone "bump without a changelog entry"
git -C "$clone" tag v9.8.7
refused "no changelog entry" "packaging/debian/changelog is $version, not 9.8.7"

# A build that fails stops the run, named.
echo '#error the build under test fails here' >>"$clone/engine/processBlock.cpp"
commitInClone "a source that does not compile"
status=0
(cd "$clone" && bash scripts/release.sh --snapshot --dist "$work/dist" --work "$work/build") >"$work/out" 2>&1 || status=$?
[ "$status" -eq 1 ] && grep -qF "release.sh: step 'build the Linux plug-ins and renderer' failed" "$work/out" ||
    { tail -20 "$work/out"; fail "a failing build: exit status $status, and the step not named"; }
[ -z "$(ls -A "$work/dist")" ] || fail "a failing build left artifacts"
echo "refusals: untagged, wrongly tagged, dirty, unlogged versions refused; snapshots marked; a failed step named"
