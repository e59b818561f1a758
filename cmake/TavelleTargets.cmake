# One library target per folder. Sources are globbed so that new files need no
# CMake edits; CONFIGURE_DEPENDS re-globs on every build.
#
#   tavelle_library(NAME scene DIR scene DEPS util gfx [EXCLUDE_DIRS view] [PCH <hdr>...] [PCH_FROM <target>]
#                   [OPTIMISED] [UNITY])
#   tavelle_test(NAME scene DIR tests/scene DEPS scene [PCH <hdr>...])
#
# Build cost: every translation unit of a target gets the standard headers
# below (and the target's own PCH list: only third-party headers, so that a
# fresh clone in another folder still hits the compiler cache) from one
# precompiled header. In the sanitizer tree, code is compiled without
# optimisation: with AddressSanitizer and UBSan instrumentation, -O1 cost
# about half again as much compile time as -O0, and the tests find the same
# faults either way. Libraries whose pixel loops the tests lean on say
# OPTIMISED and keep the tree's level, so the test run stays short.
option(TAVELLE_PCH "Precompile the standard and heavy third-party headers per target" ON)
option(TAVELLE_FAST_SANITIZE "Compile at -O0 in the sanitizer tree (except OPTIMISED libraries)" ON)
set(TAVELLE_PCH_COMMON
  <algorithm> <array> <cmath> <cstddef> <cstdint> <cstring> <functional> <limits> <map>
  <memory> <optional> <set> <string> <string_view> <unordered_map> <utility> <vector>)

option(TAVELLE_UNITY_TESTS "Compile each test executable's sources in batches (unity builds)" ON)
set(TAVELLE_UNITY_BATCH 8 CACHE STRING "Test sources per unity batch")
option(TAVELLE_UNITY_LIBS "Compile the sources of libraries that say UNITY in batches" ON)

function(tavelle_precompile target)
  if(TAVELLE_PCH)
    target_precompile_headers(${target} PRIVATE ${TAVELLE_PCH_COMMON} ${ARGN})
  endif()
endfunction()

