#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object/fields/compound_kind.h"
#include "gfx/device/gfx_enums.h"
#include "math/vec4.h"

// The plain records of vertex data: the element of a vertex format, the
// stream of a multi-stream format and the entry of the blended-array cache,
// with the meta-field kinds that let reflection save, load, copy, compare
// and print blocks of them member by member. Also the element converters'
// function types and the element accessor.

namespace Gfx {

class kwVertexArray;

// End record of every element list.
constexpr uint8_t kwVertexElementEnd = KW_VERTEX_TYPE_UNUSED;
// A format has at most this many streams.
constexpr int kwMaxVertexStreams = 8;

// One element of a vertex format. 12 bytes, in memory and in object files
// (written member by member: eight u8, then two u16).
struct kwVertexElement {
  uint8_t _type = kwVertexElementEnd;  // KW_VERTEX_TYPE; 44 ends the list
  uint8_t _stream = 0;                 // 0 to 7
  uint8_t _mapToElement = 0;           // 0, or 1 + the index of the element whose storage this one shares
  uint8_t _count = 0;                  // meaningful items (bones per vertex for blend indices)
  uint8_t _usage = 0;                  // KW_VERTEX_USAGE
  uint8_t _usageIndex = 0;
  uint8_t _packDataOffset = 0;         // byte of this element's word in the pack data (pack type 2)
  uint8_t _packTypeAndFracHint = 0;    // [7..3 integer-bit hint | 2..0 pack type: 0 plain, 2 fixed point, else scale 1]
  uint16_t _offset = 0;                // byte offset within one vertex of its stream
  uint16_t _freq = 0;                  // stored and copied only

  int packType() const { return _packTypeAndFracHint & 7; }
  int integerBitHint() const { return _packTypeAndFracHint >> 3; }
  bool isEnd() const { return _type == kwVertexElementEnd; }
};
static_assert(sizeof(kwVertexElement) == 12, "a vertex element is a 12-byte file record");

// One stream of a multi-stream format. 4 bytes.
struct kwVertexStream {
  uint32_t _stride = 0;
};
static_assert(sizeof(kwVertexStream) == 4, "a vertex stream is a 4-byte file record");

// One entry of the software-blending cache: the array blended for a tag
// and its blended copy. Host record of 24 bytes (two native pointers); its
// raw form in files is 16 bytes (8 + 4 + 4).
struct kwCachedBlendedVertexArray {
  uint64_t _tag = 0;                        // the blend tag the entry was blended for
  kwVertexArray* _source = nullptr;         // the skinned array
  kwVertexArray* _destination = nullptr;    // its blended copy
};

// The element converters: unpack writes all four lanes of the value from
// the stored bytes, pack writes the bytes from the lanes the type stores.
using kwVertexUnpackFunction = void (*)(Math::kwVec4f& value, const void* source);
using kwVertexPackFunction = void (*)(const Math::kwVec4f& value, void* destination);

// A filled accessor walks one element over the vertices of a lock: the data
// of the current vertex's element, the stride to the next vertex, the
// converters of the element's type and its size. All zero when the element
// is absent (host record of five words, never written to files).
struct kwVertexElementAccessor {
  uint8_t* _data = nullptr;
  size_t _stride = 0;
  kwVertexPackFunction _pack = nullptr;
  kwVertexUnpackFunction _unpack = nullptr;
  size_t _size = 0;
};

// ---- The meta-field kinds of the three records ----

class kwVertexElementMetaField : public Core::kwCompoundMetaField {
  KW_FIELD_KIND(kwVertexElementMetaField, Core::kwCompoundMetaField, KW_NO_FIELDS)
  kwVertexElementMetaField() = default;
  int getTypeSize() const override { return static_cast<int>(sizeof(kwVertexElement)); }
  // Eight bytes and two 16-bit words, back to back.
  int getRawSize() override { return isPersistent() ? 12 : 0; }
  void userInstantiate(bool fromFile) override;
};

class kwVertexStreamMetaField : public Core::kwCompoundMetaField {
  KW_FIELD_KIND(kwVertexStreamMetaField, Core::kwCompoundMetaField, KW_NO_FIELDS)
  kwVertexStreamMetaField() = default;
  int getTypeSize() const override { return static_cast<int>(sizeof(kwVertexStream)); }
  int getRawSize() override { return isPersistent() ? 4 : 0; }
  void userInstantiate(bool fromFile) override;
};

class kwCachedBlendedVertexArrayMetaField : public Core::kwCompoundMetaField {
  KW_FIELD_KIND(kwCachedBlendedVertexArrayMetaField, Core::kwCompoundMetaField, KW_NO_FIELDS)
  kwCachedBlendedVertexArrayMetaField() = default;
  int getTypeSize() const override { return static_cast<int>(sizeof(kwCachedBlendedVertexArray)); }
  // The tag and two 32-bit references.
  int getRawSize() override { return isPersistent() ? 16 : 0; }
  void userInstantiate(bool fromFile) override;
};

}  // namespace Gfx
