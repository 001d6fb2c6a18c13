#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "script/debugger/link/debug_link_context.h"
#include "script/debugger/link/mirabel_message.h"
#include "tests/script/debugger/debugger_support.h"

namespace kwtest {
namespace {

// A plain client socket of the test's own.
int dial(unsigned port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  return fd;
}

Core::kwSmartPointer<DebugLink::kwSocketsDebugLinkContext> makeTarget() {
  Core::kwObject* made = DebugLink::kwDebugTargetContext::getClassMetaSafe()->createInstance(nullptr);
  EXPECT_NE(made, nullptr);
  EXPECT_TRUE(made->isOfType(DebugLink::kwSocketsDebugTargetContext::getClassMetaSafe()))
      << "asking for a target gives the sockets target";
  Core::kwSmartPointer<DebugLink::kwSocketsDebugLinkContext> held(static_cast<DebugLink::kwSocketsDebugLinkContext*>(made));
  made->release();
  held->_port = 0;
  return held;
}

// Listens until the pending client is taken (it is pending at once on
// loopback, but the accept test does not wait).
bool acceptWithin(DebugLink::kwDebugLinkContext* context, int tries) {
  for (int i = 0; i < tries; ++i) {
    if (context->listen() == Keel::kSuccess) return true;
    ::usleep(1000);
  }
  return false;
}

TEST(DebugLinkTransport, ListenFailsUntilAToolConnectsThenTakesIt) {
  auto target = makeTarget();
  EXPECT_EQ(target->listen(), Keel::kFailure);
  EXPECT_FALSE(target->_connected);
  const unsigned port = target->getBoundPort();
  ASSERT_NE(port, 0u);
  EXPECT_EQ(target->listen(), Keel::kFailure) << "nothing pending: no wait, no connection";
  const int client = dial(port);
  ASSERT_TRUE(acceptWithin(target.get(), 1000));
  EXPECT_TRUE(target->_connected);

  char byte = 0;
  EXPECT_EQ(target->recv(&byte, 1), 0) << "nothing pending";
  EXPECT_FALSE(target->_error);
  ASSERT_EQ(::send(client, "k", 1, 0), 1);
  int got = 0;
  for (int i = 0; i < 1000 && got == 0; ++i) got = target->recv(&byte, 1);
  EXPECT_EQ(got, 1);
  EXPECT_EQ(byte, 'k');

  // Destroying a connected context closes its socket: the client reads the end.
  target = nullptr;
  EXPECT_EQ(::recv(client, &byte, 1, 0), 0);
  ::close(client);
}

TEST(DebugLinkTransport, APeersOrderlyCloseEndsTheConnection) {
  auto target = makeTarget();
  target->listen();
  const int client = dial(target->getBoundPort());
  ASSERT_TRUE(acceptWithin(target.get(), 1000));
  ::close(client);
  char buffer[16];
  int got = 0;
  for (int i = 0; i < 1000 && target->_connected; ++i) got = target->recv(buffer, sizeof buffer);
  EXPECT_EQ(got, 0);
  EXPECT_FALSE(target->_connected) << "the owner sees the end and listens again";
  EXPECT_FALSE(target->_error);
}

TEST(DebugLinkTransport, AFullSendBufferTakesNothingWithoutAnError) {
  auto target = makeTarget();
  target->listen();
  const int client = dial(target->getBoundPort());
  ASSERT_TRUE(acceptWithin(target.get(), 1000));
  const std::string block(65536, 'x');
  int last = -1;
  for (int i = 0; i < 10000 && last != 0; ++i) last = target->send(block.data(), static_cast<int>(block.size()));
  EXPECT_EQ(last, 0) << "the client reads nothing, so the buffers fill";
  EXPECT_FALSE(target->_error);
  EXPECT_TRUE(target->_connected);
  ::close(client);
}

TEST(DebugLinkTransport, ATargetNeverDialsOut) {
  auto target = makeTarget();
  EXPECT_EQ(target->connect("127.0.0.1"), Keel::kFailure);
  EXPECT_FALSE(target->_connected);
  EXPECT_FALSE(target->_socket->isOpen());
  // Destroying an unconnected context does nothing.
  target = nullptr;
}

TEST(DebugLinkMessages, HeaderWordsTravelLittleEndianAndQueueIsFirstInFirstOut) {
  auto* queue = Mirabel::kwMirabelMessageQueue::instantiateFromPool(nullptr);
  for (int kind : {7, -2, 0x12345678}) {
    auto* m = Mirabel::kwMirabelMessage::instantiateFromPool(nullptr);
    m->setKind(kind);
    m->setLength(0);
    EXPECT_EQ(m->getPayload(), nullptr) << "length 0: no payload block";
    queue->append(m);
    m->release();
  }
  Mirabel::kwMirabelMessage* first = queue->popFront();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getKind(), 7);
  EXPECT_EQ(first->getLength(), 0);
  first->release();
  Mirabel::kwMirabelMessage* second = queue->popFront();
  EXPECT_EQ(second->getKind(), -2);
  second->release();
  Mirabel::kwMirabelMessage* third = queue->popFront();
  const uint8_t expected[4] = {0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(std::memcmp(third->_header, expected, 4), 0);
  third->release();
  EXPECT_EQ(queue->popFront(), nullptr);
  queue->release();
}

}  // namespace
}  // namespace kwtest
