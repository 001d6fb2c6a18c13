#include "plinth/reader/plinth_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/plinth/reader/protocol_driver.h"

using namespace PlinthTest;

class PlinthProtocolTest : public ProtocolDriver {
 protected:
  // Puts block data in slot 0's cache as if read: the header (valid for the
  // cipher) and one more block.
  void cacheHeader(PlinthSlot& slot) {
    for (int b = 0; b < 2; ++b) {
      for (int i = 0; i < 16; ++i) slot.blocks[b][i] = static_cast<uint8_t>(b * 16 + i);
      slot.cachedBlocks |= PlinthSlot::mask(b);
    }
  }
  void arrive(int slotIndex) {
    give(status(3u << (2 * slotIndex), sequence++));
    tickMs(10);
    give(status(1u << (2 * slotIndex), sequence++));
    tickMs(10);
    ASSERT_EQ(protocol.slot(slotIndex)->presence, kPresent);
  }
};

TEST_F(PlinthProtocolTest, StartsAfterTheStartDelay) {
  protocol.reset(1);
  EXPECT_EQ(protocol.state(), kPlinthStartDelay);
  tickMs(5);
  EXPECT_EQ(produce(), 0);
  tickMs(6);
  ASSERT_EQ(produce(), 2);
  EXPECT_EQ(letter(), 'R');
  EXPECT_EQ(buffer[1], 0);
  EXPECT_EQ(protocol.state(), kPlinthAwaitingReset);
  // Right after a reset the colour reads white, whatever is wanted.
  protocol.setColor(10, 20, 30);
  uint8_t r, g, b;
  protocol.color(r, g, b);
  EXPECT_EQ(r + g + b, 3 * 255);
}

TEST_F(PlinthProtocolTest, FirmwareDecidesHaltAndVerifyDelay) {
  struct Case {
    uint16_t version;
    int delayMs;  // msWriteVerifyDelay setting
    bool halted;
    uint32_t delay;
  };
  const Case cases[] = {
      {286, -1, true, 0},       {287, -1, false, 0},     {300, -1, false, 0},      {301, -1, false, 40000},
      {308, -1, false, 40000},  {315, -1, false, 40000}, {316, -1, false, 0},      {301, 5, false, 5000},
      {400, 0, false, 0},
  };
  for (const Case& c : cases) {
    PlinthProtocol p(&cipher);
    PlinthProtocolConfig config = p.getConfig();
    config.msWriteVerifyDelay = c.delayMs;
    config.msBatteryTestDuration = 0;
    p.setConfig(config);
    p.reset(0);
    uint8_t out[128];
    ASSERT_EQ(p.produceReport(out, 128), 2);
    const uint8_t r[32] = {'R', static_cast<uint8_t>(c.version >> 8), static_cast<uint8_t>(c.version & 0xFF)};
    p.receive(r, 32);
    EXPECT_EQ(p.firmwareVersion(), c.version);
    EXPECT_EQ(p.state() == kPlinthHalted, c.halted) << c.version;
    EXPECT_EQ(p.writeVerifyDelay(), c.delay) << c.version << " / " << c.delayMs;
  }
}

TEST_F(PlinthProtocolTest, BatteryLevels) {
  struct Case {
    int level;
    int status;
    float remaining;
    bool halted;
  };
  const Case cases[] = {
      {164, kBatteryStatusRed, 0.0f, true},
      {165, kBatteryStatusYellow, 1.0f / 91.0f, false},
      {191, kBatteryStatusYellow, 27.0f / 91.0f, false},
      {192, kBatteryStatusGreen, 28.0f / 91.0f, false},
      {255, kBatteryStatusGreen, 1.0f, false},
  };
  for (const Case& c : cases) {
    bringUp();
    tickMs(10001);  // the periodic battery re-check
    ASSERT_EQ(next(), 'A');
    debug.text.clear();
    give({'A', 1, c.level});
    EXPECT_EQ(protocol.batteryStatus(), c.status) << c.level;
    EXPECT_FLOAT_EQ(protocol.batteryRemaining(), c.remaining) << c.level;
    EXPECT_EQ(protocol.state() == kPlinthHalted, c.halted) << c.level;
    EXPECT_EQ(debug.has("Battery power too low."), c.halted) << c.level;
  }
  // A zero level means no measurement: the last level stays.
  give({'A', 1, 0});
  EXPECT_EQ(protocol.batteryLevel(), 255);
}

