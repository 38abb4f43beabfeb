# The include root of a target: build/include-roots/<target>/ holds a link to each
# header its layer may include (those of its own folder, of contract/ and of the
# folders or single headers named) and to no other, so that an include the layering
# (scripts/check-layers) refuses is not found by the compiler either, while includes
# keep their "layer/File.h" form. The root is the target's alone (not passed on to
# what links it): each target's list is its own. A folder's headers are listed again
# at build time, so a new header is linked by the reconfigure that follows.
#
#   kv_include_root(target MAY_USE entries... [THROUGH folders...])
#
# An entry is a folder ("dosfs", "pc/sim": its headers, not those of its
# subfolders) or one header ("host/Geometry.h"). THROUGH names the folders whose
# headers the target does not include itself but the headers it may include do (a
# program's main.cpp includes host/, whose headers include dosexec/ and hostio/):
# the build lets those in, and scripts/check-layers still refuses them.
function(kv_include_root target)
  cmake_parse_arguments(ARG "" "" "MAY_USE;THROUGH" ${ARGN})
  file(RELATIVE_PATH own ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include-roots/${target})
  file(REMOVE_RECURSE ${root})
  foreach(entry ${own} contract ${ARG_MAY_USE} ${ARG_THROUGH})
    if(entry MATCHES "\\.h$")
      set(headers ${PROJECT_SOURCE_DIR}/${entry})
    else()
      file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${entry}/*.h)
    endif()
    foreach(header ${headers})
      file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${header})
      get_filename_component(folder ${root}/${name} DIRECTORY)
      file(MAKE_DIRECTORY ${folder})
      file(CREATE_LINK ${header} ${root}/${name} SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${target} PRIVATE ${root})
endfunction()
