# Shared build helpers: one static library per folder, one GoogleTest executable
# per library registered under "subsystem/..." so that `ctest -R core/` runs a subsystem.

function(sw_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # The sanitizer configuration is a check build: it must be as clean as the release one.
  if(SW_WERROR OR SW_SANITIZE)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# sw_add_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
function(sw_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  sw_warnings(${name})
endfunction()

# sw_add_test(<subsystem> <target> SOURCES ... DEPS ...)
# Tests are discovered at test time; each GoogleTest case becomes "<subsystem>/<Suite>.<Case>".
function(sw_add_test subsystem target)
  if(NOT SW_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;DEPS;ENV" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  if(SW_SANITIZE)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/lsan_suppressions.cpp)
  endif()
  target_link_libraries(${target} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${target} PRIVATE SW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  sw_warnings(${target})
  list(LENGTH A_ENV env_count)
  if(env_count GREATER 1)
    # Test discovery loses every variable after the first; refuse rather than drop them.
    message(FATAL_ERROR "${target}: sw_add_test takes one ENV variable")
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  gtest_discover_tests(${target}
    TEST_PREFIX "${subsystem}/"
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${A_ENV}")
endfunction()

# sw_add_bench(<target> SOURCES ... DEPS ...)
function(sw_add_bench target)
  if(NOT SW_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
  sw_warnings(${target})
endfunction()

# Qt stays in platform/ and the user-interface folders; fail the configure step otherwise.
function(sw_check_no_qt_outside_ui)
  file(GLOB_RECURSE sources RELATIVE ${PROJECT_SOURCE_DIR}
       ${PROJECT_SOURCE_DIR}/core/*.[ch]* ${PROJECT_SOURCE_DIR}/lsq/*.[ch]*
       ${PROJECT_SOURCE_DIR}/image/*.[ch]* ${PROJECT_SOURCE_DIR}/orientation/*.[ch]*
       ${PROJECT_SOURCE_DIR}/workspace/*.[ch]* ${PROJECT_SOURCE_DIR}/pointcloud/*.[ch]*
       ${PROJECT_SOURCE_DIR}/platform/base/*.[ch]* ${PROJECT_SOURCE_DIR}/platform/net/*.[ch]*
       ${PROJECT_SOURCE_DIR}/platform/usb/*.[ch]* ${PROJECT_SOURCE_DIR}/platform/xml/*.[ch]*
       ${PROJECT_SOURCE_DIR}/instrument/scanner_protocol/*.[ch]*)
  foreach(f ${sources})
    file(STRINGS ${PROJECT_SOURCE_DIR}/${f} hits REGEX "^[ \t]*#[ \t]*include[ \t]*<Q")
    if(hits)
      message(FATAL_ERROR "${f} includes a Qt header; Qt belongs in platform/ui and the UI folders")
    endif()
  endforeach()
endfunction()

# sw_add_fuzz(<subsystem> <name> SOURCES ... DEPS ...)
# A libFuzzer target fuzz_<name> whose seed corpus is the folder fuzz/corpus/<name> beside the
# calling CMakeLists.txt. With SW_FUZZ (clang) it is a real fuzzer, run by scripts/fuzz.sh; in the
# ordinary build the same entry point replays the seed corpus as the test
# "<subsystem>/fuzz_corpus.<name>", so the target keeps compiling and its seeds keep passing.
function(sw_add_fuzz subsystem name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  set(target fuzz_${name})
  if(SW_FUZZ)
    add_executable(${target} ${A_SOURCES})
    target_link_libraries(${target} PRIVATE ${A_DEPS})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz_targets.txt
         "${CMAKE_CURRENT_BINARY_DIR}/${target} ${corpus}\n")
  elseif(SW_TESTS)
    add_executable(${target} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    target_link_libraries(${target} PRIVATE ${A_DEPS})
    sw_warnings(${target})
    add_test(NAME ${subsystem}/fuzz_corpus.${name} COMMAND ${target} ${corpus})
    set_tests_properties(${subsystem}/fuzz_corpus.${name} PROPERTIES TIMEOUT 120)
  endif()
endfunction()
