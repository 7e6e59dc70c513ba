# Text files compiled into a target as string constants, so the binary reads nothing at run time.
#
#   embed_text_files(<target> HEADER <path> NAMESPACE <ns> FILES <file>...)
#
# generates <build>/generated/<path> and a matching .cpp, added to <target>, with one
# `extern const char* const` per file named after it: mesh.vert -> kMeshVert, draw2d.frag ->
# kDraw2dFrag. Include it as "<path>". The files are regenerated when an input changes.
#
# Run with -P, this file is the generator itself.

if(CMAKE_SCRIPT_MODE_FILE)
  # -DOUT_H= -DOUT_CPP= -DHEADER= -DNAMESPACE= -DFILES=a|b|c
  string(REPLACE "|" ";" files "${FILES}")
  set(decls "")
  set(defs "")
  foreach(f IN LISTS files)
    get_filename_component(fname "${f}" NAME)
    string(REGEX MATCHALL "[A-Za-z0-9]+" words "${fname}")
    set(id "k")
    foreach(w IN LISTS words)
      string(SUBSTRING "${w}" 0 1 first)
      string(SUBSTRING "${w}" 1 -1 rest)
      string(TOUPPER "${first}" first)
      string(APPEND id "${first}${rest}")
    endforeach()
    file(READ "${f}" text)
    string(FIND "${text}" ")embed\"" clash)
    if(NOT clash EQUAL -1)
      message(FATAL_ERROR "${f} contains the raw-string delimiter )embed\"")
    endif()
    string(APPEND decls "extern const char* const ${id};  // ${fname}\n")
    string(APPEND defs "const char* const ${id} = R\"embed(${text})embed\";\n\n")
  endforeach()
  set(note "// Generated at build time by cmake/EmbedFiles.cmake; edit the source files instead.\n")
  set(h "#pragma once\n${note}\nnamespace ${NAMESPACE} {\n\n${decls}\n}  // namespace ${NAMESPACE}\n")
  set(cpp "${note}#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\n\n${defs}}  // namespace ${NAMESPACE}\n")
  file(WRITE "${OUT_H}" "${h}")
  file(WRITE "${OUT_CPP}" "${cpp}")
  return()
endif()

set(_embed_files_script ${CMAKE_CURRENT_LIST_FILE})

function(embed_text_files target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "HEADER;NAMESPACE" "FILES")
  if(NOT arg_HEADER OR NOT arg_NAMESPACE OR NOT arg_FILES)
    message(FATAL_ERROR "embed_text_files(${target}): HEADER, NAMESPACE and FILES are required")
  endif()
  set(gen ${CMAKE_BINARY_DIR}/generated)
  set(out_h ${gen}/${arg_HEADER})
  string(REGEX REPLACE "\\.[^./]*$" ".cpp" out_cpp ${out_h})
  set(abs "")
  foreach(f IN LISTS arg_FILES)
    get_filename_component(a ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND abs ${a})
  endforeach()
  string(REPLACE ";" "|" joined "${abs}")
  add_custom_command(
    OUTPUT ${out_h} ${out_cpp}
    COMMAND ${CMAKE_COMMAND} -DOUT_H=${out_h} -DOUT_CPP=${out_cpp} -DHEADER=${arg_HEADER}
            -DNAMESPACE=${arg_NAMESPACE} "-DFILES=${joined}" -P ${_embed_files_script}
    DEPENDS ${abs} ${_embed_files_script}
    COMMENT "Embedding ${arg_HEADER}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out_cpp} ${out_h})
  target_include_directories(${target} PRIVATE ${gen})
endfunction()
