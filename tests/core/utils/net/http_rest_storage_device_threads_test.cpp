/*
 * Runs the HTTP request class, the REST storage device and the network database against a stub
 * server on the loopback address. The first tests drive a request directly with raw answers, good
 * and bad. The others mount the device and go through files, work items or database records, then
 * look at what the server recorded. Uploads are form lines and downloads are XML, with the stub
 * turning one into the other, so a round trip covers both directions. The device's clock is a fake
 * one, so expiry is tested without waiting.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/file.h"
#include "core/io/file_descriptor.h"
#include "core/runtime/text/hash.h"
#include "core/utils/net/http_request.h"
#include "core/utils/net/http_rest_storage_device.h"
#include "core/utils/net/network_database.h"
#include "tests/core/io/storage_fixture.h"
#include "tests/core/utils/net/http_server_stub.h"
#include "tests/support/test_memory_context.h"

namespace Utils {
namespace {

using namespace Core;
using kwnettest::httpAnswer;
using kwnettest::StubHttpServer;

// The port is known only once the stub listens, so URLs are built at run time.
std::string url(const StubHttpServer& server, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(server.port()) + path;
}

TEST(HttpRequest, ParsesTheHeadAndReadsTheBodyToTheEnd) {
  kwtest::ensureMemoryContext();
  kwTestStringPoolScope strings;
  StubHttpServer server;
  server.setHandler([](const kwnettest::HttpCall&) {
    return std::string("HTTP/1.0 200 OK\r\nX-One:  first\r\nX-Long: a\r\n\tb\r\nBare\r\n\r\nbody");
  });
  kwHttpRequest request;
  // "Bare" has no ':' and makes the head bad.
  EXPECT_EQ(request.get(url(server, "/x").c_str()), 1);

  // X-Long goes on in a second line that starts with a tab. That line is joined to the value with
  // its tab, giving "a\tb", while the spaces before "first" are dropped.
  server.setHandler([](const kwnettest::HttpCall&) {
    return std::string("HTTP/1.0 201 Made\r\nX-One:  first\r\nX-Long: a\r\n\tb\r\n\r\n0123456789");
  });
  request.reset();
  request.addHeader("X-Sent", "yes");
  // Six zeroed bytes, of which getBody is offered five: the last one ends the string for the
  // comparison below, whether or not the call writes a terminator.
  char body[6] = {};
  uint32_t length = 0;
  ASSERT_EQ(request.getBody(url(server, "/path/doc.xml").c_str(), body, 5, &length), 0);
  EXPECT_EQ(request.getResponseCode(), 201);
  EXPECT_STREQ(request.getResponse(), "HTTP/1.0 201 Made");
  EXPECT_STREQ(request.findHeader("X-One"), "first");
  EXPECT_STREQ(request.findHeader("X-Long"), "a\tb");
  EXPECT_EQ(length, 5u);  // cut at the capacity, never beyond
  EXPECT_STREQ(body, "01234");
  // The list is returned by value, so the entry is copied out; a reference into it would dangle
  // after this statement.
  const kwnettest::HttpCall call = server.calls().back();
  EXPECT_EQ(call.method, "GET");
  EXPECT_EQ(call.path, "/path/doc.xml");
  EXPECT_EQ(call.headers.at("X-Sent"), "yes");
}

TEST(HttpRequest, BadHeadsAndUrlsFail) {
  kwtest::ensureMemoryContext();
  kwTestStringPoolScope strings;
  StubHttpServer server;
  kwHttpRequest request;
  // In turn: another scheme, no path, a scheme in capitals, port 0, a port above 65535, a letter
  // in the port and an empty host. Each must be refused by open itself, before any request is
  // sent.
  const std::vector<std::string> badUrls = {
      "ftp://127.0.0.1/x", "http://127.0.0.1", "HTTP://127.0.0.1/x", "http://127.0.0.1:0/x",
      "http://127.0.0.1:99999/x", "http://127.0.0.1:8a/x", "http:///x"};
  for (const std::string& bad : badUrls) EXPECT_EQ(request.open(bad.c_str()), 1) << bad;

  // In turn: no status code, a code that is not a number, a continuation line with no header
  // before it, and a head that ends without its blank line.
  const std::vector<std::string> badHeads = {"HTTP/1.0\r\n\r\n", "HTTP/1.0 abc\r\n\r\n",
                                             "HTTP/1.0 200 OK\r\n\tstray\r\n\r\n", "HTTP/1.0 200 OK\r\n"};
  for (const std::string& head : badHeads) {
    server.setHandler([&](const kwnettest::HttpCall&) { return head; });
    EXPECT_EQ(request.get(url(server, "/x").c_str()), 1) << head;
  }
  // A head line longer than the line capacity.
  server.setHandler([](const kwnettest::HttpCall&) {
    // The value alone fills the line capacity, so "X: " in front of it makes the line three
    // characters too long.
    return "HTTP/1.0 200 OK\r\nX: " + std::string(kwHttpRequest::kLineCapacity, 'a') + "\r\n\r\n";
  });
  EXPECT_EQ(request.get(url(server, "/x").c_str()), 1);
}

TEST(HttpRequest, PostSendsTheLengthAndThePieces) {
  kwtest::ensureMemoryContext();
  kwTestStringPoolScope strings;
  StubHttpServer server;
  server.setHandler([](const kwnettest::HttpCall&) { return httpAnswer(204); });
  kwHttpRequest request;
  const std::string big(1000, 'z');
  // The pieces go out in order as one body, and the announced length is their sum: 2 + 1000 =
  // 1002.
  const kwHttpRequest::piece pieces[] = {{"ab", 2}, {big.data(), 1000}};
  ASSERT_EQ(request.post(url(server, "/up").c_str(), pieces, 2), 0);
  EXPECT_EQ(request.getResponseCode(), 204);
  const kwnettest::HttpCall call = server.calls().back();
  EXPECT_EQ(call.method, "POST");
  EXPECT_EQ(call.headers.at("Content-Length"), "1002");
  EXPECT_EQ(call.body, "ab" + big);
}

// The REST device mounted as "netdb:" over the stub store.
class HttpDeviceTest : public StorageTest {
 protected:
  // Static, so that its address can be given to the device. The time it returns is therefore
  // static too, and SetUp sets it back to 100 for each test.
  static float fakeNow() { return clockNow; }

  // The base fixture supplies the context, so it is set up before the device is inserted. The
  // clock and the timeout are set before the device is initialized, and it is activated only once
  // the context knows it.
  void SetUp() override {
    kwtest::ensureMemoryContext();
    StorageTest::SetUp();
    clockNow = 100.0f;
    device = static_cast<kwHttpRestStorageDevice*>(kwHttpRestStorageDevice::instantiate(nullptr));
    device->setClock(&fakeNow);
    device->setRequestTimeout(2.0f);
    ASSERT_EQ(device->initialize(server.base().c_str(), "netdb"), 0);
    ASSERT_EQ(context->insertStorageDevice(device), 0);
    ASSERT_EQ(device->activate(), 0);
  }
  void TearDown() override {
    // The test gives up its own reference before the base class takes its part down.
    kwObjectRelease(device);
    StorageTest::TearDown();
  }
  // The path the store keeps a file's document under.
  std::string documentPath(const char* file) {
    // Takes the path without the mount name: "/ann/coins.int", not "netdb:/ann/coins.int". The
    // hash ignores case, so names that differ only in case share a document.
    return "/db/" + std::to_string(kwHashStringCaseInsensitive(file)) + ".xml";
  }
  int writeFile(const char* path, const void* data, uint32_t size) {
    kwFile file;
    if (file.open(path, kwFile::kModeWrite) != 0) return 1;
    const uint64_t written = file.write(data, size);
    // close comes first in the condition, so the file is closed even when the write fell short.
    return file.close() == 0 && written == size ? 0 : 1;
  }
  // Tells two failures apart: "<no open>" when the open is refused, and an empty string when the
  // file opens but the read gives nothing.
  std::string readFile(const char* path) {
    kwFile file;
    if (file.open(path, kwFile::kModeRead) != 0) return "<no open>";
    std::string text(static_cast<size_t>(file.getSize()), '\0');
    // The string starts at the size the document claims and is cut to what was read: a claim of
    // 1000 over five bytes of data gives five characters.
    text.resize(static_cast<size_t>(file.read(text.data(), text.size())));
    return text;
  }
  // Takes over the caller's reference and releases it, so the item must not be used afterwards.
  // 255 stands for no item at all.
  uint8_t statusOf(kwFileWorkItem* item) {
    const uint8_t status = item != nullptr ? item->getStatus() : 255;
    kwObjectRelease(item);
    return status;
  }

  static inline float clockNow = 0.0f;
  StubHttpServer server;
  kwHttpRestStorageDevice* device = nullptr;
};

TEST_F(HttpDeviceTest, AnIntRecordUploadsItsValueAndReadsBackItsBytes) {
  const int32_t value = -7;
  ASSERT_EQ(writeFile("netdb:/ann/coins.int", &value, 4), 0);
  const kwnettest::HttpCall post = server.calls().back();
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.path, documentPath("/ann/coins.int"));
  // A four-byte write to an .int path goes up as decimal text. The size stays 4, that of the
  // integer, not the two characters of "-7".
  EXPECT_EQ(post.body, "name=netdb:/ann/coins.int\r\nsize=4\r\nint_data=-7\r\n");

  const std::string bytes = readFile("netdb:/ann/coins.int");
  ASSERT_EQ(bytes.size(), 4u);
  int32_t back = 0;
  std::memcpy(&back, bytes.data(), 4);
  EXPECT_EQ(back, -7);
  // exists asks for the same document as open did.
  EXPECT_EQ(statusOf(context->exists("netdb:/ann/coins.int", true)), kFileStatusDone);
  EXPECT_EQ(server.calls().back().path, documentPath("/ann/coins.int"));
}

TEST_F(HttpDeviceTest, ABlobRoundTripsThroughBase64Lines) {
  std::string data(1000, '\0');
  // 7 shares no factor with 256, so the pattern runs through all 256 byte values, zero included,
  // before it repeats.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  ASSERT_EQ(writeFile("netdb:/ann/save.bin", data.data(), 1000), 0);
  const std::string body = server.calls().back().body;
  const size_t blob = body.find("blob_data=");
  ASSERT_NE(blob, std::string::npos);
  EXPECT_EQ(body.substr(0, blob), "name=netdb:/ann/save.bin\r\nsize=1000\r\n");
  // Skips the 10 characters of "blob_data=" and leaves out the closing line break: 10 + 2 = 12.
  const std::string lines = body.substr(blob + 10, body.size() - blob - 12);
  // 1000 bytes: 22 lines of 45 bytes (60 characters) and one of 10, padded.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '|'), 22);
  // 22 lines of 45 bytes make 990, which leaves 10. Those fill three groups of three and one byte
  // over, so there are four groups of four characters, the last padded with two '$'.
  const std::string last = lines.substr(lines.rfind('|') + 1);
  EXPECT_EQ(last.size(), 16u);
  EXPECT_EQ(last.substr(14), "$$");
  EXPECT_EQ(readFile("netdb:/ann/save.bin"), data);
}

TEST_F(HttpDeviceTest, StatusCodesMapToItemStatuses) {
  EXPECT_EQ(statusOf(context->exists("netdb:/missing.bin", true)), kFileStatusNotFound);
  // A server error must not look like a missing file: 500 gives failed, where the 404 above gave
  // not found.
  server.setHandler([](const kwnettest::HttpCall&) { return httpAnswer(500); });
  EXPECT_EQ(statusOf(context->exists("netdb:/x.bin", true)), kFileStatusFailed);
  // An empty handler brings the document store back for the steps below.
  server.setHandler(nullptr);

  const int32_t value = 3;
  ASSERT_EQ(writeFile("netdb:/gone.int", &value, 4), 0);
  EXPECT_EQ(statusOf(context->remove("netdb:/gone.int", true)), kFileStatusDone);
  EXPECT_EQ(server.calls().back().method, "DELETE");
  // The first remove dropped the document, so the same call now meets a 404.
  EXPECT_EQ(statusOf(context->remove("netdb:/gone.int", true)), kFileStatusNotFound);
  kwFile file;
  EXPECT_EQ(file.open("netdb:/gone.int", kwFile::kModeRead), 1);
  EXPECT_EQ(file.getLastStatus(), kFileStatusNotFound);
}

TEST_F(HttpDeviceTest, OnlyWholeFilesOfOneTransferAreWritten) {
  kwFileDescriptor* file = kwNewStorageObject<kwFileDescriptor>(nullptr);
  file->_path.assign("netdb:/w.bin");
  // Static, which keeps 40000 bytes off the stack.
  static char data[40000];
  struct Case {
    uint64_t offset;
    uint32_t size;
  };
  // One case breaks each rule: a write that does not start at offset 0, and one too large for a
  // single transfer.
  for (const Case c : {Case{10, 5}, Case{0, 40000}}) {
    kwFileWorkItem* item = kwNewStorageObject<kwFileWorkItem>(nullptr);
    item->_type = kFileWorkWrite;
    item->setFile(file);
    item->_buffer = data;
    item->_offset = c.offset;
    item->_size = c.size;
    // Handed straight to the device, so that it sees this very offset and size.
    device->write(item);
    device->waitForWorkItem(item, true);
    EXPECT_EQ(item->getStatus(), kFileStatusFailed);
    kwObjectRelease(item);
  }
  // Both writes must be refused before anything is sent.
  EXPECT_TRUE(server.calls().empty());
  kwObjectRelease(file);
}

// Reads straight at the device (the device buffer of the file context would
// serve repeated reads without asking it).
TEST_F(HttpDeviceTest, AHeldDocumentServesReadsForFiveSecondsUntilAWrite) {
  ASSERT_EQ(writeFile("netdb:/doc.txt", "0123456789", 10), 0);
  kwFile file;
  ASSERT_EQ(file.open("netdb:/doc.txt", kwFile::kModeRead), 0);
  // Belongs to the open file, which therefore stays open until the last read.
  kwFileDescriptor* descriptor = file.getDescriptor();
  EXPECT_EQ(descriptor->_size, 10u);
  EXPECT_EQ(server.count("GET"), 1u);  // the open's
  // Reads at most 16 bytes, the size of part. A failed read gives "<failed>", so an empty string
  // means a read that succeeded with no bytes.
  auto readAt = [&](uint64_t offset, uint32_t size) {
    char part[16] = {};
    kwFileWorkItem* item = kwNewStorageObject<kwFileWorkItem>(nullptr);
    item->_type = kFileWorkRead;
    item->setFile(descriptor);
    item->_buffer = part;
    item->_offset = offset;
    item->_size = size;
    device->read(item);
    device->waitForWorkItem(item, true);
    const std::string text = item->getStatus() == kFileStatusDone ? std::string(part, item->getBytesProcessed()) : "<failed>";
    kwObjectRelease(item);
    return text;
  };
  EXPECT_EQ(readAt(2, 3), "234");
  clockNow += 4.5f;
  EXPECT_EQ(readAt(8, 5), "89");  // cut at the end of the file
  EXPECT_EQ(server.count("GET"), 1u);

  // The read at 4.5 s did not extend the life of the document: its age counts from the fetch, so
  // one more second is enough to need a second GET.
  clockNow += 1.0f;  // 5.5 s after the fetch
  EXPECT_EQ(readAt(0, 1), "0");
  EXPECT_EQ(server.count("GET"), 2u);

  ASSERT_EQ(writeFile("netdb:/doc.txt", "abcdefghij", 10), 0);
  EXPECT_EQ(readAt(4, 3), "efg");  // the write dropped the held document
  EXPECT_EQ(server.count("GET"), 3u);
  // Offset 10 is exactly the end of the file. The read succeeds with nothing and is served from
  // the document fetched just before.
  EXPECT_EQ(readAt(10, 3), "");
  EXPECT_EQ(server.count("GET"), 3u);
}

TEST_F(HttpDeviceTest, AnUpperCaseIntSuffixUploadsIntDataButReadsAsABlob) {
  const int32_t value = 42;
  ASSERT_EQ(writeFile("netdb:/n.INT", &value, 4), 0);
  EXPECT_NE(server.calls().back().body.find("int_data=42"), std::string::npos);
  // The upload ignores the case of the suffix and the read does not. The result is empty and not
  // "<no open>", so the open still succeeded.
  EXPECT_EQ(readFile("netdb:/n.INT"), "");  // no blob_data element: the read fails
}

// Documents whose sizes or contents do not hold up.
TEST_F(HttpDeviceTest, LyingDocumentsAreCutOrRefused) {
  // Every element is closed again, so the text is well formed and only its depth can cause the
  // refusal.
  auto nested = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "<n>";
    for (int i = 0; i < levels; ++i) text += "</n>";
    return text;
  };
  struct Case {
    const char* name;
    std::string document;
    const char* expected;  // what reading the file gives
  };
  const std::string xml = "<?xml version=\"1.0\"?>";
  const std::string tooLong = std::string(44000, 'A');  // 33000 bytes decoded
  // The expected text shows where a document is caught. A bad size, broken XML, too much text or
  // too much nesting already stops the open. A blob that is too long has a good size of 5, so the
  // open succeeds and only the read fails.
  const std::vector<Case> cases = {
      {"size beyond the data", xml + "<file><size>1000</size><blob_data>aGVsbG8=</blob_data></file>", "hello"},
      {"size below the data", xml + "<file><size>2</size><blob_data>aGVsbG8=</blob_data></file>", "he"},
      {"negative size", xml + "<file><size>-5</size><blob_data>aGVsbG8=</blob_data></file>", "<no open>"},
      {"no xml prefix", "<file><size>5</size><blob_data>aGVsbG8=</blob_data></file>", "<no open>"},
      {"no size", xml + "<file><blob_data>aGVsbG8=</blob_data></file>", "<no open>"},
      {"not well formed", xml + "<file><size>5</size>", "<no open>"},
      {"blob beyond the data buffer", xml + "<file><size>5</size><blob_data>" + tooLong + "</blob_data></file>", ""},
      {"text beyond the text buffer", xml + "<file><size>5</size><blob_data>aGVsbG8=</blob_data>" +
                                          std::string(70000, ' ') + "</file>", "<no open>"},
      // Parsed on the worker's small stack: refused before the parser
      // recurses.
      {"nested too deep", xml + "<file><size>5</size><blob_data>aGVsbG8=</blob_data>" + nested(300) + "</file>",
       "<no open>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock stands still between rows and the path stays the same, so each open has to fetch
    // anew; a held document would give the row before.
    server.putDocument(documentPath("/lie.bin"), c.document);
    EXPECT_EQ(readFile("netdb:/lie.bin"), c.expected);
  }
}

TEST_F(HttpDeviceTest, NetworkDatabaseRecordsLiveOnTheServer) {
  kwNetworkDatabase* database = kwNetworkDatabase::getInstance();
  ASSERT_NE(database, nullptr);
  // The database is a shared instance, so it is switched off again at the end of the test.
  database->setActive(true);
  ASSERT_EQ(database->setInt("me", "coins", 1234), 0);
  // "me" does not become a folder name: the record lies under "unknown", and the getInt below
  // finds it again through "me".
  EXPECT_NE(server.document(documentPath("/unknown/coins.int")).find("<int_data>1234</int_data>"), std::string::npos);
  // Exactly as long as the limit, the boundary length that must still be stored and come back
  // whole.
  const std::string title(kwNetworkDatabase::kStringRecordLimit, 't');
  ASSERT_EQ(database->setString("ann", "title", title.c_str()), 0);

  int32_t coins = 0;
  EXPECT_EQ(database->getInt("me", "coins", &coins), 0);
  EXPECT_EQ(coins, 1234);
  kwStringRef text;
  EXPECT_EQ(database->getString("ann", "title", &text), 0);
  EXPECT_EQ(std::string(text.c_str()), title);
  EXPECT_EQ(database->removeString("ann", "title"), 0);
  EXPECT_EQ(database->getString("ann", "title", &text), 1);
  database->setActive(false);
}

}  // namespace
}  // namespace Utils
