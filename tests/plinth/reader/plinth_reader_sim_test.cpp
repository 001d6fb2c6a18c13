/*
 * Runs the reader protocol, the tags and the toy records against a simulated reader in virtual
 * time. A test sets up the simulator, starts it, puts tags down and runs frames until a condition
 * holds or a frame limit is reached. It then judges two sides: what the game sees, such as
 * presence, results and toy data, and what the reader was sent, taken from the simulator's command
 * log. Tests that count or time commands of one phase clear that log first, so calls to clearLogs
 * must stay where they are.
 */
#include "plinth/sim/plinth_reader_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/plinth/sim_fixture.h"

using namespace PlinthTest;

namespace {

// Both copies hold the same toy data, numbered 1 and 2, so a read gives the same bytes whichever
// copy it picks. The serial tells two tags apart when a test swaps them.
TagImage twinTag(uint8_t seed, uint32_t serial = 0x12345678) {
  TagImageBuilder b;
  b.setHeader(serial, 1, 2);
  b.writeCopy(0, makeToyData(seed), 1);
  b.writeCopy(1, makeToyData(seed), 2);
  return b.image();
}

// The expected data is the builder's own reading of an image written like that of twinTag, so the
// two functions must change together. The header is left out, as the serial has no bearing on the
// data: twinTag(7, 222) is compared with twinData(7).
ToyData twinData(uint8_t seed) {
  TagImageBuilder b;
  b.writeCopy(0, makeToyData(seed), 1);
  b.writeCopy(1, makeToyData(seed), 2);
  return b.readImage(1, 1);
}

// Times (virtual microseconds) of the commands with this letter.
std::vector<uint64_t> timesOf(const PlinthReaderSim& sim, char letter, int second = -1) {
  std::vector<uint64_t> times;
  for (const PlinthReaderSim::Command& c : sim.commands()) {
    // A negative second matches every command with the letter; otherwise byte 1 must match too, so
    // timesOf(sim, 'A', 1) leaves out the 'A' 0 that ends the battery test.
    if (c.report[0] == static_cast<uint8_t>(letter) && (second < 0 || c.report[1] == second)) times.push_back(c.time);
  }
  return times;
}

}  // namespace

// The reader is not started in a SetUp here, because some tests must change the simulator or the
// accessory before start().
class ReaderSim : public SimFixture {};

TEST_F(ReaderSim, StartUpToReadyWithTheBatteryTestEndingByTimeOut) {
  ASSERT_TRUE(start());
  const PlinthReaderSim& sim = rig.sim();
  ASSERT_FALSE(sim.commands().empty());
  EXPECT_EQ(sim.commands()[0].report[0], 'R');
  const std::vector<uint64_t> on = timesOf(sim, 'A', 1);
  const std::vector<uint64_t> off = timesOf(sim, 'A', 0);
  ASSERT_GE(on.size(), 2u);
  ASSERT_EQ(off.size(), 1u);
  // The battery test: 'A' 1 every 200 ms, the LED white, for 1000 ms.
  EXPECT_GE(off[0] - on[0], 1000000u);
  // The 100 ms above the time-out leave room for about three frames of 33 ms, since the end is
  // only noticed when a frame runs.
  EXPECT_LT(off[0] - on[0], 1100000u);
  EXPECT_NE(std::find(sim.colours().begin(), sim.colours().end(), std::array<uint8_t, 3>{255, 255, 255}),
            sim.colours().end());
  EXPECT_EQ(rig.protocol().batteryStatus(), kBatteryStatusGreen);
  // Ready: status requests every 528 ms.
  rig.sim().clearLogs();
  rig.runFrames(300);  // 10 s
  // 10000 / 528 is an integer division giving 18, so 17 to 19 requests pass; the margin covers
  // where in the interval the count began.
  EXPECT_NEAR(rig.sim().count('S'), 10000 / 528, 1);
}

TEST_F(ReaderSim, LostAndCorruptedRepliesAreRetried) {
  ASSERT_TRUE(start());
  // The faults are queued before the tag is placed, so that they strike the block reads which its
  // arrival sets off.
  rig.sim().dropReplies('Q', 2);
  rig.sim().corruptReplies('Q', 1, PlinthReaderSim::kCorruptLetter);
  rig.sim().corruptReplies('Q', 1, PlinthReaderSim::kCorruptBlock);
  rig.sim().dropReplies('S', 1);
  rig.sim().delayReplies('Q', 1, 400000);   // late, within the time-out
  rig.sim().delayReplies('Q', 1, 1500000);  // too late: arrives when another answer is awaited
  ASSERT_TRUE(place(0, twinTag(6)));
  EXPECT_EQ(readData(0), kNoError);
  // The bytes are compared as well as the result, because a late answer taken for another block
  // could go unnoticed in the result alone.
  EXPECT_EQ(toyData(0), twinData(6));
}

