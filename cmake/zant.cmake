# Shared compile settings and the helpers every folder uses to declare its library, tests and fuzzers.

# Where the programs zant, zantrd and zantlst are built.
set(ZANT_PROGRAM_DIR ${PROJECT_BINARY_DIR}/bin)

set(ZANT_WARNINGS
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Wold-style-cast
    -Wnon-virtual-dtor -Woverloaded-virtual -Wimplicit-fallthrough -Wdouble-promotion -Wformat=2)
if(WERROR)
  list(APPEND ZANT_WARNINGS -Werror)
endif()

add_compile_options($<$<CONFIG:Debug>:-D_GLIBCXX_ASSERTIONS>)

if(SANITIZE)
  # GCC's flow analysis sees uninitialised values inside instrumented library code (std::function
  # in <regex>, for one) that are not there; the normal build keeps the warning.
  list(APPEND ZANT_WARNINGS -Wno-maybe-uninitialized)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(FUZZ)
  # Everything carries coverage so the fuzzers see inside the readers; only fuzz targets link
  # libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# zant_library(NAME SOURCES ... [DEPS ...])
function(zant_library name)
  cmake_parse_arguments(Z "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${Z_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ZANT_WARNINGS})
  if(Z_DEPS)
    target_link_libraries(${name} PUBLIC ${Z_DEPS})
  endif()
endfunction()

# zant_test(NAME SOURCES ... [DEPS ...] [LABELS ...]): one GoogleTest binary, each test a ctest case.
function(zant_test name)
  cmake_parse_arguments(Z "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${Z_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ZANT_WARNINGS})
  target_link_libraries(${name} PRIVATE ${Z_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ZANT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                             ZANT_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(labels unit)
  if(Z_LABELS)
    set(labels ${Z_LABELS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${labels}")
endfunction()

# zant_fuzzer(NAME SOURCES ... DEPS ... CORPUS dir): built only with FUZZ=ON; the ctest case
# "fuzz.NAME" runs it for a bounded time on its checked-in corpus.
function(zant_fuzzer name)
  cmake_parse_arguments(Z "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  if(NOT FUZZ)
    return()
  endif()
  add_executable(${name} ${Z_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${Z_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(NOT ZANT_FUZZ_SECONDS)
    set(ZANT_FUZZ_SECONDS 20)
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  add_test(NAME fuzz.${name}
           COMMAND ${CMAKE_COMMAND} -E env sh -c
                   "mkdir -p '${work}' && exec '$<TARGET_FILE:${name}>' -max_total_time=${ZANT_FUZZ_SECONDS} -rss_limit_mb=2048 -timeout=10 '${work}' '${Z_CORPUS}'")
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()
