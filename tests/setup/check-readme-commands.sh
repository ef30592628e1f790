#!/usr/bin/env bash
# Fails unless the commands the README gives under "Hear it" and "Build
# everything and run every test" are, word for word, the demo and the test
# command that .ci/run runs (on a brand-new Debian and on CI's machine).
#    check-readme-commands.sh <source root>
set -euo pipefail
cd "$1"

# The first indented line after the paragraph that starts with <lead>.
readmeCommand() {
    awk -v lead="$1" 'index($0, lead) == 1 { found = 1 } found && /^    [^ ]/ { sub(/^    /, ""); print; exit }' README.md
}
mapfile -t ciCommands < <(bash .ci/run --commands)
bad=0
check() { # check <what> <the README's paragraph lead> <CI's command>
    local readme
    readme=$(readmeCommand "$2")
    if [ -z "$readme" ]; then
        echo "README.md: no command after a paragraph starting '$2'"
        bad=1
    elif [ "$readme" != "$3" ]; then
        echo "README.md's $1 command is '$readme', CI runs '$3'"
        bad=1
    fi
}
check demo "**Hear it**" "${ciCommands[0]:-}"
check test "**Build everything and run every test**" "${ciCommands[1]:-}"
exit $bad
