#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "online/content/content_download.h"
#include "online/services/tasks/http_tasks.h"
#include "tests/online/services/online_test_support.h"

using namespace loamfast;

// The HTTP worker writes while the updating thread extends the time-out
// and reads the size.
class DownloadFileThreads : public OnlineTest {};

TEST_F(DownloadFileThreads, WritesAndTimeoutReadsMeetSafely) {
  std::string path = ::testing::TempDir() + "download_threads_" + std::to_string(::getpid()) + ".bin";
  std::remove(path.c_str());
  nhReference<lfNetworkTaskHttp> task = nhNew<lfNetworkTaskHttp>();
  {
    _clock.advanceSeconds(1);
    lfNetworkDownloadFileInterceptor sink(path.c_str(), task.get(), 4000);
    std::atomic<bool> done{false};
    std::thread worker([&] {
      for (int i = 0; i < 500; ++i) sink.writeData("0123456789", 10);
      done = true;
    });
    while (!done) {
      sink.applyTimeout();
      EXPECT_LE(sink.getFileSize(), 4000u);
      (void)sink.overran();
    }
    worker.join();
    EXPECT_EQ(sink.getFileSize(), 4000u);
    EXPECT_TRUE(sink.overran());
  }
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  EXPECT_EQ(uint64_t(in.tellg()), 4000u);
  std::remove(path.c_str());
  task = nullptr;
}
