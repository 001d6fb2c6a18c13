/*
 * Draws a vertex buffer, indexed or not, through device arrays, and edits that geometry in memory.
 * Control runs from apply to setup, which converts the buffers for the running platform, checks
 * the indices and takes or makes the arrays, and then to the context's draw call. The arrays are
 * state shared through the buffers, and reset gives this attribute's share back. Since setup does
 * nothing while an array is held, a buffer is exchanged only after reset has run, while the old
 * buffer can still be asked for its array. Index data is read through one walker, so the range
 * check, the rebuild and the expansion agree on the strip layout.
 */
#include "render/attrs/geometry_attr.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/object/registration/class_registration.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "gfx/device/gfx_enums.h"
#include "gfx/device/vertex_array.h"
#include "gfx/device/vertex_format.h"
#include "gfx/device/vertex_types.h"
#include "gfx/device/visual_context.h"

using namespace Core;

namespace Attrs {

namespace {

// Runs as the class's post-registration hook. The local starts as false, so without a current
// registry preloading is off.
void readPreloadGeometrySetting() {
  bool preload = false;
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) registry->getBool("Sg/@preloadGeometry", preload);
  kwGeometryAttr::_preloadGeometry = preload;
}

// Walks the entries of a locked index buffer: for each strip the header is
// skipped, every index read (its first entry of the per-vertex group), and
// the restart entry between strips skipped. `visit` gets (destination
// number, index).
template <class Visit>
void forEachIndex(const Gfx::kwIndexArrayLock& lock, Visit visit) {
  // Bytes from one vertex's group of indices to the next; a group size of 0 counts as 1. With
  // 2-byte indices, one per vertex, no header, restart entries and strips of 3 and 4, the first
  // strip is read at bytes 0, 2 and 4, the restart entry at 6 is skipped and the second strip
  // starts at 8.
  const size_t entry = static_cast<size_t>(lock._indexSize) * (lock._indicesPerVertex > 0 ? lock._indicesPerVertex : 1);
  const uint8_t* at = lock._start;
  // Runs on across the strips, so strips of 3 and 4 give the destinations 0 to 2 and 3 to 6.
  unsigned n = 0;
  for (int s = 0; s < lock._stripCount; ++s) {
    at += lock._headerSize;
    for (unsigned i = 0; i < lock._stripCounts[s]; ++i) {
      // Strip counts that promise more than the locked bytes hold end the whole walk, so a visitor
      // may see fewer indices than the counts add up to.
      if (at + lock._indexSize > lock._end) return;
      visit(n++, kwReadIndex(at, lock._indexSize));
      at += entry;
    }
    if (lock._hasRestartIndices != 0 && s + 1 < lock._stripCount) at += entry;
  }
}

// The largest index of the buffer, -1 without indices; false when it
// cannot be locked.
bool largestIndex(Gfx::kwIndexBuffer* buffer, int64_t& largest) {
  // Set before the lock, so a caller that reports a failed lock prints -1. The type is 64 bits
  // wide so that -1 stays distinct from every 32-bit index.
  largest = -1;
  Gfx::kwIndexArrayLock lock;
  if (buffer->lock(lock, 0) != 0) return false;
  forEachIndex(lock, [&](unsigned, uint32_t index) {
    if (static_cast<int64_t>(index) > largest) largest = index;
  });
  buffer->unlock(lock);
  return true;
}

// An array object can exist without memory behind it; either kind of storage is enough for apply
// to draw.
bool hasDeviceStorage(const Gfx::kwVertexArray* array) {
  return array->_bufferObject != nullptr || array->_platformBuffer != nullptr;
}

}  // namespace

KW_REGISTER_CLASS(kwGeometryAttr, KW_FIELDS_kwGeometryAttr, kwPostRegistration{&readPreloadGeometrySetting})
KW_REGISTER_CLASS(kwGeometryAttrPool, KW_NO_FIELDS, kwHolds<kwGeometryAttr>{})

uint32_t kwReadIndex(const uint8_t* at, int size) {
  // Sizes other than 1 and 2 are read as four bytes, so the caller must have that many available.
  // The bytes 0x34 0x12 at size 2 give 0x1234.
  switch (size) {
    case 1:
      return at[0];
    case 2:
      return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8;
    default:
      return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
             static_cast<uint32_t>(at[3]) << 24;
  }
}

// Bytes of the value above `size` are dropped: 70000 written at size 2 reads back as 4464.
void kwWriteIndex(uint8_t* at, int size, uint32_t value) {
  for (int b = 0; b < size && b < 4; ++b) at[b] = static_cast<uint8_t>(value >> (8 * b));
}

