// SDK log lines arrive from worker threads (the HTTP client's and the host
// lookups') while the main thread starts and stops the layer's log: the
// threshold, the detail level and the activation log.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#include "online/services/front/log_subscriber.h"

using namespace loamfast;

namespace {
std::atomic<int> gShown{0};
void countLine(const char*) { gShown.fetch_add(1); }
}  // namespace

TEST(LogSubscriberThreads, WorkerLinesWhileTheLogOpensAndCloses) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("lf_log_" + std::to_string(getpid()) + ".log")).string();
  lfLogSubscriber::instance();
  lfLogSubscriber::setStandardOutputSink(&countLine);
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop.load()) NH_LOG_WARNING("loamfast/http", "GET https://h.invalid/p?token=x");
  });
  for (int round = 0; round < 50; ++round) {
    lfLogSubscriber::openActivationLog(path.c_str());
    lfLogSubscriber::setDetailLevel(round % 5);
    lfLogSubscriber::setThreshold(round % 3);
    std::this_thread::yield();
    lfLogSubscriber::closeActivationLog();
  }
  // The worker may not have been scheduled during the rounds on a busy
  // machine: with the default threshold its lines show, so wait for one.
  lfLogSubscriber::setThreshold(0);
  lfLogSubscriber::setDetailLevel(2);
  for (int wait = 0; wait < 10000 && gShown.load() == 0; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop.store(true);
  worker.join();
  lfLogSubscriber::setStandardOutputSink(nullptr);
  EXPECT_GT(gShown.load(), 0);
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}
