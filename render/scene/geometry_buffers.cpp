/*
 * Batches boxes into a locked vertex buffer and hands them out as a small attribute tree.
 * configure() sets the vertex format and primitive type, addBox() and addCorners() reserve room
 * through begin() and write at shared iterators, and flush() wraps the buffer in geometry and
 * returns the tree. A non-null _vertexBuffer marks an open batch: begin() opens it, flush() or
 * userRelease() closes it. Without a vertex format begin() fails.
 */
#include "render/scene/geometry_buffers.h"

#include <cmath>
#include <cstring>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "gfx/device/vertex_buffer.h"
#include "math/vec4.h"
#include "render/attrs/geometry_attr.h"

using namespace Core;

namespace Sg {

namespace {

// Corner numbers follow addBox(): bit 2 set is +x, bit 1 +y, bit 0 +z. Six indices make a face,
// wound so that the cross product in addCorners() points outward. The +z face comes first because
// cornersOnly draws just those six.
constexpr uint8_t kTriangleIndices[36] = {1, 5, 3, 7, 3, 5, 0, 2, 4, 6, 4, 2, 0, 1, 2, 3, 2, 1,
                                          4, 6, 5, 7, 5, 6, 2, 3, 6, 7, 6, 3, 0, 4, 1, 5, 1, 4};
// The first eight indices outline the +z face, which is all cornersOnly uses.
constexpr uint8_t kLineIndices[24] = {1, 5, 5, 7, 7, 3, 3, 1, 0, 4, 4, 6, 6, 2, 2, 0, 1, 0, 5, 4, 7, 6, 3, 2};

template <class T>
T* makeIn(kwMemoryPool* pool) {
  return static_cast<T*>(T::getClassMetaSafe()->createInstance(pool));
}

// A new set of the class holding every attribute of the old one.
template <class T>
T* carryOver(T* old, kwMemoryPool* pool) {
  T* set = makeIn<T>(pool);
  if (set == nullptr) return nullptr;
  if (old != nullptr && old->_attributes != nullptr && set->_attributes != nullptr) {
    // Attributes are shared by pointer; children are not carried over, so a batch starts without
    // earlier geometry.
    for (int i = 0; i < old->_attributes->getCount(); ++i) set->_attributes->append(old->_attributes->getAt(i));
  }
  return set;
}

void put(Gfx::kwVertexElementAccessor& it, const Math::kwVec4f& value) {
  if (it._data == nullptr || it._pack == nullptr) return;
  it._pack(value, it._data);
  it._data += it._stride;
}

}  // namespace

void kwGeometryBuffer::configure(Gfx::KW_GFX_DRAW primitiveType) {
  Gfx::kwVertexElement elements[4];
  elements[0]._type = Gfx::KW_VERTEX_TYPE_FLOAT3;
  elements[0]._usage = Gfx::KW_VERTEX_USAGE_POSITION;
  elements[1]._type = Gfx::KW_VERTEX_TYPE_FLOAT3;
  elements[1]._usage = Gfx::KW_VERTEX_USAGE_NORMAL;
  elements[2]._type = Gfx::KW_VERTEX_TYPE_UBYTE4N_COLOR;
  elements[2]._usage = Gfx::KW_VERTEX_USAGE_COLOR;
  auto* format = makeIn<Gfx::kwVertexFormat>(getMemoryPool());
  if (format != nullptr && format->setElements(elements) == Keel::kSuccess) {
    format->setPlatform(Gfx::kwGetGfxPlatform());
    kwObjectReplaceRef(_vertexFormat, format);
    _vertexFormat = format;
  }
  kwObjectRelease(format);
  _primitiveType = primitiveType;
}

// Reserves n vertices: 0 on success, 1 with nothing reserved. An open buffer never grows: with
// capacity 100 and 80 used, n = 36 fails because only 20 remain, until flush() closes the batch.
int kwGeometryBuffer::begin(int n) {
  if (_vertexBuffer == nullptr) {
    _positionIterator = _colorIterator = _uvIterator = _normalIterator = Gfx::kwVertexElementAccessor();
    _positionIteratorBegin = _colorIteratorBegin = _uvIteratorBegin = _normalIteratorBegin = _positionIterator;
    kwMemoryPool* pool = getMemoryPool();
    // Fresh sets for each batch keep new geometry out of the tree an earlier flush() returned.
    if (kwAttrSet* root = carryOver(_rootNode, pool)) {
      kwObjectRelease(_rootNode);
      _rootNode = root;
    }
    if (kwOverrideAttrSet* over = carryOver(_overrideAttrs, pool)) {
      kwObjectRelease(_overrideAttrs);
      _overrideAttrs = over;
    }
    if (n > _vertexCapacity) _vertexCapacity = n;
    _vertexCount = 0;
    _vertexLock = Gfx::kwVertexLock();
    auto* buffer = makeIn<Gfx::kwVertexBuffer>(pool);
    if (buffer != nullptr && _vertexFormat != nullptr && _vertexCapacity >= 0) {
      const size_t size = buffer->configure(static_cast<unsigned>(_vertexCapacity), _vertexFormat,
                                            static_cast<Gfx::KW_GFX_DRAW>(_primitiveType));
      buffer->allocateData(size);
    }
    _vertexBuffer = buffer;  // the creation reference
    // A stream the format lacks, or any stream after a failed lock, keeps its reset iterator, and
    // writes to it are skipped.
    if (_vertexBuffer != nullptr && _vertexFormat != nullptr &&
        _vertexBuffer->lock(_vertexLock, Gfx::kwVertexLock::kLockWrite) == 0) {
      if (_vertexFormat->hasUsage(Gfx::KW_VERTEX_USAGE_POSITION))
        _positionIterator = _vertexLock.begin(Gfx::KW_VERTEX_USAGE_POSITION, 0);
      if (_vertexFormat->hasUsage(Gfx::KW_VERTEX_USAGE_TEXCOORD))
        _uvIterator = _vertexLock.begin(Gfx::KW_VERTEX_USAGE_TEXCOORD, 0);
      if (_vertexFormat->hasUsage(Gfx::KW_VERTEX_USAGE_COLOR))
        _colorIterator = _vertexLock.begin(Gfx::KW_VERTEX_USAGE_COLOR, 0);
      if (_vertexFormat->hasUsage(Gfx::KW_VERTEX_USAGE_NORMAL))
        _normalIterator = _vertexLock.begin(Gfx::KW_VERTEX_USAGE_NORMAL, 0);
      _positionIteratorBegin = _positionIterator;
      _colorIteratorBegin = _colorIterator;
      _uvIteratorBegin = _uvIterator;
      _normalIteratorBegin = _normalIterator;
    }
  }
  int result = 1;
  if (_vertexLock.hasData() && n > 0 && _vertexCapacity - _vertexCount >= n) {
    _vertexCount += n;
    result = 0;
  }
  _lastBeginResult = result == 0;
  return result;
}

// h is half the edge: with c at the origin and h = 1, corner 5 (binary 101) is (1, -1, 1).
void kwGeometryBuffer::addBox(const Math::kwVec3f& c, float h, const Math::kwMatrix44f& matrix, const float colour[4]) {
  Math::kwVec3f corners[8];
  for (int i = 0; i < 8; ++i) {
    corners[i] = Math::kwVec3f((i & 4) != 0 ? c.x + h : c.x - h, (i & 2) != 0 ? c.y + h : c.y - h,
                               (i & 1) != 0 ? c.z + h : c.z - h);
  }
  addCorners(corners, matrix, colour, false);
}

void kwGeometryBuffer::writeVertex(const Math::kwVec3f& p, const uint8_t* packedColour, const Math::kwVec3f& n) {
  put(_positionIterator, Math::kwVec4f(p.x, p.y, p.z, 1.0f));
  if (_colorIterator._data != nullptr) {
    // Capped at 16 bytes, the size of the packed array addCorners() passes.
    std::memcpy(_colorIterator._data, packedColour, _colorIterator._size < 16 ? _colorIterator._size : 16);
    _colorIterator._data += _colorIterator._stride;
  }
  put(_normalIterator, Math::kwVec4f(n.x, n.y, n.z, 0.0f));
}

// With cornersOnly just the +z face is drawn and the matrix is ignored, the corners being used as
// given. All eight are still copied and must be readable.
void kwGeometryBuffer::addCorners(const Math::kwVec3f cornersIn[8], const Math::kwMatrix44f& matrix,
                                  const float colour[4], bool cornersOnly) {
  int count = 0;
  const uint8_t* indices = nullptr;
  if (_primitiveType == Gfx::KW_GFX_DRAW_LINES) {
    count = cornersOnly ? 8 : 24;
    indices = kLineIndices;
  } else if (_primitiveType == Gfx::KW_GFX_DRAW_TRIANGLES) {
    count = cornersOnly ? 6 : 36;
    indices = kTriangleIndices;
  } else {
    return;
  }
  // The whole count is reserved before the first write, so a box that doesn't fit leaves no
  // partial vertices behind.
  if (begin(count) != 0) return;
  Math::kwVec3f corners[8];
  for (int i = 0; i < 8; ++i) corners[i] = cornersIn[i];
  if (!cornersOnly) matrix.transformPoints(corners, corners, 8);
  uint8_t packed[16] = {};
  if (_colorIterator._pack != nullptr) {
    _colorIterator._pack(Math::kwVec4f(colour[0], colour[1], colour[2], colour[3]), packed);
  }
  if (_primitiveType == Gfx::KW_GFX_DRAW_TRIANGLES) {
    for (int t = 0; t < count; t += 3) {
      const Math::kwVec3f& p0 = corners[indices[t]];
      const Math::kwVec3f& p1 = corners[indices[t + 1]];
      const Math::kwVec3f& p2 = corners[indices[t + 2]];
      const float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
      const float bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
      Math::kwVec3f n(ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx);
      // The tiny term keeps the root above zero, so a collapsed triangle gets a zero normal
      // instead of a division by zero. For corners 1, 5, 3 of an untransformed h = 1 box, (0, 0,
      // 4) becomes (0, 0, 1).
      const float s = 1.0f / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z + 1.1754944e-38f);
      n = Math::kwVec3f(n.x * s, n.y * s, n.z * s);
      for (int k = 0; k < 3; ++k) writeVertex(corners[indices[t + k]], packed, n);
    }
  } else {
    for (int i = 0; i < count; ++i) writeVertex(corners[indices[i]], packed, Math::kwVec3f(0.0f, 0.0f, 0.0f));
  }
}

