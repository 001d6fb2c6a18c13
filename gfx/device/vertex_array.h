#pragma once

#include <cstdint>

#include "core/object/containers/memory_block.h"
#include "core/object/containers/typed_data_list.h"
#include "gfx/device/gfx_containers.h"
#include "gfx/device/gfx_enums.h"
#include "gfx/device/vertex_buffer.h"
#include "gfx/device/vertex_format.h"

// Vertex and index arrays (the device's pooled forms of vertex and index
// buffers), the buffer-object wrapper and the list of blended copies.
//
// First form: registered with the fields the class registration names;
// the buffer-object step adds their GL state, the binding and the dynamic
// geometry, and the drawing step the blended copies' records.

namespace Gfx {

class kwVertexArray;

#define KW_FIELDS_kwVboWrapper(F) F(_glName, kwUnsignedIntMetaField, kwNotPersistent())

class kwVboWrapper : public Core::kwObject {
  KW_CLASS(kwVboWrapper, Core::kwObject, KW_FIELDS_kwVboWrapper)
  kwVboWrapper() = default;
  uint32_t _glName = 0;  // the GL buffer object, 0 when none
};
KW_GFX_OBJECT_LIST(kwVboWrapperList, kwVboWrapper)

#define KW_FIELDS_kwBaseVertexArray(F)                                                                   \
  F(_format, kwObjectRefMetaField, kwRefersTo<kwVertexFormat>())                                         \
  F(_primitiveType, kwEnumMetaField, kwEnumOf{&KW_GFX_DRAW_getMetaEnum})                                 \
  F(_packData, kwMemoryRefMetaField, kwElementsOf<Core::kwUnsignedCharMetaField>(), kwDestruct())        \
  F(_buffer, kwObjectRefMetaField, kwRefersTo<kwVertexBuffer>())                                         \
  F(_softwareBlendedArray, kwObjectRefMetaField, kwRefersTo<kwVertexArray>(), kwNotCounted())            \
  F(_discardGeometry, kwStaticMetaField, KW_GFX_STATIC(kwBaseVertexArray, _discardGeometry, kwBoolMetaField))

class kwBaseVertexArray : public Core::kwObject {
  KW_CLASS(kwBaseVertexArray, Core::kwObject, KW_FIELDS_kwBaseVertexArray)
  kwBaseVertexArray() = default;
  kwVertexFormat* _format = nullptr;
  int _primitiveType = 0;  // KW_GFX_DRAW
  Core::kwMemory _packData;
  kwVertexBuffer* _buffer = nullptr;
  kwVertexArray* _softwareBlendedArray = nullptr;  // not counted
  // "Gfx/@discardGeometry", read when the class registers.
  inline static bool _discardGeometry = false;
};

#define KW_FIELDS_kwVertexArray(F)                                                                           \
  F(_maxActiveAttributes, kwStaticMetaField, KW_GFX_STATIC(kwVertexArray, _maxActiveAttributes, kwIntMetaField)) \
  F(_invalidArrayObject, kwStaticMetaField, KW_GFX_STATIC(kwVertexArray, _invalidArrayObject, kwIntMetaField))   \
  F(_bufferObject, kwObjectRefMetaField, kwRefersTo<kwVboWrapper>(), kwNotCounted())

class kwVertexArray : public kwBaseVertexArray {
  KW_CLASS(kwVertexArray, kwBaseVertexArray, KW_FIELDS_kwVertexArray)
  kwVertexArray() = default;
  inline static int _maxActiveAttributes = 0;
  inline static int _invalidArrayObject = 0;
  kwVboWrapper* _bufferObject = nullptr;  // not counted
};
KW_GFX_OBJECT_POOL(kwVertexArrayPool, kwVertexArray)

#define KW_FIELDS_kwBaseIndexArray(F)                                                                    \
  F(_format, kwObjectRefMetaField, kwRefersTo<kwIndexFormat>())                                          \
  F(_primitiveType, kwEnumMetaField, kwEnumOf{&KW_GFX_DRAW_getMetaEnum})                                 \
  F(_buffer, kwObjectRefMetaField, kwRefersTo<kwIndexBuffer>())                                          \
  F(_vertexFormat, kwStructMetaField, kwStructSize{4, 4})                                                \
  F(_discardGeometry, kwStaticMetaField, KW_GFX_STATIC(kwBaseIndexArray, _discardGeometry, kwBoolMetaField))

class kwBaseIndexArray : public Core::kwObject {
  KW_CLASS(kwBaseIndexArray, Core::kwObject, KW_FIELDS_kwBaseIndexArray)
  kwBaseIndexArray() = default;
  kwIndexFormat* _format = nullptr;
  int _primitiveType = 0;  // KW_GFX_DRAW
  kwIndexBuffer* _buffer = nullptr;
  uint32_t _vertexFormat = 0;  // plain 4-byte struct
  inline static bool _discardGeometry = false;  // its own, apart from the vertex array's
};

#define KW_FIELDS_kwIndexArray2(F) F(_bufferObject, kwUnsignedIntMetaField, kwDefault(0xFFFFFFFFu))

class kwIndexArray2 : public kwBaseIndexArray {
  KW_CLASS(kwIndexArray2, kwBaseIndexArray, KW_FIELDS_kwIndexArray2)
  kwIndexArray2() = default;
  uint32_t _bufferObject = 0xFFFFFFFFu;
};
KW_GFX_OBJECT_POOL(kwIndexArrayPool, kwIndexArray2)

// A blended copy of a skinned vertex array made this frame (host record:
// native pointers).
struct kwCachedBlendedVertexArray {
  kwVertexArray* source = nullptr;
  kwVertexArray* blended = nullptr;
  uint64_t tag = 0;
};
KW_GFX_DATA_LIST(kwCachedBlendedVertexArrayList, kwCachedBlendedVertexArray)

}  // namespace Gfx
