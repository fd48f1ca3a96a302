# The 64-bit Windows build, whose tests run under Wine with the ANSI code page 1251.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZT_MINGW_TRIPLET x86_64-w64-mingw32)
set(ZT_WINE_BITS 64)
include("${CMAKE_CURRENT_LIST_DIR}/mingw.cmake")
