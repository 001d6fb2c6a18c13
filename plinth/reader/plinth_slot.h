#pragma once

#include <cstdint>

#include "plinth/tag/tag_layout.h"

class PlinthDebug;
class PlinthTagCipher;

// What a slot shows of its toy, derived once per frame by the protocol's tick.
enum PlinthTagPresence : int {
  kNotPresent = 0,
  kPresent = 1,
  kJustDeparted = 2,
  kJustArrived = 3,
};

// The error a slot's toy record reports to the scripts.
enum PlinthTagError : int {
  kNoError = 0,
  kToyRejected = 1,
  kToyNeedsReset = 2,
  kToyCanNotBeUsed = 3,
};

// The reader's battery as the scripts see it.
enum PlinthControllerBatteryStatus : int {
  kBatteryStatusGreen = 0,
  kBatteryStatusYellow = 1,
  kBatteryStatusRed = 2,
};

// One reader slot: the presence of its toy and a plaintext cache of the
// toy's 64 blocks, with at most one block transfer (a read or a write) in
// flight. The tag library asks for transfers through the fields below
// (wexel_tag.h); the protocol carries them out one block per report.
//
// Bitmaps hold bit i for block i.
struct PlinthSlot {
  enum Transfer : int {
    kIdle = 0,     // idle, or the last transfer is done
    kReading = 1,
    kWriting = 2,
    kFailed = 3,
  };

  int presence = kNotPresent;  // PlinthTagPresence, moved by the protocol's tick
  bool present = false;        // the last status report said the slot is occupied
  bool changed = false;        // the slot's toy changed since the last frame
  int transfer = kIdle;
  int firstBlock = 0;          // first block still to transfer
  int blockCount = 0;          // blocks still to transfer
  const uint8_t* writeData = nullptr;  // plaintext to write, 16 bytes a block; the requester's
  int readPriority = 0;        // higher is served first
  uint64_t cachedBlocks = 0;   // block i is in the cache
  uint64_t zeroBlocks = 0;     // block i was stored as all zeros
  uint8_t blocks[PlinthTagLayout::kBlockCount][PlinthTagLayout::kBlockSize] = {};  // plaintext
  PlinthDebug* owner = nullptr;  // receives the slot's messages (block dumps); the tag object

  static bool bit(uint64_t map, int block) { return (map >> block & 1u) != 0; }
  static uint64_t mask(int block) { return uint64_t{1} << block; }
  bool headerCached() const { return bit(cachedBlocks, 0) && bit(cachedBlocks, 1); }
  // The cache's blocks 0 and 1 as one 32-byte header.
  const uint8_t* header() const { return blocks[0]; }

  // A transfer that is not idle fails; the cache is emptied.
  void failTransfer();
  void clearCache();

  // The next block run of a write: first and count (at most `most`). With a
  // destination the run's plaintext is copied there and enciphered where
  // the blocks are enciphered (which needs the header cached; else the
  // transfer fails and the result is false).
  bool takeWriteRun(int& first, int& count, uint8_t* destination, int most, PlinthTagCipher& cipher);
  // A read response of n blocks at `block`: cached (deciphered where
  // enciphered) when it is the pending read's next run; anything else
  // fails the transfer.
  void completeRead(int block, int n, const uint8_t* data, PlinthTagCipher& cipher);
  // The verifying read of a written block: the block as read back must
  // decipher to what was written, else the transfer fails.
  void verifyWrite(int block, int n, const uint8_t* data, PlinthTagCipher& cipher);

 private:
  bool fits(int block, int n, int wanted) const;
};
