# Install rules and the Debian package.
#
# Included by the top-level CMakeLists.txt once the `pointside` executable
# target exists:
#
#   cmake --install <build> [--prefix <dir>] [--strip]
#                        bin/pointside, share/man/man1/, share/doc/pointside/{copyright,changelog.gz},
#                        share/lintian/overrides/pointside
#   cpack -G DEB        (in <build>)           pointside_<version>_<arch>.deb
#
# A Windows build packages a zip instead (PackagingWindows.cmake).
#
# The executable is linked statically, so the package depends on nothing.
# Its version is the project's, as is the one `pointside --version` prints.

include_guard(GLOBAL)
include(GNUInstallDirs)
# The program's files; the library's have components of their own.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)

if(NOT TARGET pointside)
  message(FATAL_ERROR "Packaging.cmake needs the pointside target; include it after add_executable(pointside ...)")
endif()

# Installs with --strip and the package strip the program with CMAKE_STRIP.
# llvm-strip 14 refuses the statically linked program (a relocation section
# that links to no symbol table) and the install step goes on without a word,
# so binutils' strip, which takes any ELF file, is used where it exists.
if(CMAKE_STRIP MATCHES "llvm-strip")
  find_program(POINTSIDE_BINUTILS_STRIP NAMES strip DOC "binutils' strip, for the statically linked program")
  mark_as_advanced(POINTSIDE_BINUTILS_STRIP)
  if(POINTSIDE_BINUTILS_STRIP)
    set(CMAKE_STRIP "${POINTSIDE_BINUTILS_STRIP}")
  endif()
endif()

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/PackagingWindows.cmake)
  return()
endif()

