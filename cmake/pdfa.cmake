# pdfa_library(NAME DEPS...): one static library per source folder, from every .cpp in it.
function(pdfa_library name)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${PDFA_SOURCE_ROOT} ${CMAKE_CURRENT_BINARY_DIR})
  if(ARGN)
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()

# pdfa_tests(LIBS...): one GoogleTest program per test_*.cpp of the folder, in build/bin.
function(pdfa_tests)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(RELATIVE_PATH _folder ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" _folder "${_folder}")
  foreach(_t ${_tests})
    get_filename_component(_n ${_t} NAME_WE)
    set(_exe ${_folder}_${_n})
    add_executable(${_exe} ${_t})
    target_link_libraries(${_exe} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
    if(NOT PDFA_SANITIZE AND NOT PDFA_TSAN)
      # Test code compiles at -O1 with line tables (half the compile time of -O2 -g); the
      # libraries under test keep the build type's flags.
      target_compile_options(${_exe} PRIVATE -O1 -g1)
    endif()
    target_compile_definitions(${_exe} PRIVATE
      PDFA_SHARED_DIR="${PDFA_SHARED_DIR}" PDFA_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    gtest_discover_tests(${_exe} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()
