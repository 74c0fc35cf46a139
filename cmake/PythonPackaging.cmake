# The Python package `pointside` in the build tree and as the Debian package
# python3-pointside, included by Packaging.cmake with the library's packaging:
#
#   <build>/python/pointside/     the package as it is installed (the tests
#                                 import it from there)
#   lib/python3/dist-packages/pointside/, share/doc/python3-pointside/
#                                 component python -> python3-pointside
#
# The Debian package carries no copy of the library: it loads the system's,
# from libpointside1.  The component is left out of a plain `cmake --install`,
# whose prefix need not be a Debian system's; pip installs the package
# anywhere else (python/setup.py).
include_guard(GLOBAL)

set(POINTSIDE_PYTHON_SOURCE ${PROJECT_SOURCE_DIR}/python/pointside)
set(POINTSIDE_PYTHON_STAGE ${PROJECT_BINARY_DIR}/python/pointside)
set(POINTSIDE_PYTHON_FILES __init__.py _library.py py.typed)

# The package's own version, against which it checks the library it loads;
# setup.py writes the same line into a wheel.
file(CONFIGURE OUTPUT ${POINTSIDE_PYTHON_STAGE}/_version.py CONTENT "PACKAGE_VERSION = \"${PROJECT_VERSION}\"\n")
set(staged ${POINTSIDE_PYTHON_STAGE}/_version.py)
foreach(file ${POINTSIDE_PYTHON_FILES})
  add_custom_command(OUTPUT ${POINTSIDE_PYTHON_STAGE}/${file}
                     COMMAND ${CMAKE_COMMAND} -E copy ${POINTSIDE_PYTHON_SOURCE}/${file} ${POINTSIDE_PYTHON_STAGE}/${file}
                     DEPENDS ${POINTSIDE_PYTHON_SOURCE}/${file} VERBATIM)
  list(APPEND staged ${POINTSIDE_PYTHON_STAGE}/${file})
endforeach()
add_custom_target(pointside_python ALL DEPENDS ${staged})

install(FILES ${staged} DESTINATION lib/python3/dist-packages/pointside COMPONENT python EXCLUDE_FROM_ALL)
install(FILES ${POINTSIDE_LICENSE} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/python3-pointside RENAME copyright
        COMPONENT python EXCLUDE_FROM_ALL)
install(FILES ${POINTSIDE_CHANGELOG_INSTALLED} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/python3-pointside
        COMPONENT python EXCLUDE_FROM_ALL)

list(APPEND CPACK_COMPONENTS_ALL python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME "python3-pointside")
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE "all")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION "python")
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, libpointside1 (>= ${CPACK_PACKAGE_VERSION})")
# Byte-compiled on installation and cleaned up on removal, as Debian's own
# Python packages are, so that removing it leaves no __pycache__ behind.
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/python3-pointside/postinst
                                              ${CMAKE_CURRENT_LIST_DIR}/debian/python3-pointside/prerm)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
    "Python 3 module: which side of a segment two points lie on
The Python 3 module pointside, over the shared library libpointside1,
tells on which side of a directed segment two probe points lie, giving
exactly what one run of the pointside program gives, byte for byte:
 pointside.compute: the outcome of a run on the bytes of polygon.sol and
 original.sol, touching no file;
 pointside.run_directory: what a run started in a directory does there,
 mertol.sol included.
Both return a pointside.Outcome (status, failing point, result bytes,
report) and may be called from many threads at once.")
