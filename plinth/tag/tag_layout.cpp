#include "plinth/tag/tag_layout.h"

#include <cstring>

namespace PlinthTagLayout {

namespace {

// Data blocks of part A and part B of each region.
constexpr int kPartSizes[kRegionCount][2] = {{4, 3}, {1, 3}};

// The CRC through tables built at compile time: entry[0] is the usual one
// byte step; entry[k] is a byte followed by k zero bytes, so four bytes go
// in one step (the register only meets the first two).
struct CrcTables {
  uint16_t entry[4][256];
  constexpr CrcTables() : entry() {
    for (int i = 0; i < 256; ++i) {
      uint16_t crc = static_cast<uint16_t>(i << 8);
      for (int bit = 0; bit < 8; ++bit) {
        crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
      }
      entry[0][i] = crc;
    }
    for (int k = 1; k < 4; ++k) {
      for (int i = 0; i < 256; ++i) {
        const uint16_t previous = entry[k - 1][i];
        entry[k][i] = static_cast<uint16_t>((previous << 8) ^ entry[0][previous >> 8]);
      }
    }
  }
};
constexpr CrcTables kCrcTables;

const uint8_t kZeros[kBlockSize] = {};

uint16_t readU16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
void writeU16(uint8_t* bytes, uint16_t value) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
}

const uint8_t* blockAt(const TagAreaBlocks& blocks, int r) {
  const uint8_t* block = r >= 0 && r < kAreaImageBlocks ? blocks.block[r] : nullptr;
  return block != nullptr ? block : kZeros;
}

// Non-trailer positions from r (inclusive) to the end of the area.
int dataPositionsFrom(int r) {
  int count = 0;
  for (; r < kAreaBlocks; ++r) count += isTrailerPosition(r) ? 0 : 1;
  return count;
}

void derivePart(TagRegionPart& part, int dataBlocks, int& position) {
  part.dataBlocks = dataBlocks;
  part.start = position;
  part.span = 0;
  int found = 0;
  while (found < dataBlocks) {
    if (!isTrailerPosition(position)) part.positions[found++] = position;
    ++position;
    ++part.span;
  }
}

}  // namespace

TagRegionTable::TagRegionTable() {
  int position = 0;
  int logical = 0;
  for (int i = 0; i < kRegionCount; ++i) {
    TagRegion& region = _regions[i];
    region.logicalStart = logical;
    region.areaStart = position;
    derivePart(region.partA, kPartSizes[i][0], position);
    derivePart(region.partB, kPartSizes[i][1], position);
    logical += region.blockCount();
  }
}

const TagRegionTable& regionTable() {
  static const TagRegionTable table;
  return table;
}

uint16_t crc16Step(uint16_t crc, uint8_t byte) {
  return static_cast<uint16_t>((crc << 8) ^ kCrcTables.entry[0][((crc >> 8) ^ byte) & 0xFF]);
}

uint16_t crc16(const uint8_t* bytes, size_t length, uint16_t crc) {
  size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    crc = static_cast<uint16_t>(kCrcTables.entry[3][((crc >> 8) ^ bytes[i]) & 0xFF] ^
                                kCrcTables.entry[2][(crc ^ bytes[i + 1]) & 0xFF] ^ kCrcTables.entry[1][bytes[i + 2]] ^
                                kCrcTables.entry[0][bytes[i + 3]]);
  }
  for (; i < length; ++i) crc = crc16Step(crc, bytes[i]);
  return crc;
}

