#!/usr/bin/env bash
# Remakes doc/editor.png, the README's picture of the editor: the X11 window
# test's own screenshot (a private Xvfb, Regen dragged to 0.75), from the
# native tree's test host.   editor-screenshot.sh [build tree, default builds/native]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-builds/native}"
cmake --build "$build" --target editor_window_host
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash tests/editor/window-test.sh "$work" "$build/tests/editor/editor_window_host"
mkdir -p doc
convert "$work/x11.png" -strip -define png:compression-level=9 doc/editor.png
echo "doc/editor.png: $(stat -c %s doc/editor.png) bytes"
