# GoogleTest: the host's comes built with the system (libgtest-dev); for the
# Windows build it is built from Debian's source package with the cross compiler,
# so the same tests run natively and, cross-built, under Wine.
if(WIN32)
  set(SB_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${SB_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest CONFIG REQUIRED)
endif()

# The tests' own code is compiled for debugging (-Og), the code they test as it ships: the optimiser's passes
# were about half of a test source's compile time (GoogleTest's macros expand to much code), and a test's own
# loops are short. A precompiled header and the sources that take it must be compiled alike.
set(SB_TEST_CODE_OPTIONS -Og)
if(WIN32)
  target_compile_options(gtest PRIVATE ${SB_TEST_CODE_OPTIONS})
  target_compile_options(gtest_main PRIVATE ${SB_TEST_CODE_OPTIONS})
endif()

# What Wine prints when a program dies of an exception, and what the drawing
# layer prints when GDI+ objects outlive GDI+: a Wine test whose output shows
# one has failed, whatever its exit code.
set(SB_FAULT_REGEX "[^A-Za-z]Unhandled[^A-Za-z];page fault;GDI\\+ shut down with;GDI\\+: [0-9]+ images were disposed")

# Most of a test source's compile time is GoogleTest's header and, over the Win32 layer, the Windows headers:
# they are compiled once, in a target of their own that each test takes them from (with the same flags).
# Cross-built tests of the plain logic take none: MinGW's wide-string inlines lose their system-header
# standing in a precompiled header, and GCC then warns falsely inside wchar.h for every short std::wstring.
# (Written only when missing: a new file at each configure would have it compiled again by every build.)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/test_headers.cpp CONTENT "")
if(WIN32)
  add_library(sb_test_headers_win OBJECT ${CMAKE_BINARY_DIR}/generated/test_headers.cpp)
  # sbwin is made after this file is read; its flags are what the tests over it compile with.
  target_link_libraries(sb_test_headers_win PRIVATE sbwin GTest::gtest_main)
  target_compile_options(sb_test_headers_win PRIVATE ${SB_TEST_CODE_OPTIONS})
  target_precompile_headers(sb_test_headers_win PRIVATE <windows.h> <commctrl.h> <gtest/gtest.h> <algorithm> <array>
                            <cstdint> <functional> <memory> <optional> <string> <vector>)
else()
  add_library(sb_test_headers OBJECT ${CMAKE_BINARY_DIR}/generated/test_headers.cpp)
  target_link_libraries(sb_test_headers PRIVATE GTest::gtest_main)
  target_compile_options(sb_test_headers PRIVATE ${SB_TEST_CODE_OPTIONS})
  target_precompile_headers(sb_test_headers PRIVATE <gtest/gtest.h> <algorithm> <array> <cstdint> <functional> <memory>
                            <optional> <string> <vector>)
endif()

# sb_add_unit_test(name SOURCES ... [LIBS ...] [WINE_ONLY] [SLOW])
# SLOW: a long one (about 50 s under Wine), started among the long end-to-end tests (see sb_add_pytests).
# Natively the test runs directly; cross-built it runs under Wine through
# tools/wine-test, once under a GBK (936) and once under a Western (1252) code page.
# ONE_CODE_PAGE names tests (GoogleTest patterns) that run under the first only: long loops whose
# outcome no code page changes, such as counting handles over thousands of repaints. NO_TEXT: code
# that handles no text at all (the audio core) runs under the first only, whole.
function(sb_add_unit_test name)
  cmake_parse_arguments(arg "WINE_ONLY;SLOW;NO_TEXT" "" "SOURCES;LIBS;ONE_CODE_PAGE" ${ARGN})
  if(arg_WINE_ONLY AND NOT WIN32)
    return()
  endif()
  # A test's sources compiled as one: each would otherwise parse GoogleTest and the standard headers again. The
  # file that includes them names them from the tree's root (CMake's own unity files name them by absolute path,
  # so no other clone of the tree could take the compiled test from the compiler cache).
  set(all_in_one "")
  foreach(source ${arg_SOURCES})
    file(RELATIVE_PATH from_root ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    string(APPEND all_in_one "#include \"${from_root}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.cpp CONTENT "${all_in_one}")
  add_executable(${name} ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.cpp ${arg_SOURCES})
  set_source_files_properties(${arg_SOURCES} PROPERTIES HEADER_FILE_ONLY ON)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${SB_TEST_CODE_OPTIONS})
  if(NOT WIN32)
    target_precompile_headers(${name} REUSE_FROM sb_test_headers)
  elseif("sbwin" IN_LIST arg_LIBS)
    target_precompile_headers(${name} REUSE_FROM sb_test_headers_win)
  endif()
  if(WIN32)
    set(langs zh_CN en_US)
    if(arg_NO_TEXT)
      set(langs zh_CN)
    endif()
    foreach(lang ${langs})
      add_test(NAME ${name}.${lang}
               COMMAND ${CMAKE_SOURCE_DIR}/tools/slot ${CMAKE_SOURCE_DIR}/tools/wine-test ${lang}.UTF-8
                       $<TARGET_FILE:${name}>)
      set_tests_properties(${name}.${lang} PROPERTIES RESOURCE_GROUPS wine:1 FAIL_REGULAR_EXPRESSION "${SB_FAULT_REGEX}")
      if(arg_ONE_CODE_PAGE AND lang STREQUAL "en_US")
        list(JOIN arg_ONE_CODE_PAGE ":" skipped)
        set_tests_properties(${name}.${lang} PROPERTIES ENVIRONMENT "GTEST_FILTER=-${skipped}")
      endif()
      if(arg_SLOW)
        set_tests_properties(${name}.${lang} PROPERTIES COST 50)
      endif()
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
endfunction()

# sb_add_pytests(PREFIX dir TIMEOUT seconds [LOCK name] [SLOW test_x ...] [SOUND test_x ...] ENV "A=1;B=2")
# One CTest test per test_*.py file in the current source folder, run with
# Debian's pytest from the repository root in a Wine slot of its own
# (tools/slot). LOCK keeps the folder's tests from running beside each other;
# SLOW names the long files as test_x=seconds (what each took on a 2-core machine), which tools/test starts
# first, longest first across folders; SOUND those that
# compare captured sound with references, of which tools/test runs only a few
# at a time (each plays in real time and must not be starved of the CPU).
function(sb_add_pytests)
  cmake_parse_arguments(arg "" "PREFIX;LOCK;TIMEOUT" "ENV;SLOW;SOUND" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.py)
  foreach(t ${files})
    get_filename_component(n ${t} NAME_WE)
    add_test(NAME ${arg_PREFIX}.${n}
             COMMAND ${CMAKE_SOURCE_DIR}/tools/slot /usr/bin/python3 -m pytest -q -p no:cacheprovider ${t}
             WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    # The long files first, longest first, the others after them: a long one started late is what the
    # whole run waits for at its end.
    set(cost 1)
    foreach(slow ${arg_SLOW})
      if(slow MATCHES "^${n}=([0-9]+)$")
        set(cost ${CMAKE_MATCH_1})
      endif()
    endforeach()
    set(groups wine:1)
    if(n IN_LIST arg_SOUND)
      set(groups "wine:1,sound:1")
    endif()
    set_tests_properties(${arg_PREFIX}.${n} PROPERTIES
      ENVIRONMENT "${arg_ENV}" RESOURCE_GROUPS "${groups}" TIMEOUT ${arg_TIMEOUT} COST ${cost}
      FAIL_REGULAR_EXPRESSION "${SB_FAULT_REGEX}")
    if(arg_LOCK)
      set_tests_properties(${arg_PREFIX}.${n} PROPERTIES RESOURCE_LOCK ${arg_LOCK})
    endif()
  endforeach()
endfunction()
