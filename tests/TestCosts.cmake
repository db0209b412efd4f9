# Read by ctest once every test program has listed its tests (CMake configures it into the build
# folder and names it in TEST_INCLUDE_FILES). It gives each test the COST by which ctest -j starts the
# longest first. Without it a fresh build folder, which holds no times of an earlier run, starts the
# tests in the order they are listed, and a long one started last runs on alone at the end.
# The costs are the seconds of tests/test_costs.txt ("SECONDS NAME" a line, from the sanitizer build:
# scripts/test-costs.sh writes it). A test of test_e2e that the file does not list, a new one whose
# time is not known yet, starts before all of them; any other test not listed after them.
set(costs_file [==[@KS6_TEST_COSTS@]==])
set(programs @KS6_TEST_PROGRAMS@)

set(lines)
if(EXISTS "${costs_file}")
  file(STRINGS "${costs_file}" lines REGEX "^[0-9]+ ")
endif()
set(top 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([0-9]+) (.+)$")
    set("cost_${CMAKE_MATCH_2}" ${CMAKE_MATCH_1})
    if(CMAKE_MATCH_1 GREATER top)
      set(top ${CMAKE_MATCH_1})
    endif()
  endif()
endforeach()
math(EXPR unknown "${top} + 1")

foreach(program IN LISTS programs)
  foreach(entry IN LISTS ${program}_TESTS)
    # A parameterised test's name ends in its parameter after "  #", which the costs leave out.
    string(REGEX REPLACE "  #.*$" "" test "${entry}")
    if(DEFINED "cost_${test}")
      set_tests_properties("${entry}" PROPERTIES COST "${cost_${test}}")
    elseif(program STREQUAL "test_e2e")
      set_tests_properties("${entry}" PROPERTIES COST ${unknown})
    endif()
  endforeach()
endforeach()
