include(GoogleTest)
# ppm_add_test(NAME source... LIBS lib... [PREFIX prefix] [LABELS label...]): a GoogleTest
# executable registered with CTest, its tests' names led by the prefix (for a second build of
# the same tests) and carrying the labels (ctest -L picks them).
function(ppm_add_test name)
  cmake_parse_arguments(ARG "" "PREFIX" "LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${ARG_PREFIX}"
    PROPERTIES ENVIRONMENT "PPM_BUILD_DIR=${CMAKE_BINARY_DIR}" LABELS "${ARG_LABELS}")
endfunction()
