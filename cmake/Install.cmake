# `cmake --install BUILD --prefix PREFIX`: the three programs in bin/, the native plug-in, the
# shipped DLL and its helper (when the win32 build holds them) and the page templates where
# cmake/Layout.cmake says the programs find them, a manual page for each program, and the bash
# completion of zelvo-host.
include_guard(GLOBAL)
include(cmake/Layout.cmake)

install(TARGETS zelvo-host zelvo-service zelvo-inspect RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS ZelvoDiskTrumo LIBRARY DESTINATION "${ZT_INSTALL_PLUGIN_DIR}")
# The DLL knows the host names it was built for: it goes along only when the win32 build has them
# too, and holds both files.
install(CODE "
  set(win32_cache \"${ZT_WIN32_BUILD}/CMakeCache.txt\")
  set(win32_names \"\")
  if(EXISTS \"\${win32_cache}\")
    file(STRINGS \"\${win32_cache}\" win32_names REGEX \"^ZT_(SERVICE|LEGACY)_HOST:\")
  endif()
  if(win32_names STREQUAL \"ZT_LEGACY_HOST:STRING=${ZT_LEGACY_HOST};ZT_SERVICE_HOST:STRING=${ZT_SERVICE_HOST}\"
     AND EXISTS \"${ZT_BUILT_DLL}\" AND EXISTS \"${ZT_BUILT_HELPER}\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${ZT_INSTALL_DLL_DIR}\" TYPE FILE
         FILES \"${ZT_BUILT_DLL}\" \"${ZT_BUILT_HELPER}\")
  else()
    message(STATUS \"Not installing the DLL: the win32 build (${ZT_WIN32_BUILD}) holds none for these host names\")
  endif()
")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/service/pages/" DESTINATION "${ZT_INSTALL_PAGES_DIR}")
install(FILES "${PROJECT_SOURCE_DIR}/completion/zelvo-host.bash"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME zelvo-host)

# The manual pages are made from each program's --help, so that the two cannot tell different
# stories. help2man hands the program's path to the shell as it is, so each program runs by its
# bare name from its own folder, whatever characters the build folder's name holds.
find_program(ZT_HELP2MAN help2man)
if(NOT ZT_HELP2MAN)
  message(WARNING "help2man is missing (scripts/setup.sh installs it): no manual pages are made or installed")
  return()
endif()
set(zelvo-host_is "a host on the command line for the ZelvoDiskTrumo plug-in")
set(zelvo-service_is "the ZelvoDisk file-hosting service, emulated on loopback")
set(zelvo-inspect_is "what the ZelvoDiskTrumo plug-in sees on a saved page")
set(man_pages "")
foreach(program IN ITEMS zelvo-host zelvo-service zelvo-inspect)
  set(page "${PROJECT_BINARY_DIR}/man/${program}.1")
  add_custom_command(OUTPUT "${page}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/man"
    COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C.UTF-8
            "${ZT_HELP2MAN}" --no-info --version-string=${PROJECT_VERSION} "--name=${${program}_is}" "--output=${page}"
            "./$<TARGET_FILE_NAME:${program}>"
    WORKING_DIRECTORY "$<TARGET_FILE_DIR:${program}>"
    DEPENDS ${program}
    COMMENT "Making the manual page ${program}.1 from its --help"
    VERBATIM)
  list(APPEND man_pages "${page}")
endforeach()
add_custom_target(zelvo_man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
