# p3_add_layer(name [deps...]): builds src/<name>/*.cpp into the static library
# p3_<name>, tests/<name>/*_test.cpp into <name>_tests (CTest label <name>),
# bench/<name>/*_bench.cpp into <name>_bench. Sources are globbed so that a new
# file needs no edit here. Files under a ui/ sub-folder go to p3_<name>_ui,
# which links Qt Widgets; the layer library itself never does.
function(p3_add_layer name)
  set(deps ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(p3_${name} STATIC ${srcs})
  target_include_directories(p3_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  foreach(d ${deps})
    target_link_libraries(p3_${name} PUBLIC p3_${d})
  endforeach()

  file(GLOB uisrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/ui/*.cpp)
  if(uisrcs AND P3_GUI AND Qt6_FOUND)
    add_library(p3_${name}_ui STATIC ${uisrcs})
    target_link_libraries(p3_${name}_ui PUBLIC p3_${name} Qt6::Widgets)
    set_target_properties(p3_${name}_ui PROPERTIES AUTOMOC ON)
  endif()

  file(GLOB tsrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*_test.cpp)
  if(tsrcs)
    add_executable(${name}_tests ${tsrcs})
    target_link_libraries(${name}_tests PRIVATE p3_${name} GTest::gtest GTest::gtest_main)
    if(TARGET p3_${name}_ui)
      target_link_libraries(${name}_tests PRIVATE p3_${name}_ui)
    endif()
    target_include_directories(${name}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${name}_tests PRIVATE
      P3_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures" P3_DATA="${CMAKE_SOURCE_DIR}/data")
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${name} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()

  if(P3_BENCH)
    file(GLOB bsrcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/${name}/*_bench.cpp)
    if(bsrcs)
      add_executable(${name}_bench ${bsrcs})
      target_link_libraries(${name}_bench PRIVATE p3_${name} benchmark::benchmark benchmark::benchmark_main)
    endif()
  endif()
endfunction()
