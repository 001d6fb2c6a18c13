#pragma once

#include <cstddef>
#include <cstdint>

// The script library file (.hgl) as the loader sees it: the header, the
// eight blocks, and readers for every record, field by field, little-endian
// and bounded by the block that holds it. Nothing here overlays a struct on
// file bytes, and nothing in a file becomes a pointer.
//
// File: a header of ten words, then blocks A (identifier blob, H2 bytes),
// B (method references, H3 x 84), C (field records, H4 x 48), D (method
// metas, H5 x 24), E (parameter metas, H6 x 16), F (attribute records,
// H7 x 20), G (attribute argument words, H8 x 4) and L (layout, H9 bytes),
// each directly after the previous one. H0 and H1 are not read.
//
// Layout block L: 19 words, offsets from the start of L:
//   L1, L2   size and offset of the string area
//   L4       offset of the body area (bodies lie between it and the end of L)
//   L6, L7   method definitions (84 bytes), offset and count (L7 = H5)
//   L8       method references (= H3; the records are block B)
//   L9, L10  type records (44)          L11, L12 referenced types (12)
//   L13, L14 static fields (48)         L15, L16 field references (4)
//   L17, L18 type specs (28)
//   L0, L3, L5 are not read.
//
// validateLibraryImage checks, before the loader creates anything, every
// count, offset, index and range the loader will use (see its comment); the
// record readers then trust their indices.

namespace DotNet {

// One type-reference triple: element type, array flag, name (block A).
struct LibraryTypeTriple {
  uint32_t elementType = 0;
  uint32_t arrayFlag = 0;
  uint32_t nameOffset = 0;
};

// A method record (84 bytes): definitions in L, references in block B.
struct LibraryMethodRecord {
  uint32_t declaringType = 0;   // word 1
  uint32_t name = 0;            // word 4
  int32_t parameterCount = 0;   // word 8, `this` included
  int32_t localCount = 0;       // word 9
  int32_t maxStack = 0;         // word 10
  LibraryTypeTriple returnType;  // words 11-13
  int32_t firstParameter = 0;   // word 16, in the referenced types
  int32_t firstLocal = 0;       // word 17, in the referenced types
  uint32_t bodyOffset = 0;      // word 18, in the body area
  uint32_t bodyLength = 0;      // word 19
  int16_t flags = 0;            // word 20, low half
  int16_t methodIndex = -1;     // word 20, high half
};

// A type record (44 bytes).
struct LibraryTypeRecord {
  LibraryTypeTriple base;      // words 1-3; element type 8 makes an enum
  int32_t firstInterface = 0;  // word 4
  int32_t interfaceCount = 0;  // word 5
  uint32_t name = 0;           // word 6
  uint8_t flags = 0;           // byte 28: bit 0 binds to an engine class or enum
  uint16_t fieldCount = 0;     // bytes 30-31
  int32_t firstField = 0;      // word 8, in block C
  int32_t firstAttribute = 0;  // word 9, in block F
  int32_t attributeCount = 0;  // word 10
};

// A type-spec record (28 bytes).
struct LibraryTypeSpecRecord {
  uint32_t name = 0;           // word 1
  LibraryTypeTriple generic;   // words 2-4
  int32_t firstTemplate = 0;   // word 5
  int32_t templateCount = 0;   // word 6
};

// A field record (48 bytes, block C); for an enum, a member (name, value).
struct LibraryFieldRecord {
  uint32_t name = 0;           // word 1
  uint32_t flags = 0;          // word 2: bit 0 handle, bit 1 constructs its object
  int32_t firstAttribute = 0;  // word 3
  int32_t attributeCount = 0;  // word 4
  uint32_t defaultWord = 0;    // word 6
  LibraryTypeTriple type;      // words 8-10
};

// A static-field record (48 bytes, L13/L14).
struct LibraryStaticFieldRecord {
  uint32_t name = 0;            // word 1, in the string area
  uint32_t flags = 0;           // word 2: bit 1 a fresh instance after the load
  uint32_t payload[2] = {0, 0};  // words 6-7 (strings: string-area offset + 1)
  LibraryTypeTriple type;       // words 8-10
  uint32_t representation = 0;  // word 11
};

// A method-meta record (24 bytes, block D).
struct LibraryMethodMetaRecord {
  uint32_t importTag = 0;         // word 1 (0: none)
  uint32_t name = 0;              // word 2
  uint32_t entryPoint = 0;        // word 3
  int32_t returnParameter = 0;    // word 4, in block E
  int32_t firstParameter = 0;     // word 5, in block E
};

// A parameter-meta record (16 bytes, block E).
struct LibraryParameterMetaRecord {
  uint32_t name = 0;
  int32_t firstAttribute = 0;
  int32_t attributeCount = 0;
};

// An attribute record (20 bytes, block F).
struct LibraryAttributeRecord {
  uint32_t className = 0;
  int32_t firstName = 0;   // in block G
  int32_t firstValue = 0;  // in block G
  int32_t count = 0;
};

// Bytes of one block.
struct LibrarySpan {
  const uint8_t* data = nullptr;
  uint32_t size = 0;