TEST_F(PlinthProtocolTest, BatteryTestLastsItsDurationAndEndsByTimeOut) {
  PlinthProtocolConfig config = protocol.getConfig();
  config.msBatteryTestDuration = 200;  // raised to 400
  protocol.setConfig(config);
  EXPECT_EQ(protocol.getConfig().msBatteryTestDuration, 400u);
  protocol.reset(0);
  ASSERT_EQ(next(), 'R');
  give({'R', 1, 31});
  ASSERT_EQ(protocol.state(), kPlinthBatteryTest);
  double elapsed = 0;
  int pings = 0;
  while (protocol.state() == kPlinthBatteryTest && elapsed < 2000) {
    if (produce() > 0 && letter() == 'A') {
      ++pings;
      give({'A', 1, 230});
    }
    tickMs(10);
    elapsed += 10;
  }
  EXPECT_NEAR(elapsed, 400, 10);
  EXPECT_EQ(protocol.state(), kPlinthAntennaOff);
  EXPECT_EQ(pings, 2);  // every 200 ms
  EXPECT_TRUE(debug.has("Response timeout."));
  ASSERT_EQ(next(), 'A');
  EXPECT_EQ(buffer[1], 0);
}

TEST_F(PlinthProtocolTest, ThreeTimeOutsInARowRestart) {
  bringUp();
  tickMs(10001);
  ASSERT_EQ(next(), 'A');
  give({'A', 1, 200});  // to the status state
  for (int attempt = 0; attempt < 3; ++attempt) {
    ASSERT_EQ(next(), 'S') << attempt;
    tickMs(1000);  // no answer
  }
  EXPECT_EQ(debug.countOf("Response timeout."), 3);
  EXPECT_TRUE(debug.has("Restarting command protocol."));
  EXPECT_EQ(protocol.state(), kPlinthRestart);
  EXPECT_EQ(next(), 'R');
  EXPECT_EQ(protocol.timeoutCount(), 0);
}

TEST_F(PlinthProtocolTest, PresenceFollowsTheStatusCodes) {
  bringUp();
  struct Step {
    int code;         // status code for slot 2, -1: no status this frame
    int presence;     // after the tick
    bool cacheKept;   // the block put in the cache before the step survives
  };
  const Step steps[] = {
      {3, kJustArrived, false}, {1, kPresent, true},      {-1, kPresent, true},     {1, kPresent, true},
      {3, kJustDeparted, false}, {-1, kJustArrived, true}, {1, kPresent, true},     {2, kJustDeparted, false},
      {0, kNotPresent, true},   {1, kJustArrived, false},  {0, kJustDeparted, false}, {-1, kNotPresent, true},
  };
  PlinthSlot& slot = *protocol.slot(2);
  int i = 0;
  for (const Step& s : steps) {
    slot.blocks[9][0] = 0x77;
    slot.cachedBlocks |= PlinthSlot::mask(9);
    if (s.code >= 0) give(status(static_cast<uint32_t>(s.code) << 4, sequence++));
    tickMs(10);
    EXPECT_EQ(slot.presence, s.presence) << "step " << i;
    EXPECT_EQ(PlinthSlot::bit(slot.cachedBlocks, 9), s.cacheKept) << "step " << i;
    ++i;
  }
  EXPECT_TRUE(debug.has("[Plinth] Status: __A_____________"));
}

TEST_F(PlinthProtocolTest, RepeatedAndUnchangedStatusReports) {
  bringUp();
  PlinthSlot& slot = *protocol.slot(0);
  give(status(3, 10));
  tickMs(10);
  slot.cachedBlocks = PlinthSlot::mask(9);
  // The same sequence again is ignored, even with another word.
  give(status(0, 10));
  tickMs(10);
  EXPECT_TRUE(slot.present);
  // The same word with the next sequence: the slots are not looked at again,
  // so the arrival code does not clear the cache a second time.
  give(status(3, 11));
  EXPECT_EQ(slot.cachedBlocks, PlinthSlot::mask(9));
  // The same word after a gap in the sequence is looked at.
  give(status(3, 13));
  EXPECT_EQ(slot.cachedBlocks, 0u);
}

