# Fuzz targets: fuzz/<layer>/<name>_fuzz.cpp, each defining
# LLVMFuzzerTestOneInput, with its seed corpus in tests/fixtures/fuzz/<name>/.
# Every build has the CTest entry fuzz.<name> (label of the layer), which runs
# the target once on every corpus file. With P3_FUZZ=ON (clang) each target is
# a libFuzzer program linked from the same instrumented library objects as the
# tests, the replay is its -runs=0 mode, and fuzz.<name>.run (label fuzz) runs
# it for P3_FUZZ_SECONDS on a scratch copy of the corpus from a fixed seed.
# Otherwise each is a plain program built with replay_main.cpp. The targets
# are added at the end of the top-level configure step, so layers declared
# after the include get theirs too; a new target needs no edit here.
set(P3_FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzz target runs under CTest when P3_FUZZ is ON")

if(P3_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "P3_FUZZ needs clang (configure with CXX=clang++)")
endif()

add_custom_target(p3_fuzzers)

function(p3_add_fuzzers layer)
  if(NOT P3_TESTS AND NOT P3_FUZZ)
    return()
  endif()
  file(GLOB fsrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/${layer}/*_fuzz.cpp)
  if(NOT fsrcs)
    return()
  endif()
  foreach(src ${fsrcs})
    get_filename_component(exe ${src} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" name ${exe})
    set(corpus ${CMAKE_SOURCE_DIR}/tests/fixtures/fuzz/${name})
    add_executable(${exe} ${src})
    target_link_libraries(${exe} PRIVATE p3_${layer})
    if(TARGET p3_${layer}_gui)
      target_link_libraries(${exe} PRIVATE p3_${layer}_gui)  # loaders of pictures on QImage
    endif()
    add_dependencies(p3_fuzzers ${exe})
    if(P3_FUZZ)
      target_compile_options(${exe} PRIVATE -fsanitize=fuzzer)
      target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
      set(work ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
      add_test(NAME fuzz.${name}
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=allocator_may_return_null=1
                $<TARGET_FILE:${exe}> -runs=0 ${corpus})
      add_test(NAME fuzz.${name}.run
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=allocator_may_return_null=1
                $<TARGET_FILE:${exe}> -max_total_time=${P3_FUZZ_SECONDS} -seed=1 -rss_limit_mb=2048
                -timeout=10 -print_final_stats=1 ${work} ${corpus})
      add_test(NAME fuzz.${name}.prepare COMMAND ${CMAKE_COMMAND} -E make_directory ${work})
      set_tests_properties(fuzz.${name}.prepare PROPERTIES FIXTURES_SETUP fuzzdir.${name} LABELS fuzz)
      set_tests_properties(fuzz.${name}.run PROPERTIES FIXTURES_REQUIRED fuzzdir.${name} LABELS fuzz)
    else()
      target_sources(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
      add_test(NAME fuzz.${name} COMMAND ${exe} ${corpus})
    endif()
    set_tests_properties(fuzz.${name} PROPERTIES LABELS ${layer})
  endforeach()
endfunction()

function(p3_add_all_fuzzers)
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/fuzz/*)
  foreach(dir ${dirs})
    get_filename_component(layer ${dir} NAME)
    if(IS_DIRECTORY ${dir} AND TARGET p3_${layer})
      p3_add_fuzzers(${layer})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL p3_add_all_fuzzers)
