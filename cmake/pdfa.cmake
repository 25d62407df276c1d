# One precompiled header (src/libpch.h: standard and base headers) shared by every library; the
# libraries are built with the same flags. Not with the libFuzzer build's compiler, nor with
# PDFA_PCH off.
function(_pdfa_library_pch)
  if(TARGET pdfa_lib_pch OR PDFA_FUZZ OR NOT PDFA_PCH)
    return()
  endif()
  add_library(pdfa_lib_pch OBJECT ${PDFA_SOURCE_ROOT}/libpch.cpp)
  target_include_directories(pdfa_lib_pch PRIVATE ${PDFA_SOURCE_ROOT})
  target_precompile_headers(pdfa_lib_pch PRIVATE ${PDFA_SOURCE_ROOT}/libpch.h)
endfunction()

# The same header for the tools and benchmarks: executables compile position-independent
# executables, so the header is built that way (not as the libraries' position-independent code).
function(pdfa_executable_pch target)
  if(PDFA_FUZZ OR NOT PDFA_PCH)
    return()
  endif()
  if(NOT TARGET pdfa_exe_pch)
    add_library(pdfa_exe_pch OBJECT ${PDFA_SOURCE_ROOT}/libpch.cpp)
    set_target_properties(pdfa_exe_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(pdfa_exe_pch PRIVATE -fPIE)
    target_include_directories(pdfa_exe_pch PRIVATE ${PDFA_SOURCE_ROOT})
    target_precompile_headers(pdfa_exe_pch PRIVATE ${PDFA_SOURCE_ROOT}/libpch.h)
  endif()
  target_precompile_headers(${target} REUSE_FROM pdfa_exe_pch)
endfunction()

# Warnings as errors for the library code. Under the sanitizers GCC's flow analysis at -O1 reports
# values "maybe used uninitialized" in inlined code that initialises them on every path; those stay
# warnings there (the normal build still fails on them). At -O3 (Release) GCC's bounds checks of
# inlined std::string and std::vector copies report sizes no path reaches; those stay warnings there.
function(pdfa_warnings_as_errors target)
  target_compile_options(${target} PRIVATE -Werror)
  target_compile_options(${target} PRIVATE
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<CONFIG:Release>>:-Wno-error=stringop-overflow;-Wno-error=array-bounds;-Wno-error=restrict;-Wno-error=stringop-overread>)
  if(PDFA_SANITIZE OR PDFA_TSAN)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
  endif()
endfunction()

# The class path of PDFBox Preflight, the tests' second opinion on PDF/A-1b (empty when one of its
# jars is not installed): the tests run it (tests/validator/preflight_util.h) and the build makes a
# class archive of it (tests/validator/CMakeLists.txt) over the same path.
set(PDFA_PREFLIGHT_CLASSPATH "")
foreach(_jar preflight pdfbox2 fontbox2 xmpbox commons-logging javax.activation jaxb-api)
  if(NOT EXISTS /usr/share/java/${_jar}.jar)
    set(PDFA_PREFLIGHT_CLASSPATH "")
    break()
  endif()
  if(PDFA_PREFLIGHT_CLASSPATH)
    string(APPEND PDFA_PREFLIGHT_CLASSPATH ":")
  endif()
  string(APPEND PDFA_PREFLIGHT_CLASSPATH /usr/share/java/${_jar}.jar)
endforeach()

# pdfa_library(NAME DEPS...): one static library per source folder, from every .cpp in it.
function(pdfa_library name)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${_srcs})
  _pdfa_library_pch()
  if(TARGET pdfa_lib_pch)
    target_precompile_headers(${name} REUSE_FROM pdfa_lib_pch)
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${PDFA_UNITY} UNITY_BUILD_BATCH_SIZE 6)
  # Every library, for a build of the libraries alone.
  if(NOT TARGET pdfa_libraries)
    add_custom_target(pdfa_libraries)
  endif()
  add_dependencies(pdfa_libraries ${name})
  # The library code builds without warnings; a new one fails the build.
  pdfa_warnings_as_errors(${name})
  target_include_directories(${name} PUBLIC ${PDFA_SOURCE_ROOT} ${CMAKE_CURRENT_BINARY_DIR})
  if(ARGN)
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()

# The test programs' test-code flags: unoptimised without debug information (a quarter of the
# compile time of -O2 -g; line tables would add an eighth, and a failure names its file and line
# anyway); the libraries under test keep the build type's flags.
# Under the sanitizers the test code is unoptimised too, with line tables for the reports, and
# keeps AddressSanitizer but not UndefinedBehaviorSanitizer (the libraries under test keep both,
# at -O1): its checks on the test macros' code cost 40 % of the sanitizer build's compile time.
function(_pdfa_test_code_flags target)
  if(PDFA_SANITIZE)
    target_compile_options(${target} PRIVATE -O0 -g1 -fno-sanitize=undefined)
  elseif(NOT PDFA_TSAN)
    target_compile_options(${target} PRIVATE -O0 -g0)
  endif()
endfunction()

