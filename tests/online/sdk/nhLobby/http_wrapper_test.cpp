// The HTTP client against the test HTTPS server: URL splitting, the
// headers as the server saw them, bodies both ways, response codes, abort,
// an over-full buffer and the TLS and URL refusals.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "../sdk_test_support.h"
#include "online/sdk/nhLobby/nhHTTPWrapper/nh_http_wrapper.h"
#include "online/testing/test_https_server.h"
#include "online/testing/wire_codec.h"

using httptest::RecordedRequest;
using httptest::Response;
using httptest::TestHttpsServer;
using sdktest::LogCapture;
using sdktest::SdkTest;

namespace {

// Waits (in real time) until the client leaves status 1.
uint32_t finish(nhHTTPWrapper& http) {
  // Gives up after 20000 one-millisecond sleeps, at least 20 seconds, so a transfer that hangs
  // fails its test instead of blocking the whole run.
  for (int i = 0; i < 20000 && http.getStatus() == nhHTTPWrapperBase::HTTP_RUNNING; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The tests compare this number directly: 2 is a transfer that succeeded and 3 one that failed,
  // aborts included. A client still stuck at 1 is returned as it is and fails either comparison. A
  // call refused before it starts gives 5.
  return http.getStatus();
}

// Supplies an upload body from a string without keeping a position of its own: the client passes
// in how much it has sent so far. Returning 0 marks the end of the body.
struct Uploader : nhUploadInterceptor {
  std::string data;
  size_t pieces = 0;
  uint32_t handleUpload(void* buffer, uint32_t capacity, uint32_t sent) override {
    // Needs sent to be no larger than the data, since the unsigned subtraction would wrap. With 40
    // bytes and enough capacity the calls return 7 five times, then 5, then 0.
    uint32_t n = uint32_t(data.size()) - sent;
    if (n > capacity) n = capacity;
    if (n > 7) n = 7;  // a few bytes at a time
    std::memcpy(buffer, data.data() + sent, n);
    // The closing call that returns 0 is not counted, so a count above 1 shows that the body
    // really went out in several parts.
    pieces += n != 0;
    return n;
  }
};

// Collects the body in arrival order and reports each piece as fully taken.
struct Downloader : nhDownloadInterceptor {
  std::string data;
  uint32_t handleDownload(const void* bytes, uint32_t length) override {
    data.append(static_cast<const char*>(bytes), length);
    return length;
  }
};

// Gives every test a fresh server and a client that trusts that server's authority. The client is
// a pointer so that TearDown can end it while the server member, destroyed later with the fixture,
// still exists.
class HttpWrapper : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    http = new nhHTTPWrapper();
    http->setCertificatePath(server.authorityPath().c_str());
  }
  void TearDown() override {
    // Deleting the client also ends its worker thread, so this comes before the base class takes
    // its own support down.
    delete http;
    SdkTest::TearDown();
  }
  // Call this after a request has reached the server and finished: back() on an empty list is
  // undefined.
  RecordedRequest lastRequest() { return server.requests().back(); }

  TestHttpsServer server;
  nhHTTPWrapper* http = nullptr;
};

TEST_F(HttpWrapper, ParseURLTable) {
  LogCapture log;
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    const char* path;
    int port;
    const char* message;
  };
  // The two lengths sit on either side of the limit: 383 letters and their terminator fill 384
  // bytes, while 384 letters would need 385.
  std::string longHost = "http://" + std::string(384, 'h') + "/x";
  std::string longestHost = "http://" + std::string(383, 'h') + "/x";
  const Case cases[] = {
      {"https://host/x", true, "host", "/x", 443, ""},
      {"http://host:8080/x", true, "host", "/x", 8080, ""},
      {"http://host/x", true, "host", "/x", 80, ""},
      {"http://host/x:5", false, "", "", 0, "expected: proto://serverName:port/resource"},
      {"ftp://host/x", false, "", "", 0, "expected: http(s)://serverName:port/resource"},
      {"http://host", false, "", "", 0, "expected: proto://serverName:port/resource"},
      {"http:", false, "", "", 0, "expected: proto://serverName:port/resource"},
      {"http://host:0/x", false, "", "", 0, "expected: proto://serverName:port/resource"},
      {longHost.c_str(), false, "", "", 0, "URL host greater than NH_MAX_SERVER_HOST_SIZE."},
      {longestHost.c_str(), true, nullptr, "/x", 80, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.url);
    // Several rows expect the same message, so a line left from an earlier row could satisfy a
    // later one.
    log.clear();
    char host[nhHTTPWrapperBase::kMaxServerHostSize];
    const char* path = nullptr;
    int32_t port = 0;
    EXPECT_EQ(nhHTTPWrapperBase::parseURL(k.url, host, &path, &port), k.ok);
    if (k.ok) {
      // A null host marks the row with the longest host, which is checked by its length instead of
      // its text.
      if (k.host) EXPECT_STREQ(host, k.host);
      else EXPECT_EQ(std::strlen(host), 383u);
      EXPECT_STREQ(path, k.path);
      EXPECT_EQ(port, k.port);
    } else {
      EXPECT_TRUE(log.has(k.message));
      EXPECT_EQ(log.channelOf(k.message), "err/http");
    }
  }
}

