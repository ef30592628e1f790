# What every plug-in binary and the code linked into it share.
#
# cindervault_plugin_target_defaults(<target>)
#   Hidden visibility (only a module's own entry points are exported), position
#   independent code, and on 32-bit Windows a realigned stack at every entry,
#   because hosts may call with 4-byte alignment.
#
# cindervault_plugin_module(<target> [VERSION_SCRIPT <file>] [DEF_FILE <file>])
#   Link settings of a loadable plug-in module: the link fails on any undefined
#   symbol rather than at load time in a host; on Linux a version script names
#   the exports and hides everything else (hidden visibility alone still leaks
#   weak template symbols), and every symbol is bound when the host loads the
#   module (-z now), after which its relocated data is made read-only (-z
#   relro): a host that loads lazily would otherwise bind fmin, fmax or memset
#   inside the dynamic linker during the first audio call. On Windows a module-definition file names them, and
#   libgcc, libstdc++ and winpthread are linked statically, so the DLL depends
#   on system DLLs only.
function(cindervault_plugin_target_defaults target)
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        POSITION_INDEPENDENT_CODE ON)
    if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
        target_compile_options(${target} PRIVATE -mstackrealign)
    endif()
endfunction()

function(cindervault_plugin_module target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "VERSION_SCRIPT;DEF_FILE" "")
    cindervault_plugin_target_defaults(${target})
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
    if(WIN32)
        if(arg_DEF_FILE)
            target_sources(${target} PRIVATE ${arg_DEF_FILE})
        endif()
        target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
    else()
        target_link_options(${target} PRIVATE -Wl,-z,now -Wl,-z,relro)
        if(arg_VERSION_SCRIPT)
            target_link_options(${target} PRIVATE -Wl,--version-script=${arg_VERSION_SCRIPT})
            set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${arg_VERSION_SCRIPT})
        endif()
    endif()
endfunction()
