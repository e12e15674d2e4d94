# Shared build helpers: static libraries named after their folder, one GoogleTest executable
# per library registered under the folder's path, so that `ctest -R core/tin/` runs one library
# and `ctest -R core/` a whole folder.

# The folder a library or test belongs to: the calling folder without a trailing tests/...
function(_sw_folder_key out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/tests(/.*)?$" "" rel "${rel}")
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()

# Names that say where they live: a library of core/tin is sw_core_tin or sw_core_tin_<topic>,
# and the tests of core/tin are named core/tin/...
function(_sw_check_library_name name)
  _sw_folder_key(key)
  string(REPLACE "/" "_" stem "sw_${key}")
  if(NOT (name STREQUAL stem OR name MATCHES "^${stem}_"))
    message(FATAL_ERROR "library ${name} in ${key}/ must be named ${stem} or ${stem}_<topic>")
  endif()
endfunction()

function(_sw_check_test_prefix prefix)
  _sw_folder_key(key)
  if(NOT prefix STREQUAL key)
    message(FATAL_ERROR "tests in ${key}/ are named ${key}/..., not ${prefix}/...")
  endif()
endfunction()

function(sw_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # The sanitizer configuration is a check build: it must be as clean as the release one.
  if(SW_WERROR OR SW_SANITIZE)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# sw_add_library(<name> [UI] SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# UI marks a library that may link Qt; sw_check_qt_wall refuses Qt anywhere else.
function(sw_add_library name)
  cmake_parse_arguments(A "UI" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  _sw_check_library_name(${name})
  add_library(${name} STATIC ${A_SOURCES})
  set_target_properties(${name} PROPERTIES SW_UI ${A_UI})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  sw_warnings(${name})
endfunction()

# sw_add_test(<folder> <target> SOURCES ... DEPS ...)
# Tests are discovered at test time; each GoogleTest case becomes "<folder>/<Suite>.<Case>",
# where <folder> is the library's folder (core/tin), checked against where the call stands.
function(sw_add_test subsystem target)
  if(NOT SW_TESTS)
    return()
  endif()
  _sw_check_test_prefix(${subsystem})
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

# Folders of pure computation and file formats: no library there may be marked UI.
set(SW_NO_QT_FOLDERS core lsq image/raster image/features image/matching orientation workspace
    pointcloud surface exchange platform/base platform/net platform/usb platform/xml
    instrument/scanner_protocol instrument/geometry views/geometry)

function(_sw_targets_in dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _sw_targets_in(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Follows a target's link closure; sets <out> to the first Qt target reached, as a chain.
function(_sw_qt_reached target chain out)
  set(${out} "" PARENT_SCOPE)
  get_property(seen GLOBAL PROPERTY _SW_QT_SEEN)
  if(target IN_LIST seen)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY _SW_QT_SEEN ${target})
  get_target_property(libs ${target} LINK_LIBRARIES)
  get_target_property(ilibs ${target} INTERFACE_LINK_LIBRARIES)
  foreach(lib ${libs} ${ilibs})
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(lib MATCHES "^Qt[0-9]*::")
      set(${out} "${chain} -> ${lib}" PARENT_SCOPE)
      return()
    endif()
    if(TARGET ${lib})
      get_target_property(imported ${lib} IMPORTED)
      if(NOT imported)
        _sw_qt_reached(${lib} "${chain} -> ${lib}" found)
        if(found)
          set(${out} "${found}" PARENT_SCOPE)
          return()
        endif()
      endif()
    endif()
  endforeach()
endfunction()

# Qt stays in libraries marked UI, and those live outside the computation folders. Checked on
# the link graph, so a dependency that drags Qt in is caught as surely as an #include.
function(sw_check_qt_wall)
  _sw_targets_in(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "STATIC_LIBRARY")
      continue()
    endif()
    get_target_property(ui ${target} SW_UI)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
    if(ui)
      foreach(folder ${SW_NO_QT_FOLDERS})
        if(rel STREQUAL folder OR rel MATCHES "^${folder}/")
          message(FATAL_ERROR "${target} in ${rel} is marked UI; ${folder}/ holds no Qt code")
        endif()
      endforeach()
      continue()
    endif()
    set_property(GLOBAL PROPERTY _SW_QT_SEEN "")
    _sw_qt_reached(${target} ${target} found)
    if(found)
      message(FATAL_ERROR "${target} (${rel}) is not a UI library but links Qt: ${found}")
    endif()
  endforeach()
endfunction()

# sw_add_fuzz(<folder> <name> SOURCES ... DEPS ...)
# A libFuzzer target fuzz_<name> whose seed corpus is the folder fuzz/corpus/<name> beside the
# calling CMakeLists.txt. With SW_FUZZ (clang) it is a real fuzzer, run by scripts/fuzz.sh; in the
# ordinary build the same entry point replays the seed corpus as the test
# "<folder>/fuzz_corpus.<name>", so the target keeps compiling and its seeds keep passing.
function(sw_add_fuzz subsystem name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  _sw_check_test_prefix(${subsystem})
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
