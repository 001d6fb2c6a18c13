#include "plinth/reader/plinth_slot.h"

#include <cstring>

#include "plinth/reader/plinth_debug.h"
#include "plinth/tag/tag_cipher.h"

using PlinthTagLayout::isEncipheredBlock;
using PlinthTagLayout::kBlockCount;
using PlinthTagLayout::kBlockSize;

namespace {

bool allZero(const uint8_t* bytes) {
  for (int i = 0; i < kBlockSize; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// The block dumps go to the slot's owner only (the tag object, which
// discards them); a slot without an owner prints nothing.
void dump(PlinthDebug* owner, const char* label, const uint8_t* bytes) {
  if (owner == nullptr) return;
  owner->print("[Plinth] %s: ", label);
  owner->printHex(bytes, kBlockSize);
}

void headerMissing(PlinthDebug* owner) {
  if (owner != nullptr) owner->error("Tag header not cached.");
}

}  // namespace

void PlinthSlot::failTransfer() {
  if (transfer != kIdle) transfer = kFailed;
}

void PlinthSlot::clearCache() {
  cachedBlocks = 0;
  zeroBlocks = 0;
  std::memset(blocks, 0, sizeof blocks);
}

bool PlinthSlot::fits(int block, int n, int wanted) const {
  return transfer == wanted && n >= 1 && block >= 0 && firstBlock + n <= kBlockCount && blockCount >= n &&
         firstBlock == block;
}

bool PlinthSlot::takeWriteRun(int& first, int& count, uint8_t* destination, int most, PlinthTagCipher& cipher) {
  if (transfer != kWriting || blockCount == 0) return false;
  first = firstBlock;
  count = blockCount < most ? blockCount : most;
  if (first < 0 || count < 0 || first + count > kBlockCount || writeData == nullptr) {
    transfer = kFailed;
    return false;
  }
  if (destination == nullptr) return true;
  std::memcpy(destination, writeData, static_cast<size_t>(count) * kBlockSize);
  for (int i = 0; i < count; ++i) {
    const int b = first + i;
    uint8_t* bytes = destination + i * kBlockSize;
    const bool ciphered = isEncipheredBlock(b);
    if (ciphered && !headerCached()) {
      headerMissing(owner);
      transfer = kFailed;
      return false;
    }
    dump(owner, "Uncrypted", bytes);
    if (ciphered) {
      if (!cipher.encipherBlock(bytes, b, header())) {
        transfer = kFailed;
        return false;
      }
      dump(owner, "Encrypted", bytes);
    }
  }
  return true;
}

void PlinthSlot::completeRead(int block, int n, const uint8_t* data, PlinthTagCipher& cipher) {
  if (!fits(block, n, kReading)) {
    transfer = kFailed;
    return;
  }
  std::memcpy(blocks[block], data, static_cast<size_t>(n) * kBlockSize);
  for (int i = 0; i < n; ++i) {
    const int b = block + i;
    uint8_t* bytes = blocks[b];
    if (allZero(bytes)) {
      zeroBlocks |= mask(b);
    } else {
      zeroBlocks &= ~mask(b);
    }
    if (isEncipheredBlock(b)) {
      if (!headerCached()) {
        headerMissing(owner);
        transfer = kFailed;
        return;
      }
      dump(owner, "Encrypted", bytes);
      if (!cipher.decipherBlock(bytes, b, header())) {
        transfer = kFailed;
        return;
      }
      dump(owner, "Decrypted", bytes);
    } else {
      dump(owner, "Access control block", bytes);
    }
    cachedBlocks |= mask(b);
  }
  blockCount -= n;
  firstBlock += n;
  if (blockCount == 0) transfer = kIdle;
}

void PlinthSlot::verifyWrite(int block, int n, const uint8_t* data, PlinthTagCipher& cipher) {
  if (!fits(block, n, kWriting) || writeData == nullptr) {
    transfer = kFailed;
    return;
  }
  for (int i = 0; i < n; ++i) cachedBlocks &= ~mask(block + i);
  for (int i = 0; i < n; ++i) {
    const int b = block + i;
    const bool ciphered = isEncipheredBlock(b);
    if (ciphered && !headerCached()) {
      headerMissing(owner);
      transfer = kFailed;
      return;
    }
    const uint8_t* received = data + i * kBlockSize;
    uint8_t copy[kBlockSize];
    std::memcpy(copy, received, kBlockSize);
    if (ciphered) {
      dump(owner, "Encrypted", copy);
      if (!cipher.decipherBlock(copy, b, header())) {
        transfer = kFailed;
        return;
      }
      dump(owner, "Decrypted", copy);
    }
    const uint8_t* written = writeData + i * kBlockSize;
    if (std::memcmp(copy, written, kBlockSize) != 0) {
      if (owner != nullptr) owner->warning("Write verify of block %d failed.", b);
      transfer = kFailed;
      return;
    }
    std::memcpy(blocks[b], written, kBlockSize);
    if (allZero(received)) {
      zeroBlocks |= mask(b);
    } else {
      zeroBlocks &= ~mask(b);
    }
    cachedBlocks |= mask(b);
  }
  blockCount -= n;
  firstBlock += n;
  writeData += n * kBlockSize;
  if (blockCount == 0) transfer = kIdle;
}
