#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The KWZ platform object file: a memory image of the 32-bit data platform
// (platform 4: little-endian, 4-byte pointers) in up to 32 data sections,
// plus a block of fixup sections that say which words must be patched after
// loading. This header is the only code that knows the byte layout; the
// writer (kwz_packer) and the decoder (kwz_image) go through it.
//
// File (all words 32-bit little-endian):
//   [0, 2048)  header
//   anywhere   fixup block (fixup count sections, one after the other)
//   anywhere   data sections (each starts with a zero word)
//
// Header, 2048 bytes:
//   0 magic 0x4B575A01 | 4 version 7 | 8 layout hash | 12 platform
//   16 fixup count | 20 reserved | 24 fixup offset | 28 fixup size
//   32 fixup alignment | 36 section table (32 x 16 bytes)
//   548 section names (zero-terminated, to the end of the header)
// Section table entry, 16 bytes:
//   0 name offset (from 548) | 4 file offset | 8 size | 12 alignment
//   size 0 ends the table; 0xFFFFFFFF is an empty section that keeps its
//   index but has no memory.
// Fixup section, 16-byte head then payload:
//   0 tag (four characters in file order) | 4 count | 8 length (whole
//   section, head included) | 12 payload offset (from the section start)
//
// Encoded pointer: [31..27 section index | 26..0 byte offset]. Section
// indices count the loaded sections only ("MetaData" sections take none).

namespace Core {

constexpr uint32_t kwKWZMagic = 0x4B575A01u;
constexpr uint32_t kwKWZVersion = 7;
constexpr int kwKWZDataPlatform = 4;  // the platform whose images KWZ files hold
constexpr uint32_t kwKWZPointerBytes = 4;  // pointer width of the data platform
constexpr size_t kwKWZHeaderSize = 2048;
constexpr size_t kwKWZSectionTableOffset = 36;
constexpr size_t kwKWZSectionEntrySize = 16;
constexpr int kwKWZMaxSections = 32;
constexpr size_t kwKWZSectionNamesOffset = kwKWZSectionTableOffset + kwKWZMaxSections * kwKWZSectionEntrySize;  // 548
constexpr size_t kwKWZSectionNamesCapacity = kwKWZHeaderSize - kwKWZSectionNamesOffset;
constexpr uint32_t kwKWZEmptySectionSize = 0xFFFFFFFFu;
constexpr size_t kwKWZFixupHeadSize = 16;
constexpr uint32_t kwKWZSectionShift = 27;
constexpr uint32_t kwKWZOffsetMask = 0x07FFFFFFu;
constexpr uint32_t kwKWZFlagBit = 0x80000000u;  // counted reference / uncounted string flag
constexpr uint32_t kwKWZIndexMask = 0x7FFFFFFFu;
// Memory record on the data platform: size word then pointer, 8 bytes.
constexpr uint32_t kwKWZMemoryRecordSize = 2 * kwKWZPointerBytes;
// Object image: table word (TMET index in the file) then the header word.
constexpr uint32_t kwKWZObjectHeaderOffset = kwKWZPointerBytes;
constexpr const char* kwKWZMetaDataSectionName = "MetaData";

// A tag as the 32-bit little-endian word its four characters form.
constexpr uint32_t kwKWZTag(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) | (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24);
}

enum kwKWZFixupTag : uint32_t {
  kwKWZTagTDEP = kwKWZTag("TDEP"),  // dependency (name, path) string pairs, empty name ends
  kwKWZTagTSTR = kwKWZTag("TSTR"),  // string table
  kwKWZTagTMET = kwKWZTag("TMET"),  // class names
  kwKWZTagMTSZ = kwKWZTag("MTSZ"),  // ignored
  kwKWZTagTMHN = kwKWZTag("TMHN"),  // memory handles (size word, encoded pointer)
  kwKWZTagEXID = kwKWZTag("EXID"),  // external handles (name hash, namespace hash)
  kwKWZTagEXNM = kwKWZTag("EXNM"),  // named externals (name index, namespace index)
  kwKWZTagRVTB = kwKWZTag("RVTB"),  // positions of objects
  kwKWZTagROFS = kwKWZTag("ROFS"),  // positions of encoded pointers
  kwKWZTagRSTR = kwKWZTag("RSTR"),  // positions of pointers to inline text
  kwKWZTagRSTT = kwKWZTag("RSTT"),  // positions of string-table indices
  kwKWZTagRPID = kwKWZTag("RPID"),  // positions of empty memory records
  kwKWZTagREXT = kwKWZTag("REXT"),  // positions of external-list indices (object)
  kwKWZTagRNEX = kwKWZTag("RNEX"),  // positions of named-external indices
  kwKWZTagRHND = kwKWZTag("RHND"),  // positions of external-list indices (handle)
  kwKWZTagRMHN = kwKWZTag("RMHN"),  // positions of memory-handle indices
  kwKWZTagROOT = kwKWZTag("ROOT"),  // encoded pointer of the root object list
  kwKWZTagONAM = kwKWZTag("ONAM"),  // encoded pointer of the root name list
  kwKWZTagNSPC = kwKWZTag("NSPC"),  // encoded pointer of the root namespace list
};

