# Run by CTest (in script mode) before the tests of one GoogleTest program: lists its tests and
# writes one CTest test per test suite to SUITES_FILE, named <program>.<suite>, each running the
# program once with a filter on its suite. Input: TEST_EXECUTABLE, TEST_WORKING_DIR, SUITES_FILE.
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE listed)

get_filename_component(program "${TEST_EXECUTABLE}" NAME)
set(text "set(tessary_suites_listed TRUE)\n")
if(NOT listed EQUAL 0)
  # A program that cannot list its tests shows as one failing test, not as no tests.
  message(WARNING "${program} could not list its tests (${listed}): ${listing_errors}")
  set(text "set(tessary_suites_listed FALSE)\n")
  string(APPEND text "add_test([==[${program}.list]==] [==[${CMAKE_COMMAND}]==] -E false)\n")
else()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # Suites start in the first column ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."); tests
    # are indented under them.
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      # Named after the program too: two programs may have suites of the same name.
      set(suite "${CMAKE_MATCH_1}")
      set(name "${program}.${suite}")
      string(APPEND text
             "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
             "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==])\n")
    endif()
  endforeach()
endif()
file(WRITE "${SUITES_FILE}" "${text}")
