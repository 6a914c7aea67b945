# How every target is compiled fast: unity batches, shared precompiled headers and a compiler cache
# that hits across clone folders. docs/building.md gives the rules this module relies on.
#
#   tessary_library(<name> [STATIC|SHARED|OBJECT] <sources...>)  a library of include/ and src/
#   tessary_test(<name> <sources...> LIBS <libs...>)             one GoogleTest program
#   tessary_bench(<name> <sources...> LIBS <libs...>)            one Google Benchmark program
#
# Every target, whether made by these functions or by plain add_library/add_executable, gets the
# conventions once the top directory has been read (tessary_adopt_conventions below), when its
# link libraries are known: they decide which precompiled header it can use.

option(TESSARY_UNITY "Compile the sources of each target in unity batches" ON)
option(TESSARY_PCH "Precompile the standard library, nlohmann/json and GoogleTest headers" ON)
set(TESSARY_UNITY_BATCH 8 CACHE STRING "Source files per unity batch")

# ---- compiler cache ---------------------------------------------------------------------------
# Paths are hashed relative to the clone root and the build folder is not hashed, so a fresh clone
# elsewhere (CI after a session) reuses the objects a session compiled. The sloppiness lets the
# cache see through precompiled headers.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(_tessary_launcher
      ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
      CCACHE_NOHASHDIR=true
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_tessary_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_tessary_launcher})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Without this clang stamps the header's time into the PCH and the cache cannot reuse it.
    add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
  endif()
endif()