# Unity batches of TAVELLE_UNITY_BATCH sources each, written into the build
# tree. They include their sources by paths relative to the source root (CMake's
# own unity files use absolute paths), so a fresh clone in another folder
# compiles the same text and hits the compiler cache. The sources stay in the
# target as headers, for IDEs.
function(tavelle_unity_batches target srcs_var)
  set(srcs ${${srcs_var}})
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity)
  set(batches)
  set(content "")
  set(count 0)
  set(index 0)
  list(LENGTH cpps total)
  set(seen 0)
  foreach(src ${cpps})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    string(APPEND content "#include \"${rel}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR seen "${seen} + 1")
    if(count EQUAL TAVELLE_UNITY_BATCH OR seen EQUAL total)
      set(batch ${dir}/unity_${index}.cpp)
      set(old "")
      if(EXISTS ${batch})
        file(READ ${batch} old)
      endif()
      if(NOT old STREQUAL content)
        file(WRITE ${batch} "${content}")
      endif()
      list(APPEND batches ${batch})
      set(content "")
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  # Batches left over from a larger folder would otherwise linger unused.
  file(GLOB stale ${dir}/unity_*.cpp)
  list(REMOVE_ITEM stale ${batches})
  if(stale)
    file(REMOVE ${stale})
  endif()
  set_source_files_properties(${cpps} PROPERTIES HEADER_FILE_ONLY ON)
  set(${srcs_var} ${srcs} ${batches} PARENT_SCOPE)
endfunction()

function(tavelle_library)
  cmake_parse_arguments(L "OPTIMISED;UNITY" "NAME;DIR;PCH_FROM" "DEPS;EXCLUDE_DIRS;PCH" ${ARGN})
  tavelle_layer(${L_NAME} ${L_DIR})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${L_DIR}/*.cpp ${CMAKE_SOURCE_DIR}/${L_DIR}/*.h)
  foreach(ex ${L_EXCLUDE_DIRS})
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${L_DIR}/${ex}/")
  endforeach()
  list(FILTER srcs INCLUDE REGEX "\\.(cpp|h)$")
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(cpps)
    # Large libraries of many small sources that all parse the same heavy
    # headers compile in batches: the header parsing and template
    # instantiation is paid once a batch instead of once a source.
    if(L_UNITY AND TAVELLE_UNITY_LIBS)
      tavelle_unity_batches(${L_NAME} srcs)
    endif()
    add_library(${L_NAME} STATIC ${srcs})
    if(L_UNITY AND TAVELLE_UNITY_LIBS)
      target_compile_options(${L_NAME} PRIVATE -Wno-subobject-linkage)
    endif()
    target_include_directories(${L_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${L_NAME} PUBLIC ${L_DEPS})
    # PCH_FROM reuses another library's precompiled header instead of building
    # one more: the libraries of one folder split into several targets
    # (scene/) share one, which works because they compile with one set of
    # options.
    if(L_PCH_FROM AND TAVELLE_PCH)
      target_precompile_headers(${L_NAME} REUSE_FROM ${L_PCH_FROM})
    else()
      tavelle_precompile(${L_NAME} ${L_PCH})
    endif()
    if(TAVELLE_SANITIZE AND TAVELLE_FAST_SANITIZE AND NOT L_OPTIMISED)
      target_compile_options(${L_NAME} PRIVATE -O0)
    endif()
  else()
    # A folder without sources yet still gives a target others can link.
    add_library(${L_NAME} INTERFACE)
    target_include_directories(${L_NAME} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${L_NAME} INTERFACE ${L_DEPS})
  endif()
endfunction()

function(tavelle_test)
  cmake_parse_arguments(T "" "NAME;DIR" "DEPS;EXCLUDE_DIRS;PCH" ${ARGN})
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
  if(TAVELLE_UNITY_TESTS)
    tavelle_unity_batches(${T_NAME}_tests srcs)
  endif()
  add_executable(${T_NAME}_tests ${srcs})
  if(TAVELLE_UNITY_TESTS)
    # GCC takes a batched source for a header and would warn about every
    # fixture whose base class lives in an anonymous namespace.
    target_compile_options(${T_NAME}_tests PRIVATE -Wno-subobject-linkage)
  endif()
  target_link_libraries(${T_NAME}_tests PRIVATE ${T_DEPS} testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  if(TAVELLE_SANITIZE AND TAVELLE_FAST_SANITIZE)
    target_compile_options(${T_NAME}_tests PRIVATE -O0)
  endif()
  tavelle_precompile(${T_NAME}_tests <gtest/gtest.h> ${T_PCH})
  gtest_discover_tests(${T_NAME}_tests
    PROPERTIES LABELS ${T_NAME}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TAVELLE_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# Include direction, kept at build time. Every library registers the folder its
# sources live in (tavelle_library does; a library made by hand calls
# tavelle_layer). After all targets exist, tavelle_check_layers() gives each
# one a check that runs before it compiles: a source may include headers of
# its own folder and of the libraries it links; within one top-level folder
# (the scene/ layers, photodoc/, ui/, canvas/) only those it links directly,
# so that a folder split into layer libraries keeps its order; across
# top-level folders anything below it in its link closure. The build stops
# with the offending lines otherwise. Linking alone cannot tell, since every
# header is reachable from the source root.
#
#   tavelle_layer(app_model app [SKIP main.cpp ...])   (SKIP: files of another target, by folder-relative path)
function(tavelle_layer target dir)
  cmake_parse_arguments(Y "" "" "SKIP" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TAVELLE_LAYER_TARGETS ${target})
  set_property(GLOBAL PROPERTY TAVELLE_LAYER_DIR_${target} ${dir})
  set_property(GLOBAL PROPERTY TAVELLE_LAYER_SKIP_${target} ${Y_SKIP})
endfunction()

# The link dependencies of a target that are targets of this build, with
# aggregates (interface libraries nobody registered, such as `scene`) replaced
# by their members.
function(_tavelle_layer_deps target out)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(deps ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(deps ${target} LINK_LIBRARIES)
  endif()
  set(result)
  foreach(d IN LISTS deps)
    if(NOT TARGET ${d})
      continue()
    endif()
    get_target_property(imported ${d} IMPORTED)
    if(imported)
      continue()
    endif()
    get_property(registered GLOBAL PROPERTY TAVELLE_LAYER_DIR_${d} SET)
    if(registered)
      list(APPEND result ${d})
    else()
      _tavelle_layer_deps(${d} members)
      list(APPEND result ${members})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(tavelle_check_layers)
  get_property(targets GLOBAL PROPERTY TAVELLE_LAYER_TARGETS)
  set(owners)
  foreach(t IN LISTS targets)
    get_property(d GLOBAL PROPERTY TAVELLE_LAYER_DIR_${t})
    list(APPEND owners ${d})
  endforeach()
  list(REMOVE_DUPLICATES owners)
  string(REPLACE ";" "," owners_arg "${owners}")
  foreach(t IN LISTS targets)
    get_property(dir GLOBAL PROPERTY TAVELLE_LAYER_DIR_${t})
    string(REGEX MATCH "^[^/]+" top "${dir}")
    _tavelle_layer_deps(${t} direct)
    # The link closure, breadth first.
    set(closure ${direct})
    set(queue ${direct})
    while(queue)
      list(POP_FRONT queue d)
      _tavelle_layer_deps(${d} next)
      foreach(n IN LISTS next)
        if(NOT n IN_LIST closure)
          list(APPEND closure ${n})
          list(APPEND queue ${n})
        endif()
      endforeach()
    endwhile()
    set(allowed ${dir})
    foreach(d IN LISTS closure)
      get_property(dd GLOBAL PROPERTY TAVELLE_LAYER_DIR_${d})
      string(REGEX MATCH "^[^/]+" dtop "${dd}")
      if(dtop STREQUAL top AND NOT d IN_LIST direct)
        continue()
      endif()
      list(APPEND allowed ${dd})
    endforeach()
    list(REMOVE_DUPLICATES allowed)
    string(REPLACE ";" "," allowed_arg "${allowed}")
    get_property(skip GLOBAL PROPERTY TAVELLE_LAYER_SKIP_${t})
    string(REPLACE ";" "," skip_arg "${skip}")
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
    set(stamp ${CMAKE_BINARY_DIR}/layer_checks/${t}.stamp)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DDIR=${dir} -DOWNERS=${owners_arg}
              -DALLOWED=${allowed_arg} "-DSKIP=${skip_arg}" -DSTAMP=${stamp} -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
      DEPENDS ${srcs} ${CMAKE_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
      COMMENT "Checking what ${dir} includes"
      VERBATIM)
    add_custom_target(${t}_layer_check DEPENDS ${stamp})
    add_dependencies(${t} ${t}_layer_check)
  endforeach()
endfunction()
