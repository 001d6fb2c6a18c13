#pragma once

#include <cstddef>
#include <cstdint>

// What the 1,024 bytes of a toy's tag mean.
//
// Geometry: 64 blocks of 16 bytes in 16 sectors of four. The last block of
// every sector (both low bits of its number set) is a sector trailer: never
// data, never written, never enciphered. Blocks 8 and above that are not
// trailers are stored enciphered (tag_cipher.h); blocks 0-7 and the trailers
// are stored in the clear.
//
//   blocks 0-1   tag header (32 bytes, in the clear)
//   block  2     in the clear, not interpreted
//   blocks 4-6   in the clear, not used
//   blocks 8-35  data area 0 (28 blocks, 21 usable)
//   blocks 36-63 data area 1 (the same layout, 28 blocks on)
//
// Inside an area, positions are area-relative block numbers r = 0-27 (block
// 8 + r or 36 + r); the trailers sit at r = 3, 7, 11, ... in both areas. The
// toy's progress is cut into two regions, each a part A and a part B laid
// out one after the other from r = 0 and stepping over trailers:
//
//   region 0: part A r = 0, 1, 2, 4   part B r = 5, 6, 8
//   region 1: part A r = 9            part B r = 10, 12, 13
//
// Tag header (32 bytes, little-endian):
//   [0..3 serial | 4..15 - | 16..17 toy type | 18 - | 19 not for this game
//    when non-zero | 20..27 - | 28..29 sub type | 30..31 header checksum]
//
// Area header (the first block of region 0, r = 0):
//   [0..2 experience | 3..4 money | 5..8 - | 9 region 0 counter |
//    10..11 region 0 part B checksum | 12..13 region 0 part A checksum |
//    14..15 area header checksum]
// Region 1's first block (r = 9): [0..1 region checksum | 2 counter | ...].
// The regions-in-use mask is byte 6 of r = 1 (bit k-1 for region k).
//
// The toy data image (176 bytes) is the regions' data blocks in logical
// order without trailers: image blocks 0-3 region 0 part A, 4-6 region 0
// part B, 7 region 1 part A, 8-10 region 1 part B.
//
// Checksums are CRC-16/CCITT-FALSE over plaintext, stored little-endian:
//   header            header bytes 0-29                    -> header 30-31
//   area header       area header 0-13, then 0x05 0x00      -> area header 14-15
//   region 0 part A   r = 1, 2, 4                           -> area header 12-13
//   region 0 part B   r = 5, 6, 8, then 16 zeros for every
//                     non-trailer position r = 9-27         -> area header 10-11
//   region n > 0      0x06, n, first block bytes 2-15, then
//                     every further block of both parts     -> first block 0-1

namespace PlinthTagLayout {

constexpr int kBlockSize = 16;
constexpr int kBlockCount = 64;
constexpr int kTagSize = kBlockSize * kBlockCount;  // 1,024
constexpr int kHeaderSize = 32;                     // blocks 0 and 1
constexpr int kAreaCount = 2;
constexpr int kAreaBlocks = 28;
constexpr int kAreaFirstBlock[kAreaCount] = {8, 36};
constexpr int kRegionCount = 2;
// The positions r = 0-13 that the regions use; an area image holds them.
constexpr int kAreaImageBlocks = 14;
constexpr int kAreaImageSize = kAreaImageBlocks * kBlockSize;  // 224
constexpr int kToyDataBlocks = 11;
constexpr int kToyDataSize = kToyDataBlocks * kBlockSize;  // 176

// Header fields.
constexpr int kHeaderNotForThisGame = 19;
constexpr int kHeaderChecksum = 30;
// Area header fields.
constexpr int kRegion0Counter = 9;
constexpr int kRegion0PartBChecksum = 10;
constexpr int kRegion0PartAChecksum = 12;
constexpr int kAreaHeaderChecksum = 14;
// Further regions' first block.
constexpr int kRegionNChecksum = 0;
constexpr int kRegionNCounter = 2;
// The regions-in-use mask: byte 6 of r = 1.
constexpr int kInUseMaskBlock = 1;
constexpr int kInUseMaskByte = 6;
// Written on every save: bytes 12-14 of r = 5.
constexpr int kSaveMarkBlock = 5;
constexpr int kSaveMarkByte = 12;
constexpr uint8_t kSaveMark[3] = {0x0D, 0x08, 0x15};

inline bool isTrailerBlock(int block) { return (block & 3) == 3; }
// Stored enciphered: 8 and above and not a trailer.
inline bool isEncipheredBlock(int block) { return block >= 8 && block < kBlockCount && !isTrailerBlock(block); }
// The tag block of area-relative position r in an area.
inline int areaBlock(int area, int r) { return kAreaFirstBlock[area] + r; }
inline bool isTrailerPosition(int r) { return isTrailerBlock(r + 8); }

// One part of a region: its data positions in order (trailers stepped over).
struct TagRegionPart {
  int dataBlocks = 0;     // blocks of data
  int span = 0;           // positions covered, trailers included
  int start = 0;          // area-relative position of its first block
  int positions[8] = {};  // area-relative positions of its data blocks
};

struct TagRegion {
  int logicalStart = 0;  // data blocks of the regions before (= toy data image block)
  int areaStart = 0;     // area-relative position of its first block
  TagRegionPart partA;
  TagRegionPart partB;
  // All data positions, part A then part B (the first is the region's first block).
  int blockCount() const { return partA.dataBlocks + partB.dataBlocks; }
  int position(int i) const { return i < partA.dataBlocks ? partA.positions[i] : partB.positions[i - partA.dataBlocks]; }
  int firstPosition() const { return areaStart; }
};

// The region table, derived from the parts' sizes in data blocks: each
// region starts where the one before ended; a part's span grows by one for
// every trailer position it meets.
class TagRegionTable {
 public:
  TagRegionTable();
  const TagRegion& region(int index) const { return _regions[index]; }
  int count() const { return kRegionCount; }

