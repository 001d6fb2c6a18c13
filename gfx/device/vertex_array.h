#pragma once

#include <cstdint>

#include "core/object/containers/memory_block.h"
#include "core/object/containers/typed_data_list.h"
#include "gfx/device/gfx_containers.h"
#include "gfx/device/gfx_enums.h"
#include "gfx/device/vertex_buffer.h"
#include "gfx/device/vertex_format.h"

// Vertex and index arrays: the device's forms of geometry, in OpenGL ES
// buffer objects. Loaded arrays are made from a buffer on first use and
// shared by its users; transient arrays are made every frame, written
// through a lock into the per-frame dynamic area, and released by the frame
// advance that reuses their block. The arrays come from the device's pools
// (under its `_poolLock`); everything else of an array runs on the thread
// that has made the device current.

namespace Gfx {

class kwVertexArray;
class kwIndexArray2;

// The sixteen attribute locations: name, class code, the usage and usage
// index they carry, and whether integer data is normalised.
struct kwVertexAttributeSlot {
  const char* name;
  int classCode;
  int usage;
  unsigned usageIndex;
  bool normalized;
};
inline constexpr kwVertexAttributeSlot kwVertexAttributeTable[16] = {
    {"kw_vertex_position", 1, KW_VERTEX_USAGE_POSITION, 0, false},
    {"kw_vertex_color0", 2, KW_VERTEX_USAGE_COLOR, 0, true},
    {"kw_vertex_normal", 3, KW_VERTEX_USAGE_NORMAL, 0, true},
    {"kw_vertex_texcoord0", 4, KW_VERTEX_USAGE_TEXCOORD, 0, false},
    {"kw_vertex_texcoord1", 4, KW_VERTEX_USAGE_TEXCOORD, 1, false},
    {"kw_vertex_texcoord2", 4, KW_VERTEX_USAGE_TEXCOORD, 2, false},
    {"kw_vertex_weight", 5, KW_VERTEX_USAGE_BLENDWEIGHTS, 0, true},
    {"kw_vertex_index", 6, KW_VERTEX_USAGE_BLENDINDICES, 0, false},
    {"kw_vertex_binormal", 7, KW_VERTEX_USAGE_BINORMAL, 0, true},
    {"kw_vertex_tangent", 8, KW_VERTEX_USAGE_TANGENT, 0, true},
    {"kw_vertex_texcoord3", 4, KW_VERTEX_USAGE_TEXCOORD, 3, false},
    {"kw_vertex_texcoord4", 4, KW_VERTEX_USAGE_TEXCOORD, 4, false},
    {"kw_vertex_texcoord5", 4, KW_VERTEX_USAGE_TEXCOORD, 5, false},
    {"kw_vertex_color1", 2, KW_VERTEX_USAGE_COLOR, 1, true},
    {"kw_vertex_color2", 2, KW_VERTEX_USAGE_COLOR, 2, true},
    {"kw_vertex_color3", 2, KW_VERTEX_USAGE_COLOR, 3, true},
};
// The first location carrying the usage and usage index, -1 when none.
int kwFindVertexAttributeLocation(int usage, unsigned usageIndex);

#define KW_FIELDS_kwVboWrapper(F)                                      \
  F(_glVertexBufferObject, kwUnsignedIntMetaField, kwNotPersistent())  \
  F(_size, kwUnsignedIntMetaField)                                     \
  F(_drawType, kwUnsignedIntMetaField)

// One OpenGL ES buffer object; releasing the wrapper deletes the buffer.
class kwVboWrapper : public Core::kwObject {
  KW_CLASS(kwVboWrapper, Core::kwObject, KW_FIELDS_kwVboWrapper)
  kwVboWrapper() = default;
  void userRelease() override;
  uint32_t _glVertexBufferObject = 0;  // the buffer name, 0 when none
  uint32_t _size = 0;                  // bytes allocated in it
  uint32_t _drawType = 0;              // GL_STATIC_DRAW or GL_DYNAMIC_DRAW
};
KW_GFX_OBJECT_LIST(kwVboWrapperList, kwVboWrapper)

#define KW_FIELDS_kwBaseVertexArray(F)                                                                   \
  F(_cacheFlushSequenceId, kwUnsignedIntMetaField)                                                       \
  F(_vertexCount, kwUnsignedIntMetaField)                                                                \
  F(_vertexCountArray, kwRawRefMetaField, kwNotPersistent())                                             \
  F(_vertexCounts, kwUnsignedIntMetaField)                                                               \
  F(_format, kwObjectRefMetaField, kwRefersTo<kwVertexFormat>())                                         \
  F(_primitiveType, kwEnumMetaField, kwEnumOf{&KW_GFX_DRAW_getMetaEnum})                                 \
  F(_packData, kwMemoryRefMetaField, kwElementsOf<Core::kwUnsignedCharMetaField>(), kwDestruct())        \
  F(_size, kwUnsignedIntMetaField)                                                                       \
  F(_buffer, kwObjectRefMetaField, kwRefersTo<kwVertexBuffer>())                                         \
  F(_platformBuffer, kwRawRefMetaField, kwNotPersistent())                                               \
  F(_softwareBlendedArray, kwObjectRefMetaField, kwRefersTo<kwVertexArray>(), kwNotCounted())            \
  F(_softwareBlendedSequenceId, kwUnsignedIntMetaField)                                                  \
  F(_skinned, kwBoolMetaField)                                                                           \
  F(_transient, kwBoolMetaField)                                                                         \
  F(_discardGeometry, kwStaticMetaField, KW_GFX_STATIC(kwBaseVertexArray, _discardGeometry, kwBoolMetaField))

class kwBaseVertexArray : public Core::kwObject {
  KW_CLASS(kwBaseVertexArray, Core::kwObject, KW_FIELDS_kwBaseVertexArray)
  kwBaseVertexArray() = default;
  uint32_t _cacheFlushSequenceId = 0;  // the cache-flush counter when the data was last written
  uint32_t _vertexCount = 0;           // sum of the strip counts
  unsigned* _vertexCountArray = nullptr;  // the caller's or the buffer's counts (not owned; not saved)
  uint32_t _vertexCounts = 0;          // strips
  kwVertexFormat* _format = nullptr;   // counted; always of the running platform
  int _primitiveType = 0;              // KW_GFX_DRAW
  Core::kwMemory _packData;            // one word per fixed-point element (owned)
  uint32_t _size = 0;                  // bytes of vertex data
  kwVertexBuffer* _buffer = nullptr;   // counted; the source buffer, if any
  uint8_t* _platformBuffer = nullptr;  // the CPU copy (buffer memory or dynamic space), or null; not saved
  kwVertexArray* _softwareBlendedArray = nullptr;  // not counted
  uint32_t _softwareBlendedSequenceId = 0;         // frame its blended copy was made in
  bool _skinned = false;
  bool _transient = false;
  // "Gfx/@discardGeometry", read when the class registers.
  inline static bool _discardGeometry = false;
};

#define KW_FIELDS_kwVertexArray(F)                                                                           \
  F(_arrayObject, kwUnsignedIntMetaField, kwNotPersistent())                                                 \
  F(_bufferObject, kwObjectRefMetaField, kwRefersTo<kwVboWrapper>(), kwNotCounted())                         \
  F(_blendIndexCount, kwUnsignedShortMetaField)                                                              \
  F(_bufferOffset, kwUnsignedIntMetaField)                                                                   \
  F(_maxActiveAttributes, kwStaticMetaField, KW_GFX_STATIC(kwVertexArray, _maxActiveAttributes, kwIntMetaField)) \
  F(_invalidArrayObject, kwStaticMetaField, KW_GFX_STATIC(kwVertexArray, _invalidArrayObject, kwIntMetaField))

// The OpenGL ES vertex array.
class kwVertexArray : public kwBaseVertexArray {
  KW_CLASS(kwVertexArray, kwBaseVertexArray, KW_FIELDS_kwVertexArray)
  kwVertexArray() = default;