// ---- Counts ----

int kwGeometryAttr::getPrimitiveCount() const {
  // The special values come first: -1 gives 0, which makes apply return early, and a positive
  // count is returned without being compared with the geometry. setPrimitiveCount stores -1 for
  // anything below 1, so the computed count belongs to a field left at 0.
  if (_primitiveCount == -1) return 0;
  if (_primitiveCount > 0) return _primitiveCount;
  if (_indexBuffer != nullptr) {
    return static_cast<int>(Gfx::kwGetPrimitiveCount(_indexBuffer->_indexCount, _indexBuffer->getStripCount(), _indexBuffer->_primitiveType));
  }
  if (_vertexBuffer != nullptr) {
    return static_cast<int>(
        Gfx::kwGetPrimitiveCount(_vertexBuffer->_vertexCount, _vertexBuffer->getStripCount(), _vertexBuffer->_primitiveType));
  }
  if (_vertexArray != nullptr) {
    return static_cast<int>(Gfx::kwGetPrimitiveCount(_vertexArray->_vertexCount, _vertexArray->_vertexCounts, _vertexArray->_primitiveType));
  }
  return 0;
}

// Asks the buffers in the same order as getPrimitiveCount, so that the type and the computed count
// given to the draw call describe the same source.
int kwGeometryAttr::getPrimitiveType() const {
  if (_indexBuffer != nullptr) return _indexBuffer->_primitiveType;
  if (_vertexBuffer != nullptr) return _vertexBuffer->_primitiveType;
  if (_vertexArray != nullptr) return _vertexArray->_primitiveType;
  return 0;
}

// Counts stored vertices, not indices: a quad of 4 vertices drawn with 6 indices gives 4.
unsigned kwGeometryAttr::getVertexCount() const {
  if (_vertexBuffer != nullptr) return _vertexBuffer->_vertexCount;
  if (_vertexArray != nullptr) return _vertexArray->_vertexCount;
  return 0;
}

// The strips that are drawn: the index buffer's when there is one, otherwise those of the
// vertices.
unsigned kwGeometryAttr::getStripCount() const {
  if (_indexBuffer != nullptr) return _indexBuffer->getStripCount();
  return getVertexStripCount();
}

unsigned kwGeometryAttr::getVertexStripCount() const {
  if (_vertexBuffer != nullptr) return _vertexBuffer->getStripCount();
  if (_vertexArray != nullptr) return _vertexArray->_vertexCounts;
  return 0;
}

// ---- Device arrays ----

void kwGeometryAttr::setup(Gfx::kwVisualContext* vc) {
  // An array already held, whether made here or given through setVertexArray, ends setup at once;
  // reset has to run before changed buffers are looked at.
  if (_vertexArray != nullptr || _indexArray != nullptr || vc == nullptr) return;
  if (_vertexBuffer == nullptr || _vertexBuffer->_vertexCount == 0 || _vertexBuffer->_format == nullptr) return;
  const int running = Gfx::kwGetGfxPlatform();
  if (_vertexBuffer->_format->getPlatform() != running) convertForPlatform(running);
  // Tested again because the conversion may have changed the buffer's format.
  if (_vertexBuffer->_format == nullptr) return;
  if (_indexBuffer != nullptr) {
    // An index outside the vertices would have the device read past them.
    int64_t largest = -1;
    if (!largestIndex(_indexBuffer, largest) || largest >= static_cast<int64_t>(_vertexBuffer->_vertexCount)) {
      Core::kwReportError("kwGeometryAttr: index %lld is past the %u vertices; the geometry is not drawn.",
                          static_cast<long long>(largest), _vertexBuffer->_vertexCount);
      return;
    }
  }
  // An array cached by another attribute is taken over as it is. For two attributes on one buffer,
  // the first makes the array and raises the count from 0 to 1, and the second finds it and raises
  // it to 2.
  Gfx::kwVertexArray* array = _vertexBuffer->_vertexArray;
  if (array == nullptr) {
    const auto type = static_cast<Gfx::KW_GFX_DRAW>(_indexBuffer != nullptr ? _indexBuffer->_primitiveType : _vertexBuffer->_primitiveType);
    array = vc->createVertexArray(_vertexBuffer->getStripCounts(), _vertexBuffer->getStripCount(), _vertexBuffer->_format, type, false);
    // A nonzero result means the load failed. The array is released and null is cached, so the
    // next setup tries again.
    if (array != nullptr && array->loadFromBuffer(_vertexBuffer) != 0) {
      vc->releaseVertexArray(array);
      array = nullptr;
    }
    _vertexBuffer->_vertexArray = array;
    _vertexBuffer->_vertexArrayRefCount = 0;
  }
  if (array == nullptr) return;
  _vertexArray = array;
  _isDynamic = false;
  ++_vertexBuffer->_vertexArrayRefCount;
  if (_indexBuffer == nullptr) return;
  Gfx::kwIndexArray2* indices = _indexBuffer->_indexArray;
  if (indices == nullptr) {
    // The index array is built against the vertex format as well as the index format, which is why
    // the vertex buffer has to be converted beforehand.
    indices = vc->createIndexArray(_indexBuffer->getStripCounts(), _indexBuffer->getStripCount(), _indexBuffer->_format,
                                   static_cast<Gfx::KW_GFX_DRAW>(_indexBuffer->_primitiveType), _vertexBuffer->_format);
    if (indices != nullptr && indices->loadFromBuffer(_indexBuffer) != 0) {
      vc->releaseIndexArray(indices);
      indices = nullptr;
    }
    _indexBuffer->_indexArray = indices;
    _indexBuffer->_indexArrayRefCount = 0;
  }
  if (indices == nullptr) return;
  _indexArray = indices;
  ++_indexBuffer->_indexArrayRefCount;
}

