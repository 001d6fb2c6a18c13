#include "plinth/reader/plinth_transport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/accessory/memory_accessory.h"
#include "tests/plinth/reader/protocol_driver.h"
#include "tests/plinth/tag_image_builder.h"
#include "tests/support/report_capture.h"

using PlatformAccessory::AccessoryManager;
using PlatformAccessory::MemoryAccessory;
using PlatformAccessory::RunLoop;
using namespace PlinthTest;

namespace {

std::shared_ptr<MemoryAccessory> makeReader(const char* name = "Plinth") {
  return std::make_shared<MemoryAccessory>(name, std::vector<std::string>{"com.example.other", "com.orbelle.plinth"});
}

std::array<uint8_t, 32> reply(std::initializer_list<int> bytes) {
  std::array<uint8_t, 32> r{};
  size_t i = 0;
  for (int b : bytes) r[i++] = static_cast<uint8_t>(b);
  return r;
}

}  // namespace

class PlinthTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cipher.setKeyText(kKeyText, 53);  // not the placeholder, which is reported
    transport.protocol().setDebugSink(&debug);
  }

  void connect() {
    manager.plugIn(reader);
    transport.enable();
    transport.protocol().setDebugSink(&debug);
    transport.connect();
    loop.pump();
  }
  void frame(float seconds = 0.02f) {
    loop.pump();
    transport.update(seconds);
    loop.pump();
  }
  // Runs frames until the protocol has sent its 'R' and awaits the answer.
  void untilReset() {
    for (int i = 0; i < 5 && transport.protocol().state() != kPlinthAwaitingReset; ++i) frame();
    ASSERT_EQ(transport.protocol().state(), kPlinthAwaitingReset);
  }

  RunLoop loop;
  AccessoryManager manager{loop};
  PlinthTagCipher cipher;
  PlinthTransport transport{&manager, &cipher};
  std::shared_ptr<MemoryAccessory> reader = makeReader();
  RecordingDebug debug;
};

TEST_F(PlinthTransportTest, ConnectsToTheReaderAndWritesWhole32ByteReports) {
  connect();
  EXPECT_TRUE(transport.isConnected());
  EXPECT_TRUE(reader->sessionOpen());
  untilReset();
  for (int i = 0; i < 10; ++i) frame();
  const std::vector<uint8_t> written = reader->takeWritten();
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.size() % 32, 0u);
  EXPECT_EQ(written[0], 'R');
  for (size_t i = 2; i < 32; ++i) EXPECT_EQ(written[i], 0) << i;  // zero-padded
}

TEST_F(PlinthTransportTest, ReportsAreAssembledWhateverTheReadsDeliver) {
  connect();
  untilReset();
  const auto answer = reply({'R', 1, 31});
  // One byte per read: nothing reaches the protocol before the 32nd.
  reader->setReadChunk(1);
  reader->deliver(answer.data(), 31);
  frame();
  EXPECT_EQ(transport.protocol().state(), kPlinthAwaitingReset);
  reader->deliver(answer.data() + 31, 1);
  loop.pump();
  EXPECT_EQ(transport.protocol().state(), kPlinthBatteryTest);

  // 64 bytes in one read are two reports; 100 are three and a part.
  reader->setReadChunk(0);
  debug.text.clear();
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 4; ++i) {
    const auto a = reply({'A', 1, 200});
    bytes.insert(bytes.end(), a.begin(), a.end());
  }
  reader->deliver(bytes.data(), 64);
  loop.pump();
  EXPECT_EQ(debug.countOf("Report in : [A]"), 2);
  reader->deliver(bytes.data(), 100);
  loop.pump();
  EXPECT_EQ(debug.countOf("Report in : [A]"), 5);
  reader->deliver(bytes.data() + 100, 28);
  loop.pump();
  EXPECT_EQ(debug.countOf("Report in : [A]"), 6);
}

TEST_F(PlinthTransportTest, ReadOrWriteOfNothingOrAnErrorEndsThePass) {
  connect();
  untilReset();
  const auto answer = reply({'R', 1, 31});
  reader->queueReadResult(0);
  reader->queueReadResult(-1);
  reader->deliver(answer.data(), 32);
  loop.pump();  // the first read gives 0: the pass ends, nothing is parsed
  EXPECT_EQ(transport.protocol().state(), kPlinthAwaitingReset);
  frame();  // -1: ends again
  EXPECT_EQ(transport.protocol().state(), kPlinthAwaitingReset);
  frame();  // the bytes are still there and read now
  EXPECT_NE(transport.protocol().state(), kPlinthAwaitingReset);

  reader->takeWritten();
  reader->queueWriteResult(0);
  reader->queueWriteResult(-1);
  for (int i = 0; i < 6 && transport.queuedBytes() == 0; ++i) frame();
  const size_t queued = transport.queuedBytes();
  EXPECT_GT(queued, 0u);  // the refused bytes stay queued
  EXPECT_TRUE(reader->takeWritten().empty());
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(transport.queuedBytes(), 0u);
  EXPECT_EQ(reader->takeWritten().size() % 32, 0u);
}

