#pragma once

#include <cstddef>
#include <cstdint>

// The KWB object-file format: constants and the 48-byte header.
//
// A KWB file is written field by field in the byte order of the machine that
// wrote it. Every number is a 32-bit word or a 16-bit short; pointers never
// appear (references are entry positions, strings string-table positions),
// so a file is the same on 32- and 64-bit hosts. A reader recognises the
// opposite byte order by the cookie and swaps every word and short it
// decodes; texts and thumbnail blocks are never swapped.
//
// File order (versions 0 to 12; the writer writes 12 only):
//   header (48) | thumbnails (v12) | string table (v8+) |
//   field kinds (v3+) | alignments (v3..v8) | class table |
//   external directories (v5+, flag) | dependencies (flag) |
//   handle names (flag) | pool names (flag) | entries [+ entry index] |
//   info-list place (v5+, flag) | objects | memory blocks |
//   field kinds (v0..v2) | info-list place (v0..v4, flag)

namespace Core {

constexpr uint32_t kwKWBCookie = 0xFADA;  // header word 10
constexpr int kwKWBVersion = 12;          // the one version written
constexpr int kwKWBHeaderWords = 12;
constexpr int kwKWBHeaderBytes = kwKWBHeaderWords * 4;
// A probe needs the bytes up to and including the cookie word.
constexpr int kwKWBProbeBytes = 44;
constexpr int kwKWBCookieOffset = 40;

// Header word 11: bits 0-15 the version, the flags above.
constexpr uint32_t kwKWBVersionMask = 0xFFFFu;
constexpr uint32_t kwKWBFlagInfo = 1u << 31;
constexpr uint32_t kwKWBFlagExternal = 1u << 30;
constexpr uint32_t kwKWBFlagSharedEntries = 1u << 29;
constexpr uint32_t kwKWBFlagPoolNames = 1u << 28;
constexpr uint32_t kwKWBFlagDependencies = 1u << 27;
constexpr uint32_t kwKWBFlagHandleNames = 1u << 26;

// Fixed record sizes.
constexpr int kwKWBKindRecordBytes = 12;     // name length, 1, 0
constexpr int kwKWBClassRecordBytes = 24;    // six words
constexpr int kwKWBFieldRecordBytes = 6;     // kind, field index, size
constexpr int kwKWBRecordHeaderBytes = 8;    // class position, record size
constexpr int kwKWBSectionHeaderBytes = 12;  // size, 1, count
constexpr int kwKWBThumbnailBlocks = 3;
// The entry index names a shared record with a short: at most this many.
constexpr int kwKWBMaxSharedRecords = 65535;

// Header word positions.
enum kwKWBHeaderWord : int {
  kwKWBEntryBytes = 0,
  kwKWBEntryCount = 1,
  kwKWBClassBytes = 2,
  kwKWBClassCount = 3,
  kwKWBObjectBytes = 4,
  kwKWBObjectCount = 5,
  kwKWBMemoryBytes = 6,
  kwKWBMemoryCount = 7,
  kwKWBKindBytes = 8,
  kwKWBKindCount = 9,
  kwKWBCookieWord = 10,
  kwKWBVersionWord = 11,
};

// The header's twelve words in this machine's order, plus the byte order the
// file was found in.
struct kwKWBHeader {
  uint32_t words[kwKWBHeaderWords] = {};
  bool swapped = false;  // the file is of the opposite byte order

  int getVersion() const { return static_cast<int>(words[kwKWBVersionWord] & kwKWBVersionMask); }
  bool hasFlag(uint32_t flag) const { return (words[kwKWBVersionWord] & flag) != 0; }
  uint32_t get(kwKWBHeaderWord word) const { return words[word]; }
  void set(kwKWBHeaderWord word, uint32_t value) { words[word] = value; }
  void setVersionAndFlags(int version, uint32_t flags) {
    words[kwKWBVersionWord] = (static_cast<uint32_t>(version) & kwKWBVersionMask) | flags;
  }
};

uint32_t kwKWBSwap32(uint32_t value);
uint16_t kwKWBSwap16(uint16_t value);

// Decodes 48 bytes. The cookie decides the byte order: word 10 equal to the
// cookie as read gives a native file, equal after reversing its bytes a
// swapped one (every word is then swapped). 1, without a report, when the
// cookie matches neither way or the version is above kwKWBVersion: the bytes
// are not a KWB header.
int kwKWBDecodeHeader(const void* bytes, kwKWBHeader& header);
// Encodes the header into 48 bytes, every word swapped when swap is set.
void kwKWBEncodeHeader(const kwKWBHeader& header, bool swap, void* bytes);
// The probe of the loader table: at least kwKWBProbeBytes bytes whose word at
// byte 40, in this machine's order, is the cookie. (A file of the opposite
// order is read when its format is named, not found by the probe.)
bool kwKWBProbe(const void* bytes, size_t size);

}  // namespace Core
