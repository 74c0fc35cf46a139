# Install rules and packages of the library, included by Packaging.cmake:
#
#   lib/libpointside.so.1 (and the file it names)       component library -> libpointside1
#   include/pointside.h, lib/libpointside.a, lib/libpointside.so,
#   lib/pkgconfig/pointside.pc, lib/cmake/pointside/    component dev     -> libpointside-dev
#
# The program's files are the component `program`, the package pointside.
include_guard(GLOBAL)
include(CMakePackageConfigHelpers)

set_target_properties(pointside_shared PROPERTIES EXPORT_NAME pointside)
set_target_properties(pointside_static PROPERTIES EXPORT_NAME pointside_static)
install(TARGETS pointside_shared EXPORT pointsideTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT dev)
install(TARGETS pointside_static EXPORT pointsideTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/include/pointside.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

set(POINTSIDE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/pointside)
install(EXPORT pointsideTargets NAMESPACE pointside:: DESTINATION ${POINTSIDE_CMAKE_DIR} COMPONENT dev)
configure_file(${CMAKE_CURRENT_LIST_DIR}/pointsideConfig.cmake.in ${PROJECT_BINARY_DIR}/pointsideConfig.cmake @ONLY)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pointsideConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/pointsideConfig.cmake ${PROJECT_BINARY_DIR}/pointsideConfigVersion.cmake
        DESTINATION ${POINTSIDE_CMAKE_DIR} COMPONENT dev)

# The .pc file finds the prefix from where it lies, so the tree can move.
file(RELATIVE_PATH POINTSIDE_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/pointside.pc.in ${PROJECT_BINARY_DIR}/pointside.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pointside.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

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
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "pointside as a C library: the shared library")
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "pointside as a C library: the header, the static library, pkg-config and CMake files")
# The newest C library symbols it uses are those of 2.33 (fstat, stat).
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "libc6 (>= 2.33)")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libpointside1 (= ${CPACK_PACKAGE_VERSION})")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "")
