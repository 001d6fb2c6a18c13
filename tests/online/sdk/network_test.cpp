/*
 * Tests addresses, sockets, host name lookup, LAN discovery and the network object's defaults
 * without leaving the machine. Socket traffic stays on loopback with ports picked by the system,
 * and lookups go to FakeResolver, whose answers can be held back. A manual clock drives lookup
 * time-outs. Lookup workers and sockets run in real time, so the tests poll with short sleeps
 * instead of expecting instant results. The fixtures undo their process-wide settings and return
 * their objects before the base class stops the core.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fake_resolver.h"
#include "online/sdk/nhCore/nh_bit_buffer.h"
#include "online/sdk/nhCore/nh_singleton.h"
#include "online/sdk/nhNet/nh_game_info.h"
#include "online/sdk/nhNet/nh_get_host_by_name.h"
#include "online/sdk/nhNet/nh_lan_discovery_server.h"
#include "online/sdk/nhNet/nh_net.h"
#include "online/sdk/nhPlatformSocket/nh_socket.h"
#include "online/sdk/nhSocket/nh_common_addr.h"
#include "online/sdk/nhSocket/nhNAT/nh_nat_type_discovery_client.h"
#include "online/sdk/nhUtilities/nh_platform_timing.h"
#include "sdk_test_support.h"

using sdktest::FakeResolver;
using sdktest::hex;
using sdktest::LogCapture;
using sdktest::SdkTest;

namespace {

// inet_addr already answers in network byte order, the form nhInAddr and nhAddr take, so no
// further swap is needed.
uint32_t ip(const char* text) { return inet_addr(text); }
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

std::string text(const nhAddr& a) {
  char buffer[nhAddr::kMaxTextSize];
  a.toString(buffer, sizeof(buffer));
  return buffer;
}

using NhAddress = SdkTest;

TEST_F(NhAddress, TextAndWireForms) {
  nhAddr a(ip("192.168.1.10"), 3074);
  EXPECT_EQ(text(a), "192.168.1.10:3074");
  uint8_t wire[6];
  uint32_t offset = 0;
  ASSERT_TRUE(a.serialize(wire, sizeof(wire), 0, &offset));
  EXPECT_EQ(offset, 6u);
  // The four address bytes go out in reading order but the port goes low byte first: 3074 is
  // 0x0C02 and becomes 02 0C.
  EXPECT_EQ(hex(wire, 6), "C0 A8 01 0A 02 0C");
  nhAddr back;
  ASSERT_TRUE(back.deserialize(wire, sizeof(wire), 0, &offset));
  EXPECT_EQ(back, a);
  // An address needs all six bytes, so five are refused.
  EXPECT_FALSE(back.deserialize(wire, 5, 0, &offset));

  nhAddr blank(nhInAddr(), 5);
  EXPECT_EQ(text(blank), ":5");
  char cut[5];
  // Text is cut to fit and still terminated: a buffer of 5 holds "192." and the zero. The result
  // counts characters without the terminator.
  EXPECT_EQ(a.toString(cut, sizeof(cut)), 4u);
  EXPECT_STREQ(cut, "192.");
  char none[8] = "xxxxxxx";
  EXPECT_EQ(nhInAddr().toString(none, sizeof(none)), 0u);
  EXPECT_FALSE(nhInAddr().isValid());
  // The blank address is a marker value, not zero. On a little-endian machine its bytes are 00 FF
  // 00 FF, which is how empty slots look on the wire below.
  EXPECT_EQ(nhInAddr().getNetworkOrder(), 0xFF00FF00u);
  EXPECT_NE(nhAddr(ip("1.2.3.4"), 1), nhAddr(ip("1.2.3.4"), 2));
}

TEST_F(NhAddress, CommonAddressesRoundTripTheir37Bytes) {
  nhReference<nhCommonAddr> c = nhNew<nhCommonAddr>(nhAddr(ip("10.0.0.1"), 1000));
  c->addLocalAddress(nhAddr(ip("10.0.0.2"), 1001));
  c->setPublicAddress(nhAddr(ip("203.0.113.9"), 3074));
  c->setNATType(3);
  uint8_t wire[nhCommonAddr::kWireSize];
  // Five local slots of 6 bytes, the public address of 6 and one byte of NAT type: 30 + 6 + 1 =
  // 37.
  ASSERT_EQ(sizeof(wire), 37u);
  ASSERT_TRUE(c->serialize(wire, sizeof(wire)));
  // Two local addresses, then three blank slots, the public address and the NAT type.
  EXPECT_EQ(hex(wire + 12, 6), "00 FF 00 FF 00 00");
  EXPECT_EQ(hex(wire + 24, 6), "00 FF 00 FF 00 00");
  EXPECT_EQ(hex(wire + 30, 7), "CB 00 71 09 02 0C 03");

  nhReference<nhCommonAddr> back = nhNew<nhCommonAddr>();
  // The first argument is the caller's own address. The result counts as own when it equals that
  // one, so the same bytes give true here and false with another address below.
  ASSERT_TRUE(back->deserialize(c.get(), wire, sizeof(wire)));
  // Blank slots are dropped on reading, so the list is back to 2 entries and not 5.
  EXPECT_EQ(back->getLocalAddresses().getCount(), 2u);
  EXPECT_EQ(back->getLocalAddresses()[1], nhAddr(ip("10.0.0.2"), 1001));
  EXPECT_EQ(back->getNATType(), 3);
  EXPECT_EQ(back->getHash(), c->getHash());
  EXPECT_TRUE(*back == *c);
  EXPECT_TRUE(back->isOwn());
  nhReference<nhCommonAddr> other = nhNew<nhCommonAddr>(nhAddr(ip("10.0.0.3"), 1000));
  ASSERT_TRUE(back->deserialize(other.get(), wire, sizeof(wire)));
  EXPECT_FALSE(back->isOwn());

  // Short input fails without reading past it; the list keeps the slots read.
  for (uint32_t n = 0; n < sizeof(wire); ++n) {
    // The copy holds exactly n bytes, so reading further would leave its storage. With n = 20,
    // three whole slots fit, hence at most 20 / 6 = 3 addresses.
    std::vector<uint8_t> cut(wire, wire + n);
    EXPECT_FALSE(back->deserialize(nullptr, cut.data(), n)) << n;
    EXPECT_LE(back->getLocalAddresses().getCount(), n / 6);
    char buffer[32];
    // Even after a failed read the object must be able to name an effective address; only the call
    // matters here, not the text.
    back->getEffectiveAddress().toString(buffer, sizeof(buffer));
  }
}

TEST_F(NhAddress, TheHashFollowsTheEffectiveAddress) {
  nhReference<nhCommonAddr> a = nhNew<nhCommonAddr>();
  a->addLocalAddress(nhAddr(ip("10.1.1.1"), 9));
  nhReference<nhCommonAddr> b = nhNew<nhCommonAddr>(nhAddr(ip("10.1.1.1"), 9));
  // a has no valid public address, so its first local one is effective.
  EXPECT_EQ(a->getEffectiveAddress(), b->getEffectiveAddress());
  EXPECT_EQ(a->getHash(), b->getHash());
  EXPECT_TRUE(*a == *b);
  // A valid public address takes over from the local one, so b no longer equals a although its
  // local address is unchanged.
  b->setPublicAddress(nhAddr(ip("10.1.1.2"), 9));
  EXPECT_FALSE(*a == *b);
}

using NhSocket = SdkTest;

TEST_F(NhSocket, DatagramsOnLoopbackAndTheirCodes) {
  LogCapture log;
  nhSocket a, b;
  uint8_t buffer[64];
  nhAddr from;
  // Before create there is no handle, and each call reports that with its own code instead of a
  // general error.
  EXPECT_EQ(a.bind(uint16_t(0)), NH_NET_NOT_CREATED);
  EXPECT_EQ(a.sendTo(nhAddr(kLoopback, 9), "x", 1), NH_NET_NOT_CREATED);
  EXPECT_EQ(a.receiveFrom(&from, buffer, sizeof(buffer)), NH_NET_NOT_CREATED);
  // The first flag asks for blocking mode and the second for broadcast. Without blocking mode an
  // empty socket answers NH_NET_WOULD_BLOCK, which the polling below relies on.
  ASSERT_TRUE(a.create(false, false));
  EXPECT_FALSE(a.create(false, false));
  EXPECT_TRUE(log.has("nhSocket::create(), already created."));
  // Port 0 lets the system choose a free port, so parallel runs do not collide; getLocalPort reads
  // back the choice.
  ASSERT_EQ(a.bind(nhAddr(kLoopback, 0)), NH_NET_SUCCESS);
  uint16_t port = a.getLocalPort();
  ASSERT_NE(port, 0);
  ASSERT_TRUE(b.create(false, true));
  EXPECT_TRUE(log.has("Setting broadcast for handle"));
  // A failed bind leaves the socket usable: the next line binds the same socket to another port.
  EXPECT_EQ(b.bind(nhAddr(kLoopback, port)), NH_NET_ADDRESS_IN_USE);
  ASSERT_EQ(b.bind(nhAddr(kLoopback, 0)), NH_NET_SUCCESS);

  EXPECT_EQ(a.receiveFrom(&from, buffer, sizeof(buffer)), NH_NET_WOULD_BLOCK);
  EXPECT_EQ(b.sendTo(nhAddr(kLoopback, port), "hello", 5), 5);
  int32_t n = NH_NET_WOULD_BLOCK;
  // Arrival is not immediate even on loopback. The loop allows up to 1000 tries with 1 ms sleeps,
  // so a lost datagram fails the test after about a second instead of hanging it.
  for (int i = 0; i < 1000 && n == NH_NET_WOULD_BLOCK; ++i) {
    n = a.receiveFrom(&from, buffer, sizeof(buffer));
    if (n == NH_NET_WOULD_BLOCK) usleep(1000);
  }
  ASSERT_EQ(n, 5);
  EXPECT_EQ(std::memcmp(buffer, "hello", 5), 0);
  EXPECT_EQ(from, nhAddr(kLoopback, b.getLocalPort()));
  // 70000 bytes exceed what one IPv4 UDP datagram can carry (65507), so the send fails whatever
  // the buffer sizes are.
  std::vector<uint8_t> huge(70000);
  EXPECT_EQ(b.sendTo(nhAddr(kLoopback, port), huge.data(), uint32_t(huge.size())), NH_NET_MESSAGE_TOO_BIG);
  EXPECT_TRUE(a.close());
  EXPECT_EQ(a.getHandle(), -1);
  // Closing a closed socket succeeds, so callers may close without checking first.
  EXPECT_TRUE(a.close());
}

TEST_F(NhSocket, StreamsOnLoopbackAndTheirCodes) {
  nhStreamSocket none;
  int32_t status = 0;
  uint8_t buffer[16];
  // False alone does not tell "not yet" from "broken"; the status carries the reason.
  EXPECT_FALSE(none.isWritable(&status));
  EXPECT_EQ(status, NH_NET_NOT_CREATED);
  EXPECT_EQ(none.connect(nhAddr(kLoopback, 1)), NH_NET_NOT_CREATED);
  EXPECT_EQ(none.send("x", 1), NH_NET_NOT_CREATED);
  EXPECT_EQ(none.receive(buffer, sizeof(buffer)), NH_NET_NOT_CREATED);

  // A listener on an ephemeral loopback port.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in s{};
  s.sin_family = AF_INET;
  s.sin_addr.s_addr = kLoopback;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&s), sizeof(s)), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t length = sizeof(s);
  getsockname(listener, reinterpret_cast<sockaddr*>(&s), &length);
  uint16_t port = ntohs(s.sin_port);

  nhStreamSocket client;
  ASSERT_TRUE(client.create(false));
  int32_t connected = client.connect(nhAddr(kLoopback, port));
  // A non-blocking connect may finish at once or still be under way, so both codes are accepted
  // and isWritable tells when it is done.
  EXPECT_TRUE(connected == NH_NET_SUCCESS || connected == NH_NET_WOULD_BLOCK);
  bool writable = false;
  for (int i = 0; i < 1000 && !writable; ++i) {
    writable = client.isWritable(&status);
    if (!writable) usleep(1000);
  }
  EXPECT_TRUE(writable);
  EXPECT_EQ(status, NH_NET_SUCCESS);
  EXPECT_EQ(client.connect(nhAddr(kLoopback, port)), NH_NET_SUCCESS);  // already connected
  nhStreamSocket server;
  // The accepted descriptor is handed to the wrapper, whose close then ends the connection that
  // the client sees closing.
  server.setHandle(accept(listener, nullptr, nullptr));
  ASSERT_NE(server.getHandle(), -1);
  EXPECT_EQ(client.send("ping", 4), 4);
  int32_t n = NH_NET_WOULD_BLOCK;
  for (int i = 0; i < 1000 && n == NH_NET_WOULD_BLOCK; ++i) {
    n = server.receive(buffer, sizeof(buffer));
    if (n == NH_NET_WOULD_BLOCK) usleep(1000);
  }
  EXPECT_EQ(n, 4);
  // The client has received nothing yet, so an open but silent connection must not look like the 0
  // that marks the peer's close below.
  EXPECT_EQ(client.receive(buffer, sizeof(buffer)), NH_NET_WOULD_BLOCK);
  server.close();
  n = NH_NET_WOULD_BLOCK;
  for (int i = 0; i < 1000 && n == NH_NET_WOULD_BLOCK; ++i) {
    n = client.receive(buffer, sizeof(buffer));
    if (n == NH_NET_WOULD_BLOCK) usleep(1000);
  }
  EXPECT_EQ(n, 0);  // the peer closed
  client.close();
  EXPECT_EQ(client.getHandle(), -1);

  // Nothing listens any more: a blocking connect is refused, a non-blocking
  // one polls as an error condition.
  close(listener);
  // With the listener gone the port refuses connections. A blocking connect learns this directly
  // from its return code.
  nhStreamSocket refused;
  ASSERT_TRUE(refused.create(true));
  EXPECT_EQ(refused.connect(nhAddr(kLoopback, port)), NH_NET_CONNECTION_LOST);
  refused.close();
  nhStreamSocket pending;
  ASSERT_TRUE(pending.create(false));
  int32_t first = pending.connect(nhAddr(kLoopback, port));
  // The refusal can arrive during connect or only later, depending on the system, so both outcomes
  // are accepted.
  if (first == NH_NET_WOULD_BLOCK) {
    status = 0;
    // Starts as true, the opposite of the expected answer, so the final check depends on what
    // isWritable returned.
    bool w = true;
    for (int i = 0; i < 1000 && status != NH_NET_ERROR; ++i) {
      w = pending.isWritable(&status);
      if (status != NH_NET_ERROR) usleep(1000);
    }
    EXPECT_FALSE(w);
    EXPECT_EQ(status, NH_NET_ERROR);
  } else {
    EXPECT_EQ(first, NH_NET_CONNECTION_LOST);
  }
  pending.close();
}

// Runs lookups against a scripted resolver and a clock that moves only on request, so a ten second
// time-out needs no real waiting. Tear-down order matters: held workers are let go first, then
// waited for, and only then do the clock and the core go, because a detached worker may still be
// using the SDK.
class NhGetHostByNameTest : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    nhPlatformTiming::setClock(&clock);
    resolver = nhNew<FakeResolver>();
    nhPlatformSocket::setHostResolver(resolver.get());
  }
  void TearDown() override {
    // The arrow call opens the fake's gate for held workers, whereas the dot call two lines below
    // drops this fixture's reference. Without the first, a held worker would never end and the
    // wait below would not finish.
    resolver->release();
    nhPlatformSocket::setHostResolver(nullptr);
    resolver.release();
    // Detached workers finish once released; wait for them before the core stops.
    while (nhThread::getLiveThreadCount() != 0) usleep(1000);
    nhPlatformTiming::setClock(nullptr);
    SdkTest::TearDown();
  }
  // Waits for the worker's result (the fake answers at once unless held).
  void waitDone(nhGetHostByName& lookup) {
    while (!lookup.isThreadDone()) usleep(500);
  }
  nhManualClock clock;
  nhReference<FakeResolver> resolver;
};

TEST_F(NhGetHostByNameTest, ResolvesUpToFourAddressesInOrder) {
  LogCapture log;
  // Five answers are scripted, but a lookup keeps four: the fake stops at the given maximum, so
  // the fifth is not seen.
  resolver->answer("lobby.test", {ip("10.0.0.1"), ip("10.0.0.2"), ip("10.0.0.3"), ip("10.0.0.4"), ip("10.0.0.5")});
  nhGetHostByName lookup;
  EXPECT_EQ(lookup.getStatus(), NH_LOOKUP_UNINITIALISED);
  lookup.pump();
  EXPECT_TRUE(log.has("Pumping class while no active lookup. This is perfectly safe but not necessary."));
  ASSERT_TRUE(lookup.start("lobby.test", 10.0f));
  EXPECT_TRUE(log.has("Lookup started for lobby.test."));
  waitDone(lookup);
  EXPECT_EQ(lookup.getStatus(), NH_LOOKUP_SUCCEEDED);
  ASSERT_EQ(lookup.getNumAddresses(), 4u);
  EXPECT_EQ(lookup.getAddressAt(0), nhInAddr(ip("10.0.0.1")));
  EXPECT_EQ(lookup.getAddressAt(3), nhInAddr(ip("10.0.0.4")));
  EXPECT_FALSE(lookup.getAddressAt(4).isValid());
  // Two kinds of bad index are told apart: index 4 lies outside the four slots, while index 1
  // after a single answer is a valid slot with nothing in it. Both return a blank address.
  EXPECT_TRUE(log.has("Address at index 4 is outside the array , blank nhInAddr returned"));
  // A finished lookup keeps its result until quit, so start is refused even after success.
  EXPECT_FALSE(lookup.start("again", 10.0f));
  EXPECT_TRUE(log.has("Cannot start a host name lookup unless class is in the uninitialized state."));
  // Quit drops the addresses and returns the object to its starting state, after which it can be
  // used again.
  lookup.quit();
  EXPECT_EQ(lookup.getStatus(), NH_LOOKUP_UNINITIALISED);
  EXPECT_EQ(lookup.getNumAddresses(), 0u);

  resolver->answer("one.test", {ip("10.9.9.9")});
  ASSERT_TRUE(lookup.start("one.test", 10.0f));
  waitDone(lookup);
  EXPECT_EQ(lookup.getNumAddresses(), 1u);
  EXPECT_FALSE(lookup.getAddressAt(1).isValid());
  EXPECT_TRUE(log.has("No address at index 1 , blank nhInAddr returned"));
}

TEST_F(NhGetHostByNameTest, AFailedResolveEndsInStatus3) {
  LogCapture log;
  nhGetHostByName lookup;
  // The name has no scripted answer, so the fake returns -2, the error number expected in the
  // warning.
  ASSERT_TRUE(lookup.start("unknown.test", 10.0f));
  waitDone(lookup);
  EXPECT_EQ(lookup.getStatus(), NH_LOOKUP_FAILED);
  EXPECT_TRUE(log.has("nhPlatformSocket::getHostByName failed: error=-2"));
  EXPECT_EQ(log.channelOf("getHostByName failed"), "warn/platform/socket");
  EXPECT_EQ(lookup.getNumAddresses(), 0u);
}

TEST_F(NhGetHostByNameTest, TimeOutCancelAndALateResultIgnored) {
  LogCapture log;
  resolver->answer("slow.test", {ip("10.0.0.7")});
  resolver->holdResolves();
  nhGetHostByName lookup;
  ASSERT_TRUE(lookup.start("slow.test", 10.0f));
  // Makes sure the worker is already inside the resolver, so the time-out hits a resolve that is
  // really under way.
  resolver->waitForResolve();
  EXPECT_EQ(lookup.getStatus(), NH_LOOKUP_PENDING);
  EXPECT_FALSE(lookup.start("slow.test", 10.0f));
  // 9.5 seconds is below the limit of 10; the further second makes 10.5 and passes it. The clock
  // alone changes nothing here, pump does the check.
  clock.advanceSeconds(9.5);
  lookup.pump();
  EXPECT_EQ(lookup.getStatus(), NH_LOOKUP_PENDING);
  clock.advanceSeconds(1.0);
  lookup.pump();
  EXPECT_EQ(lookup.getStatus(), NH_LOOKUP_TIMED_OUT);
  EXPECT_TRUE(log.has("Lookup has timed out after 10.000000 seconds, cancelling thread."));
  // A timed-out lookup is no longer pending, so cancelling it only logs and keeps the status.
  lookup.cancelLookup();
  EXPECT_TRUE(log.has("No pending lookup to cancel"));
  // The late answer does not replace the time-out.
  resolver->release();
  // The worker has ended with a good address by now, so the unchanged status and empty list show
  // that its result was dropped.
  waitDone(lookup);
  EXPECT_EQ(lookup.getStatus(), NH_LOOKUP_TIMED_OUT);
  EXPECT_EQ(lookup.getNumAddresses(), 0u);
  lookup.quit();

  resolver->holdResolves();
  // A time-out outside the recommended range is still accepted: the lookup starts and only a
  // warning is logged.
  ASSERT_TRUE(lookup.start("slow.test", 0.5f));
  EXPECT_TRUE(log.has("Lookup timeout set to 0.500000 seconds. This is outside the normal recommended range"));
  // Nothing waits for the worker here, so the cancel may come before or after it enters the
  // resolver. The status must stay cancelled either way.
  lookup.cancelLookup();
  EXPECT_EQ(lookup.getStatus(), NH_LOOKUP_CANCELLED);
  resolver->release();
  waitDone(lookup);
  EXPECT_EQ(lookup.getStatus(), NH_LOOKUP_CANCELLED);
}

TEST_F(NhGetHostByNameTest, QuitWithTheWorkerStuckReturnsAtOnce) {
  resolver->answer("stuck.test", {ip("10.0.0.8")});
  resolver->holdResolves();
  {
    nhGetHostByName lookup;
    ASSERT_TRUE(lookup.start("stuck.test", 10.0f));
    resolver->waitForResolve();
    EXPECT_FALSE(lookup.isThreadDone());
    lookup.quit();  // the worker is detached, not cancelled
    EXPECT_EQ(lookup.getStatus(), NH_LOOKUP_UNINITIALISED);
    // After quit the lookup has no worker of its own, so it reports done although the detached
    // thread is still held.
    EXPECT_TRUE(lookup.isThreadDone());
    // The object can serve the next lookup while the old worker still waits.
    resolver->answer("next.test", {ip("10.0.0.9")});
    resolver->release();
    ASSERT_TRUE(lookup.start("next.test", 10.0f));
    waitDone(lookup);
    EXPECT_EQ(lookup.getAddressAt(0), nhInAddr(ip("10.0.0.9")));
    resolver->holdResolves();
    // waitForResolve would return at once, since it is satisfied by earlier resolves. Comparing
    // with the count taken before the start detects the new worker's entry.
    const int entered = resolver->entered();
    nhGetHostByName destroyedWhileStuck;
    ASSERT_TRUE(destroyedWhileStuck.start("stuck.test", 10.0f));
    // Once inside the resolver the worker is past its pending check, so the
    // destruction's cancel cannot turn it away before it gets stuck.
    while (resolver->entered() == entered) usleep(500);
  }  // destroyed with a worker inside the resolver
  // The destructor returned without joining the held worker, so at least that thread is still
  // alive.
  EXPECT_GE(nhThread::getLiveThreadCount(), 1u);
  resolver->release();
}

TEST_F(NhGetHostByNameTest, AWorkerThatFindsNoPendingRequestDoesNothing) {
  LogCapture log;
  nhGetHostByName lookup;
  resolver->holdResolves();
  ASSERT_TRUE(lookup.start("x.test", 10.0f));
  resolver->waitForResolve();
  // Quit comes while the worker is inside the resolver, so on return the worker finds its request
  // withdrawn.
  lookup.quit();
  EXPECT_EQ(lookup.getStatus(), NH_LOOKUP_UNINITIALISED);
  lookup.quit();  // idle: nothing
  resolver->release();
  // The detached worker logs on its way out: it ends before the capture goes.
  for (int i = 0; i < 10000 && nhThread::getLiveThreadCount() != 0; ++i) usleep(1000);
  // The loop gives up after about ten seconds, so this check turns a worker that never ends into a
  // failure instead of a hang.
  EXPECT_EQ(nhThread::getLiveThreadCount(), 0u);
}

// Puts a discovery server and a plain client socket on loopback. A test builds a request, sends it
// through exchange and inspects the reply, while the listener records where replies went. The
// objects are released by hand in TearDown because members are destroyed only after it, when the
// core has already stopped.
class NhDiscovery : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    info = nhNew<nhGameInfo>();
    info->setTitleID(4242);
    nhSessionID session;
    for (int i = 0; i < 8; ++i) session.bytes[i] = uint8_t(0xA0 + i);
    info->setSessionID(session);
    uint8_t key[16];
    for (int i = 0; i < 16; ++i) key[i] = uint8_t(i);
    info->setKey(key);
    info->setHostAddress(nhNew<nhCommonAddr>(nhAddr(kLoopback, 3074)));
    server = std::make_unique<nhLANDiscoveryServer>();
    // Port 0 again means a free port, which exchange reads with getPort.
    ASSERT_TRUE(server->init(info.get(), 0));
    ASSERT_TRUE(client.create(false, false));
    ASSERT_EQ(client.bind(nhAddr(kLoopback, 0)), NH_NET_SUCCESS);
    server->addListener(&listener);
  }
  void TearDown() override {
    // The listener leaves before the server is destroyed, and the game info given to the server is
    // released after it.
    server->removeListener(&listener);
    server.reset();  // its blocks go back before the core stops
    info.release();
    SdkTest::TearDown();
  }

  // Writes kind, an 8-byte token and the title in the order the server reads them. With typed set,
  // the buffer is type checked and the data type codes go with the values.
  std::vector<uint8_t> request(bool typed, uint8_t kind, uint32_t title) {
    nhReference<nhBitBuffer> b = nhNew<nhBitBuffer>(0u, typed);
    uint8_t token[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    b->writeDataType(3);
    b->writeBits(&kind, 8);
    b->writeDataType(21);
    b->writeBits(token, 64);
    b->writeUInt32(title);
    return std::vector<uint8_t>(b->getData(), b->getData() + b->getLength());
  }

  // Sends a datagram to the server, runs its update until it has read it and
  // answers what came back (empty when nothing).
  std::vector<uint8_t> exchange(const std::vector<uint8_t>& datagram) {
    EXPECT_EQ(client.sendTo(nhAddr(kLoopback, server->getPort()), datagram.data(), uint32_t(datagram.size())),
              int32_t(datagram.size()));
    // Update runs just once per exchange, so the datagram must have arrived by then; the pause
    // gives loopback time to deliver it.
    usleep(2000);
    server->update();
    std::vector<uint8_t> reply(2000);
    nhAddr from;
    int32_t n = NH_NET_WOULD_BLOCK;
    // Silence is a valid outcome, so the wait ends after 20 tries of 1 ms. That keeps the tests
    // that send many unanswered requests short.
    for (int i = 0; i < 20 && n == NH_NET_WOULD_BLOCK; ++i) {
      n = client.receiveFrom(&from, reply.data(), uint32_t(reply.size()));
      if (n == NH_NET_WOULD_BLOCK) usleep(1000);
    }
    // An error or nothing received becomes an empty vector, which the tests read as "no reply".
    reply.resize(n > 0 ? size_t(n) : 0);
    return reply;
  }

  struct Listener : nhLANDiscoveryListener {
    void onDiscoveryReplySent(const nhAddr& to) override { sent.push_back(to); }
    std::vector<nhAddr> sent;
  } listener;
  nhReference<nhGameInfo> info;
  std::unique_ptr<nhLANDiscoveryServer> server;
  nhSocket client;
};

TEST_F(NhDiscovery, RepliesToTypedAndUntypedRequestsOfItsTitle) {
  LogCapture log;
  for (bool typed : {true, false}) {
    std::vector<uint8_t> reply = exchange(request(typed, 27, 4242));
    ASSERT_FALSE(reply.empty()) << typed;
    // True is passed, yet the buffer reports no type checks, so the received data decides whether
    // it is typed.
    nhReference<nhBitBuffer> r = nhNew<nhBitBuffer>(reply.data(), uint32_t(reply.size() * 8), true);
    EXPECT_FALSE(r->isTypeChecked());  // the reply is untyped
    uint8_t kind = 0;
    uint8_t token[8] = {};
    ASSERT_TRUE(r->readBits(&kind, 8));
    // A request of kind 27 is answered with kind 28, and the token comes back unchanged so that a
    // client can match reply and request.
    EXPECT_EQ(kind, 28);
    ASSERT_TRUE(r->readBits(token, 64));
    EXPECT_EQ(hex(token, 8), "01 02 03 04 05 06 07 08");
    nhReference<nhGameInfo> read = nhNew<nhGameInfo>();
    ASSERT_TRUE(read->deserialize(nullptr, r.get()));
    EXPECT_EQ(read->getTitleID(), 4242u);
    EXPECT_EQ(read->getSessionID().bytes[7], 0xA7);
    EXPECT_EQ(read->getKey()[15], 15);
    EXPECT_EQ(read->getHostAddress()->getEffectiveAddress(), nhAddr(kLoopback, 3074));
  }
  // One notification per reply: the loop ran twice, for the typed and the untyped request.
  EXPECT_EQ(listener.sent.size(), 2u);
  EXPECT_EQ(listener.sent[0], nhAddr(kLoopback, client.getLocalPort()));
  EXPECT_TRUE(log.has("Sent discovery reply to: 127.0.0.1:" + std::to_string(client.getLocalPort())));
}

TEST_F(NhDiscovery, OtherTitlesKindsAndShortDatagramsGetNoReply) {
  EXPECT_TRUE(exchange(request(true, 27, 4243)).empty());
  EXPECT_TRUE(exchange(request(true, 26, 4242)).empty());
  std::vector<uint8_t> r = request(true, 27, 4242);
  // Kind, token and title alone take 8 + 64 + 32 = 104 bits, or 13 bytes, so neither 11 nor 12
  // bytes can hold a whole request.
  EXPECT_TRUE(exchange(std::vector<uint8_t>(r.begin(), r.begin() + 11)).empty());
  EXPECT_TRUE(exchange(std::vector<uint8_t>(r.begin(), r.begin() + 12)).empty());  // 12 bytes, cut short
  // Every flipped bit of a request either gets a well-formed reply or none.
  for (size_t i = 0; i < r.size() * 8; i += 3) {
    std::vector<uint8_t> damaged = r;
    // Each round damages one bit of a fresh copy, at positions 0, 3, 6 and so on. A flip in the
    // token can still earn a reply, which is why silence is not required.
    damaged[i / 8] ^= uint8_t(1 << (i % 8));
    std::vector<uint8_t> reply = exchange(damaged);
    if (!reply.empty()) {
      // The kind starts at bit 1, after the type flag, so it spans two bytes: seven low bits from
      // the first and the top bit from the second. For 28 the first byte is 56, and 56 >> 1 = 28.
      EXPECT_EQ(reply[0] >> 1 | (reply[1] & 1) << 7, 28);
    }
  }
  // The server must still answer a good request after all the damaged ones.
  EXPECT_FALSE(exchange(request(true, 27, 4242)).empty());
}

TEST_F(NhDiscovery, GameInfoWithoutHostOrTitle) {
  LogCapture log;
  nhReference<nhGameInfo> blank = nhNew<nhGameInfo>();
  // A blank object answers 666 as its title and logs a warning, so the number alone does not prove
  // that a title was set.
  EXPECT_EQ(blank->getTitleID(), 666u);
  EXPECT_TRUE(log.has("This object appears to be uninitialized."));
  nhReference<nhBitBuffer> b = nhNew<nhBitBuffer>(0u, true);
  EXPECT_FALSE(blank->serialize(b.get()));
  EXPECT_TRUE(log.has("Serialized failed as data is uninitialized."));
  // The single bit is the type flag the buffer starts with. Serialize refuses before writing, so a
  // caller is not left with half a record.
  EXPECT_EQ(b->getBitCount(), 1u);  // nothing written

  // A wrong title code fails; the game info stays as it was.
  nhReference<nhBitBuffer> wrong = nhNew<nhBitBuffer>(0u, true);
  wrong->writeDataType(9);
  EXPECT_FALSE(info->deserialize(nullptr, wrong.get()));
  EXPECT_TRUE(log.has("Deserialization failed"));
  EXPECT_EQ(info->getTitleID(), 4242u);

  // Tags before the session id and the key are read but not checked.
  nhReference<nhBitBuffer> loose = nhNew<nhBitBuffer>(0u, true);
  ASSERT_TRUE(info->serialize(loose.get()));
  std::vector<uint8_t> bytes(loose->getData(), loose->getData() + loose->getLength());
  // One flag bit, a 5-bit code and the 32-bit title fill bits 0 to 37, so the next code starts at
  // 38. Byte 5 with mask 0x04 is bit 5 * 8 + 2 = 42, its last bit.
  bytes[5] ^= 0x04;  // inside the session id's code (bits 38..42)
  nhReference<nhBitBuffer> reread = nhNew<nhBitBuffer>(bytes.data(), uint32_t(bytes.size() * 8), true);
  nhReference<nhGameInfo> copy = nhNew<nhGameInfo>();
  EXPECT_TRUE(copy->deserialize(nullptr, reread.get()));
  EXPECT_EQ(copy->getTitleID(), 4242u);
}

TEST_F(NhDiscovery, UpdateBeforeInitWarns) {
  LogCapture log;
  nhLANDiscoveryServer idle;
  // Without init the call only warns and returns, so a server can be updated before it is set up.
  idle.update();
  EXPECT_TRUE(log.has("Not initialized."));
  EXPECT_EQ(log.channelOf("Not initialized."), "warn/nhNet/discovery server");
}

struct CustomGameInfo : nhGameInfo {};
struct OtherGameInfo : nhGameInfo {};

TEST_F(NhDiscovery, TheFactoryKeepsItsFirstClass) {
  LogCapture log;
  // The first registration wins; the second logs a warning and changes nothing, as the cast of the
  // created object shows.
  NH_REGISTER_GAME_INFO_CLASS(CustomGameInfo);
  NH_REGISTER_GAME_INFO_CLASS(OtherGameInfo);
  EXPECT_TRUE(log.has("Game info class already set ,NH_REGISTER_GAME_INFO_CLASS should only be called once"));
  nhReference<nhGameInfo> made = nhGameInfoFactory::create();
  EXPECT_NE(dynamic_cast<CustomGameInfo*>(made.get()), nullptr);
}

TEST_F(NhDiscovery, TheNetworkObjectNeverRuns) {
  LogCapture log;
  nhNetImpl* net = nhSingleton<nhNetImpl>::getInstance();
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(net->getStatus(), 0u);
  EXPECT_EQ(net->getStartParams().port, 3074);
  EXPECT_EQ(net->getStartParams().hostLookupTimeout, 10.0f);
  for (const char* host : net->getStartParams().stunServers) {
    // The .invalid domain is reserved and does not resolve, so the default server names cannot
    // lead to a real host.
    EXPECT_NE(std::string(host).find(".invalid"), std::string::npos);
  }
  nhNATTypeDiscoveryClient nat;
  // Quitting a client that was not initialised fails with a log message instead of being silently
  // accepted.
  EXPECT_FALSE(nat.quit());
  EXPECT_TRUE(log.has("Cannot quit uninitialized class."));
}

}  // namespace