uint32_t readField(const uint8_t* bytes, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

bool writeField(uint8_t* bytes, int width, uint32_t value) {
  if (width < 4 && value >= (1u << (8 * width))) return false;
  for (int i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return true;
}

uint16_t headerChecksum(const uint8_t* header) { return crc16(header, kHeaderChecksum); }
uint16_t storedHeaderChecksum(const uint8_t* header) { return readU16(header + kHeaderChecksum); }

uint16_t areaHeaderChecksum(const uint8_t* areaHeader) {
  static const uint8_t kSeed[2] = {0x05, 0x00};
  return crc16(kSeed, 2, crc16(areaHeader, kAreaHeaderChecksum));
}
uint16_t storedAreaHeaderChecksum(const uint8_t* areaHeader) { return readU16(areaHeader + kAreaHeaderChecksum); }

bool hasPartChecksum(int region, int part) { return region == 0 || part == 1; }

uint16_t regionPartChecksum(int region, int part, const TagAreaBlocks& blocks) {
  const TagRegion& r = regionTable().region(region);
  uint16_t crc = kCrcInitial;
  if (region == 0) {
    if (part == 0) {
      // The part's blocks after the area header.
      for (int i = 1; i < r.partA.dataBlocks; ++i) crc = crc16(blockAt(blocks, r.partA.positions[i]), kBlockSize, crc);
      return crc;
    }
    for (int i = 0; i < r.partB.dataBlocks; ++i) crc = crc16(blockAt(blocks, r.partB.positions[i]), kBlockSize, crc);
    // Zeros in place of everything after region 0 up to the end of the area.
    const int zeroBlocks = dataPositionsFrom(r.partB.start + r.partB.span);
    for (int i = 0; i < zeroBlocks; ++i) crc = crc16(kZeros, kBlockSize, crc);
    return crc;
  }
  if (part == 0) return 0;
  const uint8_t seed[2] = {0x06, static_cast<uint8_t>(region)};
  crc = crc16(seed, 2, crc);
  crc = crc16(blockAt(blocks, r.firstPosition()) + 2, kBlockSize - 2, crc);
  for (int i = 1; i < r.blockCount(); ++i) crc = crc16(blockAt(blocks, r.position(i)), kBlockSize, crc);
  return crc;
}

uint16_t storedRegionPartChecksum(int region, int part, const TagAreaBlocks& blocks) {
  const TagRegion& r = regionTable().region(region);
  const uint8_t* first = blockAt(blocks, r.firstPosition());
  if (region == 0) return readU16(first + (part == 0 ? kRegion0PartAChecksum : kRegion0PartBChecksum));
  return part == 0 ? 0 : readU16(first + kRegionNChecksum);
}

uint8_t regionCounter(int region, const uint8_t* firstBlock) {
  return firstBlock[region == 0 ? kRegion0Counter : kRegionNCounter];
}

TagCopyChoice chooseCopy(int region, const TagAreaBlocks blocks[kAreaCount], const bool blank[kAreaCount]) {
  TagCopyChoice choice;
  const uint8_t* firstBlock[kAreaCount];
  for (int a = 0; a < kAreaCount; ++a) {
    firstBlock[a] = blockAt(blocks[a], regionTable().region(region).firstPosition());
    if (blank[a]) continue;
    // A copy counts only when its checksum holds: a torn or damaged first
    // block must not stand against a sound copy in the other area.
    choice.valid[a] = region == 0 ? areaHeaderChecksum(firstBlock[a]) == storedAreaHeaderChecksum(firstBlock[a])
                                  : regionPartChecksum(region, 1, blocks[a]) == storedRegionPartChecksum(region, 1, blocks[a]);
  }
  if (choice.valid[0] && choice.valid[1]) {
    const uint8_t c0 = regionCounter(region, firstBlock[0]);
    const uint8_t c1 = regionCounter(region, firstBlock[1]);
    if (c1 == static_cast<uint8_t>(c0 + 1)) {
      choice.current = 1;
    } else if (c0 == static_cast<uint8_t>(c1 + 1)) {
      choice.current = 0;
    }
  } else if (choice.valid[0] || choice.valid[1]) {
    choice.current = choice.valid[0] ? 0 : 1;
  } else if (blank[0]) {
    choice.current = 0;
  } else if (blank[1]) {
    choice.current = 1;
  }
  for (int a = 0; a < kAreaCount; ++a) choice.valid[a] = choice.valid[a] || blank[a];
  return choice;
}

void prepareRegionImage(int region, const uint8_t* toyData, uint8_t currentCounter, uint8_t* areaImage) {
  const TagRegion& r = regionTable().region(region);
  for (int i = 0; i < r.blockCount(); ++i) {
    std::memcpy(areaImage + r.position(i) * kBlockSize, toyData + (r.logicalStart + i) * kBlockSize, kBlockSize);
  }
  TagAreaBlocks blocks;
  for (int p = 0; p < kAreaImageBlocks; ++p) blocks.block[p] = areaImage + p * kBlockSize;
  uint8_t* first = areaImage + r.firstPosition() * kBlockSize;
  const uint8_t counter = static_cast<uint8_t>(currentCounter + 1);
  if (region != 0) {
    first[kRegionNCounter] = counter;
    writeU16(first + kRegionNChecksum, regionPartChecksum(region, 1, blocks));
    return;
  }
  // Bits 0 to n-2 of the in-use mask: every further region is in use.
  areaImage[kInUseMaskBlock * kBlockSize + kInUseMaskByte] |= static_cast<uint8_t>((1u << (kRegionCount - 1)) - 1);
  std::memcpy(areaImage + kSaveMarkBlock * kBlockSize + kSaveMarkByte, kSaveMark, sizeof kSaveMark);
  writeU16(first + kRegion0PartAChecksum, regionPartChecksum(0, 0, blocks));
  writeU16(first + kRegion0PartBChecksum, regionPartChecksum(0, 1, blocks));
  first[kRegion0Counter] = counter;
  writeU16(first + kAreaHeaderChecksum, areaHeaderChecksum(first));
}

}  // namespace PlinthTagLayout
