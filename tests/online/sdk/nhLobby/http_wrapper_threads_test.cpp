// The HTTP client's worker thread against the caller's thread: the caller
// polls status, byte count, rate and response code while the worker and
// its callbacks write them, aborts from its side, and stops or destroys the
// client with a transfer under way.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "../sdk_test_support.h"
#include "online/sdk/nhLobby/nhHTTPWrapper/nh_http_wrapper.h"
#include "online/testing/test_https_server.h"

using httptest::RecordedRequest;
using httptest::Response;
using httptest::TestHttpsServer;
using sdktest::SdkTest;

namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

Response slowBody(size_t size, size_t piece, int pause) {
  Response r;
  r.body = std::string(size, 'p');
  r.pieceSize = piece;
  r.pauseMilliseconds = pause;
  r.chunked = true;
  return r;
}

// Polls everything the caller may read while the transfer runs, and once
// more when it has ended (so that what was read counts whether or not the
// scheduler let a poll in while it ran).
uint32_t pollUntilDone(nhHTTPWrapper& http, uint64_t* observations) {
  const auto observe = [&] {
    *observations += http.getBytesTransferred() + uint64_t(http.getTransferRate()) + uint64_t(http.getHTTPResponseCode()) +
                     http.isIdle() + http.isAborted();
  };
  while (http.getStatus() == nhHTTPWrapperBase::HTTP_RUNNING) {
    observe();
    sleepMs(1);
  }
  observe();
  return http.getStatus();
}

class HttpWorker : public SdkTest {
 protected:
  TestHttpsServer server;
};

TEST_F(HttpWorker, RequestsBackToBackPolledFromTheCaller) {
  server.setHandler([](const RecordedRequest& r) {
    if (r.method == "GET") return slowBody(6000, 600, 1);
    return Response{0, {}, ""};
  });
  nhHTTPWrapper http;
  http.setCertificatePath(server.authorityPath().c_str());
  uint64_t observations = 0;
  for (int i = 0; i < 6; ++i) {
    std::vector<char> buffer(8000);
    ASSERT_EQ(http.performGet(server.url("/g").c_str(), buffer.data(), uint32_t(buffer.size()), nullptr, uint64_t(i), 0, 0), 1u);
    EXPECT_EQ(pollUntilDone(http, &observations), 2u);
    EXPECT_EQ(http.getBytesTransferred(), 6000u);
    EXPECT_EQ(http.getHTTPResponseCode(), 200);
    EXPECT_TRUE(http.isIdle());
    // Uploads from an interceptor that runs on the worker.
    struct Source : nhUploadInterceptor {
      std::atomic<uint32_t> calls{0};
      uint32_t handleUpload(void* buffer, uint32_t capacity, uint32_t sent) override {
        ++calls;
        uint32_t n = sent < 3000 ? 3000 - sent : 0;
        if (n > capacity) n = capacity;
        if (n > 500) n = 500;
        std::memset(buffer, 'u', n);
        return n;
      }
    } source;
    ASSERT_EQ(http.performPut(server.url("/p").c_str(), nullptr, &source, 0, uint64_t(i), nullptr), 1u);
    EXPECT_EQ(pollUntilDone(http, &observations), 2u);
    EXPECT_GT(source.calls.load(), 1u);
  }
  EXPECT_GT(observations, 0u);
  EXPECT_EQ(server.file("/p"), std::string(3000, 'u'));
}

TEST_F(HttpWorker, AbortFromTheCallerDuringCallbacks) {
  server.setHandler([](const RecordedRequest& r) {
    if (r.method == "GET") return slowBody(400000, 1000, 2);
    return Response{0, {}, ""};
  });
  struct Sink : nhDownloadInterceptor {
    std::atomic<uint32_t> bytes{0};
    uint32_t handleDownload(const void*, uint32_t length) override {
      bytes += length;
      return length;
    }
  } sink;
  nhHTTPWrapper http;
  http.setCertificatePath(server.authorityPath().c_str());
  http.performGet(server.url("/g").c_str(), nullptr, 0, &sink, 1, 0, 0);
  while (sink.bytes.load() < 3000 && http.getStatus() == nhHTTPWrapperBase::HTTP_RUNNING) sleepMs(1);
  http.abortOperation();
  uint64_t observations = 0;
  EXPECT_EQ(pollUntilDone(http, &observations), 3u);
  EXPECT_LT(sink.bytes.load(), 400000u);
}

TEST_F(HttpWorker, StoppingOrDestroyingWithATransferUnderWay) {
  server.setHandler([](const RecordedRequest&) { return slowBody(200000, 1000, 2); });
  {
    // Stopping performs what was handed over before the worker ends.
    std::vector<char> buffer(1000);
    nhHTTPWrapper http;
    http.setCertificatePath(server.authorityPath().c_str());
    server.setHandler(nullptr);
    server.setFile("/small", "small");
    http.performGet(server.url("/small").c_str(), buffer.data(), uint32_t(buffer.size()), nullptr, 1, 0, 0);
    http.stopAsyncThread();
    EXPECT_FALSE(http.hasWorker());
    EXPECT_EQ(http.getStatus(), 2u);
    EXPECT_EQ(std::string(buffer.data(), 5), "small");
  }
  server.setHandler([](const RecordedRequest&) { return slowBody(200000, 1000, 2); });
  {
    // Destroying aborts and joins (the buffer outlives the client).
    std::vector<char> buffer(300000);
    nhHTTPWrapper http;
    http.setCertificatePath(server.authorityPath().c_str());
    http.performGet(server.url("/g").c_str(), buffer.data(), uint32_t(buffer.size()), nullptr, 1, 0, 0);
    while (http.getBytesTransferred() == 0 && http.getStatus() == nhHTTPWrapperBase::HTTP_RUNNING) sleepMs(1);
  }
  SUCCEED();
}

}  // namespace