TEST_F(ReaderSim, ThreeTimeOutsRestartTheReader) {
  ASSERT_TRUE(start());
  rig.sim().clearLogs();
  rig.sim().setSilent(true);
  ASSERT_TRUE(rig.runUntil([&] { return rig.sim().count('R') > 0; }, 300));
  // Three status requests went unanswered, 1000 ms apart, before the restart.
  EXPECT_GE(rig.sim().count('S'), 3);
  EXPECT_GE(timesOf(rig.sim(), 'R')[0], 3000000u);
  rig.sim().setSilent(false);
  ASSERT_TRUE(rig.runUntil([&] { return rig.protocol().state() == kPlinthReady && rig.protocol().antennaState(); },
                           600));
}

TEST_F(ReaderSim, WirelessTroubleBeyondTheToleranceClearsTheSlots) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(place(0, twinTag(6)));
  // Brief trouble is tolerated.
  rig.sim().injectWirelessTrouble();
  rig.runFrames(60);
  EXPECT_EQ(tag(0).getPresence(), kPresent);
  // Nothing but trouble for longer than 2000 ms: the toy departs, the
  // reader restarts and the toy comes back.
  rig.sim().setSilent(true);
  bool departed = false;
  // 120 frames of 33 ms are about 4 s, with trouble reported every 15 frames, roughly 500 ms, so
  // the 2000 ms are well exceeded. The departure is latched in a flag because kJustDeparted can be
  // gone by the next frame.
  for (int i = 0; i < 120; ++i) {
    if (i % 15 == 0) rig.sim().injectWirelessTrouble();
    rig.frame();
    departed = departed || tag(0).getPresence() == kJustDeparted;
  }
  EXPECT_TRUE(departed);
  EXPECT_EQ(rig.protocol().wirelessState(), 0);
  rig.sim().setSilent(false);
  ASSERT_TRUE(rig.runUntil([&] { return rig.protocol().state() == kPlinthReady; }, 600));
  // The log was not cleared, so it still holds the 'R' of the start; only a count above 1 proves a
  // restart.
  EXPECT_GT(rig.sim().count('R'), 1);
  ASSERT_TRUE(rig.runUntil([&] { return settled(0); }, kMaxFrames));
  EXPECT_EQ(readData(0), kNoError);
}

TEST_F(ReaderSim, OldFirmwareAndAFlatBatteryHalt) {
  {
    // Each case needs its own bench, since the firmware version or battery level must be set
    // before start() and a halted protocol is of no use to the next case.
    SimBench bench;
    bench.rig.sim().setFirmwareVersion(286);
    EXPECT_FALSE(bench.start());
    EXPECT_EQ(bench.rig.protocol().state(), kPlinthHalted);
    const size_t sent = bench.rig.sim().commands().size();
    bench.rig.runFrames(100);
    EXPECT_EQ(bench.rig.sim().commands().size(), sent);  // nothing more is sent
  }
  {
    SimBench bench;
    bench.rig.sim().setBattery(164);
    EXPECT_FALSE(bench.start());
    EXPECT_EQ(bench.rig.protocol().state(), kPlinthHalted);
    EXPECT_EQ(bench.rig.protocol().batteryStatus(), kBatteryStatusRed);
    EXPECT_EQ(bench.rig.protocol().batteryRemaining(), 0.0f);
  }
}

TEST_F(ReaderSim, VerifyingReadWaitsOnFirmware301To315) {
  auto smallestGap = [](uint16_t firmware) {
    SimBench bench;
    bench.rig.sim().setFirmwareVersion(firmware);
    EXPECT_TRUE(bench.start());
    EXPECT_TRUE(bench.place(0, TagImageBuilder().image()));
    bench.rig.sim().clearLogs();
    EXPECT_EQ(bench.save(0, makeToyData(4)), 0);
    uint64_t smallest = UINT64_MAX;
    const auto& commands = bench.rig.sim().commands();
    // Pairs each 'W' with the first later 'Q' for the same block, which is its verifying read; the
    // break keeps later reads of that block out. Slots need no comparison, as only slot 0 is in
    // use. Without a pair the result stays UINT64_MAX, which fails the upper limit on plain.
    for (size_t i = 0; i < commands.size(); ++i) {
      if (commands[i].report[0] != 'W') continue;
      for (size_t j = i + 1; j < commands.size(); ++j) {
        if (commands[j].report[0] == 'Q' && commands[j].report[2] == commands[i].report[2]) {
          smallest = std::min(smallest, commands[j].time - commands[i].time);
          break;
        }
      }
    }
    return smallest;
  };
  // The answer comes a frame (33 ms) after the write; the check follows at
  // once, or on 305 once 40 ms have been counted.
  const uint64_t plain = smallestGap(287);
  const uint64_t delayed = smallestGap(305);
  EXPECT_LT(plain, 40000u);
  EXPECT_GE(delayed, 40000u);
  EXPECT_GT(delayed, plain);
}

