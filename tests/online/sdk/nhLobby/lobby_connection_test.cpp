// The lobby connection against the test server: frames as the server reads
// them, frames as the server sends them (damaged ones included), partial
// reads and writes, and the timers on the fake clock.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "lobby_test_support.h"
#include "online/sdk/nhCore/nh_task_byte_buffer.h"

using namespace lobbytest;
using sdktest::hex;
using sdktest::LogCapture;

namespace {

// Pumps the server and reads from the connection until a message comes,
// the connection goes down, or 10 seconds pass.
bool receiveFrom(TestServer& server, const nhReference<nhLobbyConnection>& c, uint8_t* type,
                 nhReference<nhByteBuffer>* message) {
  bool got = false;
  pumpUntil([&] { got = c->getMessageToDispatch(type, message); }, server, [&] { return got || c->getStatus() != 2; });
  return got;
}

class LobbyConnection : public LobbyTest {
 protected:
  // A connection to the server, connected and with its handshake done.
  nhReference<ThrottledConnection> connect(uint32_t maxOut = 0xFFFF, uint32_t maxIn = 0xFFFF) {
    nhReference<ThrottledConnection> c = nhNew<ThrottledConnection>(&listener, server.address(), maxOut, maxIn);
    nhAuthInfo info = authInfoFor(server);
    EXPECT_TRUE(c->connect(info));
    EXPECT_TRUE(pumpUntil([&] { c->pump(); }, server, [&] { return c->getStatus() == 2 && server.hasClient(); }));
    return c;
  }
  // Pumps until the server has seen n frames.
  void deliver(const nhReference<ThrottledConnection>& c, size_t n) {
    EXPECT_TRUE(pumpUntil([&] { c->pump(); }, server, [&] { return server.frames.size() >= n; }));
  }
  // Reads messages until one comes (or the connection is no longer up).
  bool receive(const nhReference<ThrottledConnection>& c, uint8_t* type, nhReference<nhByteBuffer>* message) {
    return receiveFrom(server, c, type, message);
  }

