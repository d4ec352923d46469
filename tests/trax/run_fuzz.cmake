# Runs the fuzz target for SECONDS seconds on a freshly generated seed corpus;
# fails on a crash, a sanitizer report or a broken invariant.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/seeds ${WORK}/corpus)
execute_process(COMMAND ${CORPUS_TOOL} ${WORK}/seeds RESULT_VARIABLE corpus_result)
if(NOT corpus_result EQUAL 0)
  message(FATAL_ERROR "cannot write the seed corpus")
endif()
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -max_len=16384 -timeout=10 -rss_limit_mb=2048
          -print_final_stats=1 -artifact_prefix=${WORK}/ ${WORK}/corpus ${WORK}/seeds
  RESULT_VARIABLE fuzz_result
  OUTPUT_VARIABLE fuzz_output
  ERROR_VARIABLE fuzz_output)
string(REGEX MATCH "stat::number_of_executed_units: [0-9]+" runs "${fuzz_output}")
message(STATUS "fuzzing: ${runs}")
if(NOT fuzz_result EQUAL 0 OR fuzz_output MATCHES "runtime error|ERROR: AddressSanitizer")
  message(FATAL_ERROR "the fuzz target found a problem (artifacts in ${WORK}):\n${fuzz_output}")
endif()