TEST_F(ReaderSim, SwapAndRepeatedSequence) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(place(2, twinTag(6, 111)));
  // Another toy in the same place between two status reports: departed
  // for one frame, arrived on the next, then read afresh.
  rig.sim().swapTag(2, twinTag(7, 222).data());
  std::vector<int> seen;
  for (int i = 0; i < 60 && seen.size() < 3; ++i) {
    rig.frame();
    const int p = tag(2).getPresence();
    // Records changes only: nothing until presence first leaves kPresent, then each value that
    // differs from the last one recorded. Present, departed, arrived, present thus gives the three
    // entries expected below.
    if (seen.empty() ? p != kPresent : seen.back() != p) seen.push_back(p);
  }
  EXPECT_EQ(seen, (std::vector<int>{kJustDeparted, kJustArrived, kPresent}));
  ASSERT_TRUE(rig.runUntil([&] { return settled(2); }, kMaxFrames));
  PlinthToy& toy = rig.toy(2);
  // The header is requested again so that the record must show the second tag's serial, 222, and
  // not 111.
  toy.requestReadTagData();
  ASSERT_TRUE(rig.runUntil([&] { return idleToy(2); }, kMaxFrames));
  EXPECT_EQ(toy.header()[0], 222);
  EXPECT_EQ(readData(2), kNoError);
  EXPECT_EQ(toyData(2), twinData(7));

  // A status that repeats the last sequence number is ignored: the removal
  // shows only with the status after it.
  ASSERT_TRUE(rig.runUntil([&] { return rig.sim().commands().back().report[0] == 'S'; }, 100));
  rig.sim().repeatNextSequence();
  rig.sim().removeTag(2);
  // Wait for that repeated status to come and go.
  rig.sim().clearLogs();
  ASSERT_TRUE(rig.runUntil([&] { return rig.sim().count('S') == 1; }, 100));
  // Two frames let the answer arrive, yet stay far short of the next status request, due after 528
  // ms or about 16 frames, which would reveal the removal.
  rig.runFrames(2);
  EXPECT_EQ(tag(2).getPresence(), kPresent);
  ASSERT_TRUE(rig.runUntil([&] { return tag(2).getPresence() == kJustDeparted; }, 100));
}

TEST_F(ReaderSim, HeadersAreReadBeforeAnyDataBlock) {
  ASSERT_TRUE(start());
  rig.sim().clearLogs();
  // Both tags are put down before a frame runs, so that their reads compete and the order between
  // slots is really tested.
  rig.sim().placeTag(1, twinTag(6, 1).data());
  rig.sim().placeTag(5, twinTag(7, 5).data());
  ASSERT_TRUE(rig.runUntil([&] { return settled(1) && settled(5); }, kMaxFrames));
  // Two slots with two header blocks each, 0 and 1, make four reads. A data block requested before
  // the count reaches 0 fails, and so does a header read twice, which takes the count below 0.
  int headersLeft = 4;
  for (const PlinthReaderSim::Command& c : rig.sim().commands()) {
    if (c.report[0] != 'Q') continue;
    if (c.report[2] < 2) {
      --headersLeft;
    } else {
      EXPECT_EQ(headersLeft, 0) << "block " << int(c.report[2]) << " of slot " << (c.report[1] & 15);
    }
  }
  // Each block of a read is fetched once: one 'Q' per block.
  std::vector<std::pair<int, int>> fetched;
  for (const PlinthReaderSim::Command& c : rig.sim().commands()) {
    if (c.report[0] == 'Q') fetched.emplace_back(c.report[1] & 15, c.report[2]);
  }
  std::vector<std::pair<int, int>> unique = fetched;
  // Sorting comes first because std::unique drops only neighbouring duplicates. The sizes then
  // agree only if no slot and block pair was requested twice.
  std::sort(unique.begin(), unique.end());
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  EXPECT_EQ(unique.size(), fetched.size());
}

TEST_F(ReaderSim, OneByteReadsCarryAWholeReadAndSave) {
  // Set before start(), so the answers of the start-up also arrive byte by byte.
  rig.accessory().setReadChunk(1);
  ASSERT_TRUE(start());
  ASSERT_TRUE(place(0, twinTag(6)));
  EXPECT_EQ(readData(0), kNoError);
  EXPECT_EQ(toyData(0), twinData(6));
  EXPECT_EQ(save(0, makeToyData(9)), 0);
}

TEST_F(ReaderSim, PowerLostDuringASaveLeavesOldOrNewOnceItReturns) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(place(0, twinTag(6)));
  // The power goes after the fourth write, while the save is still under way, so the request has
  // to end in an error instead of staying busy.
  rig.sim().losePowerAfterWrites(4);
  PlinthToy& toy = rig.toy(0);
  std::memcpy(toy.toyData(), makeToyData(9).data(), 176);
  toy.requestWrite();
  ASSERT_TRUE(rig.runUntil([&] { return !toy.busy(); }, kMaxFrames));
  EXPECT_EQ(toy.error(), kToyRejected);
  rig.sim().powerOn();
  ASSERT_TRUE(rig.runUntil([&] { return settled(0); }, kMaxFrames));
  EXPECT_EQ(tag(0).stop().code, 0);
  // Either the old or the new data will do here; the read must end without an error.
  EXPECT_EQ(readData(0), kNoError);
}
