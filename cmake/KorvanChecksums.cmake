# Run by CPack after packaging, before it copies the archive out: packs the archive again so
# that it is the same bytes from any clone of a commit, then writes SHA256SUMS, in
# sha256sum's format, into the folder that receives it.
#
# CPack's own zip holds each file's owner and access times. Info-ZIP's zip with -X stores
# neither, -D no folder entries (whose modes follow the umask), and the names come sorted,
# each file with the same modification time: SOURCE_DATE_EPOCH if set, else the time of
# the sources' last commit, else 1 January 1980, the earliest time a zip can hold. The
# zip's times are local times: TZ fixes them to UTC.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  find_program(KORVAN_GIT git)
  if(KORVAN_GIT)
    execute_process(COMMAND ${KORVAN_GIT} -C "${CPACK_KORVAN_SOURCE_DIR}" log -1 --format=%ct
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  set(epoch 315532800)
endif()
find_program(KORVAN_ZIP zip)
find_program(KORVAN_TOUCH touch)
if(NOT KORVAN_ZIP OR NOT KORVAN_TOUCH)
  message(FATAL_ERROR "packing the archive needs zip and touch (tools/setup.sh dist installs them)")
endif()
set(ENV{TZ} UTC0)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  # CPack's archive holds one folder, named as the archive, at the top.
  get_filename_component(top "${package}" NAME_WLE)
  file(GLOB_RECURSE members LIST_DIRECTORIES false RELATIVE "${CPACK_TOPLEVEL_DIRECTORY}"
    "${CPACK_TOPLEVEL_DIRECTORY}/${top}/*")
  list(SORT members)
  list(JOIN members "\n" member_list)
  file(WRITE "${CPACK_TOPLEVEL_DIRECTORY}/members.txt" "${member_list}\n")
  execute_process(COMMAND ${KORVAN_TOUCH} -h -d @${epoch} ${members}
    WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}" RESULT_VARIABLE touched)
  file(REMOVE "${package}")
  execute_process(COMMAND ${KORVAN_ZIP} -q -X -D -@ "${package}"
    INPUT_FILE "${CPACK_TOPLEVEL_DIRECTORY}/members.txt"
    WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}" RESULT_VARIABLE zipped)
  if(NOT touched EQUAL 0 OR NOT zipped EQUAL 0)
    message(FATAL_ERROR "packing ${package} again failed")
  endif()
endforeach()

set(checksums "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(SHA256 "${package}" hash)
  get_filename_component(name "${package}" NAME)
  string(APPEND checksums "${hash}  ${name}\n")
endforeach()
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${checksums}")
