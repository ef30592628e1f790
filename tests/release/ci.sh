#!/usr/bin/env bash
# CI's release part, after the tests on this machine (whose native and Windows
# trees hold the test hosts): builds the release artifacts into dist/ (a
# release if HEAD carries its version's tag, a snapshot otherwise), builds them
# again from a clone in another folder and compares the bytes, then proves each
# artifact where it is used: the archives in the test hosts, the installer in
# fresh 64- and 32-bit wine prefixes, the package on a brand-new Debian 12.
# Every check runs, whatever an earlier one did, unless the build failed;
# the failed ones are named at the end.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 2
fail() { echo "release checks: $*" >&2; exit 1; }
for tree in builds/native builds/win64 builds/win32; do
    [ -f "$tree/CMakeCache.txt" ] || fail "no $tree: run scripts/test-all.sh first (its trees hold the test hosts)"
done
version=$(sed -n 's/^project(Cindervault VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt)
kind=()
git tag --points-at HEAD | grep -x "v$version" >/dev/null || kind=(--snapshot)

failed=()
check() { # check <name> <command...>
    local name="$1" start=$SECONDS status=0
    shift
    echo "== release check: $name"
    "$@" || status=$?
    echo "== release check: $name: $([ $status -eq 0 ] && echo passed || echo "FAILED ($status)") after $((SECONDS - start))s"
    [ $status -eq 0 ] || failed+=("$name")
}
check "release build" bash scripts/release.sh "${kind[@]}"
[ ${#failed[@]} -eq 0 ] || fail "the release build failed; nothing to check"
full=$(bash scripts/release.sh --print-version "${kind[@]}")
deb="dist/cindervault_${full}_amd64.deb"

check "a second build gives the same bytes" bash tests/release/reproducible.sh dist "${kind[@]}"
check "the archives in the test hosts" bash tests/release/archives.sh dist builds/release builds/native builds/win64 builds/win32
check "the installer under wine" bash tests/release/installer.sh dist builds/release builds/win64 builds/win32
# What the installed renderer must render: the release build's renderer, run in its tree.
demo=$(mktemp -d)
(cd "$demo" && "$OLDPWD/builds/release/linux/tools/render/cindervault-render" --quiet)
wetSum=$(sha256sum "$demo/cindervault-demo-wet.wav" | cut -d' ' -f1)
rm -rf "$demo"
check "the package on a brand-new Debian 12" bash scripts/fresh-machine.sh --file "$deb" \
    "bash tests/release/package.sh $(basename "$deb") $full $wetSum"

[ ${#failed[@]} -eq 0 ] || fail "failed: $(printf '%s; ' "${failed[@]}" | sed 's/; $//')"
echo "release checks: Cindervault $full built twice to the same bytes, and proven where each artifact is used"
