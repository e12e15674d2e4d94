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

# Sanitizer builds: leaks that third-party libraries keep for the life of the process are
# not reported, in the test programs and in the programs the journeys start.
function(sw_leak_suppressions target)
  if(SW_SANITIZE OR SW_FUZZ)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/lsan_suppressions.cpp)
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

# The programs that drive the built programs on their screens (the journeys and their
# harness) are compiled without the sanitizers' instrumentation: the programs they start
# keep it, while the drivers' own work, reading and searching screenshots while they wait,
# took more of a small machine than the programs under test. The runtime is still linked.
function(sw_uninstrumented_driver target)
  if(SW_SANITIZE OR SW_FUZZ)
    # Also drops the fuzzer's coverage, which is a sanitizer to the compiler.
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
    set_target_properties(${target} PROPERTIES SW_UNINSTRUMENTED TRUE)
  endif()
endfunction()

# sw_add_test(<folder> <target> [SERIAL] [HEAVY] SOURCES ... DEPS ...)
# SERIAL marks tests that drive a real program on its screen: their cases run one at a time
# on each of the screens the suite's resource file offers (test.sh).
# HEAVY marks a program whose cases take minutes under the sanitizers: ctest starts it
# early (after the journeys), so that on a small machine it does not end the suite alone.
# Tests are discovered at test time; each GoogleTest case becomes "<folder>/<Suite>.<Case>",
# where <folder> is the library's folder (core/tin), checked against where the call stands.
function(sw_add_test subsystem target)
  if(NOT SW_TESTS)
    return()
  endif()
  _sw_check_test_prefix(${subsystem})
  cmake_parse_arguments(A "SERIAL;HEAVY" "TIMEOUT" "SOURCES;DEPS;ENV" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  sw_leak_suppressions(${target})
  # GCC 12 reports false array bounds and overflows in inlined std::string copies once the
  # shared test header is precompiled (GCC bug 105329's kin); clang's check build keeps them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow
                           -Wno-stringop-overread)
  endif()
  target_link_libraries(${target} PRIVATE ${A_DEPS} sw_tests_source_dir sw_tests_working_folder
                                          GTest::gtest GTest::gtest_main
                                          GTest::gmock)
  sw_warnings(${target})
  # The check build compiles most test programs without optimisation: their sources are
  # assertions and fixtures, the code they test lives in libraries that keep -O2, and the
  # optimiser over sanitized test code is most of a small machine's build. Programs whose
  # cases compute in their own sources (HEAVY) keep it, and so do the journeys (SERIAL),
  # which search screenshots for pictures against their deadlines.
  if(A_SERIAL)
    sw_uninstrumented_driver(${target})
  endif()
  if(SW_TESTS_UNOPTIMIZED AND NOT A_HEAVY AND NOT A_SERIAL)
    target_compile_options(${target} PRIVATE -O0)
    set_target_properties(${target} PROPERTIES SW_UNOPTIMIZED TRUE)
  endif()
  set_property(GLOBAL APPEND PROPERTY SW_TEST_TARGETS ${target})
  list(LENGTH A_ENV env_count)
  if(env_count GREATER 1)
    # Test discovery loses every variable after the first; refuse rather than drop them.
    message(FATAL_ERROR "${target}: sw_add_test takes one ENV variable")
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  # An empty value would vanish from the list and shift the names after it (RUN_SERIAL
  # once became a test's environment), so each property is added only with its value.
  set(properties TIMEOUT ${A_TIMEOUT})
  if(A_ENV)
    list(APPEND properties ENVIRONMENT "${A_ENV}")
  endif()
  if(A_SERIAL)
    # Each takes one of the suite's screens (test.sh's resource file gives one per two
    # cores, at least four), as programs racing their waits' deadlines slow each other; started first (the cost), so that their chain runs beside the other tests.
    # A journey also takes one of the suite's "cores": the pool holds two per core and one
    # per screen, since journeys and many other tests mostly wait (on X, peers, simulators,
    # time-outs) and share a core without slowing each other much.
    list(APPEND properties RESOURCE_GROUPS "screens:1,cores:1" COST 10000)
  else()
    list(APPEND properties RESOURCE_GROUPS cores:1)
    if(A_HEAVY)
      list(APPEND properties COST 5000)
    endif()
  endif()
  if(SW_TEST_PER_PROGRAM AND NOT A_SERIAL)
    # The CI build starts each program once: under the sanitizers a process costs a few tenths
    # of a second to start and to scan for leaks, which over thousands of cases outweighs the
    # cases themselves. GoogleTest still names every failing case in the output. A program
    # gets 70 minutes, 4.5 times the longest in the two-core record of the suite
    # (samples/sw_samples_calib_ui_tests, 922 s): a loaded two-core machine ran tests up to
    # 4.5 times as long as that record. The limit only ends a program that hangs.
    add_test(NAME ${subsystem}/${target} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    list(REMOVE_AT properties 0 1)
    # A program that skipped every case it ran says so in one line
    # (tests/support/skip_report.cpp), and ctest counts it skipped, not passed. GoogleTest's
    # own "[  SKIPPED ]" cannot serve here: it also shows beside failed cases, and a skip
    # expression wins over the exit status. (Each case registered alone gets that expression
    # from test discovery, where it names the one case.)
    set_tests_properties(${subsystem}/${target} PROPERTIES TIMEOUT 4200
                         SKIP_REGULAR_EXPRESSION "sw_tests_all_skipped:" ${properties})
    return()
  endif()
  gtest_discover_tests(${target}
    TEST_PREFIX "${subsystem}/"
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${properties})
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

# Writes the tree's libraries as the README's layer table must show them, one line each:
# "<library> <folder> deps=<direct tree libraries, comma-separated> sources=<comma-separated>",
# read by the layer-table test (tests/build/layers_test.py).
function(sw_write_layer_graph file)
  _sw_targets_in(${PROJECT_SOURCE_DIR} targets)
  set(lines "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "STATIC_LIBRARY" OR NOT target MATCHES "^sw_")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
    get_target_property(libs ${target} LINK_LIBRARIES)
    set(deps "")
    foreach(lib ${libs})
      if(lib MATCHES "^sw_" AND TARGET ${lib})
        list(APPEND deps ${lib})
      endif()
    endforeach()
    get_target_property(sources ${target} SOURCES)
    set(files "")
    foreach(source ${sources})
      if(IS_ABSOLUTE "${source}")
        file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${source})
      else()
        set(source "${rel}/${source}")
      endif()
      list(APPEND files ${source})
    endforeach()
    string(REPLACE ";" "," deps "${deps}")
    string(REPLACE ";" "," files "${files}")
    string(APPEND lines "${target} ${rel} deps=${deps} sources=${files}\n")
  endforeach()
  file(WRITE ${file} "${lines}")
endfunction()

# sw_add_fuzz(<folder> <name> [OPTIMIZED] SOURCES ... DEPS ...)
# A libFuzzer target fuzz_<name> whose seed corpus is the folder fuzz/corpus/<name> beside the
# calling CMakeLists.txt. With SW_FUZZ (clang) it is a real fuzzer, run by scripts/fuzz.sh; in the
# ordinary build the same entry point replays the seed corpus through cmake/fuzz_replay_main.cpp.
# Either way, with tests on, the replay is the test "<folder>/fuzz_corpus.<name>", so the target
# keeps compiling and its seeds keep passing. OPTIMIZED keeps the target's own source at -O2
# where test sources are unoptimised (see below).
function(sw_add_fuzz subsystem name)
  cmake_parse_arguments(A "OPTIMIZED" "" "SOURCES;DEPS" ${ARGN})
  _sw_check_test_prefix(${subsystem})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  set(target fuzz_${name})
  if(SW_FUZZ)
    add_executable(${target} ${A_SOURCES})
    target_link_libraries(${target} PRIVATE ${A_DEPS})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    sw_warnings(${target})
    # The target's own source only hands the input to a reader of a library, which keeps its
    # optimisation; unoptimised, the seventy of them cost a small machine minutes less. Not
    # quite: the linker keeps the target's unoptimised, instrumented copies of the inline
    # functions it shares with the libraries (std::string's operator+ and constructors among
    # them), and the libraries' calls go there too. A target that runs much of a library per
    # input (a whole model folder opened and saved) loses a fifth of its speed to that, and
    # asks for OPTIMIZED.
    if(SW_TESTS_UNOPTIMIZED AND NOT A_OPTIMIZED)
      target_compile_options(${target} PRIVATE -O0)
    endif()
    set_property(GLOBAL APPEND PROPERTY SW_FUZZ_TARGETS ${target})
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz_targets.txt
         "${CMAKE_CURRENT_BINARY_DIR}/${target} ${corpus}\n")
    # -runs=0: run every seed once and stop, writing nothing into the corpus.
    set(replay ${target} -runs=0 ${corpus})
  elseif(SW_TESTS)
    add_executable(${target} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    target_link_libraries(${target} PRIVATE ${A_DEPS})
    sw_warnings(${target})
    set(replay ${target} ${corpus})
  endif()
  if(SW_TESTS)
    add_test(NAME ${subsystem}/fuzz_corpus.${name} COMMAND ${replay})
    set_tests_properties(${subsystem}/fuzz_corpus.${name} PROPERTIES TIMEOUT 120)
  endif()
endfunction()

# The fuzzers' coverage instrumentation (-fsanitize=fuzzer-no-link) only where a fuzzer runs:
# the fuzz targets and every library of the tree they link. The other libraries (most of the
# UI) and the test programs were compiled with it too, which cost the build an eighth of
# their compile time and the suite the counters' upkeep, for coverage nobody reads. Called
# once, after every folder is added.
function(sw_fuzz_coverage)
  if(NOT SW_FUZZ)
    return()
  endif()
  get_property(fuzz_targets GLOBAL PROPERTY SW_FUZZ_TARGETS)
  # The walk records every tree target it passes; it looks for no target, so it passes all.
  set_property(GLOBAL PROPERTY _SW_QT_SEEN "")
  foreach(t ${fuzz_targets})
    _sw_reaches_walk(${t} _sw_no_target found)
  endforeach()
  get_property(reached GLOBAL PROPERTY _SW_QT_SEEN)
  foreach(t ${reached})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "EXECUTABLE")
      target_compile_options(${t} PRIVATE -fsanitize=fuzzer-no-link)
      set_target_properties(${t} PROPERTIES SW_COVERAGE TRUE)
    endif()
  endforeach()
