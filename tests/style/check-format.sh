#!/usr/bin/env bash
# Fails, naming each file, if a C++ file of the repository does not follow
# .clang-format.    check-format.sh <clang-format> <source root>
set -euo pipefail
clangFormat="$1"
cd "$2"
bad=0
while IFS= read -r -d '' file; do
    if ! "$clangFormat" --dry-run -Werror "$file" >/dev/null 2>&1; then
        echo "not formatted: $file (clang-format -i $file)"
        bad=1
    fi
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')
exit $bad