  TestServer server{TestServer::Mode::Raw};
  CountingListener listener;
};

TEST_F(LobbyConnection, FramesAsTheServerReadsThem) {
  LogCapture log;
  nhReference<ThrottledConnection> c = connect();
  EXPECT_EQ(listener.connects, 1);
  // A plain payload of 7 bytes goes out as 12 bytes.
  const uint8_t plain[7] = {0x09, 0x03, 0x05, 0x08, 0x14, 0x00, 0x00};
  ASSERT_TRUE(c->send(plain, sizeof(plain), false));
  deliver(c, 1);
  EXPECT_EQ(hex(server.frames[0].wire.data(), server.frames[0].wire.size()), "08 00 00 00 00 09 03 05 08 14 00 00");

  // Enciphered: 4 bytes give E = 8, L = 13, 17 bytes, no padding; 5 bytes
  // E = 16, L = 21 and 7 pad bytes; the same 4 bytes again take the next
  // counter and another initialisation vector.
  const uint8_t four[4] = {0x32, 0x03, 0x05, 0x00};
  const uint8_t five[5] = {0x32, 0x03, 0x07, 0x14, 0x00};
  uint32_t k = c->getSendCounter();
  ASSERT_TRUE(c->send(four, sizeof(four), true));
  ASSERT_TRUE(c->send(five, sizeof(five), true));
  ASSERT_TRUE(c->send(four, sizeof(four), true));
  deliver(c, 4);
  const ReceivedFrame& a = server.frames[1];
  const ReceivedFrame& b = server.frames[2];
  const ReceivedFrame& again = server.frames[3];
  EXPECT_EQ(a.wire.size(), 17u);
  EXPECT_EQ(a.length, 13u);
  EXPECT_EQ(b.length, 21u);
  EXPECT_EQ(b.wire.size(), 25u);
  EXPECT_EQ(a.flag, 1);
  EXPECT_EQ(a.counter, k);
  EXPECT_EQ(b.counter, k + 1);
  EXPECT_EQ(again.counter, k + 2);
  for (const ReceivedFrame* f : {&a, &b, &again}) EXPECT_TRUE(f->checksOut) << f->fault;
  EXPECT_EQ(a.payload, wire::Bytes(four, four + 4));
  EXPECT_EQ(b.payload, wire::Bytes(five, five + 5));
  // The same payload under another counter is another ciphertext.
  EXPECT_NE(wire::Bytes(a.wire.begin() + 9, a.wire.end()), wire::Bytes(again.wire.begin() + 9, again.wire.end()));
  // The counter stands in clear after the flag.
  EXPECT_EQ(wire::getLE(b.wire.data() + 5, 4), k + 1);
  EXPECT_TRUE(server.faults.empty());
}

TEST_F(LobbyConnection, AFailedEncipheringUsesUpItsCounter) {
  LogCapture log;
  nhReference<ThrottledConnection> c = connect();
  const uint8_t four[4] = {0x32, 0x03, 0x05, 0x00};
  uint32_t k = c->getSendCounter();
  c->failEncipherings = 1;
  EXPECT_FALSE(c->send(four, sizeof(four), true));
  EXPECT_EQ(c->getSendCounter(), k + 1);
  EXPECT_TRUE(log.has("Failed to encipher a message"));
  ASSERT_TRUE(c->send(four, sizeof(four), true));
  deliver(c, 1);
  ASSERT_EQ(server.frames.size(), 1u);  // the failed frame never went out
  EXPECT_EQ(server.frames[0].counter, k + 1);
  EXPECT_TRUE(server.frames[0].checksOut) << server.frames[0].fault;
}

TEST_F(LobbyConnection, OutgoingSizeLimits) {
  LogCapture log;
  nhReference<ThrottledConnection> c = connect(16, 0xFFFF);
  uint8_t payload[17] = {0x0A};
  EXPECT_FALSE(c->send(payload, 17, false));
  EXPECT_TRUE(log.has("Message too big for outgoing buffer"));
  EXPECT_EQ(c->getStatus(), 2u);
  EXPECT_TRUE(c->send(payload, 16, false));
  deliver(c, 1);
  EXPECT_EQ(server.frames[0].length, 17u);
  // Nothing goes once closed.
  c->close();
  EXPECT_FALSE(c->send(payload, 4, false));
}

TEST_F(LobbyConnection, OneByteWritesAndReadsBothWays) {
  nhReference<ThrottledConnection> c = connect();
  // One byte per socket write, three per pump: the frame goes over pumps.
  c->writeCap = 1;
  c->readCap = 1;
  c->writeBudget = 3;
  server.oneByteWrites = true;
  server.oneByteReads = true;
  const uint8_t five[5] = {0x32, 0x03, 0x07, 0x14, 0x00};
  ASSERT_TRUE(c->send(five, sizeof(five), true));
  EXPECT_EQ(c->getQueuedBytes(), 25u - 3u);
  EXPECT_TRUE(pumpUntil([&] {
    c->writeBudget = 3;
    c->pump();
  }, server, [&] { return server.frames.size() >= 1; }));
  EXPECT_TRUE(server.frames[0].checksOut) << server.frames[0].fault;
  EXPECT_EQ(server.frames[0].payload, wire::Bytes(five, five + 5));

  wire::ByteWriter w;
  w.u32(0xCAFE).str("partial reads");
  server.sendFrame(9, w.bytes(), true);
  server.sendFrame(8, wire::Bytes{0x03, 0x2A}, false);
  uint8_t type = 0;
  nhReference<nhByteBuffer> m;
  ASSERT_TRUE(receive(c, &type, &m));
  EXPECT_EQ(type, 9);
  uint32_t v = 0;
  char text[32];
  EXPECT_TRUE(m->readUInt32(&v) && m->readString(text, sizeof(text)));
  EXPECT_EQ(v, 0xCAFEu);
  EXPECT_STREQ(text, "partial reads");
  ASSERT_TRUE(receive(c, &type, &m));
  EXPECT_EQ(type, 8);
  uint8_t u = 0;
  EXPECT_TRUE(m->readUInt8(&u));
  EXPECT_EQ(u, 0x2A);
}

// What the server sends, and what the connection makes of it.
struct IncomingCase {
  const char* name;
  std::function<void(TestServer&)> send;
  enum Outcome { DELIVERED, DROPPED, CLOSED } outcome;
  const char* message;  // logged, or "" for none
  int type;             // of the message delivered (or of the frame that follows a dropped one)
};

TEST_F(LobbyConnection, IncomingLengthsAndDamageAsOneTable) {
  auto raw = [](std::initializer_list<uint8_t> list) {
    wire::Bytes b(list);
    return [b](TestServer& s) { s.sendRaw(b); };
  };
  wire::ByteWriter payload;
  payload.u32(7).u64(9);
  const std::vector<IncomingCase> cases = {
      {"an empty frame is skipped", [&](TestServer& s) {
         s.sendRaw({0, 0, 0, 0});
         s.sendFrame(6, payload.bytes(), true);
       }, IncomingCase::DELIVERED, "", 6},
      {"exactly the maximum", [](TestServer& s) { s.sendFrame(5, wire::Bytes(98, 0x20), false); },
       IncomingCase::DELIVERED, "", 5},
      {"one above the maximum", [](TestServer& s) { s.sendFrame(5, wire::Bytes(99, 0x20), false); },
       IncomingCase::CLOSED, "Message received is too large to fit in the receive buffer.", 0},
      {"plain L = 1", raw({1, 0, 0, 0, 0}), IncomingCase::CLOSED, "holds no message type", 0},
      {"plain L = 2: the type byte alone", raw({2, 0, 0, 0, 0, 0x0B}), IncomingCase::DELIVERED, "", 0x0B},
      {"another flag reads as plain", raw({3, 0, 0, 0, 7, 0x0C, 0x55}), IncomingCase::DELIVERED, "", 0x0C},
      {"enciphered L = 12", raw({12, 0, 0, 0, 1, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7}), IncomingCase::CLOSED,
       "not a counter and whole cipher blocks", 0},
      {"enciphered L - 5 not whole blocks", raw({14, 0, 0, 0, 1, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}),
       IncomingCase::CLOSED, "not a counter and whole cipher blocks", 0},
      {"a wrong check value is dropped", [&](TestServer& s) {
         s.sendSpoiledFrame(6, payload.bytes(), true, false);
         s.sendFrame(7, payload.bytes(), true);
       }, IncomingCase::DROPPED, "Decryption failed.", 7},
      {"altered ciphertext is dropped", [&](TestServer& s) {
         s.sendSpoiledFrame(6, payload.bytes(), false, true);
         s.sendFrame(7, payload.bytes(), true);
       }, IncomingCase::DROPPED, "Decryption failed.", 7},
  };
  for (const IncomingCase& k : cases) {
    SCOPED_TRACE(k.name);
    LogCapture log;
    TestServer s(TestServer::Mode::Raw);
    CountingListener l;
    nhReference<ThrottledConnection> c = nhNew<ThrottledConnection>(&l, s.address(), 0xFFFFu, 100u);
    nhAuthInfo info = authInfoFor(s);
    ASSERT_TRUE(c->connect(info));
    ASSERT_TRUE(pumpUntil([&] { c->pump(); }, s, [&] { return c->getStatus() == 2 && s.hasClient(); }));
    k.send(s);
    uint8_t type = 0;
    nhReference<nhByteBuffer> m;
    bool got = receiveFrom(s, c, &type, &m);
    if (k.outcome == IncomingCase::CLOSED) {
      EXPECT_FALSE(got);
      EXPECT_EQ(c->getStatus(), 4u);
      EXPECT_EQ(l.disconnects, 1);
    } else {
      ASSERT_TRUE(got);
      EXPECT_EQ(type, k.type);
      EXPECT_EQ(c->getStatus(), 2u);
      // Whatever came is read through to its end.
      uint32_t u = 0;
      while (m->getBytesAvailable() && m->readUInt32(&u)) {
      }
    }
    if (*k.message) {
      EXPECT_TRUE(log.has(k.message)) << k.message;
    }
    EXPECT_EQ(log.has("Decryption failed."), k.outcome == IncomingCase::DROPPED);
  }
}

TEST_F(LobbyConnection, KeepAliveAtTenSecondsAndSilenceAtThirty) {
  LogCapture log;
  nhReference<ThrottledConnection> c = connect();
  clock.advanceSeconds(9.9);
  c->pump();
  server.pump();
  EXPECT_EQ(server.emptyFrames, 0u);
  clock.advanceSeconds(0.2);
  c->pump();
  EXPECT_TRUE(pumpUntil([] {}, server, [&] { return server.emptyFrames == 1; }));
  EXPECT_EQ(hex(server.received.data(), server.received.size()), "00 00 00 00");
  // Sends do not count as hearing from the server: at 30 s of silence the
  // connection closes.
  clock.advanceSeconds(19.0);
  c->pump();
  EXPECT_EQ(c->getStatus(), 2u);
  clock.advanceSeconds(1.0);
  c->pump();
  EXPECT_EQ(c->getStatus(), 4u);
  EXPECT_TRUE(log.has("Connection timed out\n"));
  EXPECT_EQ(listener.disconnects, 1);
  EXPECT_EQ(listener.failures, 0);
}

TEST_F(LobbyConnection, AKeepAliveNeverLandsInsideAHalfWrittenFrame) {
  nhReference<ThrottledConnection> c = connect();
  c->writeBudget = 7;  // 7 bytes of the frame go, then the socket is full
  uint8_t payload[40];
  for (int i = 0; i < 40; ++i) payload[i] = uint8_t(i + 1);
  ASSERT_TRUE(c->send(payload, sizeof(payload), false));
  EXPECT_EQ(c->getQueuedBytes(), 45u - 7u);
  clock.advanceSeconds(25.0);
  c->pump();
  EXPECT_EQ(c->getQueuedBytes(), 45u - 7u);  // nothing queued in between
  c->writeBudget = UINT64_MAX;
  deliver(c, 1);
  ASSERT_GE(server.frames.size(), 1u);
  EXPECT_EQ(server.frames[0].length, 41u);
  EXPECT_EQ(server.frames[0].payload, wire::Bytes(payload, payload + 40));
  EXPECT_TRUE(server.faults.empty());
}

TEST_F(LobbyConnection, APendingConnectEndsInOnConnectFailed) {
  LogCapture log;
  PendingListener pending;
  CountingListener l;
  nhReference<nhLobbyConnection> c = nhNew<nhLobbyConnection>(&l, pending.address());
  nhAuthInfo info;
  ASSERT_TRUE(c->connect(info));
  EXPECT_EQ(c->getStatus(), 1u);
  clock.advanceSeconds(29.0);
  EXPECT_TRUE(c->pump());
  EXPECT_EQ(c->getStatus(), 1u);
  // A frame sent while connecting waits in the queue.
  const uint8_t four[4] = {0x32, 0x03, 0x05, 0x00};
  EXPECT_TRUE(c->send(four, 4, true));
  clock.advanceSeconds(1.5);
  EXPECT_FALSE(c->pump());
  EXPECT_EQ(c->getStatus(), 4u);
  EXPECT_TRUE(log.has("Failed to establish connection due to timeout"));
  EXPECT_EQ(l.failures, 1);
  EXPECT_EQ(l.disconnects, 0);
  EXPECT_EQ(l.connects, 0);
}

TEST_F(LobbyConnection, ARefusedConnectFails) {
  LogCapture log;
  uint16_t port;
  {
    TestServer gone(TestServer::Mode::Raw);
    port = gone.port();
  }
  CountingListener l;
  nhReference<nhLobbyConnection> c = nhNew<nhLobbyConnection>(&l, nhAddr(htonl(0x7F000001), port));
  nhAuthInfo info;
  bool started = c->connect(info);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (c->getStatus() == 1 && std::chrono::steady_clock::now() < deadline) {
    c->pump();
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  EXPECT_EQ(c->getStatus(), 4u);
  EXPECT_EQ(l.failures, 1);
  EXPECT_EQ(l.disconnects, 0);
  if (started) {
    EXPECT_TRUE(log.has("Failed to establish connection due to socket error"));
  }
  // A used connection is not connected again.
  EXPECT_FALSE(c->connect(info));
}

TEST_F(LobbyConnection, ThePeerClosingOrStoppingMidFrame) {
  for (bool midFrame : {false, true}) {
    SCOPED_TRACE(midFrame ? "mid-frame" : "between frames");
    TestServer s(TestServer::Mode::Raw);
    CountingListener l;
    nhReference<nhLobbyConnection> c = nhNew<nhLobbyConnection>(&l, s.address());
    nhAuthInfo info = authInfoFor(s);
    ASSERT_TRUE(c->connect(info));
    ASSERT_TRUE(pumpUntil([&] { c->pump(); }, s, [&] { return c->getStatus() == 2 && s.hasClient(); }));
    if (midFrame) {
      s.closeAfterBytes = 12;
      s.sendFrame(6, wire::Bytes(30, 0x44), true);
    } else {
      s.closeClient();
    }
    uint8_t type;
    nhReference<nhByteBuffer> m;
    bool got = receiveFrom(s, c, &type, &m);
    EXPECT_FALSE(got);
    EXPECT_EQ(c->getStatus(), 4u);
    EXPECT_EQ(l.disconnects, 1);
    EXPECT_FALSE(c->getMessageToDispatch(&type, &m));
  }
}

// One stream of frames (empty ones among them) cut into reads of every
// size from one byte up, and read through passes of small budgets: frame
// boundaries fall inside and at the ends of reads, with the length field
// and flag whole in one read or torn across two.
TEST_F(LobbyConnection, AStreamOfFramesCutIntoReadsOfEverySize) {
  wire::ByteWriter w;
  w.u32(0x01020304).str("cut anywhere");
  const wire::Bytes second{0x55, 0x66, 0x77};
  struct Sent {
    uint8_t type;
    wire::Bytes payload;
    bool enciphered;
  };
  const std::vector<Sent> frames = {{6, w.bytes(), true}, {0x0B, {}, false}, {7, second, false}, {8, w.bytes(), true}};
  const wire::Bytes empty{0, 0, 0, 0};
  // Every size up to 40 bytes, then larger than the whole stream (about
  // 120 bytes) and than the read-ahead buffer.
  std::vector<uint32_t> caps;
  for (uint32_t cap = 1; cap <= 40; ++cap) caps.push_back(cap);
  for (uint32_t cap : {64u, 200u, 4096u}) caps.push_back(cap);
  for (uint32_t budget : {0x40000u, 5u, 4u, 1u}) {
    for (uint32_t cap : caps) {
      SCOPED_TRACE("budget " + std::to_string(budget) + ", reads of " + std::to_string(cap));
      TestServer s(TestServer::Mode::Raw);
      CountingListener l;
      nhReference<ThrottledConnection> c = nhNew<ThrottledConnection>(&l, s.address(), 0xFFFFu, 0xFFFFu);
      nhAuthInfo info = authInfoFor(s);
      ASSERT_TRUE(c->connect(info));
      ASSERT_TRUE(pumpUntil([&] { c->pump(); }, s, [&] { return c->getStatus() == 2 && s.hasClient(); }));
      c->readCap = cap;
      c->setReceiveBudget(budget);
      s.sendRaw(empty);
      for (const Sent& f : frames) {
        if (f.payload.empty()) s.sendRaw({2, 0, 0, 0, 0, f.type});  // the type byte alone
        else s.sendFrame(f.type, f.payload, f.enciphered);
        s.sendRaw(empty);
      }
      std::vector<uint8_t> types;
      std::vector<wire::Bytes> payloads;
      uint8_t type = 0;
      nhReference<nhByteBuffer> m;
      ASSERT_TRUE(pumpUntil([&] {
        while (c->getMessageToDispatch(&type, &m)) {
          types.push_back(type);
          payloads.push_back(bytesOf(m));
        }
      }, s, [&] { return types.size() >= frames.size() || c->getStatus() != 2; }));
      ASSERT_EQ(types.size(), frames.size());
      for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(types[i], frames[i].type) << i;
        EXPECT_EQ(payloads[i], frames[i].payload) << i;
      }
      EXPECT_EQ(c->getStatus(), 2u);
    }
  }
}

// A peer that announces a huge frame costs only what it sends: the receive
// buffer starts small and grows with the body, and one read pass takes at
// most its budget, so a long frame or a stream of empty frames is read over
// several passes, in order.
TEST_F(LobbyConnection, ReceiveBuffersGrowWithTheBytesAndEachPassIsBounded) {
  nhReference<ThrottledConnection> c = connect(0xFFFF, 0xFFFFFFFFu);
  uint8_t type = 0;
  nhReference<nhByteBuffer> m;

  // 0xFFFFFFF0 announced, 11 bytes sent.
  server.sendRaw({0xF0, 0xFF, 0xFF, 0xFF, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  const uint64_t before = c->getBytesReceived();
  EXPECT_TRUE(pumpUntil([&] { c->getMessageToDispatch(&type, &m); }, server,
                        [&] { return c->getBytesReceived() - before == 15; }));
  EXPECT_EQ(c->getStatus(), 2u);
  EXPECT_LE(c->getReceiveCapacity(), nhLobbyConnection::kInitialReceiveCapacity);
  c->close();

  // A frame of 200,000 payload bytes through a budget of 1,000 bytes a pass.
  TestServer s(TestServer::Mode::Raw);
  CountingListener l;
  nhReference<ThrottledConnection> big = nhNew<ThrottledConnection>(&l, s.address(), 0xFFFFu, 0x100000u);
  nhAuthInfo info = authInfoFor(s);
  ASSERT_TRUE(big->connect(info));
  ASSERT_TRUE(pumpUntil([&] { big->pump(); }, s, [&] { return big->getStatus() == 2 && s.hasClient(); }));
  big->setReceiveBudget(1000);
  wire::Bytes body(200000);
  for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(i * 7 + i / 251);
  s.sendFrame(9, body, false);
  for (int i = 0; i < 20000; ++i) s.sendRaw({0, 0, 0, 0});  // then a stream of empty frames
  s.sendFrame(10, wire::Bytes{1, 2, 3}, false);
  std::vector<uint8_t> types;
  wire::Bytes first;
  uint32_t passes = 0, largestPass = 0, largestCapacity = 0;
  ASSERT_TRUE(pumpUntil([&] {
    const uint64_t at = big->getBytesReceived();
    if (big->getMessageToDispatch(&type, &m)) {
      types.push_back(type);
      if (type == 9) first = bytesOf(m);
    }
    ++passes;
    largestPass = std::max<uint32_t>(largestPass, uint32_t(big->getBytesReceived() - at));
    largestCapacity = std::max(largestCapacity, big->getReceiveCapacity());
  }, s, [&] { return types.size() == 2 || big->getStatus() != 2; }));
  EXPECT_EQ(types, (std::vector<uint8_t>{9, 10}));
  EXPECT_EQ(first, body);
  EXPECT_LE(largestPass, 1000u + 4u);  // a length field may end a pass
  EXPECT_LE(largestCapacity, 200000u);
  EXPECT_GE(passes, 200u);
  EXPECT_EQ(big->getStatus(), 2u);
}

TEST_F(LobbyConnection, AFramesBufferIsMadeOverOnlyOnceItsTakerLetsGo) {
  nhReference<ThrottledConnection> c = connect();
  auto body = [](size_t n, uint8_t seed) {
    wire::Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 11);
    return b;
  };
  // An enciphered frame's data area also holds its padding (up to 7 bytes).
  auto payloadOf = [](const nhReference<nhByteBuffer>& m, size_t n) {
    EXPECT_GE(m->getSize(), n);
    EXPECT_LE(m->getSize(), n + 7);
    return wire::Bytes(m->getData(), m->getData() + std::min<size_t>(n, m->getSize()));
  };
  uint8_t type = 0;
  // A large frame (its buffer grown past the inline room), held while a
  // small one arrives: the small one gets a buffer of its own.
  nhReference<nhByteBuffer> held, next;
  server.sendFrame(5, body(300, 1), true);
  ASSERT_TRUE(receive(c, &type, &held));
  EXPECT_EQ(type, 5);
  server.sendFrame(6, body(3, 2), true);
  ASSERT_TRUE(receive(c, &type, &next));
  EXPECT_EQ(type, 6);
  EXPECT_NE(held.get(), next.get());
  EXPECT_EQ(payloadOf(held, 300), body(300, 1));
  EXPECT_EQ(payloadOf(next, 3), body(3, 2));
  // Let go of, the last buffer serves the next frame as new, whatever its
  // size and however its taker had read it.
  uint8_t first = 0;
  EXPECT_TRUE(next->read(&first, 1));
  next->setTypeChecked(false);
  const nhByteBuffer* former = next.get();
  held.release();
  next.release();
  const struct {
    uint8_t type;
    size_t size;
    bool enciphered;
  } frames[] = {{7, 1000, true}, {8, 2, false}, {9, 0, true}, {10, 90, true}};
  for (const auto& f : frames) {
    SCOPED_TRACE(int(f.type));
    server.sendFrame(f.type, body(f.size, f.type), f.enciphered);
    nhReference<nhByteBuffer> m;
    ASSERT_TRUE(receive(c, &type, &m));
    EXPECT_EQ(m.get(), former);
    EXPECT_EQ(type, f.type);
    EXPECT_EQ(m->getReadOffset(), 0u);
    EXPECT_TRUE(m->isTypeChecked());
    EXPECT_EQ(payloadOf(m, f.size), body(f.size, f.type));
    if (!f.enciphered) {
      EXPECT_EQ(m->getSize(), f.size);
    }
    former = m.get();
    if (f.size) {
      EXPECT_TRUE(m->read(&first, 1));
    }
  }
}

TEST_F(LobbyConnection, AListenerMayDropTheLastReferenceInsideACallback) {
  struct Dropper : nhLobbyConnectionListener {
    nhReference<nhLobbyConnection> held;
    void onDisconnect(const nhReference<nhLobbyConnection>&) override { held.release(); }
  } dropper;
  dropper.held = nhNew<nhLobbyConnection>(&dropper, server.address());
  nhLobbyConnection* raw = dropper.held.get();
  nhAuthInfo info = authInfoFor(server);
  ASSERT_TRUE(raw->connect(info));
  ASSERT_TRUE(pumpUntil([&] { raw->pump(); }, server, [&] { return raw->getStatus() == 2; }));
  raw->close();  // the listener lets go; the connection lives to the end of close
  EXPECT_FALSE(dropper.held);
}

}  // namespace
