# Which headers a library shows to the code that links it.
#
# A header is named as the sources name it, by its path below the source tree
# ("engine/engine.h"). A library offers a set of them to its users through an
# include directory of its own in the build tree, which holds, for each header
# offered, one line that includes the real file. Nothing else of the tree is on
# the users' include path, so a header the library keeps to itself cannot be
# included by mistake; the headers that an offered header includes by a name
# relative to itself ("EngineState.h") are found beside the real file, as
# before, but cannot be named from outside.
#
# cindervault_headers(<target> [PUBLIC <header>...] [INTERNAL <header>...])
#   PUBLIC: what the target's users may include (an INTERFACE library offers
#   only these). INTERNAL: headers that only the target's own sources (and the
#   tests that reach into it, below) include by their tree name.
#
# cindervault_reach_internals(<target> <library>...)
#   For tests and benchmarks that look inside a library on purpose: they may
#   include its internal headers as well as its public ones.
function(cindervault_headers target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC;INTERNAL")
    get_target_property(type ${target} TYPE)
    set(publicDir ${PROJECT_BINARY_DIR}/include/${target}/public)
    set(internalDir ${PROJECT_BINARY_DIR}/include/${target}/internal)
    foreach(header IN LISTS arg_PUBLIC arg_INTERNAL)
        if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
            message(FATAL_ERROR "cindervault_headers(${target}): ${header} is not a file of the source tree")
        endif()
    endforeach()
    # Only what changed is written again, so that reconfiguring rebuilds nothing.
    foreach(header IN LISTS arg_PUBLIC)
        file(CONFIGURE OUTPUT ${publicDir}/${header}
             CONTENT "#pragma once\n#include \"${PROJECT_SOURCE_DIR}/${header}\"\n" @ONLY)
    endforeach()
    foreach(header IN LISTS arg_INTERNAL)
        file(CONFIGURE OUTPUT ${internalDir}/${header}
             CONTENT "#pragma once\n#include \"${PROJECT_SOURCE_DIR}/${header}\"\n" @ONLY)
    endforeach()
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${publicDir})
    else()
        target_include_directories(${target} PUBLIC ${publicDir})
        if(arg_INTERNAL)
            target_include_directories(${target} PRIVATE ${internalDir})
        endif()
    endif()
    set_property(TARGET ${target} PROPERTY CINDERVAULT_INTERNAL_INCLUDE_DIR ${internalDir})
endfunction()

function(cindervault_reach_internals target)
    foreach(library IN LISTS ARGN)
        get_target_property(internalDir ${library} CINDERVAULT_INTERNAL_INCLUDE_DIR)
        if(NOT internalDir)
            message(FATAL_ERROR "cindervault_reach_internals(${target}): ${library} declares no headers")
        endif()
        target_include_directories(${target} PRIVATE ${internalDir})
        target_link_libraries(${target} PRIVATE ${library})
    endforeach()
endfunction()

# cindervault_headers_below(<variable> <folder>): every header directly in a
# folder of the source tree, named as cindervault_headers wants them; for
# libraries all of whose headers are offered.
function(cindervault_headers_below variable folder)
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    list(SORT headers)
    set(${variable} ${headers} PARENT_SCOPE)
endfunction()
