#pragma once

#include <cstdint>

#include "gfx/device/vertex_buffer.h"
#include "math/matrix44.h"
#include "render/attrs/attr.h"

// The attribute that draws: a vertex buffer and an optional index buffer,
// drawn through device arrays made on first use and cached on the buffers
// (every attribute sharing a buffer shares its array, counted by the
// buffer's `_vertexArrayRefCount` / `_indexArrayRefCount`).
//
// `_primitiveCount`: 0 draws everything (computed), -1 nothing, n > 0 that
// many primitives.
//
// Geometry from files is checked where it is used: an index at or past the
// vertex count is reported and the operation refused (the geometry stays as
// it was), and a draw whose arrays cannot be made draws nothing.

namespace Gfx {
class kwVertexArray;
class kwIndexArray2;
}  // namespace Gfx

namespace Attrs {

#define KW_FIELDS_kwGeometryAttr(F)                                                                                \
  F(_vertexBuffer, kwObjectRefMetaField, kwRefersTo<Gfx::kwVertexBuffer>())                                         \
  F(_indexBuffer, kwObjectRefMetaField, kwRefersTo<Gfx::kwIndexBuffer>())                                           \
  F(_offset, kwUnsignedIntMetaField)                                                                                \
  F(_primitiveCount, kwIntMetaField)                                                                                \
  F(_vertexArray, kwRawRefMetaField, kwNotPersistent(), kwShallowCopy{3}, kwDeepCopy{3})                            \
  F(_indexArray, kwRawRefMetaField, kwNotPersistent(), kwShallowCopy{3}, kwDeepCopy{3})                             \
  F(_isDynamic, kwBoolMetaField, kwNotPersistent())                                                                 \
  F(_preloadGeometry, kwStaticMetaField, KW_GFX_STATIC(kwGeometryAttr, _preloadGeometry, kwBoolMetaField))

class kwGeometryAttr : public kwDrawableAttr {
  KW_CLASS(kwGeometryAttr, kwDrawableAttr, KW_FIELDS_kwGeometryAttr)
  kwGeometryAttr() = default;

  void apply(Gfx::kwVisualContext* vc) override;
  void reset() override;
  void setup(Gfx::kwVisualContext* vc) override;
  // Operations of this class, in slot order.
  // Converts the buffers for the platform with that index.
  virtual void convertForPlatform(int platform);
  // Moves the vertex buffer to the platform format and the index buffer to
  // the platform's index layout (each unchanged when already there).
  virtual void convertForPlatformDescriptor(Gfx::kwVertexFormatPlatform* platform, int platformIndex);
  // Replaces indexed geometry by one vertex per index; 0, or 1 (reported,
  // geometry unchanged) when an index lies outside the vertices or the
  // buffers cannot be read or made.
  virtual int expandIndices();

  void userRelease() override;
  void onFileLoaded() override;

  // Stores the buffer, rebuilds the index buffer for a new vertex format
  // and resets the device arrays.
  void setVertexBuffer(Gfx::kwVertexBuffer* buffer);
  void setIndexBuffer(Gfx::kwIndexBuffer* buffer);
  // A device array given from outside (not counted; a transient one is not
  // released by the attribute).
  void setVertexArray(Gfx::kwVertexArray* array);
  void setPrimitiveCount(int n) { _primitiveCount = n < 1 ? -1 : n; }
  int getPrimitiveCount() const;
  int getPrimitiveType() const;
  unsigned getVertexCount() const;
  unsigned getStripCount() const;
  unsigned getVertexStripCount() const;
  // Transforms positions as points and normals, binormals and tangents by
  // the inverse transpose (normalised); skinned vertices are left alone.
  void transformVertices(const Math::kwMatrix44f& matrix);

  Gfx::kwVertexBuffer* _vertexBuffer = nullptr;  // counted
  Gfx::kwIndexBuffer* _indexBuffer = nullptr;    // counted; null: not indexed
  uint32_t _offset = 0;                          // first element drawn
  int _primitiveCount = 0;
  Gfx::kwVertexArray* _vertexArray = nullptr;    // not counted: the buffer's cache or the giver's
  Gfx::kwIndexArray2* _indexArray = nullptr;     // not counted: the index buffer's cache
  bool _isDynamic = false;                       // _vertexArray was given from outside
  static inline bool _preloadGeometry = false;   // "Sg/@preloadGeometry", read at registration

 private:
  // Indexes at the old index buffer's width read into a replacement built
  // for `buffer`'s format; false (reported) when an index lies outside it.
  bool rebuildIndexBuffer(Gfx::kwVertexBuffer* buffer);
};

KW_GFX_OBJECT_POOL(kwGeometryAttrPool, kwGeometryAttr)

// Reads the index entry at `at` of `size` bytes (1, 2 or 4), little-endian.
uint32_t kwReadIndex(const uint8_t* at, int size);
void kwWriteIndex(uint8_t* at, int size, uint32_t value);

}  // namespace Attrs
