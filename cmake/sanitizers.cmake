# The host build's sanitizers, proved live: each canary commits a fault that the sanitizer named must catch
# and report (a build that lost its sanitizers lets the canary live, and the test fails).
if(SB_SANITIZE)
  add_executable(sanitizer_canary ${CMAKE_SOURCE_DIR}/tests/sanitizers/canary.cpp)
  add_test(NAME sanitizers_live.address COMMAND sanitizer_canary heap)
  set_tests_properties(sanitizers_live.address PROPERTIES PASS_REGULAR_EXPRESSION "AddressSanitizer: heap-buffer-overflow")
  add_test(NAME sanitizers_live.undefined COMMAND sanitizer_canary shift)
  set_tests_properties(sanitizers_live.undefined PROPERTIES PASS_REGULAR_EXPRESSION "runtime error: shift exponent")
endif()

# The libFuzzer targets (host Clang only), built in a Clang tree of their own with the same sanitizers, and
# each run for a bounded time among the host-side tests: the settings text, the audio containers' parsers,
# MIDI files and SoundFonts through the synthesiser, and the exported board's zip container.
find_program(SB_CLANGXX clang++)
if(SB_CLANGXX AND NOT SB_FUZZ)
  include(ExternalProject)
  ExternalProject_Add(fuzzers
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${SB_CLANGXX} -DSB_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target fuzz_ini_text fuzz_parsers fuzz_midi fuzz_zip_archive
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  # name, the fuzzer inside the Clang tree, its committed seeds (only read; new inputs go to the build tree)
  set(targets
    "ini_text|settings/fuzz_ini_text|${CMAKE_SOURCE_DIR}/settings/fuzz/ini_seeds"
    "audio_parsers|audiolib/core/fuzz_parsers|"
    "midi|audiolib/core/fuzz_midi|"
    "zip_archive|board/fuzz_zip_archive|${CMAKE_SOURCE_DIR}/board/fuzz/zip_seeds")
  foreach(entry ${targets})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 binary)
    list(GET fields 2 seeds)
    set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
    file(MAKE_DIRECTORY ${corpus})
    add_test(NAME ${name}_fuzz
             COMMAND ${CMAKE_BINARY_DIR}/fuzz/${binary} -max_total_time=30 -timeout=10 -rss_limit_mb=2048
                     -artifact_prefix=${CMAKE_BINARY_DIR}/fuzz-corpus/${name}- ${corpus} ${seeds})
  endforeach()
endif()
