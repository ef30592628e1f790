# Every flag that can change a result lives here, and everything that computes
# audio links it: the engine, the plug-ins, the tests and the renderer.
#  - no contraction of a*b+c into fused operations: the engine fuses exactly
#    twelve products, by name, and nothing else;
#  - no fast-math, no -march=native (either would change bits between builds);
#  - IEEE double arithmetic on 32-bit x86 (SSE2, not the x87 unit).
add_library(cindervault_numerics INTERFACE)
target_compile_options(cindervault_numerics INTERFACE -ffp-contract=off -fno-fast-math)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$" OR CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_compile_options(cindervault_numerics INTERFACE -msse2 -mfpmath=sse)
endif()

# Warnings for our own code; -Werror keeps every float/double conversion explicit.
add_library(cindervault_warnings INTERFACE)
target_compile_options(cindervault_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wdouble-promotion -Werror)
