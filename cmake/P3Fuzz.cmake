# Fuzz targets: fuzz/<layer>/<name>_fuzz.cpp, each defining
# <name>_fuzz::TestOneInput, with its seed corpus in tests/fixtures/fuzz/<name>/.
# The targets are built into two programs, each compiled in unity batches and
# linked once against the layers' libraries (a link per target cost more than
# the targets' own compiles): p3_base_fuzzers (the layers of
# P3_FUZZ_BASE_LAYERS) and p3_tree_fuzzers (the rest); the custom target
# p3_fuzzers builds both. Beside them the build makes a link <name>_fuzz per
# target to its program, and the name a program is started under picks the
# target (fuzz/target_choice.h), so each target is run as its own program.
# Every build has the CTest entry fuzz.<name> (label of the layer), which runs
# the target once on every corpus file. With P3_FUZZ=ON (clang) the programs
# are libFuzzer programs linked from the same instrumented library objects as
# the tests, the replay is the -runs=0 mode, and fuzz.<name>.run (label fuzz)
# runs the target for P3_FUZZ_SECONDS on a scratch copy of the corpus from a
# fixed seed. Otherwise they are plain programs built with replay_main.cpp.
# The targets are added at the end of the top-level configure step, so layers
# declared after the include get theirs too; a new target needs no edit here
# (its file defines the function in the namespace named after the file, as
# the others do).
set(P3_FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzz target runs under CTest when P3_FUZZ is ON")

if(P3_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "P3_FUZZ needs clang (configure with CXX=clang++)")
endif()

# The CTest entries of the targets of one layer, run through their links in
# the program's folder.
# The targets of these layers make a program of their own, p3_base_fuzzers,
# linking only their libraries; those of the layers above make p3_tree_fuzzers.
# libFuzzer walks every coverage counter of the program after each input: in
# one program of all targets the small, fast targets of the lower layers took
# 20-70 % more time an input, those of the tree layer and above 0-15 %.
set(P3_FUZZ_BASE_LAYERS platform base geom)

function(p3_add_fuzz_tests layer names)
  foreach(name ${names})
    set(prog ${P3_FUZZ_DIR}/${name}_fuzz)
    set(corpus ${CMAKE_SOURCE_DIR}/tests/fixtures/fuzz/${name})
    if(P3_FUZZ)
      set(work ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
      add_test(NAME fuzz.${name}
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=allocator_may_return_null=1
                ${prog} -runs=0 ${corpus})
      add_test(NAME fuzz.${name}.run
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=allocator_may_return_null=1
                ${prog} -max_total_time=${P3_FUZZ_SECONDS} -seed=1 -rss_limit_mb=2048
                -timeout=30 -print_final_stats=1 ${work} ${corpus})
      add_test(NAME fuzz.${name}.prepare COMMAND ${CMAKE_COMMAND} -E make_directory ${work})
      set_tests_properties(fuzz.${name}.prepare PROPERTIES FIXTURES_SETUP fuzzdir.${name} LABELS fuzz)
      set_tests_properties(fuzz.${name}.run PROPERTIES FIXTURES_REQUIRED fuzzdir.${name} LABELS fuzz)
    else()
      add_test(NAME fuzz.${name} COMMAND ${prog} ${corpus})
    endif()
    set_tests_properties(fuzz.${name} PROPERTIES LABELS ${layer})
  endforeach()
endfunction()

# The program of a group of targets (names, their sources and the libraries
# they link) with a link per target beside it.
function(p3_fuzz_program program names srcs libs)
  # The table of targets, rewritten only when the set of files changes.
  list(SORT names)
  set(decls "")
  set(rows "")
  foreach(name ${names})
    string(APPEND decls "namespace ${name}_fuzz {\nint TestOneInput(const uint8_t* data, size_t size);\n}\n")
    string(APPEND rows "    {\"${name}\", ${name}_fuzz::TestOneInput},\n")
  endforeach()
  list(LENGTH names count)
  set(table ${CMAKE_BINARY_DIR}/fuzz/${program}_table.cpp)
  file(CONFIGURE OUTPUT ${table} @ONLY CONTENT
"// Made by the build from the files fuzz/<layer>/<name>_fuzz.cpp.
#include \"target_choice.h\"

${decls}
namespace p3fuzz {
const char kFuzzProgram[] = \"${program}\";
const FuzzTarget kFuzzTargets[] = {
${rows}};
const size_t kFuzzTargetCount = ${count};
}  // namespace p3fuzz
")

  add_executable(${program} ${srcs} ${table} ${CMAKE_SOURCE_DIR}/fuzz/target_choice.cpp)
  set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${P3_FUZZ_DIR})
  target_include_directories(${program} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
  target_link_libraries(${program} PRIVATE ${libs})
  p3_unity(${program} ${P3_UNITY_BATCH})
  p3_source_paths(${program})
  if(P3_FUZZ)
    target_sources(${program} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/fuzzer_entry.cpp)
    target_compile_options(${program} PRIVATE -fsanitize=fuzzer)
    target_link_options(${program} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${program} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  endif()
  set(links)
  set(commands)
  foreach(name ${names})
    list(APPEND links ${P3_FUZZ_DIR}/${name}_fuzz)
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE_NAME:${program}> ${name}_fuzz)
  endforeach()
  add_custom_command(TARGET ${program} POST_BUILD ${commands}
    BYPRODUCTS ${links}
    WORKING_DIRECTORY ${P3_FUZZ_DIR} VERBATIM)
  add_dependencies(p3_fuzzers ${program})
endfunction()

function(p3_add_all_fuzzers)
  if(NOT P3_TESTS AND NOT P3_FUZZ)
    return()
  endif()
  # the programs and their links
  set(P3_FUZZ_DIR ${CMAKE_BINARY_DIR})
  if(CMAKE_RUNTIME_OUTPUT_DIRECTORY)
    set(P3_FUZZ_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  endif()
  add_custom_target(p3_fuzzers)
  foreach(group base tree)
    set(${group}_srcs)
    set(${group}_names)
    set(${group}_libs)
  endforeach()
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/fuzz/*)
  foreach(dir ${dirs})
    get_filename_component(layer ${dir} NAME)
    if(NOT IS_DIRECTORY ${dir} OR NOT TARGET p3_${layer})
      continue()
    endif()
    file(GLOB fsrcs CONFIGURE_DEPENDS ${dir}/*_fuzz.cpp)
    if(NOT fsrcs)
      continue()
    endif()
    set(group tree)
    if(layer IN_LIST P3_FUZZ_BASE_LAYERS)
      set(group base)
    endif()
    set(layer_names)
    foreach(src ${fsrcs})
      get_filename_component(exe ${src} NAME_WE)
      string(REGEX REPLACE "_fuzz$" "" name ${exe})
      list(APPEND layer_names ${name})
    endforeach()
    p3_add_fuzz_tests(${layer} "${layer_names}")
    list(APPEND ${group}_srcs ${fsrcs})
    list(APPEND ${group}_names ${layer_names})
    list(APPEND ${group}_libs p3_${layer})
    if(TARGET p3_${layer}_gui)
      list(APPEND ${group}_libs p3_${layer}_gui)  # loaders of pictures on QImage
    endif()
  endforeach()
  foreach(group base tree)
    if(${group}_srcs)
      p3_fuzz_program(p3_${group}_fuzzers "${${group}_names}" "${${group}_srcs}" "${${group}_libs}")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL p3_add_all_fuzzers)
