#include <openssl/sha.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "online/content/content_download_sequence.h"
#include "online/services/tasks/network_task_manager.h"
#include "online/testing/test_https_server.h"
#include "tests/online/services/store_test_support.h"
#include "tests/online/services/sha1_hex.h"

using namespace loamfast;

namespace {

std::string bytesOf(size_t count, char salt) {
  std::string out(count, '\0');
  for (size_t i = 0; i < count; ++i) out[i] = char('a' + (i + size_t(salt)) % 26);
  return out;
}

uint64_t gFree = UINT64_MAX;
uint64_t fakeFreeSpace() { return gFree; }

// A loopback HTTP server holding a manifest and its files under their
// SHA-1 names; each pass runs on a manager of its own.
class DownloadSequenceTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    open();
    gFree = UINT64_MAX;
    lfDownloadManifestFilesSequence::setFreeSpaceSource(&fakeFreeSpace);
  }
  void TearDown() override {
    lfDownloadManifestFilesSequence::setFreeSpaceSource(nullptr);
    StoreTest::TearDown();
  }
  // Serves a file under "/c/<name>_<SHA-1>" and answers its URL.
  std::string serve(const std::string& name, const std::string& content) {
    std::string path = "/c/" + name + "_" + sha1Hex(content);
    server.setFile(path, content);
    return server.url(path);
  }
  std::string cacheOf(const std::string& url) { return documents() + "DownloadCache/" + url.substr(url.find("/c/") + 1); }
  std::string manifestUrl(const std::string& files) {
    std::string text = "<manifest formatVersion=\"1\"><platform ios=\"true\">" + files + "</platform></manifest>";
    return serve("manifest.xml", text);
  }
  std::string fileElement(const std::string& id, const std::string& url, size_t size) {
    return "<file name=\"" + id + "\" size=\"" + std::to_string(size) + "\">" + url + "</file>";
  }
  bool pass(const std::string& manifest, uint32_t policy = LF_CONTENT_POLICY_REQUIRED) {
    nhReference<lfDownloadManifestFilesSequence> sequence = nhNew<lfDownloadManifestFilesSequence>();
    sequence->_manifestName = manifest.c_str();
    sequence->_downloadPolicy = policy;
    lfNetworkTaskManager manager;
    manager.addTask(sequence.get());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (manager.update() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return sequence->getCompletedSuccessfully();
  }
  size_t getsOf(const std::string& url) {
    size_t n = 0;
    std::string target = url.substr(url.find("/c/"));
    for (const auto& r : server.requests()) n += r.method == "GET" && r.target == target;
    return n;
  }
  std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("<missing>");
  }
  void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

  httptest::TestHttpsServer server{false};
};

TEST_F(DownloadSequenceTest, RequiredFilesReachTheCacheAndOtherPoliciesWait) {
  const std::string one = bytesOf(1000, 1), two = bytesOf(300, 2), late = bytesOf(50, 3);
  std::string u1 = serve("one", one), u2 = serve("two", two), u3 = serve("late", late);
  std::string manifest = manifestUrl(
      "<content_group download_policy=\"required\" name=\"base\">" + fileElement("one", u1, one.size()) +
      fileElement("two", u2, two.size()) + "</content_group><content_group download_policy=\"on-demand\" name=\"d\">" +
      fileElement("late", u3, late.size()) + "</content_group>");
  EXPECT_TRUE(pass(manifest));
  EXPECT_EQ(contents(cacheOf(u1)), one);
  EXPECT_EQ(contents(cacheOf(u2)), two);
  EXPECT_EQ(contents(cacheOf(u3)), "<missing>");
  EXPECT_EQ(getsOf(u3), 0u);
  // A second pass finds everything valid: the manifest and files are not
  // fetched again.
  size_t before = server.requestCount();
  EXPECT_TRUE(pass(manifest));
  EXPECT_EQ(server.requestCount(), before);
}

