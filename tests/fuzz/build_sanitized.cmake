# Configures and builds the sanitized build: the project again, with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer on everything and libFuzzer's
# coverage hooks, limited to the targets the sanitized tests run (the fuzz
# targets, the three programs, the reliability tests and the Fenwix tests).
#   cmake -DSOURCE=... -DBINARY=... -DCXX=... -DCC=... -DSHARED_DATA_DIR=...
#         [-DJOBS=8] [-DTARGETS="a;b"] -P build_sanitized.cmake
if(NOT DEFINED JOBS)
  set(JOBS 8)
endif()
if(NOT DEFINED TARGETS)
  set(TARGETS fuzz_seeds fuzz_gtmanager fuzz_seqgen_args fuzz_fenwix_track fuzz_nalvex_hybrid_track
              fuzz_nalvex_track fenwix_program nalvex_hybrid_program nalvex_program test_reliability
              test_reliability_inproc test_fenwix)
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -DCMAKE_BUILD_TYPE=RelWithDebInfo
          -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC} -DENABLE_SANITIZERS=ON
          "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link" -DNALVEX_SANITIZED_SUBBUILD=ON
          -DSHARED_DATA_DIR=${SHARED_DATA_DIR}
  RESULT_VARIABLE configure_result
  OUTPUT_VARIABLE configure_output
  ERROR_VARIABLE configure_output)
if(NOT configure_result EQUAL 0)
  message(FATAL_ERROR "cannot configure the sanitized build in ${BINARY}:\n${configure_output}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BINARY} -j ${JOBS} --target ${TARGETS}
  RESULT_VARIABLE build_result
  OUTPUT_VARIABLE build_output
  ERROR_VARIABLE build_output)
if(NOT build_result EQUAL 0)
  message(FATAL_ERROR "the sanitized build in ${BINARY} failed:\n${build_output}")
endif()
message(STATUS "sanitized build ready in ${BINARY}")
