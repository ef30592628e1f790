# cindervault_add_vst(<name> EFFECT <library>)
#
# Builds the VST 2.4 plug-in library <name> (a MODULE without "lib" prefix:
# <name>.so on Linux, <name>.dll on Windows) from the library entry in
# vst/entry.cpp and the static effect library <library>. Only the entry is
# exported, as "VSTPluginMain" and "main" (on Windows, "main" is an alias in
# the module-definition file).
include(CindervaultPlugin)
set(CINDERVAULT_VST_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../vst)

function(cindervault_add_vst name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "EFFECT" "")
    if(NOT arg_EFFECT)
        message(FATAL_ERROR "cindervault_add_vst(${name}): EFFECT <library> is required")
    endif()
    get_filename_component(vstDir ${CINDERVAULT_VST_SOURCE_DIR} ABSOLUTE)

    add_library(${name} MODULE ${vstDir}/entry.cpp)
    set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
    target_link_libraries(${name} PRIVATE ${arg_EFFECT} cindervault_warnings)
    cindervault_plugin_module(${name} VERSION_SCRIPT ${vstDir}/exports.version DEF_FILE ${vstDir}/exports.def)
endfunction()
