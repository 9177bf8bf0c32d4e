# Run after a Qt Test program is built: lists its test slots (the program's -functions) and
# writes a ctest file with one entry per slot, the program run with the slot's name, so that
# ctest runs the slots of one program beside each other as it does GoogleTest's cases.
# Wants TEST_EXECUTABLE, TEST_PROGRAM (the entries' prefix) and CTEST_FILE; TEST_SERIAL true
# runs the entries with no other test beside them.

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${TEST_EXECUTABLE} -functions
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} -functions failed (${status}):\n${errors}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(entries "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
    set(slot "${CMAKE_MATCH_1}")
    string(APPEND entries
      "add_test([=[${TEST_PROGRAM}.${slot}]=] [==[${TEST_EXECUTABLE}]==] [==[${slot}]==])\n"
      "set_tests_properties([=[${TEST_PROGRAM}.${slot}]=] PROPERTIES "
      "ENVIRONMENT QT_QPA_PLATFORM=offscreen RUN_SERIAL ${TEST_SERIAL})\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} -functions listed no test slots:\n${listing}")
endif()
file(WRITE "${CTEST_FILE}" "${entries}")