TEST_F(PlinthProtocolTest, StatusIgnoredBeforeReadyOrWithTheAntennaOffButPowerOnRestarts) {
  protocol.reset(0);
  give(status(1, 0));
  EXPECT_FALSE(protocol.slot(0)->present);  // state below 11
  bringUp();
  protocol.setAntennaWanted(false);
  ASSERT_EQ(next(), 'A');
  give({'A', 0, 200});
  EXPECT_FALSE(protocol.antennaState());
  give(status(1, 40));
  EXPECT_FALSE(protocol.slot(0)->present);  // antenna off
  give(status(1, 41, 0));
  EXPECT_TRUE(debug.has("Power-on status received."));
  EXPECT_EQ(protocol.state(), kPlinthRestart);
}

TEST_F(PlinthProtocolTest, DoubtfulLinkToleratedThenLost) {
  bringUp();
  arrive(0);
  // One 'Z', then quiet for half the tolerance: back on.
  give({'Z'});
  EXPECT_EQ(protocol.wirelessState(), 1);
  EXPECT_TRUE(debug.has("Wireless connection: possibly disconnected."));
  tickMs(1000);
  EXPECT_EQ(protocol.wirelessState(), 2);
  EXPECT_TRUE(protocol.slot(0)->present);
  // Any other report ends the doubt at once.
  give({'Z'});
  give(status(1, sequence++));
  EXPECT_EQ(protocol.wirelessState(), 2);
  // 'Z' every 500 ms for longer than the 2000 ms tolerance: lost.
  for (int i = 0; i < 5; ++i) {
    give({'Z'});
    tickMs(500);
  }
  EXPECT_EQ(protocol.wirelessState(), 0);
  EXPECT_EQ(protocol.state(), kPlinthAwaitingReconnect);
  EXPECT_FALSE(protocol.slot(0)->present);
  EXPECT_EQ(protocol.slot(0)->presence, kNotPresent);
  EXPECT_EQ(produce(), 0);  // nothing while awaiting the reconnect
  tickMs(1000);
  EXPECT_EQ(next(), 'R');
}

TEST_F(PlinthProtocolTest, ReadsOneRunAtATimeAndIgnoresOtherSlotsAnswers) {
  bringUp();
  arrive(0);
  PlinthSlot& slot = *protocol.slot(0);
  slot.transfer = PlinthSlot::kReading;
  slot.firstBlock = 0;
  slot.blockCount = 3;
  ASSERT_EQ(next(), 'Q');
  EXPECT_EQ(buffer[1], 0 | 3 << 4);
  EXPECT_EQ(buffer[2], 0);
  // An answer for another block leaves the cache alone; the state moves on.
  give({'Q', 0 | 1 << 4, 5, 1, 2, 3});
  EXPECT_EQ(slot.cachedBlocks, 0u);
  EXPECT_EQ(protocol.state(), kPlinthColorAgain);
  ASSERT_EQ(next(), 'Q');
  give({'Q', 0 | 1 << 4, 0, 0xAA});
  EXPECT_EQ(slot.cachedBlocks, 1u);
  EXPECT_EQ(slot.blocks[0][0], 0xAA);
  EXPECT_EQ(slot.firstBlock, 1);
  EXPECT_EQ(slot.blockCount, 2);
  // An answer without a block moves to a status request.
  ASSERT_EQ(next(), 'Q');
  EXPECT_EQ(buffer[2], 1);
  give({'Q', 0, 1});
  EXPECT_EQ(protocol.state(), kPlinthStatus);
  EXPECT_EQ(slot.transfer, PlinthSlot::kFailed);
}

