/*
 * Round-trips XML documents through a real temporary folder and checks how parsing behaves under a
 * shared lock. The fixture builds the folder tree, makes the host medium the default and takes the
 * file context, so a test can place a file with plain streams, load or save it through a "host:"
 * path and read the bytes back without the code under test. Load, save, readFile and parse give 0
 * for success and 1 for failure. The two parse tests touch no files and run outside the fixture.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/io/darwin/darwin_storage_device.h"
#include "core/io/darwin/platform_paths.h"
#include "core/io/file.h"
#include "core/io/file_context.h"
#include "core/io/xml/xml_document.h"
#include "core/runtime/threads/mutex.h"
#include "tests/support/test_memory_context.h"
#include "tests/support/test_string_pool.h"
#include "tests/support/test_memory_context.h"

// Documents read from and written to files on the host device (one
// transfer thread per device), and parses from several threads.

namespace Core {
namespace {

namespace fs = std::filesystem;

// The host device over a temporary root: <root>/bundle is the program
// folder; files written at run time land in <root>/tmp.
class XmlFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kwtest::ensureMemoryContext();
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable array
    // and not a string literal.
    char pattern[] = "/tmp/kwxml-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    fs::create_directories(root + "/bundle");
    fs::create_directories(root + "/tmp");
    fs::create_directories(root + "/Documents");
    ASSERT_EQ(kwSetProgramFolder((root + "/bundle").c_str()), 0);
    kwGetStorageStartParameters().defaultMedia = KW_MEDIA_HOST;
    context = kwFileContext::getInstance();
    ASSERT_NE(context, nullptr);
  }
  void TearDown() override {
    // The context goes before the folder it works on is deleted. Permissions are restored next,
    // because remove_all can't empty a folder that denies its owner write access; the error_code
    // overloads keep a failure here from throwing.
    kwFileContext::releaseInstance();
    std::error_code ignored;
    fs::permissions(root + "/tmp", fs::perms::owner_all, ignored);
    fs::remove_all(root, ignored);
  }
  void put(const std::string& relative, const std::string& text) {
    // The temporary stream dies at the end of the statement, which flushes and closes the file
    // before the caller loads it. The parent folder must already exist, since ofstream creates
    // none.
    std::ofstream(root + "/" + relative, std::ios::binary) << text;
  }
  std::string get(const std::string& relative) {
    std::ifstream in(root + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  kwTestStringPoolScope strings;
  std::string root;
  kwFileContext* context = nullptr;
};

TEST_F(XmlFileTest, SaveAndLoadKeepCommentsAttributeOrderAndValues) {
  put("bundle/in.xml", "<!--head--><root z='1' a='2'><!--inner--><child>text</child></root>");
  kwXmlDocument document;
  ASSERT_EQ(document.load("host:/in.xml"), 0);
  ASSERT_NE(document.getBuffer(), nullptr);
  // The head comment precedes the root in the text, yet getFirstNode gives the root element: the
  // expected output has m on it, after z and a.
  kwXmlSetAttribute(document.getFirstNode(), "m", "3");
  ASSERT_EQ(document.save("host:/out.xml"), 0);
  const std::string written = get("tmp/out.xml");
  EXPECT_EQ(written,
            "<!--head-->\n<root z=\"1\" a=\"2\" m=\"3\">\n\t<!--inner-->\n\t<child>text</child>\n</root>\n\n");

  kwXmlDocument again;
  ASSERT_EQ(again.load("host:/out.xml"), 0);  // reads prefer the run-time copy
  char text[512];
  again.print(text, sizeof text);
  EXPECT_EQ(std::string(text), written);
}

TEST_F(XmlFileTest, MissingOrMalformedFilesGiveFailure) {
  kwXmlDocument document;
  EXPECT_EQ(document.load("host:/none.xml"), 1);
  put("bundle/bad.xml", "<root a='1'><child></root");
  EXPECT_EQ(document.load("host:/bad.xml"), 1);
  EXPECT_EQ(document.getBuffer(), nullptr);
  EXPECT_EQ(document.getFirstNode(), nullptr);
  EXPECT_EQ(document.readFile(nullptr), 1);
  kwFile closed;
  EXPECT_EQ(document.readFile(&closed), 1);
}

TEST_F(XmlFileTest, SavesToPlacesThatCannotTakeThemReportFailure) {
  kwXmlDocument document;
  kwXmlNode* element = document.addNode("root");
  // More text than one output buffer.
  for (int i = 0; i < 8000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "a%d", i);
    // An attribute takes five characters plus its number twice, so a7 adds 7 and a7999 adds 13;
    // the 8000 together come to 101,780 characters.
    kwXmlSetAttributeInt(element, name, i);
  }

  // A path below a regular file cannot be created, root or not.
  put("tmp/plain", "a file, not a folder");
  EXPECT_EQ(document.save("host:/plain/doc.xml"), 1);
  // A medium with no room: the writes fail.
  ASSERT_EQ(symlink("/dev/full", (root + "/tmp/full.xml").c_str()), 0);
  EXPECT_EQ(document.save("host:/full.xml"), 1);
  // Root ignores permission bits, so this case would save successfully there. Access is given back
  // afterwards because the last save needs it to create its file.
  if (geteuid() != 0) {
    fs::permissions(root + "/tmp", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(document.save("host:/denied.xml"), 1);
    fs::permissions(root + "/tmp", fs::perms::owner_all);
  }
  EXPECT_EQ(document.save("host:/fine.xml"), 0);
}

TEST(XmlParseLock, AParseWaitsWhileAnotherThreadHoldsTheLock) {
  kwMutex* lock = kwXmlDocument::getParseLock();
  ASSERT_NE(lock, nullptr);
  ASSERT_EQ(lock->lock(true), 0);
  std::atomic<bool> started{false};
  std::atomic<bool> done{false};
  int result = -1;
  std::thread parser([&] {
    kwXmlDocument document;
    started = true;
    result = document.parse("<waiting/>");
    done = true;
  });
  while (!started) std::this_thread::yield();
  // Whatever the timing, the parse cannot finish while the lock is held.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The wait only gives a parse that ignores the lock time to finish. Shortening it could miss
  // such a parse but never fail a correct one.
  EXPECT_FALSE(done.load());
  ASSERT_EQ(lock->unlock(), 0);
  parser.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(result, 0);
}

TEST(XmlParseLock, ConcurrentParsesEachGiveTheirOwnTree) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 40;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int r = 0; r < kRounds; ++r) {
        kwXmlDocument document;
        std::string text = "<t" + std::to_string(t) + " r='" + std::to_string(r) + "'>";
        for (int i = 0; i < 200; ++i) text += "<i v='" + std::to_string(i) + "'/>";
        text += "</t" + std::to_string(t) + ">";
        // Dropping two characters leaves the closing tag unfinished: thread 3 ends its text with
        // "</t" instead of "</t3>". This hits rounds 2, 5, 8 up to 38, so 13 of a thread's 40
        // parses must return 1 while other threads are parsing valid text.
        if (r % 3 == 2) text.resize(text.size() - 2);  // some fail
        const int result = document.parse(text.c_str());
        if (r % 3 == 2) {
          if (result != 1) ++wrong;
          continue;
        }
        kwXmlNode* root = document.getFirstNode();
        if (result != 0 || kwXmlGetAttributeInt(root, "r") != r ||
            std::string(kwXmlGetName(root)) != "t" + std::to_string(t)) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace Core