// The host name is the source's, but the port also depends on the destination: 443 is left out
// against a destination on 443 and written against one on 9000. Source port 80 is left out in both
// of its rows. The last row shows that a destination port of 0, which parseURL refuses, still
// yields a header.
TEST_F(HttpWrapper, TheHostHeaderOfACopy) {
  struct Case {
    const char* source;
    const char* destination;
    const char* header;
  };
  const Case cases[] = {
      {"https://store/a", "https://store/b", "Host: store"},
      {"http://store/a", "https://store/b", "Host: store"},
      {"https://store:8443/a", "https://store/b", "Host: store:8443"},
      {"https://store/a", "https://other:9000/b", "Host: store:443"},
      {"http://store:80/a", "https://other:0/b", "Host: store"},
  };
  for (const Case& k : cases) {
    char line[512];
    // An ASSERT, because line is uninitialised and must not be read if formatting failed.
    ASSERT_TRUE(nhHTTPWrapperBase::formatCopyHost(k.source, k.destination, line, sizeof(line)));
    EXPECT_STREQ(line, k.header) << k.source << " to " << k.destination;
  }
}

TEST_F(HttpWrapper, RangedGetsAsTheServerSawThem) {
  std::string content(3000, 'c');
  // A repeating alphabet makes a wrong offset visible: byte 5 is 'f', and byte 1000 is 'm' because
  // 1000 % 26 is 12. A body of one letter would hide a shifted range.
  for (size_t i = 0; i < content.size(); ++i) content[i] = char('a' + i % 26);
  server.setFile("/f.bin", content);
  struct Case {
    uint32_t start, end;
    const char* range;
    size_t bytes;
    int code;
  };
  // An end of 0 means "to the end", and 0 for both sends no Range header at all. The end is
  // inclusive, so 5 to 9 is five bytes, "fghij".
  const Case cases[] = {{0, 0, "", 3000, 200}, {1000, 0, "bytes=1000-", 2000, 206}, {5, 9, "bytes=5-9", 5, 206}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.range);
    std::vector<char> buffer(4000);
    EXPECT_EQ(http->performGet(server.url("/f.bin").c_str(), buffer.data(), uint32_t(buffer.size()), nullptr, 77,
                               k.start, k.end),
              1u);
    EXPECT_EQ(finish(*http), 2u);
    EXPECT_EQ(http->getHTTPResponseCode(), k.code);
    EXPECT_EQ(http->getBytesTransferred(), k.bytes);
    EXPECT_EQ(std::string(buffer.data(), k.bytes), content.substr(k.start, k.bytes));
    RecordedRequest r = lastRequest();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.header("X-TransactionID"), "77");
    EXPECT_EQ(r.hasHeader("Range"), *k.range != 0);
    // A missing header reads as an empty string, which is why the check above asks separately
    // whether it was there.
    EXPECT_EQ(r.header("Range"), k.range);
    EXPECT_TRUE(http->isIdle());
  }
  // Into an interceptor.
  Downloader down;
  // With an interceptor the body needs no buffer, so null and a capacity of 0 are passed.
  http->performGet(server.url("/f.bin").c_str(), nullptr, 0, &down, 1, 0, 0);
  EXPECT_EQ(finish(*http), 2u);
  EXPECT_EQ(down.data, content);
}

