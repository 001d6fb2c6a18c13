#include <gtest/gtest.h>

#include <cstring>

#include "core/object/containers/typed_data_list.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/registration/class_registration.h"
#include "core/utils/net/socket.h"
#include "script/debugger/live_edit/wire_kinds.h"
#include "tests/script/debugger/debugger_support.h"
#include "tests/support/report_capture.h"

namespace kwtest {

// A handler that records the frames it is given.
class kwtestFrameSink : public DotNet::kwDotNetMessageHandler {
  KW_CLASS(kwtestFrameSink, DotNet::kwDotNetMessageHandler, KW_NO_FIELDS)
  kwtestFrameSink() = default;
  void handleMessage(int kind, const uint8_t* payload, int length) override {
    frames.push_back({kind, payload != nullptr ? std::string(reinterpret_cast<const char*>(payload),
                                                             static_cast<size_t>(length))
                                               : std::string()});
    EXPECT_TRUE(length == 0 || payload != nullptr);
  }
  std::vector<Frame> frames;
};
KW_REGISTER_CLASS(kwtestFrameSink, KW_NO_FIELDS)

namespace {

using Base = DotNet::kwDotNetCommunicatorBase;

kwtestFrameSink* installSink(Base* comm) {
  kwtestFrameSink* sink = kwtestFrameSink::instantiateFromPool(nullptr);
  Core::kwObjectRelease(comm->_messageHandler);
  comm->_messageHandler = sink;
  sink->_communicator = comm;
  return sink;
}

void feed(Base* comm, const std::string& bytes, size_t from, size_t to) {
  comm->receiveBytes(reinterpret_cast<const uint8_t*>(bytes.data()) + from, static_cast<int>(to - from));
}

std::string threeFrames() {
  return textFrame(8, "a^b^_count^5") + encodeFrame(17, "") + encodeFrame(29, std::string("\x05\x00\x00\x00xy", 6));
}

void expectThreeFrames(const std::vector<Frame>& frames, const std::string& where) {
  ASSERT_EQ(frames.size(), 3u) << where;
  EXPECT_EQ(frames[0].kind, 8) << where;
  EXPECT_EQ(frames[0].payload, std::string("a^b^_count^5\0", 13)) << where;
  EXPECT_EQ(frames[1].kind, 17) << where;
  EXPECT_TRUE(frames[1].payload.empty()) << where;
  EXPECT_EQ(frames[2].kind, 29) << where;
  EXPECT_EQ(frames[2].payload.size(), 6u) << where;
}

TEST(LiveEditFraming, FramesSplitAtEveryByteArriveOnceInOrder) {
  Linked<Base> l;
  const std::string stream = threeFrames();
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    kwtestFrameSink* sink = installSink(l.comm.get());
    feed(l.comm.get(), stream, 0, cut);
    feed(l.comm.get(), stream, cut, stream.size());
    expectThreeFrames(sink->frames, "cut at " + std::to_string(cut));
  }
  // Three header bytes, two more, then half the payload, then the rest.
  kwtestFrameSink* sink = installSink(l.comm.get());
  for (auto [from, to] : {std::pair<size_t, size_t>{0, 3}, {3, 5}, {5, 14}, {14, stream.size()}}) {
    feed(l.comm.get(), stream, from, to);
  }
  expectThreeFrames(sink->frames, "3, 2, half");
  // One byte at a time.
  sink = installSink(l.comm.get());
  for (size_t i = 0; i < stream.size(); ++i) feed(l.comm.get(), stream, i, i + 1);
  expectThreeFrames(sink->frames, "bytewise");
}

TEST(LiveEditFraming, BadLengthsAreReportedAndResetTheLink) {
  for (int32_t length : {-1, -2147483647 - 1, DotNet::kDefaultMaxFrameLength + 1, 2147483647}) {
    std::string header = encodeFrame(8, "");
    const auto v = static_cast<uint32_t>(length);
    for (int i = 0; i < 4; ++i) header[4 + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    const std::string stream = header + textFrame(8, "after");
    // Whole, and split inside the header: both paths check the length.
    for (size_t cut : {stream.size(), size_t{5}}) {
      Linked<Base> l;
      kwtestFrameSink* sink = installSink(l.comm.get());
      Core::kwReportCapture reports;
      feed(l.comm.get(), stream, 0, cut);
      feed(l.comm.get(), stream, cut, stream.size());
      EXPECT_FALSE(l.comm->_linkContext->isOfType(kwtestFakeLink::getClassMetaSafe()))
          << "length " << length << ": the link was replaced";
      EXPECT_FALSE(l.comm->_isRecvDataFragged);
      EXPECT_TRUE(sink->frames.empty()) << "nothing after the damaged frame is read as a frame";
      EXPECT_TRUE(reported(reports, "the link is reset")) << length;
      EXPECT_EQ(reports.count(Core::kError), 0) << "a peer's bytes are refused with a warning";
    }
  }
}

TEST(LiveEditFraming, ALongPayloadLeavesOverSeveralFlushesWithNoFrameInside) {
  Linked<Base> l;
  const std::string big(9000, 'p');
  ASSERT_EQ(l.comm->postMessage(33, big.data(), static_cast<int>(big.size())), Keel::kSuccess);
  ASSERT_EQ(l.comm->postMessage(8, "x", 2), Keel::kSuccess);
  l.comm->flushOutbox();
  ASSERT_EQ(l.link->sends.size(), 1u);
  EXPECT_EQ(l.link->sends[0], DotNet::kLinkBufferSize) << "header and the first 8184 payload bytes";
  EXPECT_TRUE(l.tool.decoder.frames.empty());
  l.comm->flushOutbox();
  ASSERT_EQ(l.tool.decoder.frames.size(), 2u);
  EXPECT_EQ(l.tool.decoder.frames[0].kind, 33);
  EXPECT_EQ(l.tool.decoder.frames[0].payload, big);
  EXPECT_EQ(l.tool.decoder.frames[1].kind, 8);
  EXPECT_EQ(l.tool.decoder.pending(), 0u);
}

TEST(LiveEditFraming, KeptMessagesCarryOnlyTheirNewPayload) {
  Linked<Base> l;
  for (auto [kind, fill] : {std::pair<int, char>{33, 'A'}, {34, 'B'}, {35, 'C'}}) {
    const std::string payload(kind == 33 ? 100 : 50, fill);
    ASSERT_EQ(l.comm->postMessage(kind, payload.data(), static_cast<int>(payload.size())), Keel::kSuccess);
  }
  l.comm->flushOutbox();
  ASSERT_EQ(l.tool.decoder.frames.size(), 3u);
  ASSERT_EQ(l.comm->_spare.size(), 3u) << "sent messages are kept";
  // Shorter, empty and unfilled payloads in the kept blocks.
  l.comm->postMessage(40, "xyz", 3);
  l.comm->postMessage(41, nullptr, 30);
  l.comm->postMessage(42, nullptr, 0);
  l.comm->postMessage(43, "q", 1);
  l.comm->flushOutbox();
  ASSERT_EQ(l.tool.decoder.frames.size(), 7u);
  const Frame expected[] = {{40, "xyz"}, {41, std::string(30, '\0')}, {42, ""}, {43, "q"}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(l.tool.decoder.frames[3 + i].kind, expected[i].kind);
    EXPECT_EQ(l.tool.decoder.frames[3 + i].payload, expected[i].payload) << "kind " << expected[i].kind;
  }
  // A message partly sent is not taken by later posts until it has left.
  const std::string big(9000, 'p');
  l.comm->postMessage(50, big.data(), static_cast<int>(big.size()));
  l.comm->flushOutbox();
  ASSERT_NE(l.comm->_sendFragment, nullptr);
  const std::string other(9000, 'z');
  for (int i = 0; i < 6; ++i) l.comm->postMessage(51, other.data(), static_cast<int>(other.size()));
  for (int i = 0; i < 10; ++i) l.comm->flushOutbox();
  ASSERT_EQ(l.tool.decoder.frames.size(), 14u);
  EXPECT_EQ(l.tool.decoder.frames[7].payload, big);
  for (size_t i = 8; i < 14; ++i) EXPECT_EQ(l.tool.decoder.frames[i].payload, other) << i;
  EXPECT_EQ(l.tool.decoder.pending(), 0u);
}

// A queue longer than one flush takes, posted to again between flushes, in
// kept messages whose payloads change between the message's own bytes and a
// block of the pool (sizes around the message's inline room).
TEST(LiveEditFraming, ALongQueueLeavesInOrderWhilePostsContinue) {
  Linked<Base> l;
  l.link->sendLimit = 3000;
  const int room = static_cast<int>(Mirabel::kwMirabelMessage::kInlinePayloadBytes);
  const int sizes[] = {0, 1, 7, room - 2, room - 1, room, room + 1, 200, 33};
  std::vector<Frame> expected;
  auto post = [&](int count) {
    for (int i = 0; i < count; ++i) {
      const int n = static_cast<int>(expected.size());
      const int size = sizes[n % 9];
      std::string payload(static_cast<size_t>(size), static_cast<char>('a' + n % 26));
      if (size > 0) payload.back() = static_cast<char>('0' + n % 10);
      ASSERT_EQ(l.comm->postMessage(100 + n % 50, payload.data(), size), Keel::kSuccess);
      expected.push_back({100 + n % 50, payload});
    }
  };
  for (int round = 0; round < 2; ++round) {
    post(400);
    for (int flush = 0; l.comm->queuedMessages() > 0 || l.comm->_outgoingBytes > 0; ++flush) {
      ASSERT_LT(flush, 1000);
      const int before = l.comm->queuedMessages();
      l.comm->flushOutbox();
      EXPECT_LE(l.comm->queuedMessages(), before);
      if (flush % 5 == 2) post(7);
    }
    EXPECT_EQ(l.comm->_outbox->getCount(), 0) << "nothing left in the outbox once it is empty";
    EXPECT_FALSE(l.comm->_spare.empty());
  }
  ASSERT_EQ(l.tool.decoder.frames.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(l.tool.decoder.frames[i].kind, expected[i].kind) << i;
    ASSERT_EQ(l.tool.decoder.frames[i].payload, expected[i].payload) << i;
  }
  EXPECT_EQ(l.tool.decoder.pending(), 0u);
  // A reset drops what is queued, however far a flush got through it.
  l.link->sendLimit = 0;
  post(300);
  l.comm->flushOutbox();
  ASSERT_GT(l.comm->queuedMessages(), 0);
  l.comm->resetLink();
  EXPECT_EQ(l.comm->queuedMessages(), 0);
  EXPECT_EQ(l.comm->_outbox->getCount(), 0);
}

TEST(LiveEditFraming, NoFrameStartsWhenFewerThanEightBytesAreFree) {
  Linked<Base> l;
  l.link->sendLimit = 0;  // the peer takes nothing
  const std::string filler(8185 - 8, 'f');
  l.comm->postMessage(33, filler.data(), static_cast<int>(filler.size()));
  l.comm->flushOutbox();
  ASSERT_EQ(l.comm->_outgoingBytes, 8185);
  l.comm->postMessage(8, "x", 2);
  l.comm->flushOutbox();
  EXPECT_EQ(l.comm->_outgoingBytes, 8185);
  EXPECT_EQ(l.comm->_outbox->getCount(), 1) << "the next frame waits";
  EXPECT_EQ(l.comm->_sendFragment, nullptr);
  l.link->sendLimit = -1;
  l.comm->flushOutbox();
  l.comm->flushOutbox();
  ASSERT_EQ(l.tool.decoder.frames.size(), 2u);
  EXPECT_EQ(l.tool.decoder.frames[1].kind, 8);
}

TEST(LiveEditFraming, ASilentLinkCarriesOneKeepAliveEveryTwoSeconds) {
  Utils::kwSocket::getClassMetaSafe();  // the network layer is up
  Linked<Base> l;
  l.pump(3);
  EXPECT_TRUE(l.tool.ofKind(DotNet::kKeepAlive).empty());
  l.clock.seconds += 2.1f;
  l.pump(3);
  ASSERT_EQ(l.tool.ofKind(DotNet::kKeepAlive).size(), 1u);
  EXPECT_TRUE(l.tool.ofKind(DotNet::kKeepAlive)[0].payload.empty());
  l.clock.seconds += 1.5f;
  l.pump(3);
  EXPECT_EQ(l.tool.ofKind(DotNet::kKeepAlive).size(), 1u) << "the keep-alive's flush restarted the count";
  l.clock.seconds += 0.6f;
  l.pump(3);
  EXPECT_EQ(l.tool.ofKind(DotNet::kKeepAlive).size(), 2u);
}

TEST(LiveEditCommunicator, PostingWithoutAToolFailsAndPortsDefaultPerKind) {
  Core::kwSmartPointer<Base> base(Base::instantiateFromPool(nullptr));
  base->release();
  EXPECT_EQ(base->_port, 7263);
  EXPECT_EQ(base->postMessage(8, "x", 2), Keel::kFailure);
  EXPECT_EQ(base->_outbox->getCount(), 0);
  Core::kwSmartPointer<DotNet::kwDotNetCommunicator> debug(DotNet::kwDotNetCommunicator::instantiateFromPool(nullptr));
  debug->release();
  EXPECT_EQ(debug->_port, 7265);
}

TEST(LiveEditCommunicator, ObjectFieldsCarryPersistentFieldsAndContainerItems) {
  Linked<Base> l;
  Core::kwSmartPointer<kwtestItem> item(kwtestItem::instantiateFromPool(nullptr));
  item->release();
  Core::kwSmartPointer<kwtestItem> next(kwtestItem::instantiateFromPool(nullptr));
  next->release();
  bindObject(item.get(), "level", "door");
  bindObject(next.get(), "", "hinge");
  item->_count = -3;
  item->_hidden = 9;
  item->_next = next.get();
  next->addRefInternal();
  item->_values.allocate(3 * sizeof(int32_t), item->getMemoryPool());
  const int32_t values[3] = {1, -2, 30};
  std::memcpy(item->_values.getData(), values, sizeof values);
  item->_triple[0] = 4;
  item->_triple[2] = 6;
  ASSERT_EQ(l.comm->sendObjectFields(item.get()), Keel::kSuccess);

  Core::kwSmartPointer<Core::kwIntList> list(Core::kwIntList::instantiateFromPool(nullptr));
  list->release();
  bindObject(list.get(), "level", "numbers");
  list->append(11);
  list->append(12);
  l.comm->sendObjectFields(list.get());
  l.comm->flushOutbox();

  const std::vector<Frame> sent = l.tool.ofKind(DotNet::kObjectFields);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].text(),
            "level.door^kwtestItem^_count^-3^_next^unknown.hinge^_values^1;-2;30^_bytes^Not Supported^_triple^4;0;6"
            "^_flag^false");
  EXPECT_EQ(sent[1].text().rfind("level.numbers^kwIntList", 0), 0u) << sent[1].text();
  EXPECT_NE(sent[1].text().find("^0^11^1^12"), std::string::npos) << sent[1].text();
  Core::kwObjectHandleManager::getInstance()->removeObject(item.get());
  Core::kwObjectHandleManager::getInstance()->removeObject(next.get());
  Core::kwObjectHandleManager::getInstance()->removeObject(list.get());
}

}  // namespace
}  // namespace kwtest
