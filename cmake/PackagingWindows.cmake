# The Windows package: a zip that unpacks into one folder.
#
#   cpack -G ZIP        (in <build>)           pointside-<version>-win64.zip
#
# It holds pointside.exe (statically linked: it needs only the system's own
# DLLs), the README, the licence and the manual page as plain text at the
# top (pointside.txt; all three with CR LF line ends), and the library:
# bin/pointside.dll (which needs only the system's own DLLs too), its import
# library lib/libpointside.dll.a and include/pointside.h.  Included by
# Packaging.cmake in a Windows build.

include_guard(GLOBAL)

install(TARGETS pointside RUNTIME DESTINATION .)
if(TARGET pointside_shared)
  install(TARGETS pointside_shared RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
  install(FILES "${CMAKE_CURRENT_LIST_DIR}/../include/pointside.h" DESTINATION include)
endif()

get_filename_component(POINTSIDE_TOP "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
# The README and the licence with Windows' own line ends, as the manual
# below: Notepad before Windows 10 shows bare line feeds as one long line.
set(pointside_crlf_texts "")
foreach(text README.md LICENSE)
  set(copy "${CMAKE_CURRENT_BINARY_DIR}/crlf-${text}")
  add_custom_command(
    OUTPUT "${copy}"
    COMMAND "${CMAKE_COMMAND}" -DIN=${POINTSIDE_TOP}/${text} -DOUT=${copy} -P
            "${CMAKE_CURRENT_LIST_DIR}/WindowsLineEnds.cmake"
    DEPENDS "${POINTSIDE_TOP}/${text}" "${CMAKE_CURRENT_LIST_DIR}/WindowsLineEnds.cmake"
    COMMENT "${text} with CR LF line ends"
    VERBATIM)
  list(APPEND pointside_crlf_texts "${copy}")
endforeach()
add_custom_target(pointside_crlf_texts ALL DEPENDS ${pointside_crlf_texts})
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/crlf-README.md" DESTINATION . RENAME README.md)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/crlf-LICENSE" DESTINATION . RENAME LICENSE.txt)

# The manual as plain text: groff's ASCII output without the overstriking
# that a terminal pager would turn into bold and underline.
find_program(POINTSIDE_GROFF NAMES groff DOC "groff, for the manual as plain text")
mark_as_advanced(POINTSIDE_GROFF)
if(POINTSIDE_GROFF)
  set(pointside_manual_text "${CMAKE_CURRENT_BINARY_DIR}/pointside-manual.txt")
  add_custom_command(
    OUTPUT "${pointside_manual_text}"
    COMMAND "${POINTSIDE_GROFF}" -t -man -Tascii -P-cbou "${POINTSIDE_TOP}/man/pointside.1" > "${pointside_manual_text}.lf"
    # Windows' own line ends: Notepad before Windows 10 shows a file of bare
    # line feeds as one long line.
    COMMAND "${CMAKE_COMMAND}" -DIN=${pointside_manual_text}.lf -DOUT=${pointside_manual_text} -P
            "${CMAKE_CURRENT_LIST_DIR}/WindowsLineEnds.cmake"
    DEPENDS "${POINTSIDE_TOP}/man/pointside.1" "${CMAKE_CURRENT_LIST_DIR}/WindowsLineEnds.cmake"
    COMMENT "The manual page as plain text"
    VERBATIM)
  add_custom_target(pointside_manual_text ALL DEPENDS "${pointside_manual_text}")
  install(FILES "${pointside_manual_text}" DESTINATION . RENAME pointside.txt)
else()
  message(WARNING "groff not found: the Windows package leaves out the manual")
endif()

# The zip holds files that a build of the program alone does not make (the
# DLL, the manual as text).  With Ninja, cpack builds nothing before it
# installs, so it builds what the zip holds first: `cpack -G ZIP` then works
# after any build, even of --target pointside alone.
set(pointside_zip_targets pointside pointside_crlf_texts)
if(TARGET pointside_shared)
  list(APPEND pointside_zip_targets pointside_shared)
endif()
if(TARGET pointside_manual_text)
  list(APPEND pointside_zip_targets pointside_manual_text)
endif()
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/build_zip_files.cmake" CONTENT [=[
execute_process(COMMAND "@CMAKE_COMMAND@" --build "@PROJECT_BINARY_DIR@" --target @pointside_zip_targets@
                RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "building what the zip holds failed")
endif()
]=] @ONLY)
set(CPACK_INSTALL_SCRIPTS "${PROJECT_BINARY_DIR}/build_zip_files.cmake")

set(CPACK_GENERATOR "ZIP")
set(CPACK_PACKAGE_NAME "pointside")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "pointside developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "side of a directed segment on which two points lie")
set(CPACK_PACKAGE_FILE_NAME "pointside-${PROJECT_VERSION}-win64")
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

include(CPack)
