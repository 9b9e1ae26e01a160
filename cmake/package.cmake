# The Debian packages: `cpack -G DEB` in a build folder makes
# quarnel_VERSION_ARCH.deb with everything that `cmake --install` puts under
# /usr, and python3-quarnel_VERSION_ARCH.deb with the Python module where it
# is built; each one's Depends computed from the shared libraries it links.

set(changelog_gz "${PROJECT_BINARY_DIR}/packaging/changelog.gz")
quarnel_gzip(quarnel-changelog "${PROJECT_SOURCE_DIR}/packaging/changelog" "${changelog_gz}")
install(FILES "${changelog_gz}" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL quarnel)
set(CPACK_PACKAGE_NAME quarnel)
set(CPACK_DEBIAN_QUARNEL_PACKAGE_NAME quarnel)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Quarnel developers <developers@quarnel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Finds the smallest memory size, in steps of 128 locations, that holds a\n"
    "whole number of sine periods at a given sample clock, shows the timing\n"
    "error that remains, and writes the table of amplitudes 0..511 to a text\n"
    "file. Comes with a window (quarnel), a command line (quarnel-cli) and a\n"
    "planner (quarnel-planner) that ranks the sizes for an instrument and shows\n"
    "each candidate's spectrum.")
list(JOIN CPACK_PACKAGE_DESCRIPTION "" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_DEBIAN_QUARNEL_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's layout was fitted to these fonts' widths; cairo draws the plots,
# loaded when one is asked for, which dpkg-shlibdeps does not see.
set(CPACK_DEBIAN_QUARNEL_PACKAGE_DEPENDS "fonts-liberation2, libcairo2")
if(TARGET quarnel_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-quarnel)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(python_version "${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}")
  math(EXPR python_next "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${python_version}), python3 (<< ${Python3_VERSION_MAJOR}.${python_next}), python3-numpy")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION
      "The Python module: import quarnel gives the memory plan, the sine table\n"
      "as a numpy array, the table files and the spectral purity report,\n"
      "computed by the same core as quarnel-cli.")
  list(JOIN CPACK_DEBIAN_PYTHON_DESCRIPTION "" CPACK_DEBIAN_PYTHON_DESCRIPTION)
endif()
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)
