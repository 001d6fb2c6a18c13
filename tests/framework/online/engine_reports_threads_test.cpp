// The online layer's and the SDK's warnings and errors on the engine's
// report channel: logged from several threads at once (as the SDK's HTTP
// workers log), kept under the lock and reported on the main thread, each
// once, with its channel and without URL queries.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/text/report.h"
#include "online/framework/engine_reports.h"
#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/services/front/log_subscriber.h"

namespace {

std::vector<std::pair<int, std::string>>* gReports = nullptr;
std::thread::id gMainThread;
std::atomic<int> gOffThread{0};

int record(int severity, const char* text) {
  if (std::this_thread::get_id() != gMainThread) ++gOffThread;
  if (gReports) gReports->emplace_back(severity, text ? text : "");
  return 0;
}

}  // namespace

TEST(EngineReports, ReportsFromManyThreadsArriveOnTheMainThreadOnce) {
  std::vector<std::pair<int, std::string>> reports;
  gReports = &reports;
  gMainThread = std::this_thread::get_id();
  Core::kwSetReportCallback(&record);
  LoamfastOnline::EngineReports& engine = LoamfastOnline::EngineReports::instance();
  engine.install();
  constexpr int kThreads = 4;
  constexpr int kEach = 20;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &running] {
      for (int i = 0; i < kEach; ++i) {
        NH_LOG_WARNING("http", "GET https://h.test/p?token=secret%d failed (%d)", t, i);
        NH_LOG_ERROR("loamfast", "layer %d-%d", t, i);
      }
      --running;
    });
  }
  while (running.load() > 0) engine.report();
  for (std::thread& thread : threads) thread.join();
  engine.remove();
  // After the removal nothing more arrives.
  NH_LOG_WARNING("http", "after");
  engine.report();
  Core::kwSetReportCallback(nullptr);
  gReports = nullptr;

  EXPECT_EQ(gOffThread.load(), 0);
  int warnings = 0, errors = 0;
  for (const auto& [severity, text] : reports) {
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    EXPECT_EQ(text.find("after"), std::string::npos) << text;
    if (severity == Core::kWarning && text.find("Online (http): GET https://h.test/p failed") != std::string::npos) {
      ++warnings;
    }
    if (severity == Core::kError && text.find("Online (loamfast): layer ") != std::string::npos) ++errors;
  }
  EXPECT_EQ(warnings, kThreads * kEach);
  EXPECT_EQ(errors, kThreads * kEach);
}
