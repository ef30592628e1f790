# cindervault_add_vst(<name> EFFECT <library>)
#
# Builds the VST 2.4 plug-in library <name> (a MODULE without "lib" prefix:
# <name>.so on Linux, <name>.dll on Windows) from the library entry in
# vst/entry.cpp and the static effect library <library>. Only the entry is
# exported, as "VSTPluginMain" and "main":
#  - everything is compiled with hidden visibility, and the link fails on any
#    undefined symbol rather than at load time in a host;
#  - Linux: a version script exports the two names and hides everything else;
#  - Windows (MinGW): a module-definition file exports VSTPluginMain and makes
#    "main" an alias of it; libgcc, libstdc++ and winpthread are linked
#    statically, so the DLL depends on system DLLs only; on 32-bit x86 every
#    entry realigns the stack, because hosts may call with 4-byte alignment.
set(CINDERVAULT_VST_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../vst)

function(cindervault_vst_target_defaults target)
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        POSITION_INDEPENDENT_CODE ON)
    if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
        target_compile_options(${target} PRIVATE -mstackrealign)
    endif()
endfunction()

function(cindervault_add_vst name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "EFFECT" "")
    if(NOT arg_EFFECT)
        message(FATAL_ERROR "cindervault_add_vst(${name}): EFFECT <library> is required")
    endif()
    get_filename_component(vstDir ${CINDERVAULT_VST_SOURCE_DIR} ABSOLUTE)

    add_library(${name} MODULE ${vstDir}/entry.cpp)
    set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
    cindervault_vst_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${arg_EFFECT} cindervault_warnings)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
    if(WIN32)
        target_sources(${name} PRIVATE ${vstDir}/exports.def)
        target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
    else()
        target_link_options(${name} PRIVATE -Wl,--version-script=${vstDir}/exports.version)
        set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${vstDir}/exports.version)
    endif()
endfunction()
