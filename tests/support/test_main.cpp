#include <gtest/gtest.h>

#include <cstring>

#define KW_CASES_APART_SOURCE  // the opt-in is the programs' own
#include "tests/support/cases_apart.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Programs whose cases need processes of their own run them apart, unless
  // this run is one case already (ctest, a death test's child) or only
  // lists the cases.
  if (kwtest::casesRunApart() && !GTEST_FLAG_GET(list_tests) && GTEST_FLAG_GET(internal_run_death_test).empty()) {
    const int status = kwtest::runCasesApart(argc, argv);
    if (status >= 0) return status;
  }
  return RUN_ALL_TESTS();
}
