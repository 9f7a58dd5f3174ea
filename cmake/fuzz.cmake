# The fuzz build (-DAPK_FUZZ=ON, with clang): the readers of outside input
# built as libFuzzer targets under AddressSanitizer and UndefinedBehavior-
# Sanitizer, each one a CTest test that runs it for a bounded time over its
# corpus in the repository (tests/fuzz/corpus/<name>/). Nothing else of the
# program is built.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "the fuzz build needs clang: -DCMAKE_CXX_COMPILER=clang++")
endif()
set(APK_FUZZ_SECONDS 15 CACHE STRING
  "How long each fuzz target runs in its test, unless APK_FUZZ_SECONDS is set when it runs")
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
  -fno-omit-frame-pointer -g -O1)
enable_testing()
find_program(APK_FUZZ_SH sh REQUIRED)

# apk_fuzz_target(NAME SOURCES source... [LIBRARIES library...]): the program
# fuzz_NAME from the sources (one of them defines LLVMFuzzerTestOneInput;
# src/ and tests/fuzz/ are on the include path) and the CTest test fuzz_NAME.
# A crash, a hang (one input that runs over 5 s), a leak or a sanitizer's
# report fails the test, and the input is left in the build folder.
function(apk_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
  add_executable(fuzz_${name} ${arg_SOURCES})
  target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src
    ${PROJECT_SOURCE_DIR}/tests/fuzz)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_${name} PRIVATE ${arg_LIBRARIES})
  add_test(NAME fuzz_${name}
    COMMAND ${APK_FUZZ_SH} ${PROJECT_SOURCE_DIR}/tests/fuzz/run.sh $<TARGET_FILE:fuzz_${name}>
            ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name} ${CMAKE_BINARY_DIR}/fuzz/${name}
            ${APK_FUZZ_SECONDS})
  # run.sh bounds the run itself; a longer run is asked for when it starts
  set_tests_properties(fuzz_${name} PROPERTIES TIMEOUT 0)
endfunction()

add_subdirectory(tests/fuzz)