  // The little-endian word at offset; 0 outside the span.
  uint32_t word(uint64_t offset) const;
  uint8_t byte(uint64_t offset) const { return offset < size ? data[offset] : 0; }
};

constexpr int kLibraryHeaderWords = 10;
constexpr int kLibraryHeaderSize = 40;
constexpr int kLibraryLayoutWords = 19;
constexpr int kLibraryMethodRecordSize = 84;
constexpr int kLibraryFieldRecordSize = 48;
constexpr int kLibraryMethodMetaSize = 24;
constexpr int kLibraryParameterMetaSize = 16;
constexpr int kLibraryAttributeRecordSize = 20;
constexpr int kLibraryTypeRecordSize = 44;
constexpr int kLibraryReferencedTypeSize = 12;
constexpr int kLibraryStaticFieldSize = 48;
constexpr int kLibraryTypeSpecSize = 28;
constexpr int kLibraryBlockCount = 8;

// Frames are sized from these counts (arguments, locals, evaluation
// stack): each is at most kLibraryMaxFrameCount and together at most
// kLibraryMaxFrameSlots, so the largest frame is 64 KiB of value slots.
constexpr int kLibraryMaxFrameCount = 1024;
constexpr int kLibraryMaxFrameSlots = 2048;
// Names are built in 256-byte buffers: a type name with the runtime prefix,
// and a method name followed by "_Internal", must fit with their zero.
constexpr int kLibraryNameBuffer = 256;

class LibraryImage {
 public:
  // The sizes of the eight blocks from the header's words (A, B, ... L);
  // false when a count or size is negative.
  static bool blockSizes(const uint32_t header[kLibraryHeaderWords], uint64_t sizes[kLibraryBlockCount]);

  // Takes the header words and the eight block buffers (not owned; each of
  // the size blockSizes gave). The layout words are read from block L
  // (zero when L is shorter than 19 words).
  void setBlocks(const uint32_t header[kLibraryHeaderWords], const uint8_t* const blocks[kLibraryBlockCount]);

  uint32_t headerWord(int i) const { return _header[i]; }
  uint32_t layoutWord(int i) const { return _layout[i]; }
  int32_t layoutCount(int i) const { return static_cast<int32_t>(_layout[i]); }

  const LibrarySpan& blob() const { return _blocks[0]; }
  const LibrarySpan& layoutBlock() const { return _blocks[7]; }

  // Counts (valid after validation).
  int methodDefCount() const { return layoutCount(7); }
  int methodRefCount() const { return static_cast<int32_t>(_header[3]); }
  int fieldRecordCount() const { return static_cast<int32_t>(_header[4]); }
  int methodMetaCount() const { return static_cast<int32_t>(_header[5]); }
  int parameterMetaCount() const { return static_cast<int32_t>(_header[6]); }
  int attributeCount() const { return static_cast<int32_t>(_header[7]); }
  int argumentWordCount() const { return static_cast<int32_t>(_header[8]); }
  int typeCount() const { return layoutCount(10); }
  int referencedTypeCount() const { return layoutCount(12); }
  int staticFieldCount() const { return layoutCount(14); }
  int fieldRefCount() const { return layoutCount(16); }
  int typeSpecCount() const { return layoutCount(18); }

  // Records by index (the index must be below the count).
  LibraryMethodRecord methodDef(int i) const;
  LibraryMethodRecord methodRef(int i) const;
  LibraryTypeRecord type(int i) const;
  LibraryTypeSpecRecord typeSpec(int i) const;
  LibraryFieldRecord field(int i) const;
  LibraryStaticFieldRecord staticField(int i) const;
  LibraryMethodMetaRecord methodMeta(int i) const;
  LibraryParameterMetaRecord parameterMeta(int i) const;
  LibraryAttributeRecord attribute(int i) const;
  LibraryTypeTriple referencedType(int i) const;
  uint32_t fieldRef(int i) const;
  uint32_t argumentWord(int i) const;

  // The NUL-terminated text at a block A offset; null when the offset lies
  // outside the blob or no NUL ends the text inside it.
  const char* text(uint32_t offset) const;
  // The string area (inside L) and a text in it (null when outside or
  // unterminated).
  const uint8_t* stringArea() const;
  uint32_t stringAreaSize() const { return _layout[1]; }
  const char* stringAreaText(uint32_t offset) const;
  // The bytes of a body (offset and length within the body area; null
  // when they leave block L).
  const uint8_t* body(uint32_t offset, uint32_t length) const;

 private:
  LibraryMethodRecord methodRecord(const LibrarySpan& span, uint64_t at) const;
  LibraryTypeTriple triple(const LibrarySpan& span, uint64_t at) const;

  uint32_t _header[kLibraryHeaderWords] = {};
  uint32_t _layout[kLibraryLayoutWords] = {};
  LibrarySpan _blocks[kLibraryBlockCount];
};

// Checks an image before anything is made from it, in this order: the
// header sizes against the bytes present (done by the caller through
// blockSizes), block L's 19 words, H5 = L7 and H3 = L8, every area of L
// inside L, then every record: names and texts end with a NUL inside block
// A (or the string area), type names with the runtime prefix and method
// names with "_Internal" fit their 256-byte buffers, element types fit
// their byte, every index and first-and-count range (referenced types,
// fields, parameter metas, attributes, argument words) lies inside its
// table, every body inside block L, parameter, local and stack counts are
// within the frame bounds, and a static value is a number, a string-area
// text or a null object (no payload on a reference type, no by-reference
// representation). 0 when sound; otherwise 1 and a message naming what was
// wrong where in why (size bytes).
int validateLibraryImage(const LibraryImage& image, int prefixLength, char* why, size_t size);

}  // namespace DotNet
