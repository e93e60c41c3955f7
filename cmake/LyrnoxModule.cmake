# lyrnox_module(NAME) makes a static library from every .cpp in the calling folder
# (subfolders included), with the src/ folder as its include root. Every module but base
# itself links base.
function(lyrnox_module name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(NOT name STREQUAL "lyrnox_base")
    target_link_libraries(${name} PUBLIC lyrnox_base)
  endif()
endfunction()

# lyrnox_tests(NAME SOURCES... LIBS...) adds one GoogleTest executable registered with ctest.
function(lyrnox_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
