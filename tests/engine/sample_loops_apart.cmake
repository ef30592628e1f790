# The sample loop is compiled twice, once with AVX and the fused multiply-add
# instruction. If the AVX object defined a global or weak symbol that another
# engine object also defines (an inline helper without `static`, say), the
# linker could keep the AVX copy for every caller, and the portable loop would
# crash with an illegal instruction on processors without AVX.
#
# Usage: cmake -DNM=nm -DOBJECTS="a.o|b.o|..." -P sample_loops_apart.cmake
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" objects "${OBJECTS}")
set(fused "")
set(others "")
foreach(object IN LISTS objects)
    if(object MATCHES "sampleLoopFused")
        set(fused "${object}")
    else()
        list(APPEND others "${object}")
    endif()
endforeach()
if(fused STREQUAL "")
    message(FATAL_ERROR "no object of the fused sample loop among: ${OBJECTS}")
endif()

function(external_symbols object result)
    execute_process(COMMAND "${NM}" --defined-only --extern-only "${object}" OUTPUT_VARIABLE listing
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${NM} failed on ${object}")
    endif()
    string(REGEX REPLACE "\n$" "" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(names "")
    foreach(line IN LISTS lines)
        # DW.ref.* are the compiler's pointers to the C++ runtime's exception
        # personality, the same few bytes of data in every object that has
        # cleanups to run while unwinding (sanitizer builds add some): no code.
        if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (.+)$")
            set(name "${CMAKE_MATCH_1}")
            if(NOT name MATCHES "^DW\\.ref\\.")
                list(APPEND names "${name}")
            endif()
        endif()
    endforeach()
    set(${result} "${names}" PARENT_SCOPE)
endfunction()

external_symbols("${fused}" fusedSymbols)
if(fusedSymbols STREQUAL "")
    message(FATAL_ERROR "the fused sample loop defines no symbol at all: is it the right object?")
endif()
set(shared "")
foreach(object IN LISTS others)
    external_symbols("${object}" otherSymbols)
    foreach(symbol IN LISTS fusedSymbols)
        if(symbol IN_LIST otherSymbols)
            get_filename_component(name "${object}" NAME)
            list(APPEND shared "${symbol} (also in ${name})")
        endif()
    endforeach()
endforeach()
if(shared)
    list(JOIN shared "\n  " text)
    message(FATAL_ERROR "the AVX sample loop shares symbols with other engine objects:\n  ${text}")
endif()
message(STATUS "the AVX sample loop defines only its own symbols: ${fusedSymbols}")
