#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "online/content/content_download.h"
#include "online/services/config/online_config.h"
#include "online/services/tasks/http_tasks.h"
#include "online/services/tasks/network_task_manager.h"
#include "online/testing/test_https_server.h"
#include "tests/online/services/store_test_support.h"

using namespace loamfast;

namespace {

class DownloadFileTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    open();
    path = documents() + "partial_" + std::to_string(::getpid()) + ".bin";
  }
  void write(const std::string& bytes) { std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes; }
  std::string read() {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string path;
};

std::string bytesOf(size_t count) {
  std::string out(count, '\0');
  for (size_t i = 0; i < count; ++i) out[i] = char('a' + i % 26);
  return out;
}

TEST_F(DownloadFileTest, BytesAreAppendedAndPassedToTheProgressCallback) {
  write("head-");
  static uint32_t seen;
  seen = 0;
  {
    lfNetworkDownloadFileInterceptor sink(path.c_str());
    sink.setProgressCallback([](const void*, uint32_t length) { return seen += length; });
    ASSERT_TRUE(sink.isOpen());
    EXPECT_EQ(sink.getFileSize(), 5u);
    EXPECT_EQ(sink.writeData("abc", 3), 3u);
    EXPECT_EQ(sink.writeData("", 0), 0u);
    EXPECT_EQ(sink.getFileSize(), 8u);
  }
  EXPECT_EQ(read(), "head-abc");
  EXPECT_EQ(seen, 3u);
  // A sink made for a missing file creates it.
  std::remove(path.c_str());
  lfNetworkDownloadFileInterceptor fresh(path.c_str());
  EXPECT_EQ(fresh.writeData("xy", 2), 2u);
  EXPECT_EQ(read(), "xy");
}

TEST_F(DownloadFileTest, NoWritePassesTheLimit) {
  write(bytesOf(600));
  lfNetworkDownloadFileInterceptor sink(path.c_str(), 1000);
  EXPECT_EQ(sink.writeData(bytesOf(400).data(), 400), 400u);  // exactly to the limit
  EXPECT_FALSE(sink.overran());
  EXPECT_EQ(sink.writeData("z", 1), 0u);  // one byte more is refused
  EXPECT_TRUE(sink.overran());
  EXPECT_EQ(sink.writeData("z", 0), 0u);  // and so is anything after it
  EXPECT_EQ(read().size(), 1000u);

  // A partial file already longer than its limit takes nothing.
  write(bytesOf(1200));
  lfNetworkDownloadFileInterceptor longer(path.c_str(), 1000);
  EXPECT_EQ(longer.writeData("z", 1), 0u);
  EXPECT_TRUE(longer.overran());
  EXPECT_EQ(read().size(), 1200u);
}

TEST_F(DownloadFileTest, AnEmptyOrUnopenablePathRefusesEveryByte) {
  for (const char* bad : {"", "/nonexistent-folder-for-tests/x.bin"}) {
    lfNetworkDownloadFileInterceptor sink(bad);
    EXPECT_FALSE(sink.isOpen());
    EXPECT_EQ(sink.writeData("abc", 3), 0u) << bad;
  }
  lfNetworkDownloadFileInterceptor none(nullptr);
  EXPECT_EQ(none.writeData("abc", 3), 0u);
}

TEST_F(DownloadFileTest, TheHttpTaskGetsTenSecondsAndMoreWhileBytesArrive) {
  nhReference<lfNetworkTaskHttp> task = nhNew<lfNetworkTaskHttp>();
  task->_timeout = 0;
  lfNetworkDownloadFileInterceptor sink(path.c_str(), task.get());
  EXPECT_EQ(task->_timeout, 10.0f);
  sink.applyTimeout();
  EXPECT_EQ(task->_timeout, 10.0f);  // no write yet
  sink.writeData("a", 1);
  _clock.advanceSeconds(25);
  sink.writeData("b", 1);
  sink.applyTimeout();
  EXPECT_FLOAT_EQ(task->_timeout, 35.0f);  // ten seconds past the first write's 25
}

TEST_F(DownloadFileTest, APartialFileResumesOnlyWhileShorterThanItsRow) {
  struct Case {
    size_t partial;  // bytes on disk; npos: no file
    uint64_t start;
    bool kept;
  } cases[] = {
      {std::string::npos, 0, false}, {0, 0, true}, {600, 600, true}, {999, 999, true}, {1000, 0, false},
      {1500, 0, false},
  };
  for (const Case& c : cases) {
    std::remove(path.c_str());
    if (c.partial != std::string::npos) write(bytesOf(c.partial));
    EXPECT_EQ(lfContentDownloadStart(path.c_str(), 1000, false), c.start) << c.partial;
    EXPECT_EQ(std::ifstream(path).good(), c.kept) << c.partial;
  }
  // A valid file needs nothing; an empty cache path is skipped and nothing
  // is deleted.
  write(bytesOf(1500));
  EXPECT_EQ(lfContentDownloadStart(path.c_str(), 1000, true), kNoDownload);
  EXPECT_EQ(lfContentDownloadStart("", 1000, false), kNoDownload);
  EXPECT_EQ(lfContentDownloadStart(nullptr, 1000, false), kNoDownload);
  EXPECT_EQ(read().size(), 1500u);
}

// A partial file resumed over loopback HTTP with a ranged GET: the server
// sees the range of the missing bytes and the file comes out whole; a
// server sending more than asked gets its extra bytes refused.
TEST_F(DownloadFileTest, APartialFileIsResumedWithARangedGet) {
  httptest::TestHttpsServer server(false);
  const std::string whole = bytesOf(1000);
  server.setFile("/c/file.bin", whole);
  write(whole.substr(0, 600));

  auto fetch = [&](uint64_t limit, uint32_t from, uint32_t to) {
    nhReference<lfNetworkTaskHttp> task = nhNew<lfNetworkTaskHttp>(server.url("/c/file.bin").c_str(), nullptr, 0);
    lfNetworkDownloadFileInterceptor sink(path.c_str(), task.get(), limit);
    task->_downloadTarget = &sink;
    task->_rangeStart = from;
    task->_rangeEnd = to;
    lfNetworkTaskManager manager;
    manager.addTask(task.get());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (manager.update() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::make_pair(task->getCompletedSuccessfully(), sink.overran());
  };
  auto [ok, overran] = fetch(1000, 600, 999);
  EXPECT_TRUE(ok);
  EXPECT_FALSE(overran);
  EXPECT_EQ(read(), whole);
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].header("Range"), "bytes=600-999");

  // The whole file again on top of the complete one: nothing fits.
  auto [again, refused] = fetch(1000, 0, 0);
  EXPECT_FALSE(again);
  EXPECT_TRUE(refused);
  EXPECT_EQ(read(), whole);
}

}  // namespace
