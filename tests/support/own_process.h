#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

// Runs a test's body in a process of its own: the test program is started
// again for this one test (gtest's "threadsafe" death-test mode), the body
// runs there and its failures are printed there; the test fails when any
// check of the body failed or the process ended otherwise.
//
// For tests that start and stop the Core, or that must see the classes
// before anything registered them: the Core starts once per process, so
// such a test cannot share its process with the program's other cases.
// Run case by case (as ctest does) or as a whole program, the test sees the
// same fresh process.
namespace kwtest {

inline void runInOwnProcess(const std::function<void()>& body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        body();
        std::fflush(nullptr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace kwtest