endfunction()

# True in <out> when target's link closure reaches lib.
function(_sw_reaches target lib out)
  set_property(GLOBAL PROPERTY _SW_QT_SEEN "")
  _sw_reaches_walk(${target} ${lib} found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(_sw_reaches_walk target lib out)
  set(${out} FALSE PARENT_SCOPE)
  get_property(seen GLOBAL PROPERTY _SW_QT_SEEN)
  if(target IN_LIST seen)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY _SW_QT_SEEN ${target})
  get_target_property(libs ${target} LINK_LIBRARIES)
  get_target_property(ilibs ${target} INTERFACE_LINK_LIBRARIES)
  foreach(l ${libs} ${ilibs})
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
    if(l STREQUAL lib)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(TARGET ${l} AND NOT l MATCHES "^Qt[0-9]*::")
      get_target_property(imported ${l} IMPORTED)
      if(NOT imported)
        _sw_reaches_walk(${l} ${lib} found)
        if(found)
          set(${out} TRUE PARENT_SCOPE)
          return()
        endif()
      endif()
    endif()
  endforeach()
endfunction()

# Precompiled headers, each built once by a small host library and reused by every target of
# its kind (the compile flags of host and users must match, so the kinds follow the flags):
# the test programs without Qt (the test framework), the test programs with Qt Widgets, each
# optimised or not, instrumented or not, and the UI libraries, with the fuzzers' coverage or
# without. Called once, after every folder is added.
set(SW_PCH_STD <algorithm> <array> <chrono> <cmath> <cstdint> <cstdio> <cstring> <filesystem>
    <fstream> <functional> <map> <memory> <optional> <set> <sstream> <string> <string_view>
    <thread> <utility> <vector>)
