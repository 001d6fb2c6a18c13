#pragma once

#include <cstdint>

#include "core/object/containers/memory_block.h"
#include "gfx/device/gfx_enums.h"
#include "gfx/device/vertex_format.h"

// Vertex and index buffers and the index formats.
//
// First form: registered with the fields the class registration names;
// the buffer step adds the counts, locks, conversions and the built-in
// index formats.

namespace Gfx {

class kwVertexArray;
class kwIndexArray2;

#define KW_FIELDS_kwVertexBuffer(F)                                                                              \
  F(_vertexCountArray, kwMemoryRefMetaField, kwElementsOf<Core::kwUnsignedIntMetaField>(), kwDestruct())         \
  F(_packData, kwMemoryRefMetaField, kwElementsOf<Core::kwUnsignedCharMetaField>(), kwDestruct())                \
  F(_format, kwObjectRefMetaField, kwRefersTo<kwVertexFormat>())                                                 \
  F(_primitiveType, kwEnumMetaField, kwEnumOf{&KW_GFX_DRAW_getMetaEnum})                                         \
  F(_vertexArray, kwObjectRefMetaField, kwRefersTo<kwVertexArray>(), kwNotCounted(), kwNotPersistent(), kwDeepCopy{1}) \
  F(_vertexArrayRefCount, kwIntMetaField, kwNotPersistent())

class kwVertexBuffer : public Core::kwObject {
  KW_CLASS(kwVertexBuffer, Core::kwObject, KW_FIELDS_kwVertexBuffer)
  kwVertexBuffer() = default;
  Core::kwMemory _vertexCountArray;
  Core::kwMemory _packData;
  kwVertexFormat* _format = nullptr;
  int _primitiveType = 0;  // KW_GFX_DRAW
  kwVertexArray* _vertexArray = nullptr;  // not counted, not saved
  int _vertexArrayRefCount = 0;
};

class kwIndexFormat;

#define KW_FIELDS_kwIndexBuffer(F)                                                                           \
  F(_indexCountArray, kwMemoryRefMetaField, kwElementsOf<Core::kwUnsignedIntMetaField>(), kwDestruct())      \
  F(_format, kwObjectRefMetaField, kwRefersTo<kwIndexFormat>(), kwDeepCopy{1})                               \
  F(_primitiveType, kwEnumMetaField, kwEnumOf{&KW_GFX_DRAW_getMetaEnum})                                     \
  F(_vertexFormat, kwObjectRefMetaField, kwRefersTo<kwVertexFormat>())                                       \
  F(_indexArray, kwObjectRefMetaField, kwRefersTo<kwIndexArray2>(), kwNotCounted(), kwNotPersistent())       \
  F(_indexArrayRefCount, kwIntMetaField, kwNotPersistent())

class kwIndexBuffer : public Core::kwObject {
  KW_CLASS(kwIndexBuffer, Core::kwObject, KW_FIELDS_kwIndexBuffer)
  kwIndexBuffer() = default;
  Core::kwMemory _indexCountArray;
  kwIndexFormat* _format = nullptr;  // shared on full copy
  int _primitiveType = 0;
  kwVertexFormat* _vertexFormat = nullptr;
  kwIndexArray2* _indexArray = nullptr;  // not counted, not saved
  int _indexArrayRefCount = 0;
};

#define KW_FIELDS_kwIndexFormat(F)                                                                        \
  F(_indexType, kwEnumMetaField, kwEnumOf{&KW_INDEX_TYPE_getMetaEnum}, kwDefault(int{KW_INDEX_TYPE_INT16})) \
  F(_platform, kwEnumMetaField, kwEnumOf{&KW_GFX_PLATFORM_getMetaEnum})                                   \
  F(_alignment, kwIntMetaField, kwDefault(4))                                                             \
  F(_dynamic, kwBoolMetaField, kwDefault(true))

class kwIndexFormat : public Core::kwObject {
  KW_CLASS(kwIndexFormat, Core::kwObject, KW_FIELDS_kwIndexFormat)
  kwIndexFormat() = default;
  int _indexType = KW_INDEX_TYPE_INT16;
  int _platform = KW_GFX_PLATFORM_DEFAULT;
  int _alignment = 4;
  bool _dynamic = true;
};

}  // namespace Gfx