TEST_F(DownloadSequenceTest, PartialFilesResumeAndInvalidOnesAreFetchedAgain) {
  const std::string whole = bytesOf(1000, 4), other = bytesOf(200, 5);
  std::string url = serve("resumed", whole), wrong = serve("wrong", other);
  std::string manifest = manifestUrl("<content_group download_policy=\"required\">" +
                                     fileElement("r", url, whole.size()) + fileElement("w", wrong, other.size()) +
                                     "</content_group>");
  EXPECT_TRUE(pass(manifest, LF_CONTENT_POLICY_ON_DEMAND));  // none listed: only the manifest is fetched
  put(cacheOf(url), whole.substr(0, 600));
  put(cacheOf(wrong), std::string(200, 'x'));  // full size, bad bytes
  EXPECT_TRUE(pass(manifest));
  EXPECT_EQ(contents(cacheOf(url)), whole);
  EXPECT_EQ(contents(cacheOf(wrong)), other);
  bool sawRange = false;
  for (const auto& r : server.requests()) {
    if (r.target == url.substr(url.find("/c/"))) sawRange |= r.header("Range") == "bytes=600-999";
    if (r.target == wrong.substr(wrong.find("/c/"))) {
      EXPECT_EQ(r.header("Range"), "");
    }
  }
  EXPECT_TRUE(sawRange);
}

TEST_F(DownloadSequenceTest, TheFourthFailureOfAPassAbortsIt) {
  const std::string good = bytesOf(100, 6);
  std::string url = serve("bad", good);
  server.setFile(url.substr(url.find("/c/")), bytesOf(100, 7));  // served wrong every time
  std::string later = serve("later", bytesOf(10, 8));
  std::string manifest = manifestUrl("<content_group download_policy=\"required\">" + fileElement("b", url, 100) +
                                     fileElement("l", later, 10) + "</content_group>");
  EXPECT_FALSE(pass(manifest));
  EXPECT_EQ(getsOf(url), 4u);  // the first try and three retries
}

TEST_F(DownloadSequenceTest, AManifestNotMatchingItsNameAbortsAfterItsDownload) {
  std::string file = serve("f", bytesOf(10, 9));
  std::string text = "<manifest formatVersion=\"1\"><platform ios=\"true\"><content_group download_policy=\"required\">" +
                     fileElement("f", file, 10) + "</content_group></platform></manifest>";
  std::string path = "/c/manifest_" + sha1Hex("something else");
  server.setFile(path, text);
  EXPECT_FALSE(pass(server.url(path)));
  EXPECT_EQ(getsOf(server.url(path)), 1u);
  EXPECT_EQ(getsOf(file), 0u);
}

TEST_F(DownloadSequenceTest, TooLittleFreeSpaceAbortsBeforeAnyDownload) {
  std::string a = serve("a", bytesOf(400, 1)), b = serve("b", bytesOf(600, 2));
  std::string manifest = manifestUrl("<content_group download_policy=\"required\">" + fileElement("a", a, 400) +
                                     fileElement("b", b, 600) + "</content_group>");
  gFree = 999;
  EXPECT_FALSE(pass(manifest));
  EXPECT_EQ(getsOf(a) + getsOf(b), 0u);
  gFree = 1000;
  EXPECT_TRUE(pass(manifest));
}

TEST_F(DownloadSequenceTest, AValidPageLeadsToTheNextAndAShortPageEndsThePass) {
  std::string files;
  std::vector<std::string> urls;
  for (int i = 0; i < 31; ++i) {
    std::string content = bytesOf(20, char(i));
    urls.push_back(serve("p" + std::to_string(i), content));
    files += "<file name=\"p" + std::to_string(i) + "\" priority=\"" + std::to_string(i) + "\" size=\"20\">" +
             urls.back() + "</file>";
    if (i < 30) {
      std::filesystem::create_directories(std::filesystem::path(cacheOf(urls.back())).parent_path());
      put(cacheOf(urls.back()), content);
    }
  }
  std::string manifest = manifestUrl("<content_group download_policy=\"required\">" + files + "</content_group>");
  EXPECT_TRUE(pass(manifest));
  for (int i = 0; i < 30; ++i) EXPECT_EQ(getsOf(urls[size_t(i)]), 0u) << i;
  EXPECT_EQ(getsOf(urls[30]), 1u);
  EXPECT_EQ(contents(cacheOf(urls[30])), bytesOf(20, char(30)));
}

}  // namespace