TEST_F(HttpWrapper, PutsWithChecksumsLengthsAndChunks) {
  http->setUserAgent("tester/1.0");
  const char* body = "ten bytes!";
  // The caller works out the checksum and performPut sends it along; the server's record then
  // tells whether it fits the body that arrived.
  std::string sum = wire::md5Hex(body, 10);
  EXPECT_EQ(http->performPut(server.url("/up/a").c_str(), body, nullptr, 10, 5, sum.c_str()), 1u);
  EXPECT_EQ(finish(*http), 2u);
  RecordedRequest r = lastRequest();
  EXPECT_EQ(r.method, "PUT");
  EXPECT_EQ(r.body, body);
  EXPECT_EQ(r.header("X-Checksum"), sum);
  EXPECT_TRUE(r.checksumMatches);
  EXPECT_EQ(r.header("Content-Length"), "10");
  EXPECT_FALSE(r.chunked);
  EXPECT_FALSE(r.hasHeader("Expect"));  // the empty Expect: takes the library's away
  EXPECT_EQ(r.header("User-Agent"), "tester/1.0");
  EXPECT_EQ(r.header("X-TransactionID"), "5");
  // The count covers bytes sent as well as bytes received.
  EXPECT_EQ(http->getBytesTransferred(), 10u);
  EXPECT_EQ(server.file("/up/a"), body);

  // An interceptor with length 0 goes chunked; with a length, it does not.
  for (uint32_t length : {0u, 40u}) {
    Uploader up;
    up.data = std::string(40, 'u');
    EXPECT_EQ(http->performPut(server.url("/up/b").c_str(), nullptr, &up, length, 6, nullptr), 1u);
    EXPECT_EQ(finish(*http), 2u);
    r = lastRequest();
    // Without a length up front the client cannot announce one, so the interceptor's 0 return has
    // to end the body.
    EXPECT_EQ(r.chunked, length == 0);
    EXPECT_EQ(r.hasHeader("Content-Length"), length != 0);
    EXPECT_FALSE(r.hasHeader("X-Checksum"));
    EXPECT_EQ(r.body, up.data);
    EXPECT_GT(up.pieces, 1u);
  }
}

