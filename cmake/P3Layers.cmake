# p3_add_layer(name [deps...] [PROGRAM exe] [NO_UNITY files...]): one
# subsystem, one line.
#   src/<name>/*.cpp          -> static library p3_<name> (links the deps)
#   src/<name>/main.cpp       -> with PROGRAM, the executable <exe> linking
#                                p3_<name> (its gui/ui parts: the window module)
#   src/<name>/gui/*.cpp      -> p3_<name>_gui, Qt Gui only (QImage, QPainter)
#   src/<name>/ui/*.cpp       -> p3_<name>_ui, Qt Widgets (only with P3_GUI)
#   tests/<name>/*_test.cpp   -> <name>_tests, with tests/<name>/gui/ when
#                                p3_<name>_gui exists; CTest label <name>
#   tests/<name>/ui/*_test.cpp   -> <name>_ui_tests (label <name>), only when
#                                p3_<name>_ui exists; Qt offscreen
#   tests/<name>/xvfb/*_test.cpp -> <name>_xvfb_tests (label xvfb), likewise:
#                                windows shown on a real X server; scripts/test
#                                runs them under xvfb-run, never offscreen;
#                                both link Qt Test and know P3_ARTIFACTS_DIR
#   bench/<name>/*_bench.cpp  -> <name>_bench (with P3_BENCH)
#   fuzz/<name>/*_fuzz.cpp    -> see P3Fuzz.cmake
# Sources are globbed, so a new file needs no edit here. The layer library
# itself never links Qt. A test discovered from an executable takes one
# label: CMake's test discovery flattens lists of labels.
#
# Unity builds (P3_UNITY, on by default) compile a target's sources in
# batches of P3_UNITY_BATCH (libraries, benchmarks) or P3_UNITY_TEST_BATCH
# (test executables) files. Two files that cannot share a translation unit
# (equal names in anonymous namespaces, file-level macros, `using namespace`
# clashes) are fixed by renaming, or a file is built on its own by naming it
# after NO_UNITY, relative to the source root:
#   p3_add_layer(forms spl NO_UNITY src/forms/x.cpp tests/forms/y_test.cpp)
# or anywhere else with p3_no_unity(<files...>). -DP3_UNITY=OFF builds every
# file on its own, which tells a unity clash from a real error.

option(P3_UNITY "Compile sources in unity batches" ON)
set(P3_UNITY_BATCH 32 CACHE STRING "Sources per unity batch in libraries and benchmarks")
set(P3_UNITY_TEST_BATCH 32 CACHE STRING "Sources per unity batch in test executables")
option(P3_PCH "Precompile the GoogleTest and Qt headers" ON)
option(P3_TESTS "Build the tests" ON)
set(P3_TEST_SHARDS 4 CACHE STRING "Processes the cases of one test executable run in")
# Test programs whose cases each run in a process of their own: the program's
# start-up and shutdown run in every case of app_tests, and what one leaves
# behind (archive counters, import caches) must not reach the next.
set(P3_TESTS_EACH_IN_A_PROCESS app_tests)
# Cases that take far longer than the rest of their program (measured at -j2
# under the sanitizers), as <program>:<Suite.Case>: each runs as a CTest test
# of its own (<program>.<Suite.Case>) and the program's shards run the other
# cases. GoogleTest deals cases to shards by their number, not their time: a
# shard holding such a case kept one core busy long after the program's other
# shards had ended. They are started first (COST), as their time is known.
# The hostile import sources: 13 CPU-s on one quiet core, 113 s at -j2 on a
# busy machine. The leak check over the heap's carved range: it scans all
# that the cases before it in its shard carved (3.2 s there, 0.4 s alone,
# 27 s at -j2 on a busy machine).
# (The leak check's case exists only in the instrumented build.)
set(P3_SLOW_TEST_CASES
  atlas_tests:QzDispatchTest.HostileSourcesFailQuicklyAndChangeNothing)
if(P3_SANITIZE)
  list(APPEND P3_SLOW_TEST_CASES platform_tests:Heap.ContainersOwnedByHeapObjectsAreNoLeaks)
