# Where Debian's Wine keeps its loaders and its server, named once for the whole build: the
# toolchains' test runner, zelvo-host (which starts the 32-bit DLL's helper with it) and the
# scripts of the end-to-end cases (handed it in their environment).
include_guard(GLOBAL)
set(ZT_WINE_DIR /usr/lib/wine CACHE PATH "The folder of Wine's loaders (wine, wine64) and its wineserver")
set(ZT_WINE32 "${ZT_WINE_DIR}/wine")
set(ZT_WINE64 "${ZT_WINE_DIR}/wine64")
set(ZT_WINESERVER "${ZT_WINE_DIR}/wineserver")