TEST_F(PlinthProtocolTest, ReadPriorities) {
  bringUp();
  give(status(1 | 1 << 2 | 1 << 4, sequence++));
  tickMs(10);
  auto ask = [&](int index, int first, int priority) {
    PlinthSlot& s = *protocol.slot(index);
    s.transfer = PlinthSlot::kReading;
    s.firstBlock = first;
    s.blockCount = 1;
    s.readPriority = priority;
  };
  auto answer = [&] {
    const int index = buffer[1] & 15;
    give({'Q', index | 1 << 4, buffer[2], 1});
    return index;
  };
  ask(0, 4, 3);
  ask(1, 4, 6);
  ask(2, 4, 6);
  ASSERT_EQ(next(), 'Q');
  EXPECT_EQ(answer(), 1);  // highest first; of equals, the first reached from the current slot
  ASSERT_EQ(next(), 'Q');
  EXPECT_EQ(answer(), 2);
  ask(2, 5, 6);
  ask(1, 5, 6);
  ASSERT_EQ(next(), 'Q');
  EXPECT_EQ(answer(), 2);  // the current slot is served again while it has the highest priority
  ASSERT_EQ(next(), 'Q');
  EXPECT_EQ(answer(), 1);
  ASSERT_EQ(next(), 'Q');
  EXPECT_EQ(answer(), 0);
  // A read whose blocks are all cached finishes without a report.
  ask(0, 4, 9);
  EXPECT_TRUE(PlinthSlot::bit(protocol.slot(0)->cachedBlocks, 4));
  for (int i = 0; i < 10; ++i) {
    produce();
    EXPECT_NE(letter(), 'Q');
    tickMs(20);
  }
  EXPECT_EQ(protocol.slot(0)->transfer, PlinthSlot::kIdle);
}

TEST_F(PlinthProtocolTest, WriteIsVerifiedByReadingItBack) {
  bringUp(305);  // 40 ms before the verifying read
  arrive(0);
  PlinthSlot& slot = *protocol.slot(0);
  RecordingDebug owner;
  slot.owner = &owner;
  cacheHeader(slot);
  uint8_t plain[16];
  for (int i = 0; i < 16; ++i) plain[i] = static_cast<uint8_t>(0x40 + i);
  slot.transfer = PlinthSlot::kWriting;
  slot.firstBlock = 9;
  slot.blockCount = 1;
  slot.writeData = plain;
  ASSERT_EQ(next(), 'W');
  ASSERT_EQ(length, 19);
  uint8_t stored[16];
  std::memcpy(stored, buffer.data() + 3, 16);
  uint8_t expected[16];
  std::memcpy(expected, plain, 16);
  evpEncipher(expected, 9, slot.blocks[0]);
  EXPECT_EQ(std::memcmp(stored, expected, 16), 0);
  // A write answer for another block sends the write again.
  give({'W', 0, 10});
  EXPECT_EQ(protocol.state(), kPlinthReady);
  ASSERT_EQ(next(), 'W');
  give({'W', 0, 9});
  EXPECT_EQ(protocol.state(), kPlinthVerifyDelay);
  tickMs(30);
  EXPECT_EQ(produce(), 0);
  tickMs(20);
  ASSERT_EQ(produce(), 3);
  EXPECT_EQ(letter(), 'Q');
  EXPECT_EQ(buffer[1], 0x10);
  EXPECT_EQ(buffer[2], 9);
  // The read-back differs in one byte: the transfer fails.
  Report back{};
  back[0] = 'Q';
  back[1] = 0x10;
  back[2] = 9;
  std::memcpy(back.data() + 3, stored, 16);
  back[3] ^= 1;
  give(back);
  EXPECT_EQ(slot.transfer, PlinthSlot::kFailed);
  EXPECT_TRUE(owner.has("Write verify of block 9 failed."));
  EXPECT_FALSE(PlinthSlot::bit(slot.cachedBlocks, 9));
  // Written again and read back right: the cache holds the plaintext.
  slot.transfer = PlinthSlot::kWriting;
  slot.firstBlock = 9;
  slot.blockCount = 1;
  slot.writeData = plain;
  ASSERT_EQ(next(), 'W');
  give({'W', 0, 9});
  tickMs(50);
  ASSERT_EQ(next(), 'Q');
  back[3] ^= 1;
  give(back);
  EXPECT_EQ(slot.transfer, PlinthSlot::kIdle);
  EXPECT_TRUE(PlinthSlot::bit(slot.cachedBlocks, 9));
  EXPECT_EQ(std::memcmp(slot.blocks[9], plain, 16), 0);
  // The dumps went to the slot's owner, never to the protocol's sink.
  EXPECT_TRUE(owner.has("[Plinth] Uncrypted:"));
  EXPECT_FALSE(debug.has("Uncrypted"));
}

