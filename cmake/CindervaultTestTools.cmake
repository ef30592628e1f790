# Programs that only some tests run (a DAW, a validator, a formatter): a tree
# configures without them, and the tests that need one still run and fail,
# saying what to install, so that a missing program is never a test skipped
# without a word.
#
# cindervault_test_tool(<variable> PACKAGE <debian-package> PART <deps-part>
#                       NAMES <name>... [PATHS <dir>...] [NO_DEFAULT_PATH])
#   Sets <variable> to the program found, or to a stand-in of the first name
#   in the build tree that prints which package to install (and the
#   scripts/install-deps.sh part that lists it) and exits with 1. The
#   configure says which tests will fail so; configuring again after the
#   install finds the real program.
function(cindervault_test_tool variable)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NO_DEFAULT_PATH" "PACKAGE;PART" "NAMES;PATHS")
    set(options)
    if(arg_PATHS)
        list(APPEND options PATHS ${arg_PATHS})
    endif()
    if(arg_NO_DEFAULT_PATH)
        list(APPEND options NO_DEFAULT_PATH)
    endif()
    find_program(${variable} NAMES ${arg_NAMES} ${options})
    if(${variable})
        return()
    endif()
    list(GET arg_NAMES 0 name)
    set(standIn ${PROJECT_BINARY_DIR}/missing-programs/${name})
    # Written only when it changes, so that configuring again rebuilds nothing.
    file(CONFIGURE OUTPUT ${standIn}
         CONTENT "#!/bin/sh\necho \"FAIL: ${name} is not installed: install Debian's package ${arg_PACKAGE} \
(bash scripts/install-deps.sh ${arg_PART}), then configure this tree again\" >&2\nexit 1\n"
         @ONLY)
    file(CHMOD ${standIn} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                      WORLD_EXECUTE)
    message(WARNING "${name} not found (Debian's ${arg_PACKAGE}: bash scripts/install-deps.sh ${arg_PART}): "
                    "the tests that run it will fail until it is installed and the tree configured again")
    set(${variable} ${standIn} PARENT_SCOPE)
endfunction()
