#!/usr/bin/env bash
# Qtractor's own plug-in scanner on a CLAP file: it must list exactly one
# plug-in named Cindervault with 2 audio inputs, 2 outputs, no note ports,
# 5 input parameters, state and an X11 editor.
#   qtractor-scan.sh <qtractor_plugin_scan> <file.clap>
set -euo pipefail
scanner="$1"
file="$2"
case "$file" in *:*) echo "the scanner splits at ':'; the path must not hold one: $file" >&2; exit 2 ;; esac
output=$(printf 'CLAP:%s\n' "$file" | timeout 60 "$scanner" 2>&1) || {
    echo "scanner failed: $output" >&2
    exit 1
}
echo "$output"
lines=$(printf '%s\n' "$output" | grep -c '^CLAP|' || true)
if [ "$lines" -ne 1 ]; then
    echo "expected one plug-in line, got $lines" >&2
    exit 1
fi
line=$(printf '%s\n' "$output" | grep '^CLAP|')
IFS='|' read -r kind name audio notes params flags path index hash <<<"$line"
fail=0
check() { if [ "$2" != "$3" ]; then echo "$1: '$2', expected '$3'" >&2; fail=1; fi; }
check "name" "$name" "Cindervault"
check "audio ins:outs" "$audio" "2:2"
check "note ins:outs" "$notes" "0:0"
check "parameters in:out" "$params" "5:0"
check "file" "$path" "$file"
check "index" "$index" "0"
case ",$flags," in *,EXT,*) ;; *) echo "flags '$flags' lack EXT (state save and load)" >&2; fail=1 ;; esac
# Qtractor offers a plug-in's own editor only if its scan says GUI.
case ",$flags," in *,GUI,*) ;; *) echo "flags '$flags' lack GUI (the X11 editor)" >&2; fail=1 ;; esac
exit $fail