set(SW_PCH_QT <QAction> <QApplication> <QDialog> <QMainWindow> <QMdiArea> <QMdiSubWindow> <QMenu>
    <QWidget>)

function(sw_precompiled_headers)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  set(host_source ${PROJECT_SOURCE_DIR}/cmake/pch_host.cpp)
  # Imported targets are seen only in the folder that found them.
  find_package(Qt6 QUIET COMPONENTS Widgets)
  if(SW_TESTS)
    get_property(tests GLOBAL PROPERTY SW_TEST_TARGETS)
    foreach(t ${tests})
      _sw_reaches(${t} Qt6::Widgets qt)
      get_target_property(unoptimized ${t} SW_UNOPTIMIZED)
      get_target_property(uninstrumented ${t} SW_UNINSTRUMENTED)
      set(host sw_tests)
      if(qt)
        string(APPEND host _qt)
      endif()
      if(unoptimized)
        string(APPEND host _o0)
      endif()
      if(uninstrumented)
        string(APPEND host _plain)
      endif()
      string(APPEND host _pch)
      if(NOT TARGET ${host})
        # A library: the host's own object is never linked into a program.
        add_library(${host} STATIC ${host_source})
        target_link_libraries(${host} PRIVATE GTest::gtest GTest::gmock)
        sw_warnings(${host})
        if(unoptimized)
          target_compile_options(${host} PRIVATE -O0)
        endif()
        if(uninstrumented)
          sw_uninstrumented_driver(${host})
        endif()
        if(qt)
          target_link_libraries(${host} PRIVATE Qt6::Widgets)
          target_precompile_headers(${host} PRIVATE <gtest/gtest.h> <gmock/gmock.h>
                                    ${SW_PCH_QT} ${SW_PCH_STD})
        else()
          target_precompile_headers(${host} PRIVATE <gtest/gtest.h> <gmock/gmock.h>
                                    ${SW_PCH_STD})
        endif()
      endif()
      target_precompile_headers(${t} REUSE_FROM ${host})
    endforeach()
  endif()
  _sw_targets_in(${PROJECT_SOURCE_DIR} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(ui ${t} SW_UI)
    if(NOT type STREQUAL "STATIC_LIBRARY" OR NOT ui)
      continue()
    endif()
    _sw_reaches(${t} Qt6::Widgets qt)
    if(NOT qt)
      continue()
    endif()
    # The UI libraries a fuzz target links carry its coverage, so they get a host of their own.
    get_target_property(coverage ${t} SW_COVERAGE)
    set(ui_host sw_ui_pch)
    if(coverage)
      set(ui_host sw_ui_cov_pch)
    endif()
    if(NOT TARGET ${ui_host})
      add_library(${ui_host} STATIC ${host_source})
      target_link_libraries(${ui_host} PRIVATE Qt6::Widgets)
      sw_warnings(${ui_host})
      if(coverage)
        target_compile_options(${ui_host} PRIVATE -fsanitize=fuzzer-no-link)
      endif()
      target_precompile_headers(${ui_host} PRIVATE ${SW_PCH_QT} ${SW_PCH_STD})
    endif()
    target_precompile_headers(${t} REUSE_FROM ${ui_host})
  endforeach()
endfunction()