install(TARGETS pointside RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual page. Debian wants it compressed with `gzip -9n` (no name, no time
# stamp, so the package is reproducible); without gzip it goes in plain.
get_filename_component(POINTSIDE_MAN_SOURCE "${CMAKE_CURRENT_LIST_DIR}/../man/pointside.1" ABSOLUTE)
set(POINTSIDE_MAN_DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

find_program(POINTSIDE_GZIP NAMES gzip DOC "gzip, for compressing the manual page")
mark_as_advanced(POINTSIDE_GZIP)

if(POINTSIDE_GZIP)
  set(pointside_man_dir "${CMAKE_CURRENT_BINARY_DIR}/man")
  set(pointside_man_gz "${pointside_man_dir}/pointside.1.gz")
  # gzip replaces its input by the .gz, so it works on a copy in the build tree.
  add_custom_command(
    OUTPUT "${pointside_man_gz}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${pointside_man_dir}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${POINTSIDE_MAN_SOURCE}" "${pointside_man_dir}/pointside.1"
    COMMAND "${POINTSIDE_GZIP}" -9 -n -f "${pointside_man_dir}/pointside.1"
    DEPENDS "${POINTSIDE_MAN_SOURCE}"
    COMMENT "Compressing the manual page pointside.1"
    VERBATIM)
  add_custom_target(pointside_man ALL DEPENDS "${pointside_man_gz}")
  install(FILES "${pointside_man_gz}" DESTINATION "${POINTSIDE_MAN_DESTINATION}")
else()
  install(FILES "${POINTSIDE_MAN_SOURCE}" DESTINATION "${POINTSIDE_MAN_DESTINATION}")
endif()

# The licence, under the name and in the place a Debian package keeps it.
get_filename_component(POINTSIDE_LICENSE "${CMAKE_CURRENT_LIST_DIR}/../LICENSE" ABSOLUTE)
install(FILES "${POINTSIDE_LICENSE}" DESTINATION "${CMAKE_INSTALL_DOCDIR}" RENAME copyright)

# The changelog, kept in debian/changelog form beside this file; its latest
# entry must carry the project's version, the one version everything shows.
set(POINTSIDE_CHANGELOG "${CMAKE_CURRENT_LIST_DIR}/debian/changelog")
file(STRINGS "${POINTSIDE_CHANGELOG}" pointside_changelog_head LIMIT_COUNT 1)
if(NOT pointside_changelog_head MATCHES "^pointside \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "${POINTSIDE_CHANGELOG} starts with '${pointside_changelog_head}', "
                      "not an entry for version ${PROJECT_VERSION}")
endif()
if(POINTSIDE_GZIP)
  set(pointside_changelog_gz "${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz")
  add_custom_command(
    OUTPUT "${pointside_changelog_gz}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/doc"
    COMMAND "${CMAKE_COMMAND}" -E copy "${POINTSIDE_CHANGELOG}" "${CMAKE_CURRENT_BINARY_DIR}/doc/changelog"
    COMMAND "${POINTSIDE_GZIP}" -9 -n -f "${CMAKE_CURRENT_BINARY_DIR}/doc/changelog"
    DEPENDS "${POINTSIDE_CHANGELOG}"
    COMMENT "Compressing the changelog"
    VERBATIM)
  add_custom_target(pointside_changelog ALL DEPENDS "${pointside_changelog_gz}")
  set(POINTSIDE_CHANGELOG_INSTALLED "${pointside_changelog_gz}")
else()
  set(POINTSIDE_CHANGELOG_INSTALLED "${POINTSIDE_CHANGELOG}")
endif()
install(FILES "${POINTSIDE_CHANGELOG_INSTALLED}" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# The static link is deliberate; the override says why, for lintian.
install(FILES "${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME pointside)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME)

# The compilers' and the C library's version strings in .comment serve no one
# at run time; the section goes from the executable itself, so that every
# install and the package are without it.  llvm-objcopy 14 refuses the
# statically linked program as llvm-strip does, so binutils' objcopy is
# taken where it exists.
if(CMAKE_OBJCOPY MATCHES "llvm-objcopy")
  find_program(POINTSIDE_BINUTILS_OBJCOPY NAMES objcopy DOC "binutils' objcopy, for the statically linked program")
  mark_as_advanced(POINTSIDE_BINUTILS_OBJCOPY)
  if(POINTSIDE_BINUTILS_OBJCOPY)
    set(CMAKE_OBJCOPY "${POINTSIDE_BINUTILS_OBJCOPY}")
  endif()
endif()
if(CMAKE_OBJCOPY)
  add_custom_command(TARGET pointside POST_BUILD
                     COMMAND "${CMAKE_OBJCOPY}" --remove-section=.comment "$<TARGET_FILE:pointside>"
                     VERBATIM)
endif()

# Debian package.
if(PROJECT_VERSION)
  set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
else()
  message(WARNING "project() sets no VERSION; the package is versioned 0.0.0")
  set(CPACK_PACKAGE_VERSION "0.0.0")
endif()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "pointside")
set(CPACK_PACKAGE_VENDOR "pointside developers")
# The project's own address, as its commits carry it.
set(POINTSIDE_MAINTAINER "pointside maintainers <maintainers@users.noreply.c-seed-1110723d.example>"
    CACHE STRING "The package's Maintainer field")
set(CPACK_PACKAGE_CONTACT "${POINTSIDE_MAINTAINER}")
# Each Debian package has a synopsis of its own, the first line of its
# description; CPack would put a summary set here above every one of them.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME "pointside")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${POINTSIDE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The program's package: its synopsis, then what it holds.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "side of a directed segment on which two points lie
The program pointside and its manual page. Run in a directory, pointside
reads a directed segment A->B from original.sol and two probe points from
polygon.sol and writes to mertol.sol the cross product (P - A) x (B - A)
of each probe point: positive to the right of the line, negative to the
left, zero on it. Numbers are read and written with the program's own
fixed conversions and three decimals; a failed run leaves a two-line error
report and exit status 1. pointside --batch runs the cases of many
directories in one process, on several threads with --jobs.")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
# CPack would ask dpkg, which names the build machine's architecture; a cross
# build's package is for the target's.
if(CMAKE_CROSSCOMPILING)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "arm64")
  else()
    message(FATAL_ERROR "No Debian architecture known for a cross build for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
endif()
# Statically linked: there are no shared-library dependencies to find.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")

if(POINTSIDE_HAVE_LIBRARY)
  include(${CMAKE_CURRENT_LIST_DIR}/LibraryPackaging.cmake)
  # The Python package over the library: python3-pointside.
  include(${CMAKE_CURRENT_LIST_DIR}/PythonPackaging.cmake)
endif()

include(CPack)
