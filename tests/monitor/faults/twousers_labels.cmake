# Read by ctest after the discovery of twousers_tests: its cases carry the label root as well as
# their program's (a list of labels does not pass through gtest_discover_tests' properties).
if(twousers_tests_TESTS)
  set_tests_properties(${twousers_tests_TESTS} PROPERTIES LABELS "twousers_tests;root")
endif()
