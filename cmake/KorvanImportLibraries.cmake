# The import libraries that hosts link with, all made from the shipped include/Korvan.def:
#   libKorvan.dll.a  for MinGW;
#   libKorvan.a      the same file under the name that -lKorvan finds with -static too;
#   Korvan.lib       for the MSVC tool chain (MSVC, clang for the MSVC target, lld-link).
# Each defines _mmx_ver@16 and __imp__mmx_ver@16, the names that a 32-bit compiler gives
# korvan.h's declarations, and imports _mmx_ver@16 by that name; likewise for the others.
find_program(KORVAN_LLD_LINK lld-link REQUIRED)

set(KORVAN_DEF ${PROJECT_SOURCE_DIR}/include/Korvan.def)
set(KORVAN_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/libKorvan.dll.a)
set(KORVAN_STATIC_NAMED_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/libKorvan.a)
set(KORVAN_MSVC_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/Korvan.lib)
set(KORVAN_IMPORT_LIBRARIES ${KORVAN_IMPORT_LIBRARY} ${KORVAN_STATIC_NAMED_IMPORT_LIBRARY} ${KORVAN_MSVC_IMPORT_LIBRARY})

# GNU dlltool would put another underscore before each name: the .def's names have theirs.
# It names the archive's members and the import table's symbols after the output's path
# and its temporary prefix: both are given relative, so that no build folder is in them.
add_custom_command(OUTPUT ${KORVAN_IMPORT_LIBRARY} ${KORVAN_STATIC_NAMED_IMPORT_LIBRARY}
  COMMAND ${CMAKE_DLLTOOL} --no-leading-underscore -d ${KORVAN_DEF} -l libKorvan.dll.a -t libKorvan_dll_a_
  COMMAND ${CMAKE_COMMAND} -E copy libKorvan.dll.a libKorvan.a
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  DEPENDS ${KORVAN_DEF}
  COMMENT "Making the MinGW import libraries libKorvan.dll.a and libKorvan.a")
# Given a .def and no objects, lld-link writes only the import library, with MSVC's rules:
# a decorated name stays as it is and is imported by that name. Its short import members
# also let lld-link keep SAFESEH on, which GNU dlltool's objects do not.
add_custom_command(OUTPUT ${KORVAN_MSVC_IMPORT_LIBRARY}
  COMMAND ${KORVAN_LLD_LINK} /nologo /machine:x86 /def:${KORVAN_DEF} /out:${KORVAN_MSVC_IMPORT_LIBRARY}
  DEPENDS ${KORVAN_DEF}
  COMMENT "Making the MSVC import library Korvan.lib")
add_custom_target(korvan_import_library ALL DEPENDS ${KORVAN_IMPORT_LIBRARIES})

# What in-tree MinGW hosts link with, as a user's do: korvan.h and -lKorvan.
add_library(korvan_import INTERFACE)
target_include_directories(korvan_import INTERFACE ${KORVAN_INCLUDE_DIR})
target_link_directories(korvan_import INTERFACE ${PROJECT_BINARY_DIR})
target_link_libraries(korvan_import INTERFACE -lKorvan)
add_dependencies(korvan_import korvan_import_library Korvan)