// Returns the tree with an added reference that the caller must release, or null when either set
// is missing. A batch without a complete primitive adds no geometry.
kwOverrideAttrSet* kwGeometryBuffer::flush() {
  if (_overrideAttrs == nullptr || _rootNode == nullptr) return nullptr;
  _overrideAttrs->appendChild(_rootNode);
  if (_vertexBuffer != nullptr) {
    _vertexBuffer->unlock(_vertexLock);
    const unsigned primitives =
        Gfx::kwGetPrimitiveCount(static_cast<unsigned>(_vertexCount), 1, _primitiveType);
    if (primitives > 0) {
      kwMemoryPool* pool = getMemoryPool();
      auto* geometry = makeIn<kwGeometry>(pool);
      auto* attr = makeIn<Attrs::kwGeometryAttr>(pool);
      if (geometry != nullptr && attr != nullptr) {
        attr->_primitiveCount = static_cast<int>(primitives);
        // The attribute needs its own reference, since the batch gives up its one below.
        kwObjectReplaceRef(attr->_vertexBuffer, _vertexBuffer);
        attr->_vertexBuffer = _vertexBuffer;
        geometry->_attributes->append(attr);
        _rootNode->appendChild(geometry);
      }
      kwObjectRelease(attr);
      kwObjectRelease(geometry);
    }
    kwObjectReleaseAndClear(_vertexBuffer);
    _vertexLock = Gfx::kwVertexLock();
    _positionIterator = _colorIterator = _uvIterator = _normalIterator = Gfx::kwVertexElementAccessor();
    // The next buffer starts at the size used here, 72 vertices after two triangle boxes, unless
    // its first begin() asks for more.
    _vertexCapacity = _vertexCount;
    _vertexCount = 0;
    _lastBeginResult = false;
  }
  kwObjectAddRef(_overrideAttrs);
  return _overrideAttrs;
}

// Vertices not yet flushed are discarded; the buffer is unlocked before its reference goes.
void kwGeometryBuffer::userRelease() {
  if (_vertexBuffer != nullptr) _vertexBuffer->unlock(_vertexLock);
  kwObjectReleaseAndClear(_vertexBuffer);
  kwObject::userRelease();
}

KW_REGISTER_CLASS(kwGeometryBuffer, KW_FIELDS_kwGeometryBuffer)
KW_REGISTER_CLASS(kwDebugGeometryBuffer, KW_NO_FIELDS)

}  // namespace Sg