TEST_F(PlinthTransportTest, OutputQueueIsBounded) {
  Core::kwReportCapture capture;
  connect();
  reader->setSpaceAvailable(false);
  transport.protocol().reset(0);  // 'R' every frame while no answer comes
  for (int i = 0; i < 200; ++i) frame(0.5f);
  EXPECT_LE(transport.queuedBytes(), PlinthTransport::kOutputQueueReports * 32);
  EXPECT_GT(transport.droppedReports(), 0u);
  EXPECT_EQ(capture.count(Core::kWarning), 1);  // once per stall
  reader->setSpaceAvailable(true);
  loop.pump();
  EXPECT_EQ(transport.queuedBytes(), 0u);
  EXPECT_EQ(reader->takeWritten().size(), PlinthTransport::kOutputQueueReports * 32);
}

TEST_F(PlinthTransportTest, WithoutASessionUpdateDoesNothing) {
  manager.plugIn(reader);
  transport.enable();
  transport.protocol().setDebugSink(&debug);
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(transport.protocol().state(), kPlinthStartDelay);  // no 'R' after the delay: no tick ran
  // A reader that cannot open a session is held all the same.
  reader->setSessionFails(true);
  transport.connect();
  EXPECT_TRUE(transport.isConnected());
  EXPECT_FALSE(transport.hasSession());
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(transport.protocol().state(), kPlinthStartDelay);
}

TEST_F(PlinthTransportTest, ReaderLeavingClearsTheWishUntilConnectAgain) {
  auto other = makeReader("Other");
  connect();
  manager.plugIn(other);
  manager.pullOut(other);
  loop.pump();
  EXPECT_TRUE(transport.isConnected());  // another accessory leaving changes nothing

  manager.pullOut(reader);
  loop.pump();
  EXPECT_FALSE(transport.isConnected());
  EXPECT_FALSE(reader->sessionOpen());
  manager.plugIn(reader);
  loop.pump();
  EXPECT_FALSE(transport.isConnected());  // ignored: the wish went with the reader
  transport.connect();
  EXPECT_TRUE(transport.isConnected());
  EXPECT_EQ(reader->sessionsOpened(), 2);
}

TEST_F(PlinthTransportTest, ArrivalIsTakenWhileWishedAndOnlyWithTheProtocol) {
  transport.enable();
  transport.connect();  // nothing connected yet
  EXPECT_FALSE(transport.isConnected());
  auto stranger = std::make_shared<MemoryAccessory>("Stranger", std::vector<std::string>{"com.example.other"});
  manager.plugIn(stranger);
  loop.pump();
  EXPECT_FALSE(transport.isConnected());
  manager.plugIn(reader);
  loop.pump();
  EXPECT_TRUE(transport.isConnected());
}

TEST_F(PlinthTransportTest, EnablingTwiceAndDisablingKeepOneDelegateAndTheWish) {
  transport.enable();
  transport.enable();
  transport.connect();
  manager.plugIn(reader);
  loop.pump();
  EXPECT_EQ(reader->sessionsOpened(), 1);
  transport.disable();
  EXPECT_FALSE(transport.isConnected());
  EXPECT_FALSE(reader->sessionOpen());
  transport.enable();  // the wish stayed: connects again
  EXPECT_TRUE(transport.isConnected());
  EXPECT_EQ(reader->sessionsOpened(), 2);
  transport.disconnect();
  EXPECT_FALSE(transport.isConnected());
  transport.enable();
  EXPECT_FALSE(transport.isConnected());
}

// A stream error or the end of a stream ends the session with a report;
// the game still wants the reader, so it is taken again: at once while it
// is plugged in, else when it comes back. Reports flow on the new session.
TEST_F(PlinthTransportTest, AStreamErrorOrEndReopensTheSession) {
  struct Case {
    const char* name;
    bool input;
    PlatformAccessory::StreamEvent event;
  };
  const Case cases[] = {{"input error", true, PlatformAccessory::kStreamErrorOccurred},
                        {"output ended", false, PlatformAccessory::kStreamEndEncountered}};
  connect();
  untilReset();
  int sessions = reader->sessionsOpened();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Core::kwReportCapture capture;
    reader->postStreamEvent(c.input, c.event);
    loop.pump();
    EXPECT_EQ(capture.count(Core::kWarning), 1);
    EXPECT_EQ(reader->sessionsOpened(), ++sessions);
    EXPECT_TRUE(transport.isConnected());
    EXPECT_TRUE(transport.hasSession());
    reader->takeWritten();
    untilReset();  // the protocol starts over on the new session
    const auto answer = reply({'R', 1, 31});
    reader->deliver(answer.data(), answer.size());
    frame();
    EXPECT_NE(transport.protocol().state(), kPlinthAwaitingReset);
  }
  // The reader gone when its stream ends: taken when it returns, as wished.
  reader->postStreamEvent(true, PlatformAccessory::kStreamEndEncountered);
  manager.pullOut(reader);
  loop.pump();
  EXPECT_FALSE(transport.isConnected());
  manager.plugIn(reader);
  loop.pump();
  EXPECT_TRUE(transport.isConnected());
}
