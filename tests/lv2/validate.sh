#!/usr/bin/env bash
# The bundle's description against the LV2 vocabularies, as lv2_validate
# (lv2-dev, with sord_validate from sordi) checks it: no error and no warning.
#   validate.sh BUNDLE_DIRECTORY LV2_VALIDATE
set -euo pipefail
bundle="$1"; validate="$2"
status=0
report=$("$validate" "$bundle"/*.ttl 2>&1) || status=$?
printf '%s\n' "$report"
if [ "$status" -ne 0 ]; then
    echo "FAIL: lv2_validate exited with $status" >&2
    exit 1
fi
if printf '%s\n' "$report" | grep -viE '^Found 0 errors among' | grep -qiE 'error|warning'; then
    echo "FAIL: lv2_validate reported a problem" >&2
    exit 1
fi
printf '%s\n' "$report" | grep -q '^Found 0 errors' || { echo "FAIL: no summary of 0 errors" >&2; exit 1; }
