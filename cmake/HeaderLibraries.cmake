# Header-only libraries from Debian's packages, for both lanes. Their headers live among the build
# machine's own, which the cross-build must not see, so each library's folder is linked into a folder of
# this build that holds nothing else, and its target adds that one folder.
#
# orvel_header_library(target header folder): `header` (e.g. rapidjson/reader.h) under the machine's
# include folders names the library, `folder` (e.g. rapidjson) is what the target makes visible.
function(orvel_header_library target header folder)
  find_path(ORVEL_${target}_INCLUDE_DIR ${header} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(include ${PROJECT_BINARY_DIR}/header-libraries/${target})
  file(MAKE_DIRECTORY ${include})
  file(CREATE_LINK ${ORVEL_${target}_INCLUDE_DIR}/${folder} ${include}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${include})
endfunction()
