# One static library per folder. Sources are found by globbing, so adding a unit is adding a file.
# ostrel_library(NAME DIRS dir... [EXCLUDE regex] LIBS lib...)
function(ostrel_library name)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DIRS;LIBS" ${ARGN})
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/${name}_placeholder.cpp)
  if(NOT EXISTS ${placeholder})
    file(WRITE ${placeholder} "// keeps an empty library buildable\n")
  endif()
  add_library(${name} STATIC ${sources} ${placeholder})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# A test program built from every .cpp of a folder under tests/, run by ctest test by test.
set(OSTREL_SHUFFLE_PARTS 4 CACHE STRING "Parts of each test program's shuffled run")
function(ostrel_test name dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE test_support ${ARG_LIBS})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # The whole program once more, its tests in a shuffled order in one process, so that a test leaning
  # on what an earlier one left behind fails. The run is split into parts that run side by side; each
  # part prints the seed it drew (--gtest_random_seed repeats it).
  math(EXPR last_part "${OSTREL_SHUFFLE_PARTS} - 1")
  foreach(part RANGE ${last_part})
    add_test(NAME ${name}.shuffled.${part} COMMAND ${name} --gtest_shuffle)
    set_tests_properties(${name}.shuffled.${part} PROPERTIES LABELS shuffled ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${OSTREL_SHUFFLE_PARTS};GTEST_SHARD_INDEX=${part}")
  endforeach()
endfunction()