void kwGeometryAttr::apply(Gfx::kwVisualContext* vc) {
  // With nothing to draw, the method returns before setup, so no arrays are made and the context's
  // current arrays stay set.
  const int count = getPrimitiveCount();
  if (count == 0 || vc == nullptr) return;
  setup(vc);
  if (_vertexArray == nullptr || !hasDeviceStorage(_vertexArray)) {
    // Clears both arrays so that those of an earlier draw do not stay current on the context.
    vc->setVertexArray(nullptr);
    vc->setIndexArray(nullptr);
    return;
  }
  vc->setVertexArray(_vertexArray);
  vc->setIndexArray(_indexArray);
  vc->draw(static_cast<Gfx::KW_GFX_DRAW>(getPrimitiveType()), count, static_cast<int>(_offset));
}

// Gives up the device arrays but keeps the buffers, so the next apply can make or take arrays
// again. Without a current context there is nothing to release them through, and just the pointers
// are dropped.
void kwGeometryAttr::reset() {
  Gfx::kwBaseVisualContext* vc = Gfx::kwBaseVisualContext::getCurrent();
  if (vc == nullptr) {
    _vertexArray = nullptr;
    _indexArray = nullptr;
    return;
  }
  if (_vertexArray != nullptr) {
    Gfx::kwVertexArray* array = _vertexArray;
    _vertexArray = nullptr;
    if (!_isDynamic) {
      // Tells the buffer's cached array, which other attributes may share and which is given back
      // through the buffer, from one set from outside, which is released directly. A transient
      // array gets neither: the attribute merely forgets it.
      if (_vertexBuffer != nullptr && _vertexBuffer->_vertexArray == array) {
        _vertexBuffer->releaseVertexArray();
      } else {
        vc->releaseVertexArray(array);
      }
    }
  }
  _isDynamic = false;
  if (_indexArray != nullptr) {
    Gfx::kwIndexArray2* array = _indexArray;
    _indexArray = nullptr;
    if (_indexBuffer != nullptr && _indexBuffer->_indexArray == array) {
      // Other attributes still use the cached array while the count stays above 0. With two users,
      // the first reset lowers it from 2 to 1 and returns; the second reaches 0, empties the cache
      // and releases the array.
      if (--_indexBuffer->_indexArrayRefCount > 0) return;
      _indexBuffer->_indexArrayRefCount = 0;
      _indexBuffer->_indexArray = nullptr;
    }
    vc->releaseIndexArray(array);
  }
}

void kwGeometryAttr::setVertexArray(Gfx::kwVertexArray* array) {
  _vertexArray = array;
  // Follows the array's own transient flag, so a lasting array given from outside leaves this
  // false and is released by reset.
  _isDynamic = array != nullptr && array->_transient;
}

void kwGeometryAttr::userRelease() {
  // Comes first because reset needs the buffers, which are still referenced here, to give their
  // arrays back.
  reset();
  kwDrawableAttr::userRelease();
}

