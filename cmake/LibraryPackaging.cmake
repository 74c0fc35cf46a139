# Install rules and packages of the library, included by Packaging.cmake:
#
#   LIB/libpointside.so.1 (and the file it names)       component library -> libpointside1
#   include/pointside.h, LIB/libpointside.a, LIB/libpointside.so,
#   LIB/pkgconfig/pointside.pc, LIB/cmake/pointside/    component dev     -> libpointside-dev
#
# LIB is lib/ and the architecture's triplet where the compiler names one.
#
# The program's files are the component `program`, the package pointside.
include_guard(GLOBAL)
include(CMakePackageConfigHelpers)

# Debian keeps libraries, their pkg-config files and CMake packages in the
# directory of the architecture, where a cross build finds them too.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(POINTSIDE_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(POINTSIDE_LIBDIR ${CMAKE_INSTALL_LIBDIR})
endif()

set_target_properties(pointside_shared PROPERTIES EXPORT_NAME pointside)
set_target_properties(pointside_static PROPERTIES EXPORT_NAME pointside_static)
# As for the program: the compilers' version strings in .comment serve no one.
if(CMAKE_OBJCOPY)
  foreach(target pointside_shared pointside_static)
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND "${CMAKE_OBJCOPY}" --remove-section=.comment "$<TARGET_FILE:${target}>" VERBATIM)
  endforeach()
endif()
install(TARGETS pointside_shared EXPORT pointsideTargets
        LIBRARY DESTINATION ${POINTSIDE_LIBDIR} COMPONENT library NAMELINK_COMPONENT dev)
install(TARGETS pointside_static EXPORT pointsideTargets ARCHIVE DESTINATION ${POINTSIDE_LIBDIR} COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/include/pointside.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

set(POINTSIDE_CMAKE_DIR ${POINTSIDE_LIBDIR}/cmake/pointside)
install(EXPORT pointsideTargets NAMESPACE pointside:: DESTINATION ${POINTSIDE_CMAKE_DIR} COMPONENT dev)
configure_file(${CMAKE_CURRENT_LIST_DIR}/pointsideConfig.cmake.in ${PROJECT_BINARY_DIR}/pointsideConfig.cmake @ONLY)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pointsideConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/pointsideConfig.cmake ${PROJECT_BINARY_DIR}/pointsideConfigVersion.cmake
        DESTINATION ${POINTSIDE_CMAKE_DIR} COMPONENT dev)

# The .pc file finds the prefix from where it lies, so the tree can move.
file(RELATIVE_PATH POINTSIDE_PC_TO_PREFIX /prefix/${POINTSIDE_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/pointside.pc.in ${PROJECT_BINARY_DIR}/pointside.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pointside.pc DESTINATION ${POINTSIDE_LIBDIR}/pkgconfig COMPONENT dev)

# Each Debian package carries the licence and the changelog under its own name.
foreach(component_package library:libpointside1 dev:libpointside-dev)
  string(REPLACE ":" ";" pair ${component_package})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${POINTSIDE_LICENSE} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} RENAME copyright
          COMPONENT ${component})
  install(FILES ${POINTSIDE_CHANGELOG_INSTALLED} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          COMPONENT ${component})
endforeach()

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program library dev)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME "pointside")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME "libpointside1")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME "libpointside-dev")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION "libs")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION "libdevel")
# Each package's description: its own synopsis on the first line, then what
# it holds (Packaging.cmake leaves out the one summary CPack would put above
# every package's).
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
    "shared library: which side of a segment two points lie on
The shared library libpointside.so.1 of pointside, which tells on which
side of a directed segment two probe points lie. It gives a program in C,
or in any language that can call C, what one run of the pointside program
gives, byte for byte, without files and without a process:
 pointside_compute: the outcome of a run on the bytes of polygon.sol and
 original.sol: the line of mertol.sol, or the failing point, the error
 class, its message and the report;
 pointside_run_directory: what a run started in a directory does there,
 mertol.sol included;
 pointside_audit: the run's texts beside the exact side values of the
 numbers as written, and whether the run put a point on the wrong side;
 pointside_svg: a picture of the case as an SVG document;
 pointside_version: the library's version.
Every call may be made from several threads at once.")
set(CPACK_DEBIAN_DEV_DESCRIPTION
    "development files for libpointside, the pointside library
What a program needs to be built against libpointside, the library that
tells on which side of a directed segment two probe points lie: the C
header pointside.h, the static library libpointside.a, the link
libpointside.so, the pkg-config file pointside.pc and the CMake package
(find_package(pointside) gives the targets pointside::pointside and
pointside::pointside_static).")
# The shlibs file tells packages built against the library what to depend
# on, and the trigger has dpkg run ldconfig once the library is in place
# (CPack's own shlibs would come with maintainer scripts that call it).
file(WRITE ${PROJECT_BINARY_DIR}/debian-library/shlibs "libpointside 1 libpointside1 (>= ${CPACK_PACKAGE_VERSION})\n")
file(WRITE ${PROJECT_BINARY_DIR}/debian-library/triggers "activate-noawait ldconfig\n")
# The symbols file says in which version each call came, so that a package
# built against the library depends on no newer one than its calls need.
file(WRITE ${PROJECT_BINARY_DIR}/debian-library/symbols
     "libpointside.so.1 libpointside1 #MINVER#\n"
     "* Build-Depends-Package: libpointside-dev\n"
     " POINTSIDE_1@POINTSIDE_1 1.2.0\n"
     " pointside_audit@POINTSIDE_1 1.5.0\n"
     " pointside_compute@POINTSIDE_1 1.2.0\n"
     " pointside_run_directory@POINTSIDE_1 1.3.0\n"
     " pointside_svg@POINTSIDE_1 1.5.0\n"
     " pointside_version@POINTSIDE_1 1.2.0\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
    ${PROJECT_BINARY_DIR}/debian-library/shlibs ${PROJECT_BINARY_DIR}/debian-library/symbols
    ${PROJECT_BINARY_DIR}/debian-library/triggers)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The newest C library symbols it uses are those of 2.33 (fstat, stat).
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "libc6 (>= 2.33)")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libpointside1 (= ${CPACK_PACKAGE_VERSION})")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "")
