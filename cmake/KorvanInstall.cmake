# What `cmake --install` and the release archive hold: the DLL, the header, the import
# libraries with the module-definition file, the CMake package, the pkg-config file, and
# the documents with the example.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KORVAN_HEADER ${KORVAN_INCLUDE_DIR}/korvan.h)
set(KORVAN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Korvan)
set(KORVAN_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/korvan)

install(FILES $<TARGET_FILE:Korvan> DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${KORVAN_HEADER} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${KORVAN_IMPORT_LIBRARIES} ${KORVAN_DEF}
  DESTINATION ${CMAKE_INSTALL_LIBDIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KorvanConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KorvanConfig.cmake
  INSTALL_DESTINATION ${KORVAN_INSTALL_CMAKEDIR}
  PATH_VARS CMAKE_INSTALL_BINDIR CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR)
# 0.x releases: a minor version may change what a host builds against, so only 0.3.x
# satisfies 0.3.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KorvanConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KorvanConfig.cmake ${PROJECT_BINARY_DIR}/KorvanConfigVersion.cmake
  DESTINATION ${KORVAN_INSTALL_CMAKEDIR})

# The .pc file finds the prefix from its own folder, so that an unpacked archive works
# wherever it lies.
file(RELATIVE_PATH KORVAN_PC_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" KORVAN_PC_PREFIX "${KORVAN_PC_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/korvan.pc.in ${PROJECT_BINARY_DIR}/korvan.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/korvan.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The release has a README of its own; the repository's is for building from source.
install(FILES ${PROJECT_SOURCE_DIR}/docs/RELEASE-README.md DESTINATION ${KORVAN_INSTALL_DOCDIR} RENAME README.md)
install(FILES ${PROJECT_SOURCE_DIR}/docs/API.md
  ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${KORVAN_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/CMakeLists.txt ${PROJECT_SOURCE_DIR}/examples/crossfade.c
  ${PROJECT_SOURCE_DIR}/examples/mingw-w64.cmake ${PROJECT_SOURCE_DIR}/examples/clang-msvc.cmake
  ${PROJECT_SOURCE_DIR}/examples/freestanding.c
  DESTINATION ${KORVAN_INSTALL_DOCDIR}/examples)

# make dist: the installed tree as build/Korvan-VERSION-win32.zip, with SHA256SUMS beside it.
if(KORVAN_IS_TOP_PROJECT)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME Korvan)
  set(CPACK_PACKAGE_VENDOR "the Korvan authors")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MMX pixel operations on a script host's 24-bit screens")
  set(CPACK_PACKAGE_FILE_NAME Korvan-${PROJECT_VERSION}-win32)
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/KorvanChecksums.cmake)
  # The packing script takes the archive's file times from the sources' last commit.
  set(CPACK_KORVAN_SOURCE_DIR ${PROJECT_SOURCE_DIR})
  set(CPACK_VERBATIM_VARIABLES ON)
  include(CPack)
endif()