void kwGeometryAttr::onFileLoaded() {
  kwDrawableAttr::onFileLoaded();
  kwKeepTypedRef(_vertexBuffer, "kwGeometryAttr", "_vertexBuffer");
  kwKeepTypedRef(_indexBuffer, "kwGeometryAttr", "_indexBuffer");
  // Makes the arrays at load time instead of at the first draw. Without a current context setup
  // returns at once and the first apply does the work.
  if (_preloadGeometry) setup(static_cast<Gfx::kwVisualContext*>(Gfx::kwBaseVisualContext::getCurrent()));
}

void kwGeometryAttr::convertForPlatform(int platform) {
  convertForPlatformDescriptor(Gfx::kwGetVertexFormatPlatform(platform), platform);
}

void kwGeometryAttr::convertForPlatformDescriptor(Gfx::kwVertexFormatPlatform* platform, int platformIndex) {
  // A null platform description leaves the vertex buffer as it is; the index buffer is still
  // converted by its index.
  if (_vertexBuffer != nullptr && platform != nullptr) _vertexBuffer->setPlatformFormat(platform);
  if (_indexBuffer != nullptr && (_indexBuffer->_format == nullptr || _indexBuffer->_format->_platform != platformIndex)) {
    _indexBuffer->setPlatform(platformIndex);
  }
}

// ---- Buffers ----

void kwGeometryAttr::setIndexBuffer(Gfx::kwIndexBuffer* buffer) {
  // Has to precede the exchange: reset compares the held array with the old index buffer's cache
  // to lower the right count. The new indices are not checked here but in setup.
  reset();
  Core::kwObjectReplaceRef(_indexBuffer, buffer);
  _indexBuffer = buffer;
}

void kwGeometryAttr::setVertexBuffer(Gfx::kwVertexBuffer* buffer) {
  reset();
  // The index buffer is laid out for one vertex format, so another format needs a rebuild. With an
  // equal format the indices are kept, and setup compares them with the new vertex count. After a
  // refusal the old buffers stay, and the next apply fetches their arrays again.
  if (_indexBuffer != nullptr && buffer != nullptr && _indexBuffer->_vertexFormat != buffer->_format &&
      !rebuildIndexBuffer(buffer)) {
    return;  // reported; the attribute keeps its geometry
  }
  Core::kwObjectReplaceRef(_vertexBuffer, buffer);
  _vertexBuffer = buffer;
}

bool kwGeometryAttr::rebuildIndexBuffer(Gfx::kwVertexBuffer* buffer) {
  Gfx::kwIndexBuffer* old = _indexBuffer;
  int64_t largest = -1;
  // A failed lock passes the range check as if there were no indices; the same lock is tried again
  // below, and its failure there ends the rebuild.
  if (!largestIndex(old, largest)) largest = -1;
  if (largest >= static_cast<int64_t>(buffer->_vertexCount)) {
    Core::kwReportError("kwGeometryAttr: index %lld is past the new buffer's %u vertices; the geometry is kept.",
                        static_cast<long long>(largest), buffer->_vertexCount);
    return false;
  }
  auto* rebuilt = Gfx::kwIndexBuffer::instantiateFromPool(getMemoryPool());
  if (rebuilt == nullptr) return false;
  // Strip counts and index format come from the old buffer, primitive type and vertex format from
  // the new vertices.
  const size_t size = rebuilt->configure(old->getStripCounts(), old->getStripCount(), old->_format,
                                         static_cast<Gfx::KW_GFX_DRAW>(buffer->_primitiveType), buffer->_format);
  Gfx::kwIndexArrayLock from;
  Gfx::kwIndexArrayLock to;
  // The lock is tried last, so when this condition holds no lock is held and releasing the new
  // buffer is enough.
  if (size == 0 || rebuilt->allocateData(size) || old->lock(from, 0) != 0) {
    Core::kwObjectRelease(rebuilt);
    return false;
  }
  if (rebuilt->lock(to, 1) != 0) {
    old->unlock(from);
    Core::kwObjectRelease(rebuilt);
    return false;
  }
  const size_t toEntry = static_cast<size_t>(to._indexSize) * (to._indicesPerVertex > 0 ? to._indicesPerVertex : 1);
  std::vector<uint32_t> indices;
  // Gathered into a flat list because the two buffers may differ in header and group size. The
  // walk yields the first index of each group.
  forEachIndex(from, [&](unsigned, uint32_t index) { indices.push_back(index); });
  uint8_t* at = to._start;
  unsigned n = 0;
  for (int s = 0; s < to._stripCount; ++s) {
    at += to._headerSize;
    // `n` runs on across the strips, and its bound stops the copy when the old buffer held fewer
    // indices than its strip counts promise.
    for (unsigned i = 0; i < to._stripCounts[s] && n < indices.size(); ++i, ++n) {
      // Each index of a vertex's group gets the same value. With 2-byte indices and two per
      // vertex, index 7 is written at bytes 0 and 2 of its 4-byte entry.
      for (unsigned k = 0; k < (to._indicesPerVertex > 0 ? to._indicesPerVertex : 1u); ++k) {
        kwWriteIndex(at + static_cast<size_t>(k) * to._indexSize, to._indexSize, indices[n]);
      }
      at += toEntry;
    }
    if (to._hasRestartIndices != 0 && s + 1 < to._stripCount) at += toEntry;
  }
  rebuilt->unlock(to);
  old->unlock(from);
  Core::kwObjectReplaceRef(_indexBuffer, rebuilt);
  _indexBuffer = rebuilt;
  Core::kwObjectRelease(rebuilt);  // the attribute holds it
  return true;
}

