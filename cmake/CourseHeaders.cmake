# Headers by layer. Every header is included by its path from the top of the tree
# ("frame/lesson.h", "platform/pc/machine.h"), but no target sees the whole tree: each library
# names the directories whose headers it offers, and a target finds only the headers of the
# libraries it links. So a header of a higher layer does not compile in a lower one.
#
# course_headers(TARGET DIR...) gives TARGET an include root in the build tree,
# include/TARGET, that holds one symbolic link per DIR (a directory or a single header, as a
# path from the top of the tree) at its usual place. A library passes the root on to whatever
# links it; an executable keeps it to itself.
function(course_headers target)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  # The root of an earlier configuration goes first, so that a directory taken off the list
  # is no longer offered: its links are unlinked (never followed), then its own directories
  # removed.
  file(GLOB_RECURSE previous LIST_DIRECTORIES true ${root}/*)
  foreach(entry IN LISTS previous)
    if(IS_SYMLINK ${entry})
      file(REMOVE ${entry})
    endif()
  endforeach()
  file(REMOVE_RECURSE ${root})
  foreach(dir IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${dir})
      message(FATAL_ERROR "course_headers(${target}): there is no ${dir} in the source tree")
    endif()
    get_filename_component(parent ${root}/${dir} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${root}/${dir} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  elseif(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
