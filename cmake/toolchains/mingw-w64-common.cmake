# Shared by the mingw-w64 toolchain files (posix thread model; libwinpthread is
# linked statically): they set CMAKE_SYSTEM_PROCESSOR and cindervault_mingw_prefix.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${cindervault_mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${cindervault_mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${cindervault_mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${cindervault_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
