// The analytics collector stand-in takes requests on the server's thread
// while tests read what it received: posts from several threads at once,
// read while they arrive.

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "online/testing/analytics_service.h"
#include "online/testing/test_https_server.h"

namespace {

// libcurl would otherwise print the answer to standard output. Returning the full byte count
// matters: a smaller one makes the transfer fail.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// True means that the transfer went through; the HTTP status is not looked at. libcurl does not
// copy the POSTFIELDS text, so body has to live until curl_easy_perform returns, as do the
// headers.
bool post(const std::string& url, const std::string& body, const char* type) {
  CURL* easy = curl_easy_init();
  if (!easy) return false;
  curl_slist* headers = curl_slist_append(nullptr, (std::string("Content-Type: ") + type).c_str());
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
  // Keeps libcurl from using signals, which do not mix with several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  const bool ok = curl_easy_perform(easy) == CURLE_OK;
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  return ok;
}

}  // namespace

TEST(AnalyticsServiceThreads, PostsFromSeveralThreadsAreAllRecorded) {
  // Done before a thread is started, and undone after the last join, because global setup is not
  // thread-safe everywhere.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  httptest::TestHttpsServer server(false);
  httptest::AnalyticsService collector;
  collector.attach(server);
  constexpr int kThreads = 4;
  constexpr int kPosts = 10;
  std::atomic<int> failures{0};
  std::atomic<bool> done{false};
  // The results are thrown away; the loop is there so that reads overlap with arriving posts.
  std::thread reader([&] {
    while (!done.load()) {
      (void)collector.eventNames();
      (void)collector.posts();
    }
  });
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) {
        const std::string name = "E" + std::to_string(t) + "_" + std::to_string(i);
        if (!post(collector.analyticsUrl(server) + "event", "session_token=t&name=" + name,
                  "application/x-www-form-urlencoded")) {
          ++failures;
        }
        if (i % 3 == 0 && !post(collector.analyticsUrl(server) + "batch",
                                R"({"data":[{"type":"event","name":")" + name + R"(b"}]})", "application/json")) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& sender : senders) sender.join();
  // Set after the senders have joined, so reading goes on until the last post is in.
  done = true;
  reader.join();
  EXPECT_EQ(failures.load(), 0);
  // 4 threads send 10 events each, and i = 0, 3, 6, 9 add a batch of one: 40 + 16 = 56 names.
  EXPECT_EQ(collector.eventNames().size(), size_t(kThreads * kPosts + kThreads * 4));
  curl_global_cleanup();
}
