#pragma once

#include <cstdint>

// Block archives (".kwa"): many data files packed into one, found by a
// 32-bit FNV-1a hash of their path. The reader (kwArchive) and the writer
// (kwArchiveBuilder) are the only code that knows these offsets.
//
// File layout (every word 32-bit, in the archive's byte order unless noted):
//
//   0    header, 52 bytes: the thirteen words of kwArchiveHeaderWord
//   52   table of contents, header word kHeaderTocSize bytes:
//          n path hashes, ascending (unsigned)
//          n file-info records of three words (kwArchiveFileInfo)
//          large block table:  kHeaderLargeCount 32-bit entries
//          medium block table: kHeaderMediumCount 16-bit entries
//          small block table:  8-bit entries, the rest of the table
//   ...  member data, block payloads
//   name table (optional), at kHeaderNameTableOffset, kHeaderNameTableSize
//        bytes: n word offsets from the table's start, one per member in
//        hash order; at each offset the path, a zero byte and the 32-bit
//        modification time, always little-endian.
//
// Byte order: the first word equal to kwArchiveMagic means little-endian;
// the byte-swapped magic means every header word, hash, file-info word and
// large-table entry is a swapped 32-bit value, and every medium-table entry a
// swapped 16-bit value. Small-table entries and block payloads are bytes.
//
// A member of size S is stored whole (file-info word 2 = kwArchiveStoredWhole)
// or as B = ceil(S / 32768) blocks. A blocked member owns B + 1 consecutive
// entries of the block table its size selects (small when S <= 127 U, medium
// when S <= 32767 U, else large; U = header word kHeaderUnit). Entry b:
//   [top bit: block b compressed | rest: offset of block b in units of U from
//    the member's data offset]
// and block b spans entry[b] .. entry[b + 1] (flags removed). A compressed
// block payload is a 16-bit little-endian length c, then for LZMA the five
// property bytes and c bytes of raw LZMA1 data (with or without an end
// marker), for deflate c bytes of raw deflate data; padding follows up to the
// next unit.

namespace Core {

constexpr uint32_t kwArchiveMagic = 0x1A41574Bu;         // "KWA\x1A" read little-endian
constexpr uint32_t kwArchiveMagicSwapped = 0x4B57411Au;  // the same bytes in a big-endian file
constexpr uint32_t kwArchiveVersion = 8;
constexpr uint32_t kwArchiveHeaderWords = 13;
constexpr uint32_t kwArchiveHeaderSize = kwArchiveHeaderWords * 4;  // 52 bytes on disk
constexpr uint32_t kwArchiveFileInfoWords = 3;                      // 12 bytes on disk
constexpr uint32_t kwArchiveBlockSize = 32768;
constexpr uint32_t kwArchiveStoredWhole = 0xFFFFFFFFu;
constexpr uint32_t kwArchiveFirstEntryMask = 0x0FFFFFFFu;  // file-info word 2, bits 0-27
constexpr uint32_t kwArchiveCompressionShift = 28;          // file-info word 2, bits 28-31
constexpr uint32_t kwArchiveLengthPrefixSize = 2;           // the 16-bit length c of a compressed block
constexpr uint32_t kwArchiveLzmaPropertiesSize = 5;         // lc/lp/pb byte + 32-bit dictionary size
// The largest member file sizes that select the small and medium tables, in
// units of U.
constexpr uint32_t kwArchiveSmallTableUnits = 127;
constexpr uint32_t kwArchiveMediumTableUnits = 32767;

enum kwArchiveHeaderWord : int {
  kHeaderMagic = 0,
  kHeaderVersion = 1,
  kHeaderTocSize = 2,         // bytes, never 0
  kHeaderFileCount = 3,       // n
  kHeaderUnit = 4,            // U: block offsets and lengths are multiples of it
  kHeaderHashDivisor = 5,     // search hint: a hash's guessed position is hash / divisor
  kHeaderSearchWindow = 6,    // search hint: positions lie within guess +- window
  kHeaderNameTableOffset = 7,
  kHeaderNameTableSize = 8,
  kHeaderLargeCount = 9,      // entries of the large block table
  kHeaderMediumCount = 10,    // entries of the medium block table
  kHeaderReserved = 11,       // written 0, never read
  kHeaderFlags = 12,          // kwArchiveFlags
};

enum kwArchiveFlags : uint32_t {
  kArchiveCaseInsensitive = 1u,  // hash lower-cased text, '\\' as '/'
  kArchiveHashFileName = 2u,     // hash only the file name and extension
  kArchiveRelativePaths = 4u,    // hash the path relative to the archive
  kArchiveKnownFlags = 7u,
};

enum kwArchiveCompression : uint32_t {
  kArchiveCompressionNone = 0,
  kArchiveCompressionDeflate = 1,
  kArchiveCompressionLzma = 2,
};

enum kwArchiveBlockTable : int {
  kArchiveSmallTable = 0,   // 8-bit entries, flag 0x80
  kArchiveMediumTable = 1,  // 16-bit entries, flag 0x8000
  kArchiveLargeTable = 2,   // 32-bit entries, flag 0x80000000
};

// One file-info record as it sits in the table of contents (native order
// once read).
struct kwArchiveFileInfo {
  uint32_t _dataOffset;  // from the start of the archive
  uint32_t _size;        // uncompressed size S
  uint32_t _blocks;      // kwArchiveStoredWhole, or [31..28 compression | 27..0 first block-table entry]

