/*
 * Runs the socket storage device against a stub host on loopback and checks both ends of the
 * exchange. A test builds a work item, run hands it to the matching device operation and waits for
 * its final status, while the host's own thread records the request and answers through the test's
 * handler. The test then compares the item, its file and its buffer with the reply, and the
 * recorded requests with the expected word layout. Items and files belong to the fixture, which
 * releases them after the device. The last tests use kwSocket directly, without device or host.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/io/file.h"
#include "core/io/file_descriptor.h"
#include "core/object/containers/string_ref_list.h"
#include "core/utils/net/socket.h"
#include "core/utils/net/socket_storage_device.h"
#include "tests/core/io/storage_fixture.h"
#include "tests/core/utils/net/socket_host_stub.h"

namespace Utils {
namespace {

using namespace Core;
using kwnettest::HostRequest;
using kwnettest::hostReply;
using kwnettest::StubHost;

// A socket device mounted as "dev:" on an ephemeral loopback port, and a
// stub host that connects to it.
class SocketDeviceTest : public StorageTest {
 protected:
  // Port 0 lets the system choose a free port, so it must be set before activate starts the
  // server; tests learn the real port through waitForPort. The reply time-out of 2 seconds is
  // shorter than the 5 seconds of the stub helpers' waits.
  void SetUp() override {
    StorageTest::SetUp();
    device = static_cast<kwSocketStorageDevice*>(kwSocketStorageDevice::instantiate(nullptr));
    device->_port = 0;
    device->setReplyTimeout(2.0f);
    ASSERT_EQ(device->initialize("", "dev"), 0);
    ASSERT_EQ(context->insertStorageDevice(device), 0);
    ASSERT_EQ(device->activate(), 0);
  }
  // The host goes first, which joins its thread before the device is released. The device pointer
  // is null here after the test that gives up its reference itself.
  void TearDown() override {
    host.stop();
    kwObjectRelease(device);
    StorageTest::TearDown();
  }
  // The port reads 0 until the server listens, so it is polled. A time-out also returns 0, which
  // callers must check.
  unsigned waitForPort() {
    unsigned port = 0;
    kwnettest::eventually([&] { return (port = device->getListeningPort()) != 0; });
    return port;
  }
  // Returns only once the device itself reports the host, because a successful connect on the
  // host's side does not yet mean that the device has accepted it. A failed ASSERT in here leaves
  // this helper only, not the calling test.
  void connectHost(StubHost& h, StubHost::Handler handler) {
    const unsigned port = waitForPort();
    ASSERT_NE(port, 0u);
    ASSERT_TRUE(h.connect(port));
    h.serve(std::move(handler));
    ASSERT_TRUE(kwnettest::eventually([&] { return device->isHostConnected(); }));
  }

  // Sets handle and size directly, so that a test can read or write without an open request first.
  // The fixture keeps the reference; tests must not release the file.
  kwFileDescriptor* makeFile(intptr_t handle, uint64_t size) {
    auto* file = kwNewStorageObject<kwFileDescriptor>(nullptr);
    file->_handle = handle;
    file->_size = size;
    files.push_back(file);
    return file;
  }
  // What buffer points to depends on the type: bytes for a read or write, a kwStringRefList for a
  // listing. The file may be null for requests that go by path. As with makeFile, the fixture
  // keeps the reference.
  kwFileWorkItem* makeItem(uint8_t type, kwFileDescriptor* file, void* buffer, uint64_t offset, uint32_t size,
                           uint8_t flags = 0, const char* path = nullptr) {
    auto* item = kwNewStorageObject<kwFileWorkItem>(nullptr);
    item->_type = type;
    item->setFile(file);
    item->_buffer = buffer;
    item->_offset = offset;
    item->_size = size;
    item->_flags = flags;
    if (path != nullptr) item->_path.assign(path);
    items.push_back(item);
    return item;
  }
  // Hands the item to its device operation and waits until it is final.
  uint8_t run(kwFileWorkItem* item) {
    switch (item->_type) {
      case kFileWorkExists: device->exists(item); break;
      case kFileWorkOpen: device->open(item); break;
      case kFileWorkClose: device->close(item); break;
      case kFileWorkRead: device->read(item); break;
      case kFileWorkWrite: device->write(item); break;
      case kFileWorkListFiles: device->getFileList(item); break;
      case kFileWorkRemove: device->remove(item); break;
      // A type without a case returns at once, since waiting for an item that was never handed
      // over could not end normally.
      default: return 255;
    }
    device->waitForWorkItem(item, true);
    return item->getStatus();
  }
  // Items go before the files they were given. Clearing both lists lets this run in the middle of
  // a test and again in the destructor without releasing anything twice.
  void releaseItems() {
    for (auto* item : items) kwObjectRelease(item);
    for (auto* file : files) kwObjectRelease(file);
    items.clear();
    files.clear();
  }
  // Runs after TearDown, so items outlive the device and a test can still read their status once
  // the device is gone.
  ~SocketDeviceTest() override { releaseItems(); }

  kwSocketStorageDevice* device = nullptr;
  StubHost host;
  std::vector<kwFileWorkItem*> items;
  std::vector<kwFileDescriptor*> files;
};

TEST_F(SocketDeviceTest, RequestsCarryTheWireLayoutAndRepliesFillTheItem) {
  connectHost(host, [](const HostRequest& r) {
    switch (r.type) {
      case kFileWorkOpen: return hostReply(1, {77, 40});
      case kFileWorkRead: return hostReply(1, {40}, std::string(40, 'x'));
      case kFileWorkWrite: return hostReply(1, {3});
      default: return hostReply(1);
    }
  });
  // Starting without a handle proves that the 77 below came from the open reply, whose two words
  // are handle and size.
  kwFileDescriptor* file = makeFile(kwFileDescriptor::kNoHandle, 0);
  EXPECT_EQ(run(makeItem(kFileWorkOpen, file, nullptr, 0, 0, kFileFlagRead, "/data/a.bin")), kFileStatusDone);
  EXPECT_EQ(file->_handle, 77);
  EXPECT_EQ(file->_size, 40u);

  char buffer[100] = {};
  // Asks for 100 bytes where the host supplies 40: a short read still counts as done, and the byte
  // after the data stays untouched.
  kwFileWorkItem* read = makeItem(kFileWorkRead, file, buffer, 5, 100);
  EXPECT_EQ(run(read), kFileStatusDone);
  EXPECT_EQ(read->getBytesProcessed(), 40u);
  EXPECT_EQ(std::string(buffer, 40), std::string(40, 'x'));
  EXPECT_EQ(buffer[40], 0);

  kwFileWorkItem* write = makeItem(kFileWorkWrite, file, const_cast<char*>("abc"), 9, 3);
  EXPECT_EQ(run(write), kFileStatusDone);
  EXPECT_EQ(write->getBytesProcessed(), 3u);
  EXPECT_EQ(run(makeItem(kFileWorkClose, file, nullptr, 0, 0)), kFileStatusDone);

  // run waits for each item, so the requests were recorded in the order open, read, write, close.
  const std::vector<HostRequest> seen = host.requests();
  ASSERT_EQ(seen.size(), 4u);
  // open: flags, path.
  size_t at = 4;
  // 8 bytes of header, the flags word, the path's length word and its 11 characters make 27.
  EXPECT_EQ(seen[0].length, 8u + 4 + 4 + 11);
  EXPECT_EQ(seen[0].word(0), kFileFlagRead);
  EXPECT_EQ(seen[0].text(at), "/data/a.bin");
  // read: handle, offset, size.
  EXPECT_EQ(seen[1].length, 20u);
  EXPECT_EQ(seen[1].word(0), 77u);
  EXPECT_EQ(seen[1].word(4), 5u);
  EXPECT_EQ(seen[1].word(8), 100u);
  // write: handle, offset, size, then the block (length and bytes).
  EXPECT_EQ(seen[2].length, 8u + 16 + 3);
  // The size occurs twice, once as the request's own word and once as the length in front of the
  // block.
  EXPECT_EQ(seen[2].word(8), 3u);
  EXPECT_EQ(seen[2].word(12), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(seen[2].fields.data()) + 16, 3), "abc");
  // close: the handle.
  EXPECT_EQ(seen[3].length, 12u);
  EXPECT_EQ(seen[3].word(0), 77u);
}

TEST_F(SocketDeviceTest, AZeroFlagFailsTheItemButKeepsTheConnection) {
  // The handler tells the two requests apart by size alone: "/x" leaves at most 8 bytes of fields
  // and gets flag 0, the longer path exceeds that and gets flag 1.
  connectHost(host, [](const HostRequest& r) { return hostReply(r.fields.size() > 8 ? 1 : 0); });
  EXPECT_EQ(run(makeItem(kFileWorkExists, nullptr, nullptr, 0, 0, 0, "/x")), kFileStatusFailed);
  EXPECT_TRUE(device->isHostConnected());
  EXPECT_EQ(run(makeItem(kFileWorkExists, nullptr, nullptr, 0, 0, 0, "/a/long/name")), kFileStatusDone);
  EXPECT_EQ(host.requests().size(), 2u);
}

// Replies whose counts or lengths do not fit their request or payload fail
// the item, leave its buffer alone, and make the device drop the host.
TEST_F(SocketDeviceTest, LyingCountsFailTheItemAndDropTheConnection) {
  struct Case {
    const char* name;
    uint8_t type;
    std::vector<uint8_t> reply;
  };
  std::vector<uint8_t> hugeLength = hostReply(1);
  hugeLength[3] = 0x7F;  // length word 0x7F00000C for a 12-byte answer
  std::vector<uint8_t> tooShort = hostReply(1);
  tooShort[0] = 8;  // a header without the flag
  tooShort.resize(8);
  // The numbers are set against the item built below, which asks for 100 bytes, or 4 for a write.
  // So a read count of 200 and a write count of 9 are too large, while a read count of 50 would
  // fit the request but not its 10 bytes of payload. 0xFFFFFFF0 is -16 when taken as a signed
  // 32-bit size.
  const std::vector<Case> cases = {
      {"read count above the size asked", kFileWorkRead, hostReply(1, {200}, std::string(200, 'y'))},
      {"read count above the payload", kFileWorkRead, hostReply(1, {50}, std::string(10, 'y'))},
      {"open reply without a size", kFileWorkOpen, hostReply(1, {5})},
      {"open reply with a negative size", kFileWorkOpen, hostReply(1, {5, 0xFFFFFFF0u})},
      {"write count above the size written", kFileWorkWrite, hostReply(1, {9})},
      {"list count above the payload", kFileWorkListFiles, hostReply(1, {1000, 1}, "a")},
      {"list name longer than the payload", kFileWorkListFiles, hostReply(1, {1, 400}, "abc")},
      {"length beyond what the request can need", kFileWorkExists, hugeLength},
      {"length without a flag", kFileWorkExists, tooShort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new host because the device drops the previous one, so the loop also shows
    // that it accepts another.
    StubHost liar;
    connectHost(liar, [&](const HostRequest&) { return c.reply; });
    // Handle 3 differs from the 5 in the bad open replies, so a handle taken over from a rejected
    // reply would show.
    kwFileDescriptor* file = makeFile(3, 100);
    char buffer[100];
    std::memset(buffer, '.', sizeof buffer);
    kwStringRefList names;
    kwStringRefList* list = &names;
    // A listing takes its pattern from the end of the list. The other types never receive this
    // list, so it keeps its one entry there.
    list->append("*.txt");
    void* target = c.type == kFileWorkListFiles ? static_cast<void*>(list) : static_cast<void*>(buffer);
    kwFileWorkItem* item = makeItem(c.type, file, target, 0, c.type == kFileWorkWrite ? 4 : 100, 0, "/p");
    EXPECT_EQ(run(item), kFileStatusFailed);
    EXPECT_EQ(item->getBytesProcessed(), 0u);
    EXPECT_EQ(buffer[0], '.');
    EXPECT_EQ(file->_handle, 3);
    EXPECT_EQ(list->getCount(), c.type == kFileWorkListFiles ? 0 : 1);  // the pattern leaves with the request
    // Must come before stop, which shuts down the host's own end and would make the stream end
    // whatever the device did.
    EXPECT_TRUE(liar.seesClose());
    liar.stop();
    // The items point to this round's buffer and list, so they are released before those go out of
    // scope.
    releaseItems();
  }
}

TEST_F(SocketDeviceTest, AHostThatClosesMidReplyFailsTheItemAndTheDeviceListensAgain) {
  StubHost first;
  // An empty answer makes the stub shut the connection down instead of replying.
  connectHost(first, [](const HostRequest&) { return std::vector<uint8_t>(); });
  EXPECT_EQ(run(makeItem(kFileWorkExists, nullptr, nullptr, 0, 0, 0, "/gone")), kFileStatusFailed);
  first.stop();

  connectHost(host, [](const HostRequest&) { return hostReply(1); });
  EXPECT_EQ(run(makeItem(kFileWorkExists, nullptr, nullptr, 0, 0, 0, "/back")), kFileStatusDone);
}

TEST_F(SocketDeviceTest, AListSendsThePatternOffTheListAndAppendsTheHostsNames) {
  connectHost(host, [](const HostRequest&) {
    std::vector<uint8_t> names = hostReply(1, {2});
    for (const std::string s : {"a.txt", "sub/b.txt"}) {
      kwnettest::putWord(names, static_cast<uint32_t>(s.size()));
      names.insert(names.end(), s.begin(), s.end());
    }
    kwnettest::putWord(names, 0);
    // hostReply counted only its own 16 bytes. The names add 4 + 5 and 4 + 9, so the length
    // becomes 38, which fits into the lowest byte of the word.
    names[0] = static_cast<uint8_t>(names.size() - 4);  // the trailing word is not part of it
    names.resize(names.size() - 4);
    return names;
  });
  kwStringRefList names;
  kwStringRefList* list = &names;
  // Only the last entry is the pattern and leaves the list; the one before it must survive in
  // front of the host's names.
  list->append("earlier");
  list->append("*.txt");
  EXPECT_EQ(run(makeItem(kFileWorkListFiles, nullptr, list, 0, 0, kFileFlagListFiles | kFileFlagRecursive, "/docs")),
            kFileStatusDone);
  ASSERT_EQ(list->getCount(), 3);
  EXPECT_STREQ((*list)[0].c_str(), "earlier");
  EXPECT_STREQ((*list)[1].c_str(), "a.txt");
  EXPECT_STREQ((*list)[2].c_str(), "sub/b.txt");
  // Copied by value because requests returns a temporary vector.
  const HostRequest seen = host.requests().at(0);
  // Starts past the flags word. Each text call moves it on, here from 4 to 13, where the pattern's
  // length word lies, so the calls must keep this order.
  size_t at = 4;
  EXPECT_EQ(seen.word(0), static_cast<uint32_t>(kFileFlagListFiles | kFileFlagRecursive));
  EXPECT_EQ(seen.text(at), "/docs");
  EXPECT_EQ(seen.text(at), "*.txt");
}

TEST_F(SocketDeviceTest, FilesOpenReadAndWriteThroughTheFileContext) {
  std::map<int, std::string> contents = {{1, "hello from the host"}};
  // Filled on the host's thread before it answers the write, and read by the test only after the
  // file is closed.
  std::string written;
  connectHost(host, [&](const HostRequest& r) {
    // Every open gets handle 1 and the size 19, whichever path or mode was asked for.
    if (r.type == kFileWorkOpen) return hostReply(1, {1, static_cast<uint32_t>(contents[1].size())});
    if (r.type == kFileWorkRead) {
      const uint32_t offset = r.word(4);
      const uint32_t size = r.word(8);
      // The comparison keeps substr from throwing for an offset past the end; such a read gets a
      // count of 0 and no bytes.
      const std::string part = offset < contents[1].size() ? contents[1].substr(offset, size) : "";
      return hostReply(1, {static_cast<uint32_t>(part.size())}, part);
    }
    if (r.type == kFileWorkWrite) {
      written.assign(reinterpret_cast<const char*>(r.fields.data()) + 16, r.word(12));
      return hostReply(1, {r.word(8)});
    }
    return hostReply(1);
  });
  {
    kwFile file;
    ASSERT_EQ(file.open("dev:/notes.txt", kwFile::kModeRead), 0);
    std::string text(static_cast<size_t>(file.getSize()), '\0');
    EXPECT_EQ(file.read(text.data(), text.size()), text.size());
    EXPECT_EQ(text, "hello from the host");
    EXPECT_EQ(file.close(), 0);
  }
  {
    kwFile file;
    ASSERT_EQ(file.open("dev:/out.txt", kwFile::kModeWrite), 0);
    EXPECT_EQ(file.write("saved", 5), 5u);
    EXPECT_EQ(file.close(), 0);
  }
  EXPECT_EQ(written, "saved");
  size_t at = 4;
  // The host sees the path without the "dev:" prefix.
  EXPECT_EQ(host.requests().at(0).text(at), "/notes.txt");
}

TEST_F(SocketDeviceTest, ReleaseWithoutAHostEndsTheServerAndFailsWaitingItems) {
  ASSERT_NE(waitForPort(), 0u);
  kwFileWorkItem* waiting = makeItem(kFileWorkExists, nullptr, nullptr, 0, 0, 0, "/never");
  // Called directly, because run would wait for an answer that no host can give.
  device->exists(waiting);
  EXPECT_EQ(waiting->getStatus(), kFileStatusInProgress);
  // Drops the context's hold on the device, which leaves the test's reference as the last one.
  context->detachStorageDevice(device);
  kwObjectRelease(device);  // the last reference: the server thread ends
  // Keeps TearDown from releasing the device a second time.
  device = nullptr;
  EXPECT_EQ(waiting->getStatus(), kFileStatusFailed);
}

// The socket itself: loopback by default, a peer's close seen as the end.
TEST(Socket, ListensOnLoopbackAndSeesThePeerClose) {
  kwSocket server;
  // The result 1 means that no peer has been accepted; the socket is open and listening all the
  // same.
  EXPECT_EQ(server.listen(0, false), 1);  // nobody is waiting yet
  ASSERT_TRUE(server.isOpen());
  sockaddr_in local{};
  socklen_t length = sizeof local;
  ASSERT_EQ(::getsockname(static_cast<int>(server._socket), reinterpret_cast<sockaddr*>(&local), &length), 0);
  EXPECT_EQ(ntohl(local.sin_addr.s_addr), INADDR_LOOPBACK);

  kwSocket client;
  ASSERT_EQ(client.connect("127.0.0.1", server.getLocalPort()), 0);
  EXPECT_EQ(client.connect("127.0.0.1", server.getLocalPort()), 1);  // already connected
  // The second call takes the waiting client, and from here the same object sends and receives.
  ASSERT_EQ(server.listen(0, false, 5.0f), 0);
  EXPECT_EQ(client.send("ping", 4), 4);
  char text[8] = {};
  ASSERT_EQ(server.waitReadable(5.0f), 1);
  EXPECT_EQ(server.receive(text, sizeof text), 4);
  EXPECT_STREQ(text, "ping");

  client.close();
  // A peer's close also makes the socket readable; the receive that returns 0 is what closes this
  // end.
  ASSERT_EQ(server.waitReadable(5.0f), 1);
  EXPECT_EQ(server.receive(text, sizeof text), 0);
  EXPECT_FALSE(server.isConnected());
  EXPECT_FALSE(server.isOpen());
  EXPECT_EQ(server.send("x", 1), 0);
}

TEST(Socket, ConnectFailuresLeaveItClosed) {
  unsigned port = 0;
  // Binding and closing a listener yields a port number that was free a moment ago, so the connect
  // is refused.
  int fd = kwnettest::listenLoopback(&port);
  ::close(fd);  // nothing listens on that port now
  kwSocket client;
  EXPECT_EQ(client.connect("127.0.0.1", port), 1);
  EXPECT_FALSE(client.isOpen());
  // 70000 does not fit 16 bits; cut down, it would turn into port 4464.
  EXPECT_EQ(client.connect("127.0.0.1", 70000), 1);
  EXPECT_EQ(client.connect("", 80), 1);
}

}  // namespace
}  // namespace Utils
