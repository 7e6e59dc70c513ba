# The web build (emscripten): the libraries come from the prefix that scripts/web-setup builds,
# under the same target names the desktop build finds, so the rest of CMakeLists.txt is shared.
# At the end of the configure step the executables get their web link flags: `pileup` becomes the
# browser page (pileup.html/.js/.wasm/.data), `pileup_node` the same game for node (headless runs,
# the same-seed check), and every test runs under node.
set(PILEUP_WEB_PREFIX "${CMAKE_BINARY_DIR}/deps/prefix" CACHE PATH "Where scripts/web-setup installed the web libraries")
set(PILEUP_WEB_FONT_DIR "${CMAKE_BINARY_DIR}/fonts" CACHE PATH "The font subset for the page")
set(P ${PILEUP_WEB_PREFIX})
# Benchmarks under node (scripts/web-bench) where web-setup built Google Benchmark; never in `all`.
if(EXISTS ${P}/lib/libbenchmark.a)
  set(benchmark_DIR ${P}/lib/cmake/benchmark CACHE PATH "" FORCE)
else()
  set(PILEUP_BUILD_BENCH OFF CACHE BOOL "" FORCE)
endif()
if(NOT EXISTS ${P}/lib/libSDL2.a)
  message(FATAL_ERROR "No web libraries in ${P}: run scripts/web-setup first")
endif()

# Exceptions are part of the code's contract (routine errors, JSON parsing): catch them.
add_compile_options(-fexceptions)
# libc++ 13 has its coroutines under std::experimental only; clang 14 says so on every use.
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)

function(pileup_web_lib name)
  cmake_parse_arguments(A "" "" "INCLUDES;LIBS;DEFS;OPTIONS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED)
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${A_INCLUDES}"
    INTERFACE_LINK_LIBRARIES "${A_LIBS}" INTERFACE_COMPILE_DEFINITIONS "${A_DEFS}"
    INTERFACE_LINK_OPTIONS "${A_OPTIONS}")
endfunction()

pileup_web_lib(SDL2::SDL2 INCLUDES ${P}/include/SDL2 LIBS ${P}/lib/libSDL2.a)
pileup_web_lib(fmt::fmt INCLUDES ${P}/include DEFS FMT_HEADER_ONLY)
pileup_web_lib(nlohmann_json::nlohmann_json INCLUDES ${P}/include)
pileup_web_lib(glm::glm INCLUDES ${P}/include)
pileup_web_lib(SQLite::SQLite3 INCLUDES ${P}/include LIBS ${P}/lib/libsqlite3.a)
pileup_web_lib(PkgConfig::BULLET INCLUDES ${P}/include/bullet
  LIBS ${P}/lib/libBulletDynamics.a ${P}/lib/libBulletCollision.a ${P}/lib/libLinearMath.a)
pileup_web_lib(OpenAL::OpenAL OPTIONS -lopenal)
# WebGL2 is emscripten's own GLES3; HTTP goes over emscripten_fetch; no threads.
pileup_web_lib(PkgConfig::EPOXY OPTIONS -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2)
pileup_web_lib(CURL::libcurl OPTIONS -sFETCH=1)
pileup_web_lib(Threads::Threads)
set(GTest_DIR ${P}/lib/cmake/GTest CACHE PATH "" FORCE)

set(PILEUP_WEB_COMMON_LINK -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=1048576)
set(PILEUP_WEB_NODE_LINK ${PILEUP_WEB_COMMON_LINK} -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)

function(pileup_web_finish)
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE" AND t MATCHES "^(test|bench)_")
      target_link_options(${t} PRIVATE ${PILEUP_WEB_NODE_LINK})
    endif()
    if(type STREQUAL "EXECUTABLE" AND t MATCHES "^bench_")
      set_target_properties(${t} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endforeach()

  # The same game for node: real files, headless, the run lines on stdout.
  get_target_property(app_srcs pileup SOURCES)
  add_executable(pileup_node ${app_srcs})
  target_link_libraries(pileup_node PRIVATE pileup_lib)
  target_link_options(pileup_node PRIVATE ${PILEUP_WEB_NODE_LINK})
  set_target_properties(pileup_node PROPERTIES OUTPUT_NAME pileup-node)

  # The page: its shell, the designer data and the font subset at the paths the game reads.
  set(web ${CMAKE_SOURCE_DIR}/app/web)
  set_target_properties(pileup PROPERTIES SUFFIX ".html")
  # MINIFY_HTML=0: this emscripten calls its HTML minifier wrongly.
  target_link_options(pileup PRIVATE ${PILEUP_WEB_COMMON_LINK} -sENVIRONMENT=web -lidbfs.js -sMINIFY_HTML=0
    "SHELL:--shell-file ${web}/shell.html" "SHELL:--pre-js ${web}/pre.js"
    "SHELL:-sEXPORTED_RUNTIME_METHODS=[FS,ccall]"
    "SHELL:-sEXPORTED_FUNCTIONS=[_main,_pileup_web_page_hidden,_pileup_web_report_error,_pileup_web_set_insets,_pileup_web_state]"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content@/content"
    "SHELL:--preload-file ${PILEUP_WEB_FONT_DIR}@/usr/share/fonts/truetype/dejavu")
  set_property(TARGET pileup APPEND PROPERTY LINK_DEPENDS ${web}/shell.html ${web}/pre.js)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL pileup_web_finish)
