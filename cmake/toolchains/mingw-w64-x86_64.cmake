# Cross build for Windows (x86_64) with Debian's mingw-w64 (posix thread model; libwinpthread is linked statically):
#   cmake -S . -B builds/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(cindervault_mingw_prefix x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${cindervault_mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${cindervault_mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${cindervault_mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${cindervault_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