  int configure(unsigned* counts, unsigned stripCount, kwVertexFormat* format, KW_GFX_DRAW primitiveType);
  int configure(unsigned vertexCount, kwVertexFormat* format, KW_GFX_DRAW primitiveType);
  int loadFromBuffer(kwVertexBuffer* buffer);
  void setPlatformBuffer(uint8_t* data);
  int lock(kwVertexLock& out, kwVertexLock::LockingType type);
  void unlock(kwVertexLock& lock);
  int createBufferObject();
  void releaseBufferObject();
  int upload();
  // Binds the format's elements to the attribute locations of their usage
  // in the buffer bound now (with programmable support only).
  void setAttributePointers();
  void release();

  uint32_t _arrayObject = 0;              // OpenGL ES vertex array object, 0 when none
  kwVboWrapper* _bufferObject = nullptr;  // not counted: owned (loaded arrays) or pooled (transient)
  uint16_t _blendIndexCount = 0;          // bones per vertex of the format
  uint32_t _bufferOffset = 0;             // offset of the data in the shared dynamic buffer object
  inline static int _maxActiveAttributes = 0;  // GL_MAX_VERTEX_ATTRIBS, asked once
  inline static int _invalidArrayObject = 0;   // the empty vertex array object bound after draws
};
KW_GFX_OBJECT_POOL(kwVertexArrayPool, kwVertexArray)

#define KW_FIELDS_kwBaseIndexArray(F)                                                                    \
  F(_indexCount, kwUnsignedIntMetaField)                                                                 \
  F(_indexCountArray, kwRawRefMetaField, kwNotPersistent())                                              \
  F(_indexCounts, kwUnsignedIntMetaField)                                                                \
  F(_format, kwObjectRefMetaField, kwRefersTo<kwIndexFormat>())                                          \
  F(_primitiveType, kwEnumMetaField, kwEnumOf{&KW_GFX_DRAW_getMetaEnum})                                 \
  F(_size, kwUnsignedIntMetaField)                                                                       \
  F(_buffer, kwObjectRefMetaField, kwRefersTo<kwIndexBuffer>())                                          \
  F(_platformBuffer, kwRawRefMetaField, kwNotPersistent())                                               \
  F(_vertexFormat, kwStructMetaField, kwStructOf<kwVertexFormat*>(), kwNotPersistent())                  \
  F(_discardGeometry, kwStaticMetaField, KW_GFX_STATIC(kwBaseIndexArray, _discardGeometry, kwBoolMetaField))

class kwBaseIndexArray : public Core::kwObject {
  KW_CLASS(kwBaseIndexArray, Core::kwObject, KW_FIELDS_kwBaseIndexArray)
  kwBaseIndexArray() = default;
  uint32_t _indexCount = 0;               // restart entries not counted
  unsigned* _indexCountArray = nullptr;   // not owned; not saved
  uint32_t _indexCounts = 0;              // strips
  kwIndexFormat* _format = nullptr;       // counted; always of the running platform
  int _primitiveType = 0;                 // KW_GFX_DRAW
  uint32_t _size = 0;                     // bytes of index data
  kwIndexBuffer* _buffer = nullptr;       // counted
  uint8_t* _platformBuffer = nullptr;     // the data while it is uploaded; not saved
  // The vertex format the indices address: a plain pointer (not counted),
  // a host word that is never written to files.
  kwVertexFormat* _vertexFormat = nullptr;
  inline static bool _discardGeometry = false;  // its own, apart from the vertex array's
};

#define KW_FIELDS_kwIndexArray2(F) F(_bufferObject, kwUnsignedIntMetaField, kwDefault(0xFFFFFFFFu))

// The OpenGL ES index array.
class kwIndexArray2 : public kwBaseIndexArray {
  KW_CLASS(kwIndexArray2, kwBaseIndexArray, KW_FIELDS_kwIndexArray2)
  kwIndexArray2() = default;

  int configure(unsigned* counts, unsigned stripCount, kwIndexFormat* format, KW_GFX_DRAW primitiveType,
                kwVertexFormat* vertexFormat);
  int loadFromBuffer(kwIndexBuffer* buffer);
  int createBufferObject();
  int upload();
  void deleteBufferObject();
  void release();

  uint32_t _bufferObject = 0xFFFFFFFFu;  // element buffer name, all ones when none
};
KW_GFX_OBJECT_POOL(kwIndexArrayPool, kwIndexArray2)

// The blended copies of skinned arrays made this frame.
KW_GFX_DATA_LIST(kwCachedBlendedVertexArrayList, kwCachedBlendedVertexArray)

}  // namespace Gfx