int kwGeometryAttr::expandIndices() {
  if (_indexBuffer == nullptr || _indexBuffer->_indexCount == 0 || _vertexBuffer == nullptr ||
      _vertexBuffer->_format == nullptr) {
    // Having nothing to expand counts as success.
    return 0;
  }
  Gfx::kwVertexBuffer* old = _vertexBuffer;
  Gfx::kwVertexFormat* format = old->_format;
  int64_t largest = -1;
  if (!largestIndex(_indexBuffer, largest) || largest >= static_cast<int64_t>(old->_vertexCount)) {
    Core::kwReportError("kwGeometryAttr: index %lld is past the %u vertices; the indices are not expanded.",
                        static_cast<long long>(largest), old->_vertexCount);
    return 1;
  }
  auto* expanded = Gfx::kwVertexBuffer::instantiateFromPool(old->getMemoryPool());
  if (expanded == nullptr) return 1;
  // The index strips become the vertex strips, which gives one vertex per index. A quad of 4
  // vertices with the indices 0, 1, 2, 2, 1, 3 becomes 6 vertices, of which number 3 is a copy of
  // vertex 2 and number 4 a copy of vertex 1.
  const size_t size = expanded->configure(_indexBuffer->getStripCounts(), _indexBuffer->getStripCount(), format,
                                          static_cast<Gfx::KW_GFX_DRAW>(_indexBuffer->_primitiveType));
  Gfx::kwVertexLock source;
  Gfx::kwVertexLock target;
  Gfx::kwIndexArrayLock indices;
  if (size == 0 || expanded->allocateData(size) != 0 || old->lock(source, Gfx::kwVertexLock::kLockRead) != 0) {
    Core::kwObjectRelease(expanded);
    return 1;
  }
  // The three locks are taken one after another, and each failure undoes those already held before
  // the new buffer is released.
  if (_indexBuffer->lock(indices, 0) != 0) {
    old->unlock(source);
    Core::kwObjectRelease(expanded);
    return 1;
  }
  if (expanded->lock(target, Gfx::kwVertexLock::kLockWrite) != 0) {
    _indexBuffer->unlock(indices);
    old->unlock(source);
    Core::kwObjectRelease(expanded);
    return 1;
  }
  Gfx::kwVertexFormat* targetFormat = expanded->_format;
  const Gfx::kwVertexElement* elements = format->getElements();
  const Gfx::kwVertexElement* targetElements = targetFormat->getElements();
  const int elementCount = format->getElementCount();
  forEachIndex(indices, [&](unsigned destination, uint32_t index) {
    // Keeps the writes inside the target; the source side is covered by the check of the largest
    // index above.
    if (destination >= target._vertexCount) return;
    for (int e = 0; e < elementCount; ++e) {
      // Elements are paired by their position in the two formats and may lie in different streams,
      // so each address is worked out from its own stream's start.
      const uint8_t* from = format->getElementPointer(&elements[e], index, source._streams[elements[e]._stream]);
      uint8_t* to = targetFormat->getElementPointer(&targetElements[e], destination, target._streams[targetElements[e]._stream]);
      // Copies the packed bytes without conversion, using the source type's size for both sides.
      std::memcpy(to, from, Gfx::kwGetVertexTypeSize(elements[e]._type));
    }
  });
  expanded->unlock(target);
  _indexBuffer->unlock(indices);
  old->unlock(source);
  // Comes before the buffers are exchanged, because the held arrays are cached on the old ones.
  // From here on the attribute is not indexed, and the next apply makes an array for the expanded
  // vertices.
  reset();
  Core::kwObjectReleaseAndClear(_indexBuffer);
  Core::kwObjectReplaceRef(_vertexBuffer, expanded);
  _vertexBuffer = expanded;
  Core::kwObjectRelease(expanded);
  return 0;
}

