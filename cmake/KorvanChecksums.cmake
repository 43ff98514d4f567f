# Run by CPack after packaging: writes SHA256SUMS, in sha256sum's format, into the folder
# that receives the packages it has just made.
set(checksums "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(SHA256 "${package}" hash)
  get_filename_component(name "${package}" NAME)
  string(APPEND checksums "${hash}  ${name}\n")
endforeach()
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${checksums}")
