# Runs one fuzz target for SECONDS seconds on a freshly written seed corpus
# (plus CORPUS, a folder of inputs kept between runs, when given) and reports
# how many inputs ran. Fails on a crash, a sanitizer report, a broken
# invariant, a unit slower than UNIT_TIMEOUT seconds or memory beyond RSS_MB;
# the input that did it is left in WORK. The default time-out leaves room
# for the slowest sound case under the sanitizers: a tiny box makes Nalvex
# enlarge its frames to 16 million pixels, up to half a minute per frame.
#   cmake -DFUZZER=... -DSEEDS_TOOL=... [-DSEED_KIND=...] -DWORK=... -DSECONDS=...
#         [-DCORPUS=...] [-DUNIT_TIMEOUT=300] [-DRSS_MB=4096] -P run_fuzz.cmake
if(NOT DEFINED UNIT_TIMEOUT)
  set(UNIT_TIMEOUT 300)
endif()
if(NOT DEFINED RSS_MB)
  set(RSS_MB 4096)
endif()
file(REMOVE_RECURSE ${WORK}/seeds)
file(MAKE_DIRECTORY ${WORK}/seeds)
# SEED_KIND names the corpus for tools that write several; empty for one that writes one.
execute_process(COMMAND ${SEEDS_TOOL} ${SEED_KIND} ${WORK}/seeds RESULT_VARIABLE seeds_result)
if(NOT seeds_result EQUAL 0)
  message(FATAL_ERROR "cannot write the seed corpus")
endif()
set(corpora ${WORK}/seeds)
if(CORPUS)
  file(MAKE_DIRECTORY ${CORPUS})
  set(corpora ${CORPUS} ${WORK}/seeds)  # new inputs go to the first folder
endif()
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -max_len=4096 -timeout=${UNIT_TIMEOUT}
          -rss_limit_mb=${RSS_MB} -print_final_stats=1 -artifact_prefix=${WORK}/ ${corpora}
  RESULT_VARIABLE fuzz_result
  OUTPUT_VARIABLE fuzz_output
  ERROR_VARIABLE fuzz_output)
string(REGEX MATCH "stat::number_of_executed_units: [0-9]+" runs "${fuzz_output}")
string(REGEX MATCHALL "cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*" coverage "${fuzz_output}")
list(GET coverage -1 coverage)  # the last progress line
message(STATUS "fuzzing ${FUZZER}: ${runs}, ${coverage}")
if(NOT fuzz_result EQUAL 0 OR fuzz_output MATCHES "runtime error|ERROR: AddressSanitizer|ERROR: LeakSanitizer")
  message(FATAL_ERROR "the fuzz target found a problem (input in ${WORK}):\n${fuzz_output}")
endif()