# One precompiled header (GoogleTest and the standard headers the tests use) shared by every
# test program: its objects are built with the same flags as the test code.
function(_pdfa_test_pch)
  if(TARGET pdfa_test_pch)
    return()
  endif()
  add_library(pdfa_test_pch OBJECT ${PDFA_SOURCE_ROOT}/../tests/common/pch.cpp)
  # Executables compile as position-independent executables: the header must be built the same way.
  set_target_properties(pdfa_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(pdfa_test_pch PRIVATE -fPIE)
  target_link_libraries(pdfa_test_pch PRIVATE GTest::gtest)
  _pdfa_test_code_flags(pdfa_test_pch)
  target_precompile_headers(pdfa_test_pch PRIVATE ${PDFA_SOURCE_ROOT}/../tests/common/pch.h)
endfunction()

# pdfa_tests(LIBS...): one GoogleTest program per folder, from every test_*.cpp of the folder,
# in build/bin as <folder>_tests (tests/pdf/objects gives pdf_objects_tests). The files are
# compiled a few at a time in one unit (a unity build): helpers of different files that share a
# name in their anonymous namespaces then fail to compile, so give them distinct names.
function(pdfa_tests)
  find_package(GTest REQUIRED)
  if(PDFA_PCH)
    _pdfa_test_pch()
  endif()
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(RELATIVE_PATH _folder ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" _folder "${_folder}")
  set(_exe ${_folder}_tests)
  add_executable(${_exe} ${_tests})
  if(NOT TARGET pdfa_test_regex)
    # The tests' regular expressions (tests/common/testregex.h), compiled once.
    add_library(pdfa_test_regex STATIC ${PDFA_SOURCE_ROOT}/../tests/common/testregex.cpp)
  endif()
  if(NOT TARGET pdfa_spawn)
    # The process runner's starter (tests/pdf/objects/tool_test_util.h): small, and without the
    # sanitizers, so that starting it costs little.
    add_executable(pdfa_spawn ${PDFA_SOURCE_ROOT}/../tests/common/spawn.cpp)
    target_compile_options(pdfa_spawn PRIVATE -fno-sanitize=all)
    target_link_options(pdfa_spawn PRIVATE -fno-sanitize=all)
  endif()
  add_dependencies(${_exe} pdfa_spawn)
  target_link_libraries(${_exe} PRIVATE ${ARGN} pdfa_test_regex GTest::gtest GTest::gtest_main)
  # A test program that links the start-up starts like the program: the services of every layer
  # are installed before its first test (tests/common/services.cpp). Programs of one layer test
  # that layer's hooks at their defaults and install what they need themselves.
  if("startup" IN_LIST ARGN)
    if(NOT TARGET pdfa_test_services)
      add_library(pdfa_test_services OBJECT ${PDFA_SOURCE_ROOT}/../tests/common/services.cpp)
      set_target_properties(pdfa_test_services PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(pdfa_test_services PRIVATE -fPIE)
      target_link_libraries(pdfa_test_services PRIVATE startup GTest::gtest)
    endif()
    target_link_libraries(${_exe} PRIVATE pdfa_test_services)
  endif()
  _pdfa_test_code_flags(${_exe})
  if(PDFA_PCH)
    target_precompile_headers(${_exe} REUSE_FROM pdfa_test_pch)
  endif()
  target_compile_definitions(${_exe} PRIVATE
    PDFA_SHARED_DIR="${PDFA_SHARED_DIR}" PDFA_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    PDFA_PREFLIGHT_ARCHIVE="${CMAKE_BINARY_DIR}/preflight.jsa"
    PDFA_PREFLIGHT_CLASSPATH="${PDFA_PREFLIGHT_CLASSPATH}")
  if(PDFA_FULL_CORPUS)
    target_compile_definitions(${_exe} PRIVATE PDFA_FULL_CORPUS=1)
  endif()
  set_target_properties(${_exe} PROPERTIES UNITY_BUILD ${PDFA_UNITY} UNITY_BUILD_BATCH_SIZE 6)
  # ctest runs each test suite in one process, and the tests recorded as slow on their own
  # (cmake/gtest_suites.cmake, written after every build of the program).
  set(_ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${_exe}_suites.cmake")
  set(_costs "${CMAKE_SOURCE_DIR}/tests/ctest-costs/build.txt" "${CMAKE_SOURCE_DIR}/tests/ctest-costs/build-asan.txt")
  add_custom_command(TARGET ${_exe} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${_exe}> -D CTEST_FILE=${_ctest_file}
            -D WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR} -D TIMEOUT=900 "-D COST_FILES=${_costs}"
            -P ${CMAKE_SOURCE_DIR}/cmake/gtest_suites.cmake
    BYPRODUCTS ${_ctest_file} VERBATIM)
  set(_include "${CMAKE_CURRENT_BINARY_DIR}/${_exe}_include.cmake")
  file(WRITE "${_include}"
       "if(EXISTS \"${_ctest_file}\")\n  include(\"${_ctest_file}\")\nelse()\n"
       "  add_test(${_exe}_NOT_BUILT ${_exe}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include}")
endfunction()

# pdfa_unity_skip(FILES...): sources of this folder compiled on their own, outside the unity
# units (their file-local helpers share names with another file's).
function(pdfa_unity_skip)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
