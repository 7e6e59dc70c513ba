# cmake -DSOURCE_DIR=<repo> -DLAYERS_FILE=<build>/layers.txt -P check-layers.cmake
#
# Fails when a source file includes a header of a folder its library does not use. LAYERS_FILE has
# one line per library: "<dir under src/>: <include prefixes it may use>", written at configure time
# from the libraries' declared dependencies (the folder's own prefix is always allowed). Includes
# that name no library folder (system headers, test support) are not checked.
if(NOT SOURCE_DIR OR NOT LAYERS_FILE)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=... -DLAYERS_FILE=... -P check-layers.cmake")
endif()

file(STRINGS "${LAYERS_FILE}" entries)
set(dirs "")
foreach(entry ${entries})
  string(REGEX MATCH "^([^:]+): *(.*)$" _ "${entry}")
  set(dir "${CMAKE_MATCH_1}")
  string(REPLACE " " ";" allowed_${dir} "${CMAKE_MATCH_2}")
  list(APPEND dirs ${dir})
endforeach()

set(failures 0)
foreach(dir ${dirs})
  file(GLOB_RECURSE files "${SOURCE_DIR}/src/${dir}/*.h" "${SOURCE_DIR}/src/${dir}/*.cpp")
  foreach(f ${files})
    file(STRINGS "${f}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      string(REGEX MATCH "\"([^\"]+)\"" _ "${line}")
      set(header "${CMAKE_MATCH_1}")
      # The library folder a header belongs to: "platform/<area>" or a game folder.
      string(REGEX MATCH "^(platform/[^/]+|[^/]+)/" _ "${header}")
      set(owner "${CMAKE_MATCH_1}")
      if(owner STREQUAL "" OR owner STREQUAL dir)
        continue()
      endif()
      list(FIND dirs "${owner}" known)
      if(known EQUAL -1)
        continue()
      endif()
      list(FIND allowed_${dir} "${owner}" ok)
      if(ok EQUAL -1)
        file(RELATIVE_PATH rel "${SOURCE_DIR}" "${f}")
        string(REPLACE ";" " " uses "${allowed_${dir}}")
        message("${rel}: includes ${header}, but src/${dir} uses only: ${uses}")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include(s) reach a library their folder does not use; "
                      "declare the dependency in CMakeLists.txt (only on a folder below) or go through a channel")
endif()
list(LENGTH dirs n)
message(STATUS "layers: ${n} libraries include only what they use")
