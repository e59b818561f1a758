# One library target per folder. Sources are globbed so that new files need no
# CMake edits; CONFIGURE_DEPENDS re-globs on every build.
#
#   tavelle_library(NAME scene DIR scene DEPS util gfx [EXCLUDE_DIRS view])
#   tavelle_test(NAME scene DIR tests/scene DEPS scene)
function(tavelle_library)
  cmake_parse_arguments(L "" "NAME;DIR" "DEPS;EXCLUDE_DIRS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${L_DIR}/*.cpp ${CMAKE_SOURCE_DIR}/${L_DIR}/*.h)
  foreach(ex ${L_EXCLUDE_DIRS})
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${L_DIR}/${ex}/")
  endforeach()
  list(FILTER srcs INCLUDE REGEX "\\.(cpp|h)$")
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(cpps)
    add_library(${L_NAME} STATIC ${srcs})
    target_include_directories(${L_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${L_NAME} PUBLIC ${L_DEPS})
  else()
    # A folder without sources yet still gives a target others can link.
    add_library(${L_NAME} INTERFACE)
    target_include_directories(${L_NAME} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${L_NAME} INTERFACE ${L_DEPS})
  endif()
endfunction()

function(tavelle_test)
  cmake_parse_arguments(T "" "NAME;DIR" "DEPS;EXCLUDE_DIRS" ${ARGN})
  if(NOT TAVELLE_TESTS)
    return()
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${T_DIR}/*.cpp ${CMAKE_SOURCE_DIR}/${T_DIR}/*.h)
  foreach(ex ${T_EXCLUDE_DIRS})
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${T_DIR}/${ex}/")
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${T_NAME}_tests ${srcs})
  target_link_libraries(${T_NAME}_tests PRIVATE ${T_DEPS} testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${T_NAME}_tests
    PROPERTIES LABELS ${T_NAME}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TAVELLE_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()
