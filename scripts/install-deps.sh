#!/usr/bin/env bash
# Installs the Debian packages the build and the tests use. Each part of the tree
# lists its own in scripts/deps/<part>.txt (one package a line, # comments);
# scripts/deps/<part>.sh, where present, runs first (e.g. to add an architecture).
# Usage: install-deps.sh [part ...]   (no part: every list)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

parts=("$@")
if [ ${#parts[@]} -eq 0 ]; then
    for f in "$here"/deps/*.txt; do parts+=("$(basename "$f" .txt)"); done
fi

for part in "${parts[@]}"; do
    if [ -f "$here/deps/$part.sh" ]; then SUDO="$SUDO" bash "$here/deps/$part.sh"; fi
done

wanted=()
for part in "${parts[@]}"; do
    [ -f "$here/deps/$part.txt" ] || continue
    while read -r pkg _; do
        case "$pkg" in ""|\#*) continue ;; esac
        wanted+=("$pkg")
    done < "$here/deps/$part.txt"
done

missing=()
for pkg in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$pkg")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $SUDO apt-get -o DPkg::Lock::Timeout=900 update -q
    $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
fi
