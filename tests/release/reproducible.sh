#!/usr/bin/env bash
# Two release builds of one commit give the same bytes: the artifacts of a
# first build (made from a clean checkout of HEAD, release.sh --snapshot or a
# tagged release) against a second one, made now, from a fresh clone of HEAD
# in another folder, with another time zone, locale and umask. A difference names the artifact and the files inside it
# that differ.
#   reproducible.sh <dist folder of the first build> [release.sh options...]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
first="$(realpath "$1")"
shift
fail() { echo "FAIL: $*" >&2; exit 1; }
again=$(mktemp -d "${TMPDIR:-/tmp}/cindervault-second-build.XXXXXX")
trap 'rm -rf "$again"' EXIT
git -c advice.detachedHead=false clone -q --no-local "$here" "$again/checkout"
git -C "$again/checkout" -c advice.detachedHead=false checkout -q --detach "$(git -C "$here" rev-parse HEAD)"
# Another time zone, locale and umask than a usual shell's, which the build must not see.
(cd "$again/checkout" && umask 077 && TZ=Pacific/Kiritimati LANG=de_DE.UTF-8 LC_ALL="" \
    bash scripts/release.sh --dist "$again/dist" --work "$again/work" "$@") >"$again/release.log" 2>&1 ||
    { tail -30 "$again/release.log"; fail "the second release build failed"; }

[ "$(cd "$first" && ls)" = "$(cd "$again/dist" && ls)" ] ||
    fail "the builds made different artifacts: $(cd "$first" && echo *) / $(cd "$again/dist" && echo *)"
unpack() { # unpack <artifact> <folder>
    mkdir -p "$2"
    case "$1" in
        *.tar.gz) tar -C "$2" -xzf "$1" ;;
        *.zip) unzip -q "$1" -d "$2" ;;
        *.deb) dpkg-deb -R "$1" "$2" ;;
    esac
}
differing=()
for artifact in "$first"/*; do
    name=$(basename "$artifact")
    cmp -s "$artifact" "$again/dist/$name" && continue
    differing+=("$name")
    echo "differs: $name" >&2
    unpack "$artifact" "$again/a/$name"
    unpack "$again/dist/$name" "$again/b/$name"
    diff -rq "$again/a/$name" "$again/b/$name" >&2 || true
done
[ ${#differing[@]} -eq 0 ] || fail "two builds of $(git -C "$here" rev-parse --short HEAD) differ in: ${differing[*]}"
echo "reproducible: $(cd "$first" && ls | wc -l) artifacts byte for byte the same, built in two folders"
(cd "$first" && sha256sum *)
