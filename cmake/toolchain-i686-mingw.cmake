# The 32-bit product DLL, whose tests run under the 32-bit Wine loader with the ANSI code page 1251.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZT_MINGW_TRIPLET i686-w64-mingw32)
set(ZT_WINE_BITS 32)
include("${CMAKE_CURRENT_LIST_DIR}/mingw.cmake")