# ---- unity batches ----------------------------------------------------------------------------
# The C++ sources of each target are compiled in batches of TESSARY_UNITY_BATCH: one generated
# source per batch includes them by a path relative to itself, so the batch's text (and its cache
# entry) is the same in every clone. CMake's own unity sources name absolute paths, which would
# miss the cache in another clone. A source marked SKIP_UNITY_BUILD_INCLUSION compiles alone.
function(tessary_unity target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(batch_dir ${binary_dir}/CMakeFiles/${target}.dir/Batches)
  set(batched "")
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.(cpp|cc|cxx)$" OR src MATCHES "^\\$<")
      continue()
    endif()
    # Relative sources name files of the target's folder, also for their properties.
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE abs)
    get_source_file_property(skip ${abs} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(generated ${abs} TARGET_DIRECTORY ${target} GENERATED)
    if(skip OR generated)
      continue()
    endif()
    list(APPEND batched ${abs})
  endforeach()
  list(LENGTH batched count)
  if(count LESS 2)
    return()
  endif()
  list(SORT batched)
  # The batched sources stay in the target, for editors and dependency scanning, but are compiled
  # only through their batch.
  set_source_files_properties(${batched} TARGET_DIRECTORY ${target}
                              PROPERTIES HEADER_FILE_ONLY ON)
  set(index 0)
  set(start 0)
  set(batch_sources "")
  while(start LESS count)
    list(SUBLIST batched ${start} ${TESSARY_UNITY_BATCH} members)
    set(text "// Generated: one unity batch of ${target}.\n")
    foreach(m IN LISTS members)
      file(RELATIVE_PATH rel ${batch_dir} ${m})
      string(APPEND text "#include \"${rel}\"\n")
    endforeach()
    set(batch_source ${batch_dir}/batch_${index}.cpp)
    file(CONFIGURE OUTPUT ${batch_source} CONTENT "${text}")
    list(APPEND batch_sources ${batch_source})
    math(EXPR index "${index} + 1")
    math(EXPR start "${start} + ${TESSARY_UNITY_BATCH}")
  endwhile()
  target_sources(${target} PRIVATE ${batch_sources})
endfunction()

# ---- precompiled headers ----------------------------------------------------------------------
# Written in angle brackets so that the generated PCH source names no absolute path: its cache
# entry is then the same in every clone.
set(TESSARY_PCH_HEADERS
    <algorithm> <array> <cstddef> <cstdint> <functional> <map> <memory> <optional> <set> <span>
    <string> <string_view> <unordered_map> <unordered_set> <utility> <variant> <vector>
    <nlohmann/json.hpp>)
set(TESSARY_PCH_TEST_HEADERS ${TESSARY_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

# One PCH for the libraries and programs and one for the test programs, each compiled once by a
# host target that the others reuse. A target whose flags differ from the host's (shared, PIC, Qt)
# precompiles the same headers itself, since a PCH only serves the flags it was made with.
if(TESSARY_PCH)
  set(_tessary_pch_source ${CMAKE_BINARY_DIR}/tessary_pch_host.cpp)
  file(CONFIGURE OUTPUT ${_tessary_pch_source} CONTENT "// Host of the shared precompiled headers.\n")
  add_library(tessary_pch_host OBJECT ${_tessary_pch_source})
  target_link_libraries(tessary_pch_host PRIVATE nlohmann_json::nlohmann_json)
  target_precompile_headers(tessary_pch_host PRIVATE ${TESSARY_PCH_HEADERS})
  set_target_properties(tessary_pch_host PROPERTIES TESSARY_CONVENTIONS ON)
  if(TESSARY_TESTS)
    add_library(tessary_pch_test_host OBJECT ${_tessary_pch_source})
    target_link_libraries(tessary_pch_test_host PRIVATE nlohmann_json::nlohmann_json
                          GTest::gtest GTest::gmock)
    target_precompile_headers(tessary_pch_test_host PRIVATE ${TESSARY_PCH_TEST_HEADERS})
    set_target_properties(tessary_pch_test_host PROPERTIES TESSARY_CONVENTIONS ON)
  endif()
endif()

# Applies the conventions to one target once: unity batches and the shared PCH.
function(tessary_conventions target)
  get_target_property(done ${target} TESSARY_CONVENTIONS)
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(done OR imported OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  set_target_properties(${target} PROPERTIES TESSARY_CONVENTIONS ON)
  if(TESSARY_UNITY)
    tessary_unity(${target})
  endif()
  if(NOT TESSARY_PCH)
    return()
  endif()
  get_target_property(own ${target} PRECOMPILE_HEADERS)
  get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  get_target_property(skip ${target} DISABLE_PRECOMPILE_HEADERS)
  if(own OR reused OR skip)
    return()
  endif()
  # C programs (the C interface's outside-program tests) take no C++ precompiled header.
  get_target_property(sources ${target} SOURCES)
  if(NOT sources MATCHES "\\.(cpp|cc|cxx)(;|$)")
    return()
  endif()
  get_target_property(libs ${target} LINK_LIBRARIES)
  set(host tessary_pch_host)
  set(headers ${TESSARY_PCH_HEADERS})
  if(TARGET tessary_pch_test_host AND libs MATCHES "GTest::")
    set(host tessary_pch_test_host)
    set(headers ${TESSARY_PCH_TEST_HEADERS})
  endif()
  get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
  if(pic OR type MATCHES "^(SHARED|MODULE)_LIBRARY$" OR libs MATCHES "(^|;)Qt6?::")
    target_link_libraries(${target} PRIVATE nlohmann_json::nlohmann_json)
    target_precompile_headers(${target} PRIVATE ${headers})
  else()
    target_precompile_headers(${target} REUSE_FROM ${host})
  endif()
endfunction()

# tessary_library(<name> [STATIC|SHARED|OBJECT] <sources...>): add_library with the folder's
# include/ as its public headers and src/ as its private ones.
function(tessary_library name)
  add_library(${name} ${ARGN})
  foreach(scope_dir PUBLIC include PRIVATE src)
    if(scope_dir MATCHES "^(PUBLIC|PRIVATE)$")
      set(scope ${scope_dir})
    elseif(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${scope_dir})
      target_include_directories(${name} ${scope} ${CMAKE_CURRENT_SOURCE_DIR}/${scope_dir})
    endif()
  endforeach()
endfunction()

# ---- tests ------------------------------------------------------------------------------------
# Each test suite of a GoogleTest program is one CTest test: a sanitizer build pays a fraction of
# a second to start a program, which over a thousand one-test processes outweighed the tests
# themselves. The suites are listed when CTest runs, after the program is built (as
# gtest_discover_tests' PRE_TEST mode does). TESSARY_CTEST_PER_TEST=ON makes one CTest test per
# test instead.
option(TESSARY_CTEST_PER_TEST "Register every GoogleTest test, not every suite, with CTest" OFF)
set(_tessary_suites_script ${CMAKE_CURRENT_LIST_DIR}/TessaryTestSuites.cmake)

function(tessary_test_suites target)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(exe [==[$<TARGET_FILE:${target}>]==])
set(suites [==[${suites_file}]==])
if(NOT EXISTS \"\${suites}\" OR \"\${exe}\" IS_NEWER_THAN \"\${suites}\")
  execute_process(COMMAND [==[${CMAKE_COMMAND}]==] \"-DTEST_EXECUTABLE=\${exe}\"
                  \"-DTEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}\" \"-DSUITES_FILE=\${suites}\"
                  -P [==[${_tessary_suites_script}]==])
endif()
include(\"\${suites}\")
if(NOT tessary_suites_listed)
  file(REMOVE \"\${suites}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# tessary_test(<name> <sources...> LIBS <libs...>): one GoogleTest program, each suite a CTest test.
function(tessary_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(TESSARY_CTEST_PER_TEST)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  else()
    tessary_test_suites(${name})
  endif()
endfunction()

# tessary_bench(<name> <sources...> LIBS <libs...>): one Google Benchmark program under bench/.
function(tessary_bench name)
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  add_executable(${name} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# Gives the conventions to every target of `dir` and its subfolders.
function(tessary_adopt_conventions dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    tessary_conventions(${t})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    tessary_adopt_conventions(${d})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tessary_adopt_conventions ${CMAKE_SOURCE_DIR})