endif()

# Files given relative to the source root are built outside unity batches.
function(p3_no_unity)
  foreach(f ${ARGN})
    set_source_files_properties(${CMAKE_SOURCE_DIR}/${f} DIRECTORY ${CMAKE_SOURCE_DIR}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

function(p3_unity target batch)
  if(P3_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
endfunction()

# Precompiled third-party headers; only for targets with more than one
# translation unit, where the header is parsed more than once.
set(P3_PCH_GTEST <gtest/gtest.h>)
set(P3_PCH_QTGUI <QtCore/QString> <QtCore/QByteArray> <QtGui/QImage> <QtGui/QPainter>)
set(P3_PCH_QTWIDGETS ${P3_PCH_QTGUI} <QtWidgets/QApplication> <QtWidgets/QWidget>
    <QtWidgets/QDialog> <QtWidgets/QMessageBox>)
# With clang one precompiled header serves every target of a kind (REUSE_FROM
# a holder target compiled with the same flags): every test program (GoogleTest
# and the standard headers the tests use most), every window test program
# (those and Qt Widgets and Qt Test) and every ui library (Qt Widgets), so
# that each unit of them, one-batch targets too, skips parsing those headers,
# for the price of three headers a build. GCC keeps a header per target: it
# rejects one made with other macro definitions.
set(P3_PCH_TESTS ${P3_PCH_GTEST} <algorithm> <cmath> <cstring> <filesystem> <fstream> <functional>
    <map> <memory> <optional> <random> <set> <sstream> <string> <vector>)
set(P3_PCH_WINDOW_TESTS ${P3_PCH_TESTS} ${P3_PCH_QTWIDGETS} <QtWidgets/QtWidgets> <QtTest/QTest>)
set(P3_PCH_SHARED OFF)
if(P3_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(P3_PCH_SHARED ON)
endif()

# clang's header stamps the time it was made, which no compiler cache can
# match again; CMake's dependencies already remake it when a header changes
function(p3_pch_flags target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

function(p3_pch target batch)
  if(NOT P3_PCH)
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  list(LENGTH srcs n)
  if(P3_UNITY AND n LESS_EQUAL batch)
    return()
  endif()
  if(NOT P3_UNITY AND n LESS 2)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${ARGN})
  p3_pch_flags(${target})
endfunction()

# The shared header of a kind (tests, window_tests, ui) for target, made by
# the holder p3_<kind>_headers on first use.
function(p3_shared_pch target kind)
  set(holder p3_${kind}_headers)
  if(NOT TARGET ${holder})
    if(kind STREQUAL "ui")
      add_library(${holder} OBJECT ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
      target_link_libraries(${holder} PRIVATE Qt6::Widgets)
      target_precompile_headers(${holder} PRIVATE ${P3_PCH_QTWIDGETS})
      # made with the ui libraries' optimisation level (clang refuses a
      # header made with another: __OPTIMIZE__)
      if(P3_UI_COMPILE_OPTIONS)
        target_compile_options(${holder} PRIVATE ${P3_UI_COMPILE_OPTIONS})
      endif()
    else()
      # objects only: nothing links the holder, it is there for its header
      # (a program here was an instrumented link of its own for nothing);
      # position-independent like its users (see -fPIC below)
      add_library(${holder} OBJECT ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
      target_link_libraries(${holder} PRIVATE GTest::gtest GTest::gtest_main)
      if(kind STREQUAL "window_tests")
        p3_find_qt_test()
        target_link_libraries(${holder} PRIVATE Qt6::Widgets Qt6::Test)
        target_precompile_headers(${holder} PRIVATE ${P3_PCH_WINDOW_TESTS})
      else()
        target_precompile_headers(${holder} PRIVATE ${P3_PCH_TESTS})
      endif()
      if(P3_TEST_COMPILE_OPTIONS)
        target_compile_options(${holder} PRIVATE ${P3_TEST_COMPILE_OPTIONS})
      endif()
      p3_source_paths(${holder})
      target_compile_options(${holder} PRIVATE -fPIC)
    endif()
    p3_pch_flags(${holder})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${holder})
  p3_pch_flags(${target})
  if(NOT kind STREQUAL "ui")
    # Qt's targets make the programs that link them position-independent
    # code (-fPIC after CMake's -fPIE), and a header is used only with the
    # flags it was made with: every test program and the holder take -fPIC
    target_compile_options(${target} PRIVATE -fPIC)
  endif()
endfunction()

# The logic libraries carry the fuzzers' coverage feedback when P3_FUZZ is on:
# the tests and the fuzz targets link the same objects.
function(p3_layer_library target)
  add_library(${target} STATIC ${ARGN})
  p3_unity(${target} ${P3_UNITY_BATCH})
  if(P3_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# Tests and benchmarks name the source tree's fixtures and data and the
# build's artifacts and programs through tests/source_paths.h (P3_FIXTURES,
# P3_DATA, P3_ARTIFACTS_DIR, P3R_EXE, ...), which finds them when the program
# runs: no compile names an absolute path, so the compiler cache serves a
# fresh clone too. Called after p3_pch: the header joins a precompiled one.
file(RELATIVE_PATH P3_SOURCE_FROM_BUILD ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
if(P3_SOURCE_FROM_BUILD STREQUAL "")
  set(P3_SOURCE_FROM_BUILD .)
endif()
function(p3_source_paths target)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE P3_SOURCE_FROM_BUILD="${P3_SOURCE_FROM_BUILD}")
  get_target_property(pch ${target} PRECOMPILE_HEADERS)
  if(pch)
    target_precompile_headers(${target} PRIVATE <source_paths.h>)
  else()
    target_compile_options(${target} PRIVATE "SHELL:-include source_paths.h")
  endif()
endfunction()

# The tests' regular expressions (tests/text_patterns.h), made on first use:
# the standard library's <regex> is compiled in this one unit, not again in
# every test unit that checks a text by a pattern (some 25 CPU-s a build).
function(p3_text_patterns target)
  # and the program's end that waits for threads still ending
  # (tests/process_end.cpp): an object of every test program, so that its
  # registration runs before the tests
  if(NOT TARGET p3_test_process_end)
    add_library(p3_test_process_end OBJECT ${CMAKE_SOURCE_DIR}/tests/process_end.cpp)
    target_link_libraries(p3_test_process_end PUBLIC p3_platform)
    if(P3_TEST_COMPILE_OPTIONS)
      target_compile_options(p3_test_process_end PRIVATE ${P3_TEST_COMPILE_OPTIONS})
    endif()
  endif()
  target_link_libraries(${target} PRIVATE p3_test_process_end)
  if(NOT TARGET p3_text_patterns)
    add_library(p3_text_patterns STATIC ${CMAKE_SOURCE_DIR}/tests/text_patterns.cpp)
    if(P3_TEST_COMPILE_OPTIONS)
      target_compile_options(p3_text_patterns PRIVATE ${P3_TEST_COMPILE_OPTIONS})
    endif()
  endif()
  target_link_libraries(${target} PRIVATE p3_text_patterns)
endfunction()

function(p3_test_executable target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL;ENVIRONMENT;SHARDS" "SOURCES;LIBS;PCH")
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBS} GTest::gtest GTest::gtest_main)
  # Linked at a fixed address: a position-independent test program (some
  # 60 MB instrumented) had the loader write 450-650 thousand relocations
  # into its data at every start, about 0.04 CPU-s a process, 3 % of the
  # short entries (the cases of app_tests each start one). Its objects stay
  # position-independent code (the precompiled headers and Qt's headers
  # want that); only the link changes.
  target_link_options(${target} PRIVATE -no-pie)
  p3_text_patterns(${target})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  p3_unity(${target} ${P3_UNITY_TEST_BATCH})
  if(P3_PCH_SHARED AND arg_PCH)
    p3_shared_pch(${target} window_tests)
  elseif(P3_PCH_SHARED)
    p3_shared_pch(${target} tests)
  else()
    p3_pch(${target} ${P3_UNITY_TEST_BATCH} ${P3_PCH_GTEST} ${arg_PCH})
  endif()
  p3_source_paths(${target})
  if(P3_TEST_COMPILE_OPTIONS)
    target_compile_options(${target} PRIVATE ${P3_TEST_COMPILE_OPTIONS})
  endif()
  # The cases run in a few processes (GoogleTest's shards, one CTest test
  # each: <target>.<i>), never a process per case: an instrumented process
  # takes a second or more to start, most of the suite's time on a busy
  # machine. An executable of fewer sources gets as many shards as it has
  # sources, unless SHARDS asks for more (cases that mostly wait on other
  # programs they start).
  if(target IN_LIST P3_TESTS_EACH_IN_A_PROCESS)
    set(props LABELS ${arg_LABEL})
    if(arg_ENVIRONMENT)
      list(APPEND props ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
    return()
  endif()
  list(LENGTH arg_SOURCES nsrc)
  if(arg_SHARDS)
    set(nsrc ${arg_SHARDS})
  endif()
  set(shards ${P3_TEST_SHARDS})
  if(nsrc LESS shards)
    set(shards ${nsrc})
  endif()
  # Window tests each on an X display of its own (scripts/with_xvfb): the
  # tests that read the screen back or take a screenshot of it never see
  # another's windows, and two of them run side by side.
  set(display)
  if(arg_LABEL STREQUAL "xvfb")
    set(display ${CMAKE_SOURCE_DIR}/scripts/with_xvfb)
  endif()
  set(alone)
  foreach(entry ${P3_SLOW_TEST_CASES})
    if(entry MATCHES "^${target}:(.+)$")
      list(APPEND alone ${CMAKE_MATCH_1})
    endif()
  endforeach()
  set(rest)
  if(alone)
    list(JOIN alone ":" skipped)
    set(rest --gtest_filter=-${skipped})
  endif()
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${target}.${i} COMMAND ${display} $<TARGET_FILE:${target}> --gtest_brief=1 ${rest})
    set_tests_properties(${target}.${i} PROPERTIES LABELS ${arg_LABEL}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i};${arg_ENVIRONMENT}")
  endforeach()
  # a case named here that the program no longer has runs nothing: a failure
  foreach(c ${alone})
    add_test(NAME ${target}.${c} COMMAND ${display} $<TARGET_FILE:${target}> --gtest_brief=1 --gtest_filter=${c})
    set_tests_properties(${target}.${c} PROPERTIES LABELS ${arg_LABEL}
      FAIL_REGULAR_EXPRESSION "PASSED  \\] 0 tests" COST 100)
    if(arg_ENVIRONMENT)
      set_tests_properties(${target}.${c} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
  endforeach()
endfunction()

# Qt Test, without the two definitions its imported target gives every user:
# the absolute build and source folders (QT_TESTCASE_BUILDDIR and
# QT_TESTCASE_SOURCEDIR, read only by QFINDTESTDATA and QTEST_MAIN, which no
# test uses; they find their files through tests/source_paths.h), which made
# every window test unit miss the compiler cache in another clone.
macro(p3_find_qt_test)
  find_package(Qt6 COMPONENTS Test REQUIRED)
  set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)
endmacro()

# moc (CMake's AUTOMOC) runs for a target only when one of the given files
# declares a Qt object (Q_OBJECT): elsewhere it would add a scan step and an
# empty unit to compile to every build. The files are read when CMake
# configures: the first Q_OBJECT in a target that had none wants a new
# configure (touch CMakeLists.txt), else the link misses its meta-object.
#
# moc is run with our own include folders only (those in the source and the
# build tree), none of the system's (the standard library, Qt), which CMake
# adds to its include path: moc reads every header a header includes, some
# 400 files of the standard library and Qt Widgets behind one of ours, and
# wrote the same code without them (checked for every header of the ui
# libraries and every test source that declares a Qt object) in a fortieth
# of the time. The one line it leaves out is an #include a Qt header asks
# for in the output of every class whose header reaches it (Q_MOC_INCLUDE:
# <QtGui/qtextcursor.h> behind QTextDocument), which none of ours uses: a
# class with a signal, slot or property of such a type needs it complete in
# its moc output, which then fails to compile until the class's header
# includes it.
function(p3_automoc target)
  foreach(f ${ARGN})
    file(STRINGS ${f} objects REGEX "Q_OBJECT")
    if(objects)
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
      if(TARGET Qt6::moc)
        p3_moc_launcher(moc)
        set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${moc})
      endif()
      return()
    endif()
  endforeach()
endfunction()

# A library's moc output joins its unity batch instead of being a unit of its
# own (CMake's mocs_compilation.cpp): that unit parsed Qt Widgets and the
# library's headers once more for a few hundred lines of generated code, some
# 6-9 CPU-s a library at -O2 (the seven ui libraries took about 20 CPU-s less
# cold with it in their batches). The batch includes it
# through <target>_mocs.cpp, written in the build folder at configure time
# (named relative to it, so the unit hits the compiler cache in any clone),
# and the generated unit itself is left out of the build.
function(p3_moc_in_batch target)
  get_target_property(automoc ${target} AUTOMOC)
  get_target_property(unity ${target} UNITY_BUILD)
  if(NOT automoc OR NOT unity)
    return()
  endif()
  set(mocs ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp)
  set(wrapper ${CMAKE_CURRENT_BINARY_DIR}/${target}_mocs.cpp)
  file(CONFIGURE OUTPUT ${wrapper} CONTENT "// moc's output for ${target}, compiled in its unity batch
#include \"${target}_autogen/mocs_compilation.cpp\"
")
  target_sources(${target} PRIVATE ${wrapper})
  set_source_files_properties(${mocs} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()

# The moc launcher (made in the build folder at configure time): Qt's moc
# with the include folders outside the source and the build tree left out
# of its arguments.
function(p3_moc_launcher out)
  set(launcher ${CMAKE_BINARY_DIR}/p3_moc)
  get_target_property(moc Qt6::moc IMPORTED_LOCATION)
  if(NOT moc)
    get_target_property(moc Qt6::moc IMPORTED_LOCATION_RELEASE)
  endif()
  set(src ${CMAKE_SOURCE_DIR})
  set(bin ${CMAKE_BINARY_DIR})
  file(CONFIGURE OUTPUT ${launcher}.in CONTENT [==[#!/usr/bin/env bash
# Qt's moc with our own include folders only (cmake/P3Layers.cmake)
args=()
for a in "$@"; do
  case $a in
    -I"@src@" | -I"@src@"/* | -I"@bin@" | -I"@bin@"/*) args+=("$a") ;;
    -I?*) ;;
    *) args+=("$a") ;;
  esac
done
exec "@moc@" "${args[@]}"
]==] @ONLY)
  file(COPY_FILE ${launcher}.in ${launcher} ONLY_IF_DIFFERENT)
  file(CHMOD ${launcher} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
  set(${out} ${launcher} PARENT_SCOPE)
endfunction()

# Window tests drive widgets with Qt Test (a test object's moc output is
# included as <source>.moc) and leave screenshots under <build>/artifacts.
function(p3_window_tests target)
  p3_find_qt_test()
  target_link_libraries(${target} PRIVATE Qt6::Test)
  get_target_property(srcs ${target} SOURCES)
  p3_automoc(${target} ${srcs})
endfunction()

function(p3_add_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PROGRAM" "NO_UNITY")
  set(deps ${arg_UNPARSED_ARGUMENTS})
  p3_no_unity(${arg_NO_UNITY})

  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  set(mainsrc ${CMAKE_SOURCE_DIR}/src/${name}/main.cpp)
  if(arg_PROGRAM)
    list(REMOVE_ITEM srcs ${mainsrc})
  endif()
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  p3_layer_library(p3_${name} ${srcs})
  target_include_directories(p3_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  foreach(d ${deps})
    target_link_libraries(p3_${name} PUBLIC p3_${d})
  endforeach()

  # Files under gui/ form p3_<name>_gui, which links Qt Gui only (QImage,
  # QPainter, the clipboard): usable without widgets, e.g. in batch runs.
  file(GLOB guisrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/gui/*.cpp)
  if(guisrcs AND Qt6_FOUND)
    add_library(p3_${name}_gui STATIC ${guisrcs})
    target_link_libraries(p3_${name}_gui PUBLIC p3_${name} Qt6::Gui)
    p3_unity(p3_${name}_gui ${P3_UNITY_BATCH})
    p3_pch(p3_${name}_gui ${P3_UNITY_BATCH} ${P3_PCH_QTGUI})
  endif()

  file(GLOB uisrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/ui/*.cpp)
  if(uisrcs AND P3_GUI AND Qt6_FOUND)
    add_library(p3_${name}_ui STATIC ${uisrcs})
    target_link_libraries(p3_${name}_ui PUBLIC p3_${name} Qt6::Widgets)
    if(P3_UI_COMPILE_OPTIONS)
      target_compile_options(p3_${name}_ui PRIVATE ${P3_UI_COMPILE_OPTIONS})
    endif()
    if(TARGET p3_${name}_gui)
      target_link_libraries(p3_${name}_ui PUBLIC p3_${name}_gui)
    endif()
    file(GLOB uihdrs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/ui/*.h)
    p3_automoc(p3_${name}_ui ${uihdrs})
    p3_unity(p3_${name}_ui ${P3_UNITY_BATCH})
    p3_moc_in_batch(p3_${name}_ui)
    if(P3_PCH_SHARED)
      p3_shared_pch(p3_${name}_ui ui)
    else()
      p3_pch(p3_${name}_ui ${P3_UNITY_BATCH} ${P3_PCH_QTWIDGETS})
    endif()
  endif()

  # The program links the layer library only: its gui and ui parts go into
  # the window module the program opens on first use (CMakeLists.txt,
  # p3r_windows).
  if(arg_PROGRAM)
    add_executable(${arg_PROGRAM} ${mainsrc})
    target_link_libraries(${arg_PROGRAM} PRIVATE p3_${name})
  endif()

  if(P3_TESTS)
    file(GLOB tsrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*_test.cpp)
    set(tlibs p3_${name})
    if(TARGET p3_${name}_gui)
      file(GLOB gtsrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/gui/*_test.cpp)
      list(APPEND tsrcs ${gtsrcs})
      list(APPEND tlibs p3_${name}_gui)
    endif()
    if(tsrcs)
      p3_test_executable(${name}_tests SOURCES ${tsrcs} LIBS ${tlibs} LABEL ${name}
        ENVIRONMENT QT_QPA_PLATFORM=offscreen)
    endif()
    if(TARGET p3_${name}_ui)
      file(GLOB utsrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/ui/*_test.cpp)
      if(utsrcs)
        p3_test_executable(${name}_ui_tests SOURCES ${utsrcs} LIBS p3_${name}_ui
          LABEL ${name} PCH ${P3_PCH_QTWIDGETS} ENVIRONMENT QT_QPA_PLATFORM=offscreen)
        p3_window_tests(${name}_ui_tests)
      endif()
      file(GLOB xtsrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/xvfb/*_test.cpp)
      if(xtsrcs)
        p3_test_executable(${name}_xvfb_tests SOURCES ${xtsrcs} LIBS p3_${name}_ui
          LABEL xvfb PCH ${P3_PCH_QTWIDGETS})
        p3_window_tests(${name}_xvfb_tests)
      endif()
    endif()
  endif()

  if(P3_BENCH)
    file(GLOB bsrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/${name}/*_bench.cpp)
    if(bsrcs)
      add_executable(${name}_bench ${bsrcs})
      target_link_libraries(${name}_bench PRIVATE p3_${name} benchmark::benchmark benchmark::benchmark_main)
      if(P3_TEST_COMPILE_OPTIONS)
        target_compile_options(${name}_bench PRIVATE ${P3_TEST_COMPILE_OPTIONS})
      endif()
      p3_unity(${name}_bench ${P3_UNITY_BATCH})
      p3_source_paths(${name}_bench)
    endif()
  endif()
endfunction()