// Works in place on the vertex buffer, so other attributes that share the buffer get the
// transformed vertices too.
void kwGeometryAttr::transformVertices(const Math::kwMatrix44f& matrix) {
  if (_vertexBuffer == nullptr || _vertexBuffer->_format == nullptr ||
      _vertexBuffer->_format->hasUsage(Gfx::KW_VERTEX_USAGE_BLENDINDICES)) {
    return;
  }
  Gfx::kwVertexLock lock;
  if (_vertexBuffer->lock(lock, Gfx::kwVertexLock::kLockReadWrite) != 0) return;
  const unsigned count = lock._vertexCount;
  Gfx::kwVertexElementAccessor positions = lock.begin(Gfx::KW_VERTEX_USAGE_POSITION, 0);
  // Null data means there is no such element to visit; the two conversion functions are needed to
  // go between the stored type and floats.
  if (positions._data != nullptr && positions._unpack != nullptr && positions._pack != nullptr) {
    for (unsigned i = 0; i < count; ++i) {
      uint8_t* at = positions._data + static_cast<size_t>(i) * positions._stride;
      Math::kwVec4f p;
      positions._unpack(p, at);
      const float x = p.x, y = p.y, z = p.z;
      float out[4];
      // A row vector times the matrix with the point's w taken as 1, so row 3 is the translation:
      // with 5, 0, 0 there and an identity above it, the point 1, 2, 3 becomes 6, 2, 3.
      for (int c = 0; c < 4; ++c) out[c] = x * matrix.m[0][c] + y * matrix.m[1][c] + z * matrix.m[2][c] + matrix.m[3][c];
      // Divides by w for projective matrices; a w of practically zero is replaced by 1 to keep the
      // division finite.
      const float w = std::fabs(out[3]) > 1e-30f ? out[3] : 1.0f;
      positions._pack(Math::kwVec4f(out[0] / w, out[1] / w, out[2] / w, 1.0f), at);
    }
  }
  // The normal matrix: the inverse transpose of the upper 3x3.
  Math::kwMatrix44f linear = matrix;
  // Translation and the projective column are cleared because directions must not be moved by
  // them; what is left to invert is the upper 3x3.
  linear.m[3][0] = linear.m[3][1] = linear.m[3][2] = 0.0f;
  linear.m[0][3] = linear.m[1][3] = linear.m[2][3] = 0.0f;
  linear.m[3][3] = 1.0f;
  Math::kwMatrix44f inverse;
  inverse.makeIdentity();
  inverse.invert(linear);
  // Directions go through the inverse transpose so that normals stay perpendicular under uneven
  // scaling. Doubling x turns the normal 0.707, 0.707, 0 into 0.354, 0.707, 0, which normalises to
  // 0.447, 0.894, 0.
  for (int usage : {Gfx::KW_VERTEX_USAGE_NORMAL, Gfx::KW_VERTEX_USAGE_BINORMAL, Gfx::KW_VERTEX_USAGE_TANGENT}) {
    Gfx::kwVertexElementAccessor vectors = lock.begin(usage, 0);
    if (vectors._data == nullptr || vectors._unpack == nullptr || vectors._pack == nullptr) continue;
    for (unsigned i = 0; i < count; ++i) {
      uint8_t* at = vectors._data + static_cast<size_t>(i) * vectors._stride;
      Math::kwVec4f v;
      vectors._unpack(v, at);
      // Row vector times the transpose of the inverse: column c of the
      // result is row c of the inverse dotted with v.
      float out[3];
      for (int c = 0; c < 3; ++c) out[c] = v.x * inverse.m[c][0] + v.y * inverse.m[c][1] + v.z * inverse.m[c][2];
      // The tiny term, the smallest normal float, keeps the square root above zero, so a zero
      // vector stays zero instead of becoming NaN.
      const float scale = 1.0f / std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + 1.17549435e-38f);
      vectors._pack(Math::kwVec4f(out[0] * scale, out[1] * scale, out[2] * scale, 1.0f), at);
    }
  }
  _vertexBuffer->unlock(lock);
}

}  // namespace Attrs
