// Content streaming: lobby tasks around HTTP transfers, against the test
// lobby server and the test HTTPS server.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "lobby_test_support.h"
#include "online/sdk/nhLobby/nhContentStreaming/nh_content_streaming.h"
#include "online/testing/test_https_server.h"

using namespace lobbytest;
using httptest::RecordedRequest;
using httptest::Response;
using httptest::TestHttpsServer;
using sdktest::LogCapture;

namespace {

class ContentStreaming : public LoggedInTest {
 protected:
  void SetUp() override {
    LoggedInTest::SetUp();
    login();
    cs = service->getContentStreaming();
    ASSERT_NE(cs, nullptr);
    cs->getHTTPClient().setCertificatePath(web.authorityPath().c_str());
    server.onRequest = [this](TestServer& s, const Request& r) {
      auto it = answers.find(r.task);
      if (it != answers.end()) it->second(s, r);
      else s.replyTask(s.nextTransactionId++, 0);
    };
  }
  // Pumps the lobby, its server and the service, in real time, until the
  // task has ended.
  bool runOperation(const nhReference<nhRemoteTask>& task, int milliseconds = 20000) {
    for (int i = 0; i < milliseconds; ++i) {
      service->pump();
      server.pump();
      cs->pump();
      if (task->getStatus() != NH_PENDING && cs->getOperation() == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  const Request* request(uint8_t task) const {
    for (auto it = server.requests.rbegin(); it != server.requests.rend(); ++it) {
      if (it->service == 50 && it->task == task) return &*it;
    }
    return nullptr;
  }
  static wire::Bytes uploadTarget(const std::string& url, uint16_t id, const std::string& text, uint64_t fileId) {
    return wire::ByteWriter().str(url).u16(id).str(text).u64(fileId).bytes();
  }
  static wire::Bytes metaData(uint64_t fileId, uint32_t size, const std::string& url, std::vector<uint64_t> tags = {1, 2}) {
    return wire::ByteWriter()
        .u64(fileId).u32(0).u32(0).u32(size).u64(9).str("owner").u16(3).str("save.dat").str(url).u16(4)
        .blob(wire::Bytes{'m'}).u32(0).u64Array(tags).u32(0).u64(0)
        .bytes();
  }
  void answer(uint8_t task, uint32_t count, std::function<wire::Bytes()> results) {
    answers[task] = [count, results](TestServer& s, const Request&) {
      s.replyTask(s.nextTransactionId++, 0, TestServer::resultBlock(count, count, results()));
    };
  }

  TestHttpsServer web;
  nhContentStreaming* cs = nullptr;
  std::map<uint8_t, std::function<void(TestServer&, const Request&)>> answers;
};

TEST_F(ContentStreaming, AnUploadWhoseFirstTargetFailsGoesToTheSecond) {
  LogCapture log;
  uint16_t closedPort;
  {
    TestServer gone(TestServer::Mode::Raw);
    closedPort = gone.port();
  }
  std::string failing = "https://127.0.0.1:" + std::to_string(closedPort) + "/no";
  std::string good = web.url("/store/slot3");
  answer(5, 2, [&] {
    wire::Bytes b = uploadTarget(failing, 1, "first", 11);
    wire::Bytes c = uploadTarget(good, 2, "second", 22);
    b.insert(b.end(), c.begin(), c.end());
    return b;
  });
  answer(6, 1, [] { return wire::ByteWriter().u64(0xF11E).bytes(); });
  nhFileIDResult id;
  nhFileTag tags[2] = {nhFileTag(1, 10), nhFileTag(2, 20)};
  const char* data = "ten bytes!";
  nhReference<nhRemoteTask> op = cs->uploadFile(3, data, 10, "save.dat", 4, "meta", 4, 2, tags, &id, nullptr);
  ASSERT_TRUE(op);
  EXPECT_EQ(cs->getState(), 1u);
  ASSERT_TRUE(runOperation(op));
  EXPECT_EQ(op->getStatus(), NH_TASK_DONE);
  EXPECT_EQ(id.fileId, 0xF11Eu);
  EXPECT_EQ(log.count("HTTP PUT failed for site " + failing), 1);
  EXPECT_TRUE(log.has("state HTTP_OPERATION -> PRE_HTTP_OPERATION"));

  // Task 5 and the PUT carry the MD5 of the ten bytes as 32 lowercase
  // hexadecimal characters.
  std::string sum = wire::md5Hex(data, 10);
  const Request* pre = request(5);
  ASSERT_NE(pre, nullptr);
  wire::ByteReader in = pre->reader();
  std::string name, client;
  uint16_t slot = 0, category = 0;
  uint32_t size = 0;
  wire::Bytes checksum;
  ASSERT_TRUE(in.str(&name) && in.u16(&slot) && in.u32(&size) && in.u16(&category) && in.blob(&checksum) && in.str(&client));
  EXPECT_EQ(name, "save.dat");
  EXPECT_EQ(slot, 3);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(category, 4);
  EXPECT_EQ(std::string(checksum.begin(), checksum.end()), sum);
  EXPECT_EQ(client, "");
  std::vector<RecordedRequest> puts = web.requests();
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].header("X-Checksum"), sum);
  EXPECT_TRUE(puts[0].checksumMatches);
  EXPECT_EQ(web.file("/store/slot3"), data);

  // Task 6 tells the lobby what was stored, on the second target.
  const Request* post = request(6);
  ASSERT_NE(post, nullptr);
  in = post->reader();
  uint16_t targetId = 0;
  std::string text;
  uint32_t sent = 0;
  wire::Bytes meta;
  std::vector<uint64_t> tagValues;
  ASSERT_TRUE(in.str(&name) && in.u16(&slot) && in.u16(&targetId) && in.str(&text) && in.u32(&sent) &&
              in.u16(&category) && in.blob(&meta) && in.u64Array(&tagValues) && in.str(&client));
  EXPECT_EQ(targetId, 2);
  EXPECT_EQ(text, "second");
  EXPECT_EQ(sent, 10u);
  EXPECT_EQ(std::string(meta.begin(), meta.end()), "meta");
  EXPECT_EQ(tagValues, (std::vector<uint64_t>{1, 10, 2, 20}));
  // The HTTP transaction id is the pre-HTTP task's.
  EXPECT_EQ(puts[0].header("X-TransactionID"), "1000");
  EXPECT_FALSE(cs->getHTTPClient().hasWorker());  // stopped when the operation ended
}

TEST_F(ContentStreaming, AnUploadThroughAnInterceptorSendsNoChecksum) {
  answer(5, 1, [&] { return uploadTarget(web.url("/store/i"), 1, "t", 1); });
  struct Source : nhUploadInterceptor {
    uint32_t handleUpload(void* buffer, uint32_t capacity, uint32_t sent) override {
      const std::string data(300, 'i');
      uint32_t n = sent < data.size() ? uint32_t(data.size()) - sent : 0;
      if (n > capacity) n = capacity;
      std::memcpy(buffer, data.data() + sent, n);
      return n;
    }
  } source;
  nhFileIDResult id;
  nhReference<nhRemoteTask> op = cs->uploadFile(1, &source, "i.dat", 0, nullptr, 0, 0, nullptr, &id, nullptr);
  ASSERT_TRUE(runOperation(op));
  EXPECT_EQ(op->getStatus(), NH_TASK_DONE);
  wire::ByteReader in = request(5)->reader();
  std::string name, client;
  uint16_t slot, category;
  uint32_t size;
  wire::Bytes checksum{1};
  ASSERT_TRUE(in.str(&name) && in.u16(&slot) && in.u32(&size) && in.u16(&category) && in.blob(&checksum));
  EXPECT_TRUE(checksum.empty());
  RecordedRequest put = web.requests().back();
  EXPECT_FALSE(put.hasHeader("X-Checksum"));
  EXPECT_TRUE(put.chunked);
  EXPECT_EQ(put.body, std::string(300, 'i'));
}

TEST_F(ContentStreaming, EveryTargetFailingEndsWith2020) {
  LogCapture log;
  web.setHandler([](const RecordedRequest&) { return Response{500, {}, "no"}; });
  answer(5, 3, [&] {
    wire::Bytes b;
    for (int i = 0; i < 3; ++i) {
      wire::Bytes t = uploadTarget(web.url("/t" + std::to_string(i)), uint16_t(i), "x", 1);
      b.insert(b.end(), t.begin(), t.end());
    }
    return b;
  });
  nhFileIDResult id;
  nhReference<nhRemoteTask> op = cs->uploadFile(1, "abc", 3, "a", 0, nullptr, 0, 0, nullptr, &id, nullptr);
  ASSERT_TRUE(runOperation(op));
  EXPECT_EQ(op->getStatus(), NH_TASK_FAILED);
  EXPECT_EQ(op->getErrorCode(), 2020u);
  EXPECT_EQ(log.count("HTTP PUT failed for site"), 3);
  EXPECT_TRUE(log.has("HTTP PUT failed"));
  EXPECT_EQ(web.requestCount(), 3u);
  EXPECT_EQ(request(6), nullptr);
}

TEST_F(ContentStreaming, Refusals) {
  LogCapture log;
  nhFileIDResult id;
  uint8_t meta[256] = {};
  EXPECT_FALSE(cs->uploadFile(1, "a", 1, "a", 0, meta, 256, 0, nullptr, &id, nullptr));
  EXPECT_TRUE(log.has("Failed to init upload of meta data size 256 (max 255)"));
  nhFileTag tags[61];
  EXPECT_FALSE(cs->uploadFile(1, "a", 1, "a", 0, nullptr, 0, 61, tags, &id, nullptr));
  EXPECT_TRUE(log.has("Failed to init upload of 61 tags (max 60)"));
  EXPECT_TRUE(server.requests.empty());
  // A second operation while one runs.
  holdRequests();
  nhReference<nhRemoteTask> op = cs->uploadFile(1, "a", 1, "a", 0, meta, 255, 60, tags, &id, nullptr);
  ASSERT_TRUE(op);
  char buffer[8];
  nhFileMetaData m;
  EXPECT_FALSE(cs->downloadFile(5, buffer, sizeof(buffer), &m, 0, 0));
  EXPECT_TRUE(log.has("NH_CONTENTSTREAMING_FAILED_TO_START_HTTP"));
  // The pre-HTTP task's own error ends the operation with it.
  ASSERT_TRUE(run([&] { return server.requests.size() == 1; }));
  server.replyTask(1, 1337);
  ASSERT_TRUE(runOperation(op));
  EXPECT_EQ(op->getStatus(), NH_TASK_FAILED);
  EXPECT_EQ(op->getErrorCode(), 1337u);
  EXPECT_EQ(cs->getState(), 5u);
}

TEST_F(ContentStreaming, DownloadsWholeShortAndResumed) {
  LogCapture log;
  std::string content(2500, 'd');
  for (size_t i = 0; i < content.size(); ++i) content[i] = char('A' + i % 23);
  web.setFile("/files/9", content);
  struct Case {
    const char* name;
    uint32_t fileSize, start, end;
    size_t bytes;
    uint32_t status;
    const char* range;
  };
  const Case cases[] = {
      {"the whole file", 2500, 0, 0, 2500, NH_TASK_DONE, ""},
      {"a short file", 3000, 0, 0, 2500, NH_TASK_FAILED, ""},
      {"resumed from 1000", 2500, 1000, 0, 1500, NH_TASK_DONE, "bytes=1000-"},
      {"a range", 2500, 5, 9, 5, NH_TASK_DONE, "bytes=5-9"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    log.clear();
    answer(9, 1, [&] { return metaData(9, k.fileSize, web.url("/files/9")); });
    std::vector<char> buffer(4000, 0);
    nhFileMetaData meta;
    nhReference<nhRemoteTask> op = cs->downloadFile(9, buffer.data(), uint32_t(buffer.size()), &meta, k.start, k.end);
    ASSERT_TRUE(op);
    ASSERT_TRUE(runOperation(op));
    EXPECT_EQ(op->getStatus(), k.status);
    EXPECT_EQ(meta.fileSize, k.fileSize);
    EXPECT_EQ(meta.tagCount, 1u);
    EXPECT_EQ(std::string(buffer.data(), k.bytes), content.substr(k.start, k.bytes));
    EXPECT_EQ(web.requests().back().header("Range"), k.range);
    if (k.status == NH_TASK_DONE) {
      EXPECT_EQ(op->getNumResults(), 1u);
    } else {
      EXPECT_TRUE(log.has("HTTP GET failed, received 2500 of 3000 bytes"));
    }
    const Request* pre = request(9);
    wire::ByteReader in = pre->reader();
    uint64_t fileId = 0;
    uint32_t maxSize = 0;
    ASSERT_TRUE(in.u64(&fileId) && in.u32(&maxSize));
    EXPECT_EQ(fileId, 9u);
    EXPECT_EQ(maxSize, 4000u);
  }
}

TEST_F(ContentStreaming, ADownloadThatCannotStartOrFails) {
  LogCapture log;
  nhFileMetaData meta;
  char buffer[64];
  answer(10, 1, [] { return metaData(1, 5, "file:///etc/passwd"); });
  nhReference<nhRemoteTask> op = cs->downloadPublisherFile(1, buffer, sizeof(buffer), &meta, 0, 0);
  ASSERT_TRUE(runOperation(op));
  EXPECT_EQ(op->getErrorCode(), 2021u);
  // The URL's query (signatures, ids) stays out of the log.
  answer(7, 1, [&] { return metaData(1, 5, web.url("/absent?sig=SECRET&id=7")); });
  op = cs->downloadFileByOwner(9, 3, buffer, sizeof(buffer), &meta, 0, 0);
  ASSERT_TRUE(runOperation(op));
  EXPECT_EQ(op->getStatus(), NH_TASK_FAILED);
  EXPECT_EQ(op->getErrorCode(), 2020u);
  EXPECT_TRUE(log.has("HTTP GET " + web.url("/absent")));
  EXPECT_TRUE(log.has("HTTP GET failed " + web.url("/absent")));
  EXPECT_FALSE(log.has("SECRET"));
  EXPECT_EQ(web.requests().back().target, "/absent?sig=SECRET&id=7");  // the request itself keeps it
  // The service's HTTP steps take the client's limits.
  nhHTTPSettings limits;
  limits.maxRedirects = 2;
  limits.totalTimeoutMs = 1234;
  cs->setHTTPSettings(limits);
  EXPECT_EQ(cs->getHTTPClient().getSettings().maxRedirects, 2u);
  EXPECT_EQ(cs->getHTTPClient().getSettings().totalTimeoutMs, 1234u);
  wire::ByteReader in = request(7)->reader();
  uint64_t owner = 0;
  uint16_t slot = 0;
  uint32_t maxSize = 0;
  ASSERT_TRUE(in.u64(&owner) && in.u16(&slot) && in.u32(&maxSize));
  EXPECT_EQ(owner, 9u);
  EXPECT_EQ(slot, 3);
  // Tags past 60 make the metadata unreadable.
  std::vector<uint64_t> tooMany(122, 1);
  answer(2, 1, [&] { return metaData(1, 5, "u", tooMany); });
  nhReference<nhRemoteTask> list = cs->listFiles(9, 0, 1, 0, 0, nullptr, &meta);
  ASSERT_TRUE(waitFor(list));
  EXPECT_EQ(list->getStatus(), NH_TASK_DONE);  // the record's failure does not fail the task
  EXPECT_EQ(meta.tagCount, 0u);
}

TEST_F(ContentStreaming, ACopyToTwoTargetsThenTask16) {
  web.setFile("/src/a", "copy me");
  web.setFile("/src/b", "copy me too");
  answer(20, 2, [&] {
    wire::ByteWriter w;
    w.str(web.url("/src/a")).u16(7).str("t7").u64(70).str(web.url("/dst/a")).u32(111);
    w.str(web.url("/src/b")).u16(8).str("t8").u64(80).str(web.url("/dst/b")).u32(222);
    return w.bytes();
  });
  answer(16, 1, [] { return wire::ByteWriter().u64(0xC0B1).bytes(); });
  nhFileIDResult id;
  nhReference<nhRemoteTask> op = cs->copyFile(42, 5, "copy.dat", 2, "mm", 2, 0, nullptr, &id);
  ASSERT_TRUE(op);
  ASSERT_TRUE(runOperation(op));
  EXPECT_EQ(op->getStatus(), NH_TASK_DONE);
  EXPECT_EQ(id.fileId, 0xC0B1u);
  std::vector<RecordedRequest> copies = web.requests();
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].method, "COPY");
  EXPECT_EQ(copies[1].header("Destination"), web.url("/dst/b"));
  EXPECT_EQ(web.file("/dst/a"), "copy me");
  EXPECT_EQ(web.file("/dst/b"), "copy me too");
  wire::ByteReader pre = request(20)->reader();
  uint64_t source = 0;
  uint16_t slot = 0;
  ASSERT_TRUE(pre.u64(&source) && pre.u16(&slot));
  EXPECT_EQ(source, 42u);
  EXPECT_EQ(slot, 5);
  wire::ByteReader in = request(16)->reader();
  std::string name, text;
  uint16_t targetId = 0, category = 0;
  uint32_t firstValue = 0, secondValue = 0;
  wire::Bytes meta;
  std::vector<uint64_t> tags;
  bool flag = true;
  uint64_t sourceId = 0;
  ASSERT_TRUE(in.str(&name) && in.u16(&slot) && in.u16(&targetId) && in.str(&text) && in.u32(&firstValue) &&
              in.u16(&category) && in.u32(&secondValue) && in.blob(&meta) && in.u64Array(&tags) &&
              in.boolean(&flag) && in.u64(&sourceId));
  EXPECT_EQ(targetId, 7);
  EXPECT_EQ(text, "t7");
  EXPECT_EQ(firstValue, 111u);
  EXPECT_EQ(secondValue, 222u);
  EXPECT_FALSE(flag);
  EXPECT_EQ(sourceId, 42u);
}

TEST_F(ContentStreaming, ACancelledDownloadAbortsItsTransfer) {
  LogCapture log;
  web.setHandler([](const RecordedRequest&) {
    Response r;
    r.body = std::string(100000, 's');
    r.pieceSize = 500;
    r.pauseMilliseconds = 10;
    return r;
  });
  answer(9, 1, [&] { return metaData(9, 100000, web.url("/slow")); });
  std::vector<char> buffer(100000);
  nhFileMetaData meta;
  nhReference<nhRemoteTask> op = cs->downloadFile(9, buffer.data(), uint32_t(buffer.size()), &meta, 0, 0);
  for (int i = 0; i < 20000 && cs->getHTTPClient().getBytesTransferred() == 0; ++i) {
    service->pump();
    server.pump();
    cs->pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(cs->getState(), 2u);
  op->cancel();
  ASSERT_TRUE(runOperation(op));
  EXPECT_EQ(op->getStatus(), NH_TASK_FAILED);
  EXPECT_TRUE(log.has("Aborting HTTP operation"));
  EXPECT_EQ(cs->getState(), 5u);
  EXPECT_LT(cs->getHTTPClient().getBytesTransferred(), 100000u);
}

TEST_F(ContentStreaming, ListsAndTheQuota) {
  answer(2, 1, [&] { return metaData(1, 2, "https://x/y"); });
  nhFileMetaData files[2];
  nhReference<nhRemoteTask> t = cs->listFiles(7, 1, 2, 0, 3, "*.sav", files);
  ASSERT_TRUE(waitFor(t));
  EXPECT_EQ(t->getNumResults(), 1u);
  EXPECT_STREQ(files[0].downloadUrl, "https://x/y");
  EXPECT_EQ(files[0].tags[0].key, 1u);
  EXPECT_EQ(files[0].tags[0].value, 2u);
  EXPECT_EQ(files[0].metaDataSize, 1u);
  wire::ByteReader in = request(2)->reader();
  uint64_t owner = 0;
  uint32_t first = 0;
  uint16_t maximum = 0, offset = 0, category = 0;
  std::string filter;
  ASSERT_TRUE(in.u64(&owner) && in.u32(&first) && in.u16(&maximum) && in.u16(&offset) && in.u16(&category) && in.str(&filter));
  EXPECT_EQ(owner, 7u);
  EXPECT_EQ(filter, "*.sav");
  t = cs->listPublisherFiles(1, 2, 0, 3, nullptr, files);
  ASSERT_TRUE(waitFor(t));
  EXPECT_EQ(request(3)->arguments.size(), 5u + 3u * 3u);  // no filter

  answer(11, 1, [] {
    wire::ByteWriter w;
    for (uint32_t i = 0; i < 8; ++i) w.u32(i * 10);
    return w.bytes();
  });
  nhContentQuota quota;
  t = cs->getQuota(&quota);
  ASSERT_TRUE(waitFor(t));
  EXPECT_EQ(quota.values[7], 70u);
}

}  // namespace
