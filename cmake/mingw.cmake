# What both MinGW-w64 builds share; the toolchain files set ZT_MINGW_TRIPLET and include this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${ZT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZT_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ZT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
include("${CMAKE_CURRENT_LIST_DIR}/Wine.cmake")

# The tests run under Wine in a private prefix in the build folder; ru_RU.CP1251 makes Wine's
# ANSI code page 1251. A 32-bit and a 64-bit Wine cannot share a prefix.
set(ZT_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
set(CMAKE_CROSSCOMPILING_EMULATOR
    env "WINEPREFIX=${ZT_WINEPREFIX}" LC_ALL=ru_RU.CP1251 WINEDEBUG=-all ${ZT_WINE${ZT_WINE_BITS}})