 private:
  TagRegion _regions[kRegionCount];
};

// The process's table (derived once).
const TagRegionTable& regionTable();

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial 0xFFFF, no reflection, no
// final XOR ("123456789" gives 0x29B1).
constexpr uint16_t kCrcInitial = 0xFFFF;
uint16_t crc16Step(uint16_t crc, uint8_t byte);
uint16_t crc16(const uint8_t* bytes, size_t length, uint16_t crc = kCrcInitial);

// Little-endian fields of 1 to 4 bytes.
uint32_t readField(const uint8_t* bytes, int width);
// Writes of 1, 2 and 3 bytes refuse a value that does not fit (false, nothing
// written); the 4-byte write always succeeds.
bool writeField(uint8_t* bytes, int width, uint32_t value);

// An area's blocks by position r = 0-13, as plaintext; a block treated as
// blank points at zeros. Null entries are allowed only for trailers.
struct TagAreaBlocks {
  const uint8_t* block[kAreaImageBlocks] = {};
};

// The five checksums, computed and stored.
uint16_t headerChecksum(const uint8_t* header);
uint16_t storedHeaderChecksum(const uint8_t* header);
uint16_t areaHeaderChecksum(const uint8_t* areaHeader);
uint16_t storedAreaHeaderChecksum(const uint8_t* areaHeader);
// Part 0 is part A, part 1 part B. Region 0 has both; a further region has
// only the whole-region checksum, which stands as its part B; its part A
// has none (hasPartChecksum false).
bool hasPartChecksum(int region, int part);
uint16_t regionPartChecksum(int region, int part, const TagAreaBlocks& blocks);
uint16_t storedRegionPartChecksum(int region, int part, const TagAreaBlocks& blocks);
// The region's sequence counter in its first block.
uint8_t regionCounter(int region, const uint8_t* firstBlock);

// Choosing the current copy of a region from its blocks in both areas.
// blank[a]: the region's first block in area a is stored as zeros. A copy
// is valid when it is not blank and its checksum matches: for region 0 the
// area header checksum, for the others the whole-region checksum (so all
// of the region's blocks must be there). Both valid: the one whose counter
// is the other's plus one (mod 256); only one valid: that one; neither: a
// blank one, area 0 first. Blank copies count as valid afterwards.
struct TagCopyChoice {
  int current = -1;  // -1: no current copy (a checksum error)
  bool valid[kAreaCount] = {false, false};
};
TagCopyChoice chooseCopy(int region, const TagAreaBlocks blocks[kAreaCount], const bool blank[kAreaCount]);

// Prepares one region of an area image for a save: copies the region's
// data blocks from the 176-byte toy data image into their positions of the
// 224-byte area image, then sets the counter (currentCounter + 1) and the
// checksums; for region 0 also the in-use mask and the save mark, and the
// area header checksum last.
void prepareRegionImage(int region, const uint8_t* toyData, uint8_t currentCounter, uint8_t* areaImage);

}  // namespace PlinthTagLayout