TEST_F(PlinthProtocolTest, CipheredBlocksNeedTheHeaderCached) {
  bringUp();
  arrive(0);
  PlinthSlot& slot = *protocol.slot(0);
  RecordingDebug owner;
  slot.owner = &owner;
  slot.transfer = PlinthSlot::kReading;
  slot.firstBlock = 9;
  slot.blockCount = 1;
  ASSERT_EQ(next(), 'Q');
  give({'Q', 0x10, 9, 1, 2, 3});
  EXPECT_EQ(slot.transfer, PlinthSlot::kFailed);
  EXPECT_TRUE(owner.has("[Plinth] ERROR: Tag header not cached."));
}

TEST_F(PlinthProtocolTest, UnexpectedAndShortReportsOnlyWarn) {
  bringUp();
  const int before = protocol.state();
  give({'X', 1, 2});
  EXPECT_TRUE(debug.has("Response 'X' (0x58) unexpected at this time."));
  const uint8_t shortStatus[6] = {'S', 1, 0, 0, 0, 9};
  protocol.receive(shortStatus, 6);  // too short to be a status
  EXPECT_EQ(protocol.state(), before);
  uint8_t one = 'A';
  protocol.receive(&one, 1);
  protocol.receive(nullptr, 32);
  protocol.receive(&one, 0);
  EXPECT_EQ(protocol.state(), before);
  // While awaiting an answer, the wrong letter is named.
  tickMs(10001);
  ASSERT_EQ(next(), 'A');
  give({'Q', 0, 0});
  EXPECT_TRUE(debug.has("Expecting response 'A' but got 'Q' (0x51)."));
  EXPECT_EQ(protocol.state(), kPlinthAwaitingAntenna);
}

TEST_F(PlinthProtocolTest, IdleModeDarkensTheLed) {
  PlinthProtocolConfig config = protocol.getConfig();
  config.sIdleTimeout = 1;
  protocol.setConfig(config);
  bringUp();
  protocol.setColor(1, 2, 3);
  ASSERT_EQ(produce(), 4);
  tickMs(1100);
  ASSERT_EQ(produce(), 4);
  EXPECT_EQ(letter(), 'C');
  EXPECT_EQ(buffer[1] + buffer[2] + buffer[3], 0);
  EXPECT_TRUE(debug.has("Entering idle mode."));
  uint8_t r, g, b;
  protocol.color(r, g, b);
  EXPECT_EQ(r + g + b, 0);
  tickMs(100);
  EXPECT_EQ(produce(), 0);  // nothing else in idle mode
  protocol.tickle();
  ASSERT_EQ(produce(), 4);
  EXPECT_EQ(buffer[1], 1);  // the wanted colour again
}

TEST_F(PlinthProtocolTest, FrameTimeIsClampedBeforeConversion) {
  bringUp();
  tickMs(10001);
  ASSERT_EQ(next(), 'A');
  give({'A', 1, 200});
  ASSERT_EQ(next(), 'S');
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), -1.0f, -std::numeric_limits<float>::infinity()}) {
    protocol.tick(bad);
    EXPECT_EQ(protocol.state(), kPlinthAwaitingStatus);
  }
  protocol.tick(std::numeric_limits<float>::infinity());
  EXPECT_EQ(protocol.state(), kPlinthStatus);  // one huge step: the time-out expired
}

TEST_F(PlinthProtocolTest, SmallBufferIsRefused) {
  protocol.reset(0);
  uint8_t small[18];
  EXPECT_EQ(protocol.buildReport(small, 18), 0);
  EXPECT_TRUE(debug.has("[Plinth] ERROR: Buffer too small."));
  EXPECT_EQ(protocol.state(), kPlinthRestart);
}