// Little-endian words, byte by byte (no alignment needed).
inline uint32_t kwKWZLoad32(const void* at) {
  const uint8_t* p = static_cast<const uint8_t*>(at);
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void kwKWZStore32(void* at, uint32_t value) {
  uint8_t* p = static_cast<uint8_t*>(at);
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

inline uint32_t kwKWZEncodePointer(uint32_t section, uint32_t offset) {
  return (offset & kwKWZOffsetMask) | (section << kwKWZSectionShift);
}
inline uint32_t kwKWZPointerSection(uint32_t encoded) { return encoded >> kwKWZSectionShift; }
inline uint32_t kwKWZPointerOffset(uint32_t encoded) { return encoded & kwKWZOffsetMask; }

// One section table entry as read; `name` points into the header buffer.
struct kwKWZSectionEntry {
  uint32_t nameOffset = 0;
  uint32_t fileOffset = 0;
  uint32_t size = 0;  // kwKWZEmptySectionSize: empty section
  uint32_t alignment = 0;
  const char* name = nullptr;
  bool isEmpty() const { return size == kwKWZEmptySectionSize; }
};

// The header fields; `sections` holds the entries before the first of size
// 0 (at most 32), "MetaData" ones included.
struct kwKWZHeader {
  uint32_t magic = kwKWZMagic;
  uint32_t version = kwKWZVersion;
  uint32_t layoutHash = 0;
  uint32_t platform = kwKWZDataPlatform;
  uint32_t fixupCount = 0;
  uint32_t reserved = 0;
  uint32_t fixupOffset = 0;
  uint32_t fixupSize = 0;
  uint32_t fixupAlignment = 4;
  int sectionCount = 0;
  kwKWZSectionEntry sections[kwKWZMaxSections];
};

// Reads the header from the first kwKWZHeaderSize bytes. Checks only what
// the bytes themselves can break: every used entry's name offset lies inside
// the name area and its name ends before the header does. 1 (reported) when
// not. Magic, version and platform are the caller's checks.
int kwKWZReadHeader(const uint8_t* bytes, kwKWZHeader* header);
// True when `name` is the "MetaData" section name.
bool kwKWZIsMetaDataSection(const char* name);

// One fixup section found in the fixup block.
struct kwKWZFixupSection {
  uint32_t tag = 0;
  uint32_t count = 0;
  const uint8_t* payload = nullptr;
  size_t payloadBytes = 0;
};
// Splits the fixup block into its fixupCount sections. Every length and
// payload offset is checked against the block: 1 (reported) when a section
// head or payload would reach past it, or a length is below the head size.
int kwKWZSplitFixups(const uint8_t* block, size_t size, uint32_t fixupCount, std::vector<kwKWZFixupSection>* out);

// Position lists: 4-bit units, low half of a byte first; a unit holds three
// value bits (0-2) and a continuation bit (3). Each value v moves the
// position from the previous one (0 at the start) by 4 v + 4.
//
// Encodes strictly ascending, 4-aligned, non-zero positions; 1 when the list
// is not. The last byte's unused high half is 0.
int kwKWZEncodePositions(const uint32_t* positions, size_t count, std::vector<uint8_t>* out);
// Decodes count positions from bytes. 1 (reported) when the stream ends
// before count values or a position wraps past 32 bits (a decoded list is
// therefore strictly ascending).
int kwKWZDecodePositions(const uint8_t* bytes, size_t size, uint32_t count, std::vector<uint32_t>* out);

// Memory record size word of the data platform:
//   [31 not owned | 30..27 alignment code | 26..0 size, or pool index + 1]
inline uint32_t kwKWZMemoryWord(uint32_t size, uint32_t alignmentCode, bool notOwned) {
  return (size & kwKWZOffsetMask) | ((alignmentCode & 0xFu) << 27) | (notOwned ? kwKWZFlagBit : 0u);
}
// log2(max(alignment, 4)) - 2, alignment rounded up to a power of two.
uint32_t kwKWZAlignmentCode(uint32_t alignment);

}  // namespace Core
