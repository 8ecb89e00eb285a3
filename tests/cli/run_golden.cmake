# Runs trq05 on a session script and compares what it prints, byte for byte, with the expected
# output; the exit code must be the expected one too.
#   -DTRQ05=path -DSCRIPT=file -DEXPECTED=file -DEXIT_CODE=n -DWORK_DIR=dir [-DRECORDS=n]
# The script runs in WORK_DIR, on a database of RECORDS demo records (seed 7; default none).
file(MAKE_DIRECTORY "${WORK_DIR}")
# The runner opens only a database that holds the employee table.
if(NOT DEFINED RECORDS)
  set(RECORDS 0)
endif()
file(REMOVE "${WORK_DIR}/session.sqlite")
execute_process(
  COMMAND "${TRQ05}" demo --db "${WORK_DIR}/session.sqlite" --records ${RECORDS} --seed 7
  OUTPUT_QUIET
  ERROR_VARIABLE made
  RESULT_VARIABLE made_code)
if(NOT made_code EQUAL 0)
  message(FATAL_ERROR "cannot make the session's database:\n${made}")
endif()
execute_process(
  COMMAND "${TRQ05}" --script "${SCRIPT}" --db "${WORK_DIR}/session.sqlite"
  WORKING_DIRECTORY "${WORK_DIR}"
  OUTPUT_VARIABLE actual
  ERROR_VARIABLE errors
  RESULT_VARIABLE code)
file(READ "${EXPECTED}" expected)
if(NOT code EQUAL EXIT_CODE)
  message(FATAL_ERROR "exit code ${code}, expected ${EXIT_CODE}\n${errors}")
endif()
if(NOT actual STREQUAL expected)
  file(WRITE "${WORK_DIR}/actual.out" "${actual}")
  execute_process(COMMAND diff -u "${EXPECTED}" "${WORK_DIR}/actual.out")
  message(FATAL_ERROR "output differs from ${EXPECTED}")
endif()