TEST_F(HttpWrapper, PostsDeletesAndCopies) {
  // Zero-filled, so the 7-byte reply is followed by a terminator and can be compared as a C
  // string.
  char reply[64] = {};
  EXPECT_EQ(http->performPost(server.url("/api").c_str(), "application/json", "{\"a\":1}", nullptr, 7, reply,
                              sizeof(reply), nullptr, 8, nullptr),
            1u);
  EXPECT_EQ(finish(*http), 2u);
  RecordedRequest r = lastRequest();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_STREQ(reply, "{\"a\":1}");

  server.setFile("/src", "copied bytes");
  EXPECT_EQ(http->performCopy(server.url("/src").c_str(), server.url("/dst").c_str(), 9), 1u);
  EXPECT_EQ(finish(*http), 2u);
  r = lastRequest();
  EXPECT_EQ(r.method, "COPY");
  EXPECT_EQ(r.header("Destination"), server.url("/dst"));
  // Source and destination share this port and it is still written, unlike the shared 443 in the
  // formatCopyHost table.
  EXPECT_EQ(r.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(r.header("Overwrite"), "T");
  EXPECT_EQ(server.file("/dst"), "copied bytes");

  EXPECT_EQ(http->performDelete(server.url("/src").c_str(), 10), 1u);
  EXPECT_EQ(finish(*http), 2u);
  // A 204 has no body and still counts as success.
  EXPECT_EQ(http->getHTTPResponseCode(), 204);
  EXPECT_EQ(lastRequest().header("X-TransactionID"), "10");
  EXPECT_FALSE(server.hasFile("/src"));
}

TEST_F(HttpWrapper, ResponseCodesAndTheirStatus) {
  char buffer[64];
  http->performGet(server.url("/missing").c_str(), buffer, sizeof(buffer), nullptr, 1, 0, 0);
  EXPECT_EQ(http->getHTTPResponseCode(), 0);  // while it runs
  // An HTTP error ends in the failure status even though a complete response arrived; the code
  // stays readable afterwards to tell the reason.
  EXPECT_EQ(finish(*http), 3u);
  EXPECT_EQ(http->getHTTPResponseCode(), 404);
}

TEST_F(HttpWrapper, AbortStopsARunningTransfer) {
  server.setHandler([](const RecordedRequest&) {
    Response r;
    r.body = std::string(200000, 's');
    // 200 pieces with 5 ms pauses take about a second, which leaves time to abort in the middle.
    r.pieceSize = 1000;
    r.pauseMilliseconds = 5;
    return r;
  });
  // Larger than the body, so the failure below cannot come from a full buffer.
  std::vector<char> buffer(300000);
  http->performGet(server.url("/slow").c_str(), buffer.data(), uint32_t(buffer.size()), nullptr, 1, 0, 0);
  // Waits for the first bytes, so that the abort meets a transfer that is really moving.
  for (int i = 0; i < 5000 && http->getBytesTransferred() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  http->abortOperation();
  EXPECT_TRUE(http->isAborted());
  // The abort is a request to the worker; the status still has to be waited for.
  EXPECT_EQ(finish(*http), 3u);
  EXPECT_LT(http->getBytesTransferred(), 200000u);
}

TEST_F(HttpWrapper, AResponseLargerThanTheBufferFails) {
  LogCapture log;
  server.setHandler([](const RecordedRequest&) {
    Response r;
    // A first piece that fits exactly, then more after a pause.
    r.body = std::string(3000, 'b');
    r.pieceSize = 1000;
    r.pauseMilliseconds = 200;
    return r;
  });
  std::vector<char> buffer(1000, 0);
  http->performGet(server.url("/big").c_str(), buffer.data(), uint32_t(buffer.size()), nullptr, 1, 0, 0);
  EXPECT_EQ(finish(*http), 3u);
  EXPECT_TRUE(log.has("Not enough space in user supplied userBuffer to copy incoming data"));
  uint32_t kept = http->getBytesTransferred();
  // The first 1000 bytes may reach the client in more than one part, so the exact count is left
  // open between 1 and 1000.
  EXPECT_LE(kept, 1000u);
  EXPECT_GT(kept, 0u);
  EXPECT_EQ(std::string(buffer.data(), kept), std::string(kept, 'b'));  // what fitted stays
  // If less than the full buffer was kept, the last byte must still hold its initial zero, which
  // shows that nothing was written beyond the reported count.
  EXPECT_EQ(buffer[999], kept == 1000 ? 'b' : 0);
}

TEST_F(HttpWrapper, RefusedServersAndURLs) {
  LogCapture log;
  struct Case {
    const char* name;
    TestHttpsServer::Certificate certificate;
  };
  for (const Case& k : {Case{"an unknown authority", TestHttpsServer::Certificate::UnknownAuthority},
                        Case{"a certificate for another name", TestHttpsServer::Certificate::WrongName},
                        Case{"an expired certificate", TestHttpsServer::Certificate::Expired}}) {
    SCOPED_TRACE(k.name);
    TestHttpsServer bad(true, k.certificate);
    nhHTTPWrapper client;
    // The client is given this server's own authority path, so the refusal has to come from the
    // kind of certificate under test and not from a missing setting.
    client.setCertificatePath(bad.authorityPath().c_str());
    bad.setFile("/x", "secret");
    char buffer[64] = {};
    EXPECT_EQ(client.performGet(bad.url("/x").c_str(), buffer, sizeof(buffer), nullptr, 1, 0, 0), 1u);
    EXPECT_EQ(finish(client), 3u);
    EXPECT_EQ(buffer[0], 0);
    // The refusal falls in the TLS handshake, before any request is sent.
    EXPECT_EQ(bad.requestCount(), 0u);
  }
  // A redirect to plain http is not followed.
  TestHttpsServer plain(false);
  plain.setFile("/x", "downgraded");
  server.setHandler([&](const RecordedRequest&) {
    Response r;
    r.status = 302;
    r.headers.emplace_back("Location", plain.url("/x"));
    return r;
  });
  char buffer[64] = {};
  http->performGet(server.url("/moved").c_str(), buffer, sizeof(buffer), nullptr, 1, 0, 0);
  EXPECT_EQ(finish(*http), 3u);
  EXPECT_EQ(plain.requestCount(), 0u);
  // URLs that are not http or https, and texts with control characters,
  // are refused before anything starts.
  std::string crlf = server.url("/x\r\nX-Injected: 1");
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", crlf.c_str()}) {
    EXPECT_EQ(http->performGet(url, buffer, sizeof(buffer), nullptr, 1, 0, 0), 5u) << url;
    EXPECT_EQ(http->getStatus(), 5u);
  }
  // The checksum becomes a header value, so its text is held to the same rule as a URL.
  EXPECT_EQ(http->performPut(server.url("/x").c_str(), "a", nullptr, 1, 1, "abc\r\nX-Injected: 1"), 5u);
  EXPECT_EQ(http->performCopy(server.url("/x").c_str(), "file:///tmp/y", 1), 5u);
  EXPECT_EQ(http->performCopy("not a url", server.url("/y").c_str(), 1), 5u);
  EXPECT_EQ(server.requestCount(), 1u);  // only the redirecting GET reached it
}

TEST_F(HttpWrapper, URLsAreLoggedWithoutTheirQueries) {
  struct Case {
    const char* url;
    const char* logged;
  } cases[] = {
      {"https://cdn.example:8443/files/a.bin?sig=SECRET&id=42", "https://cdn.example:8443/files/a.bin"},
      {"https://user:pw@host/p#frag", "https://host/p"},
      {"http://host?x=1", "http://host"},
      {"https://host/", "https://host/"},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    char out[128];
    // The query, the fragment and the user part before the host are dropped, while an explicit
    // port is kept. A null URL gives an empty string.
    nhHTTPWrapperBase::formatURLForLog(c.url, out, sizeof(out));
    EXPECT_STREQ(out, c.logged) << (c.url ? c.url : "null");
  }
  // Room for eight characters and the terminator: a long URL is cut to fit, not refused.
  char small[9];
  nhHTTPWrapperBase::formatURLForLog("https://host/long/path", small, sizeof(small));
  EXPECT_STREQ(small, "https://");
  // A failure report names the method and the URL without its query.
  LogCapture log;
  http->performGet("https://127.0.0.1:1/refused?token=SECRET", nullptr, 0, nullptr, 1, 0, 0);
  EXPECT_EQ(finish(*http), 3u);
  EXPECT_TRUE(log.has("HTTP GET https://127.0.0.1:1/refused failed"));
  // So do the URL form errors.
  char host[nhHTTPWrapperBase::kMaxServerHostSize];
  const char* path = nullptr;
  int32_t port = 0;
  EXPECT_FALSE(nhHTTPWrapperBase::parseURL("http://host:0/x?sig=SECRET", host, &path, &port));
  EXPECT_TRUE(log.has("actual: http://host:0/x"));
  // One capture spans both failures, so this covers the transfer report and the parse error
  // together.
  EXPECT_FALSE(log.has("SECRET"));
}

// Redirects are followed up to the limit: a chain longer than it fails with
// a report and goes no further; a shorter one arrives.
TEST_F(HttpWrapper, ARedirectChainEndsAtTheLimit) {
  // "/r/N" sends on to "/r/N+1" for ever; "/s/N" to "/s/N+1" up to "/s/3".
  server.setHandler([&](const RecordedRequest& r) {
    Response out;
    out.status = 0;  // the built-in handling
    const bool endless = r.target.rfind("/r/", 0) == 0;
    // Both prefixes are three characters long, so the number starts at offset 3: "/s/1" gives step
    // 1 and leads to "/s/2".
    const int step = std::atoi(r.target.c_str() + 3);
    if (endless || (r.target.rfind("/s/", 0) == 0 && step < 3)) {
      out.status = 302;
      out.headers.emplace_back("Location", server.url(r.target.substr(0, 3) + std::to_string(step + 1)));
    }
    return out;
  });
  server.setFile("/s/3", "arrived");
  nhHTTPSettings settings;
  settings.maxRedirects = 5;
  http->setSettings(settings);
  LogCapture log;
  char buffer[64] = {};
  http->performGet(server.url("/r/0").c_str(), buffer, sizeof(buffer), nullptr, 1, 0, 0);
  EXPECT_EQ(finish(*http), 3u);
  EXPECT_EQ(server.requestCount(), 6u);  // the first request and five redirects
  EXPECT_TRUE(log.has("stopped after 5 redirects"));
  // Three redirects, from 0 to 3, stay within the limit of 5. The same client is used again, so
  // the failed chain must not have left anything behind.
  http->performGet(server.url("/s/0").c_str(), buffer, sizeof(buffer), nullptr, 2, 0, 0);
  EXPECT_EQ(finish(*http), 2u);
  EXPECT_EQ(std::string(buffer, 7), "arrived");
}

// A server that never answers ends the request at the time-out that
// covers its silence, with the failure status and a report.
TEST_F(HttpWrapper, SilentServersEndAtTheirTimeOuts) {
  // Accepted by the system, never by a program: the TLS handshake never
  // completes (the connect time-out).
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  // The zeroed port lets the system choose a free one, which getsockname reads back for the URL.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof(address);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string silent = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";

  server.setHandler([](const RecordedRequest& r) {
    Response out;
    if (r.target == "/mute") {
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // reads the request, answers late
      out.body = "late";
    } else if (r.target == "/drip") {
      // The whole body would take about 6 seconds. At roughly ten bytes a second it stays above
      // the low-speed limit used here, so a limit on the total time is what ends it.
      out.body = std::string(60, 'd');  // a byte every 100 ms
      out.pieceSize = 1;
      out.pauseMilliseconds = 100;
    }
    // Other targets leave the body empty and get status 0, which hands them to the built-in
    // handling.
    return out.body.empty() ? Response{0, {}, ""} : out;
  });
  struct Case {
    const char* name;
    std::string url;
    nhHTTPSettings settings;
  };
  // Each settings object changes a single kind of limit from the defaults, so a time-out can be
  // traced to that limit.
  nhHTTPSettings connect, slow, total;
  connect.connectTimeoutMs = 300;
  slow.lowSpeedBytesPerSecond = 1;
  slow.lowSpeedSeconds = 1;
  total.totalTimeoutMs = 700;
  const Case cases[] = {{"no handshake", silent, connect},
                        {"no answer", server.url("/mute"), slow},
                        {"too slow in all", server.url("/drip"), total}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Created anew for each case, so an earlier "timed out" cannot satisfy a later check.
    LogCapture log;
    http->setSettings(c.settings);
    char buffer[128] = {};
    // Without the limit each would run on: the first until the default
    // connect time-out, the others to a late success.
    http->performGet(c.url.c_str(), buffer, sizeof(buffer), nullptr, 1, 0, 0);
    EXPECT_EQ(finish(*http), 3u);
    EXPECT_TRUE(log.has("timed out")) << c.name;
  }
  ::close(listener);
}

TEST_F(HttpWrapper, OneRequestAtATimeAndTheWorkerThread) {
  server.setHandler([](const RecordedRequest&) {
    Response r;
    r.body = std::string(20000, 'w');
    // Ten pieces with pauses keep the first request running long enough for the second call to
    // find the client busy.
    r.pieceSize = 2000;
    r.pauseMilliseconds = 5;
    return r;
  });
  // The worker is started by the first request, not by the constructor.
  EXPECT_FALSE(http->hasWorker());
  std::vector<char> buffer(30000);
  http->performGet(server.url("/a").c_str(), buffer.data(), uint32_t(buffer.size()), nullptr, 1, 0, 0);
  EXPECT_TRUE(http->hasWorker());
  EXPECT_FALSE(http->isIdle());
  // A second request while the first runs is refused and leaves it alone.
  EXPECT_EQ(http->performGet(server.url("/b").c_str(), buffer.data(), 10, nullptr, 2, 0, 0), 5u);
  EXPECT_EQ(finish(*http), 2u);
  EXPECT_EQ(http->getBytesTransferred(), 20000u);
  EXPECT_TRUE(http->hasWorker());  // kept between requests
  http->stopAsyncThread();
  EXPECT_FALSE(http->hasWorker());
  // Clearing the handler brings back the built-in file serving that "/c" relies on. The request
  // after it must start a new worker, since the old one was stopped.
  server.setHandler(nullptr);
  server.setFile("/c", "again");
  http->performGet(server.url("/c").c_str(), buffer.data(), uint32_t(buffer.size()), nullptr, 3, 0, 0);
  EXPECT_EQ(finish(*http), 2u);
  EXPECT_EQ(std::string(buffer.data(), 5), "again");
}

}  // namespace
