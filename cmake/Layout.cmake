# Where the installed programs find their files, named once: the native plug-in in
# lib/zelvo-host, the shipped DLL and its 32-bit helper in share/zelvo-host, the emulator's page
# templates in share/zelvo-service/pages (GNUInstallDirs' names under the prefix). A program finds
# each from its own folder, so a prefix can be moved; one that is not installed there (run from
# the build tree) takes the built file instead (host/InstalledFiles.h).
include_guard(GLOBAL)
include(GNUInstallDirs)

# The DLL and its helper come from the win32 preset's build: the native build names it for
# zelvo-host run from the build tree, for the install, and for the end-to-end cases.
set(ZT_WIN32_BUILD "${PROJECT_SOURCE_DIR}/build/win32" CACHE PATH "The win32 preset's build folder")

set(ZT_INSTALL_PLUGIN_DIR "${CMAKE_INSTALL_LIBDIR}/zelvo-host")
set(ZT_INSTALL_DLL_DIR "${CMAKE_INSTALL_DATADIR}/zelvo-host")
set(ZT_INSTALL_PAGES_DIR "${CMAKE_INSTALL_DATADIR}/zelvo-service/pages")
set(ZT_BUILT_DLL "${ZT_WIN32_BUILD}/plugin/ZelvoDiskTrumo.dll")
set(ZT_BUILT_HELPER "${ZT_WIN32_BUILD}/plugin/zelvo-dll-helper.exe")

# Each folder as the programs in bin/ reach it.
foreach(folder IN ITEMS PLUGIN DLL PAGES)
  file(RELATIVE_PATH ZT_FROM_BIN_${folder} "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${ZT_INSTALL_${folder}_DIR}")
endforeach()

add_library(zelvo_layout INTERFACE)
target_compile_definitions(zelvo_layout INTERFACE
  "ZT_INSTALLED_PLUGIN=\"${ZT_FROM_BIN_PLUGIN}/$<TARGET_FILE_NAME:ZelvoDiskTrumo>\""
  "ZT_BUILT_PLUGIN=\"$<TARGET_FILE:ZelvoDiskTrumo>\""
  "ZT_INSTALLED_DLL=\"${ZT_FROM_BIN_DLL}/ZelvoDiskTrumo.dll\"" "ZT_BUILT_DLL=\"${ZT_BUILT_DLL}\""
  "ZT_INSTALLED_HELPER=\"${ZT_FROM_BIN_DLL}/zelvo-dll-helper.exe\"" "ZT_BUILT_HELPER=\"${ZT_BUILT_HELPER}\""
  "ZT_INSTALLED_PAGES=\"${ZT_FROM_BIN_PAGES}\"" "ZT_BUILT_PAGES=\"${PROJECT_SOURCE_DIR}/service/pages\"")
