#pragma once

// Runs a piece of a test on a thread of its own and fails the test when it
// has not returned in time: a deadlock then shows as a failure with a name
// instead of a test that hangs until ctest's timeout. A thread that is stuck
// cannot be joined, so the process ends at once after the report.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <utility>

namespace kwtest {

template <class F>
void runWithDeadline(const char* what, int seconds, F&& body) {
  std::packaged_task<void()> task(std::forward<F>(body));
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not finish within %d s (deadlocked)\n", what, seconds);
    std::fflush(stderr);
    std::_Exit(1);
  }
  runner.join();
  done.get();
}

}  // namespace kwtest
