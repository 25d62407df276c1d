# Run after a test program is built (cmake -P): lists its GoogleTest tests and writes the ctest
# file that registers them, one ctest test per test suite, run by one process (a process start of
# a large sanitizer-built test program costs a tenth of a second), and one per test that the
# recorded run times (COST_FILES, tests/ctest-costs/) name as slow, or that belong to a suite
# recorded as slow, so that ctest still starts the slow tests first and spreads them over the cores.
#
# Variables: TEST_EXECUTABLE, CTEST_FILE, WORKING_DIR, TIMEOUT, COST_FILES (a ;-list).
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                WORKING_DIRECTORY "${WORKING_DIR}"
                OUTPUT_VARIABLE _listing RESULT_VARIABLE _result TIMEOUT 120)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${_result}):\n${_listing}")
endif()

# Slow tests (every name the files list) and slow suites (10 s and more in one process), whose
# tests are then registered one by one.
set(_slow "")
set(_slowSuites "")
foreach(_costs IN LISTS COST_FILES)
  if(EXISTS "${_costs}")
    file(STRINGS "${_costs}" _lines)
    foreach(_line IN LISTS _lines)
      if(_line MATCHES "^([^ ]+) [0-9]+ ([0-9.]+)")
        set(_name "${CMAKE_MATCH_1}")
        set(_cost "${CMAKE_MATCH_2}")
        list(APPEND _slow "${_name}")
        if(NOT _name MATCHES "\\." AND _cost GREATER_EQUAL 10)
          list(APPEND _slowSuites "${_name}")
        endif()
      endif()
    endforeach()
  endif()
endforeach()

# Bracket arguments cannot hold "]=]": test names never do.
set(_script "")
macro(_add_entry name filter)
  string(APPEND _script "add_test([=[${name}]=] [=[${TEST_EXECUTABLE}]=] [=[--gtest_filter=${filter}]=])\n"
                        "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKING_DIR}]=] TIMEOUT ${TIMEOUT})\n")
endmacro()
macro(_flush_suite)
  if(_suite)
    set(_rest "")
    set(_excluded "")
    foreach(_test IN LISTS _tests)
      if("${_suite}.${_test}" IN_LIST _slow OR _suite IN_LIST _slowSuites)
        _add_entry("${_suite}.${_test}" "${_suite}.${_test}")
        string(APPEND _script "set_tests_properties([=[${_suite}.${_test}]=] PROPERTIES SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
        list(APPEND _excluded "${_suite}.${_test}")
      else()
        list(APPEND _rest "${_test}")
      endif()
    endforeach()
    if(_rest)
      set(_filter "${_suite}.*")
      if(_excluded)
        list(JOIN _excluded ":" _minus)
        string(APPEND _filter "-${_minus}")
      endif()
      _add_entry("${_suite}" "${_filter}")
    endif()
  endif()
  set(_tests "")
endmacro()

set(_suite "")
set(_tests "")
string(REPLACE "\n" ";" _lines "${_listing}")
foreach(_line IN LISTS _lines)
  # Comments (type and value parameters) follow a '#'.
  string(REGEX REPLACE " *#.*$" "" _line "${_line}")
  if(_line MATCHES "^  ([^ ]+)$")
    set(_test "${CMAKE_MATCH_1}")
    if(_suite AND NOT _test MATCHES "^DISABLED_")
      list(APPEND _tests "${_test}")
    endif()
  elseif(_line MATCHES "^([^ ]+)\\.$")
    _flush_suite()
    set(_suite "${CMAKE_MATCH_1}")
    if(_suite MATCHES "(^|/)DISABLED_")
      set(_suite "")
    endif()
  endif()
endforeach()
_flush_suite()

file(WRITE "${CTEST_FILE}" "${_script}")