  bool isStoredWhole() const { return _blocks == kwArchiveStoredWhole; }
  uint32_t getFirstEntry() const { return _blocks & kwArchiveFirstEntryMask; }
  uint32_t getCompression() const { return _blocks >> kwArchiveCompressionShift; }
};
static_assert(sizeof(kwArchiveFileInfo) == kwArchiveFileInfoWords * 4, "file-info records are read in place");

// The block table a member of `size` bytes uses.
inline kwArchiveBlockTable kwArchiveTableFor(uint32_t size, uint32_t unit) {
  const uint64_t s = size;
  if (s <= uint64_t{kwArchiveSmallTableUnits} * unit) return kArchiveSmallTable;
  if (s <= uint64_t{kwArchiveMediumTableUnits} * unit) return kArchiveMediumTable;
  return kArchiveLargeTable;
}

// The largest offset (in units) an entry of a table holds.
inline uint32_t kwArchiveTableOffsetLimit(kwArchiveBlockTable table) {
  return table == kArchiveSmallTable ? 0x7Fu : (table == kArchiveMediumTable ? 0x7FFFu : 0x7FFFFFFFu);
}

inline uint32_t kwArchiveBlockCount(uint32_t size) {
  return static_cast<uint32_t>((uint64_t{size} + kwArchiveBlockSize - 1) / kwArchiveBlockSize);
}

// Uncompressed bytes of block b of a member of `size` bytes.
inline uint32_t kwArchiveBlockLength(uint32_t size, uint32_t block) {
  const uint64_t start = uint64_t{block} * kwArchiveBlockSize;
  if (start >= size) return 0;
  const uint64_t rest = size - start;
  return rest < kwArchiveBlockSize ? static_cast<uint32_t>(rest) : kwArchiveBlockSize;
}

inline uint32_t kwArchiveSwap32(uint32_t v) { return __builtin_bswap32(v); }
inline uint16_t kwArchiveSwap16(uint16_t v) { return __builtin_bswap16(v); }

// The fields that are little-endian in every archive (name table times,
// compressed block lengths, LZMA dictionary sizes), read byte by byte.
inline uint32_t kwArchiveReadLittle16(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }
inline uint32_t kwArchiveReadLittle32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The path hash: 32-bit FNV-1a over the text; case-insensitive hashing
// lower-cases every character and hashes '\\' as '/'.
uint32_t kwArchiveHashText(const char* text, bool caseInsensitive);

}  // namespace Core
