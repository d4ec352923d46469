# A bounded fuzzing run of the protocol core. The fuzz target is built with
# clang's libFuzzer and sanitizers whatever compiler builds the rest; the test
# is skipped (not failed) when clang or its fuzzer runtime is missing.
add_library(trax_sessions STATIC sessions.cpp)
add_executable(trax_fuzz_corpus fuzz_corpus.cpp)
target_link_libraries(trax_fuzz_corpus PRIVATE trax_sessions trax)

find_program(TRAX_FUZZ_CLANG NAMES clang++-14 clang++)
set(trax_fuzz_flags -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
set(trax_fuzz_usable FALSE)
if(TRAX_FUZZ_CLANG)
  set(probe ${CMAKE_CURRENT_BINARY_DIR}/fuzz_probe)
  file(WRITE ${probe}.cpp "#include <cstddef>\n#include <cstdint>\n"
       "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(COMMAND ${TRAX_FUZZ_CLANG} ${trax_fuzz_flags} ${probe}.cpp -o ${probe}
                  RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(trax_fuzz_usable TRUE)
  endif()
endif()

if(trax_fuzz_usable)
  file(GLOB trax_headers ${PROJECT_SOURCE_DIR}/trax/*.h)
  set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/trax_fuzz)
  add_custom_command(
    OUTPUT ${fuzzer}
    COMMAND ${TRAX_FUZZ_CLANG} ${trax_fuzz_flags} -I${CMAKE_CURRENT_SOURCE_DIR}/../..
            ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_protocol.cpp ${TRAX_CORE_SOURCES} -o ${fuzzer}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_protocol.cpp ${TRAX_CORE_SOURCES} ${trax_headers}
    COMMENT "Building the TraX fuzz target with ${TRAX_FUZZ_CLANG}"
    VERBATIM)
  add_custom_target(trax_fuzz ALL DEPENDS ${fuzzer})
  add_test(NAME trax_fuzz
           COMMAND ${CMAKE_COMMAND} -DFUZZER=${fuzzer} -DCORPUS_TOOL=$<TARGET_FILE:trax_fuzz_corpus>
                   -DWORK=${CMAKE_CURRENT_BINARY_DIR}/fuzz-run -DSECONDS=20
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/run_fuzz.cmake)
else()
  add_test(NAME trax_fuzz COMMAND sh -c "echo 'clang++ with libFuzzer not found: fuzzing skipped'; exit 77")
endif()
set_tests_properties(trax_fuzz PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS "trax;fuzz")
