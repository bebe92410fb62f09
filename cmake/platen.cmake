# Build rules shared by every folder.

# The warning flags of every target.
function(platen_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)
  # GCC 12 reports false -Wrestrict overlaps inside libstdc++'s string
  # concatenation in optimised builds.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(PLATEN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# platen_library(name [DEPS libs...]): a static library of the folder's
# .cpp files, leaving out tests, benchmarks and programs' mains (a folder
# adds more with SOURCES).
function(platen_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "(_test|_bench|/main)\\.cpp$")
  add_library(${name} STATIC ${sources} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  platen_warnings(${name})
endfunction()

# platen_tests(name DIRS dirs... [ONLY files...] [EXCEPT files...] DEPS
# libs...): one GoogleTest binary of the *_test.cpp files in the given
# folders (relative to this one).
function(platen_tests name)
  if(NOT PLATEN_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS;ONLY;EXCEPT" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
    list(APPEND sources ${found})
  endforeach()
  # ONLY: just these test files of the folder; EXCEPT: all but these (a
  # test of its own elsewhere).
  if(ARG_ONLY)
    list(TRANSFORM ARG_ONLY PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  endif()
  foreach(file ${ARG_EXCEPT})
    list(FILTER sources EXCLUDE REGEX "/${file}$")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} platform_fake GTest::gtest GTest::gtest_main)
  platen_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  # The virtual printer's paper is the system's: the tests fix it to Letter
  # wherever they run (a test of another paper sets PAPERSIZE itself).
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 ENVIRONMENT PAPERSIZE=letter)
endfunction()

# platen_benchmark(name SOURCES files... DEPS libs...): a Google Benchmark
# program in <build>/bench (not run by ctest); left out where the library
# is missing.
if(PLATEN_BENCHMARKS)
  find_package(benchmark QUIET)
endif()
function(platen_benchmark name)
  if(NOT PLATEN_BENCHMARKS OR NOT benchmark_FOUND)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  platen_warnings(${name})
endfunction()
