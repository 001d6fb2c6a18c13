/*
 * Builds vertex data for procedural geometry, one dynamic vertex buffer at a time. The builder
 * turns component flags into a vertex format, takes an attribute from a pool, maps its buffer and
 * fills a helper with one write iterator per element. The helper's begin then picks a writer for
 * those flags, vertices, quads or strip pieces are added, and endGeometry turns the written count
 * into a primitive count and unmaps the buffer. Two attribute pools change places at the visual
 * context's swap callback, so what was handed out stays for one swap and is taken back at the
 * next.
 */
#include "render/scene/procedural_classes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/report.h"
#include "gfx/device/base_visual_context.h"
#include "gfx/device/gfx_enums.h"
#include "gfx/device/vertex_buffer.h"
#include "gfx/device/vertex_types.h"

using namespace Core;

namespace Sg {

namespace {

// The flag table: the element of each component, in bit order.
struct Component {
  uint8_t type;
  uint8_t usage;
  uint8_t usageIndex;
};
// The row number is the bit number, and other code relies on it: the masks 0x20 to 0x100 in
// setVertexFormat, the flag sums in begin and the cases in writeVertexGeneric. Moving a row means
// changing all of these.
constexpr Component kComponents[kProcComponentCount] = {
    {Gfx::KW_VERTEX_TYPE_FLOAT3, Gfx::KW_VERTEX_USAGE_POSITION, 0},
    {Gfx::KW_VERTEX_TYPE_FLOAT3, Gfx::KW_VERTEX_USAGE_NORMAL, 0},
    {Gfx::KW_VERTEX_TYPE_FLOAT3, Gfx::KW_VERTEX_USAGE_TANGENT, 0},
    {Gfx::KW_VERTEX_TYPE_FLOAT3, Gfx::KW_VERTEX_USAGE_BINORMAL, 0},
    {Gfx::KW_VERTEX_TYPE_UBYTE4N_COLOR, Gfx::KW_VERTEX_USAGE_COLOR, 0},
    {Gfx::KW_VERTEX_TYPE_FLOAT2, Gfx::KW_VERTEX_USAGE_TEXCOORD, 0},
    {Gfx::KW_VERTEX_TYPE_HALF2, Gfx::KW_VERTEX_USAGE_TEXCOORD, 0},
    {Gfx::KW_VERTEX_TYPE_FLOAT2, Gfx::KW_VERTEX_USAGE_TEXCOORD, 1},
    {Gfx::KW_VERTEX_TYPE_HALF2, Gfx::KW_VERTEX_USAGE_TEXCOORD, 1},
};

// The base builder is registered as abstract, so its meta object is given a function that names
// the class to instantiate instead.
void installVCBuilder() {
  kwProcGeometryBuilder::getClassMetaSafe()->setInstantiateFunction(&kwVCProcGeometryBuilder::getClassMetaSafe);
}

}  // namespace

// Position is added whether asked for or not. For example, 0x60 becomes 0x61 and then 0x21, since
// the float form of the first texture coordinate displaces the half one. On failure the stored
// flags, primitive type and iterator table keep their former values.
int kwProcGeometryBuilder::setVertexFormat(int primitiveType, uint32_t componentFlags) {
  uint32_t flags = componentFlags | kProcComponentPosition;
  // Of each texture coordinate's two forms the float one wins.
  if ((flags & 0x20u) != 0) flags &= ~0x40u;
  if ((flags & 0x80u) != 0) flags &= ~0x100u;
  // The array has one entry more than there are components, so the entries after the last filled
  // one keep their constructed state.
  Gfx::kwVertexElement elements[kProcComponentCount + 1];
  int n = 0;
  for (int k = 0; k < kProcComponentCount; ++k) {
    if ((flags & (1u << k)) == 0) continue;
    elements[n]._type = kComponents[k].type;
    elements[n]._usage = kComponents[k].usage;
    elements[n]._usageIndex = kComponents[k].usageIndex;
    ++n;
  }
  if (_vertexFormat == nullptr || _vertexFormat->setElements(elements) != Keel::kSuccess ||
      _vertexFormat->setPlatform(Gfx::kwGetGfxPlatform()) != Keel::kSuccess) {
    kwReportError("Procedural geometry: no vertex format for the components 0x%x", componentFlags);
    return 1;
  }
  // (flags as laid out: a texture coordinate given in both forms counts
  // once, so the iterator table matches the format)
  _componentFlags = flags;
  _primitiveType = primitiveType;
  // Maps a component bit to its place among the elements present, or to -1. Flags 0x31 give bit 0
  // index 0, bit 4 index 1 and bit 5 index 2. The count must run in the same bit order as the
  // element loop above.
  int index = 0;
  for (int k = 0; k < kProcComponentCount; ++k) {
    _iteratorIndex[k] = (_componentFlags & (1u << k)) != 0 ? index++ : -1;
  }
  return 0;
}

// Pool 0 hands out attributes and pool 1 holds those of the frame before. An attribute taken from
// pool 0 moves with its pool to place 1 at the first swap and is deallocated at the second, so
// nobody may keep it longer than that.
void kwVCProcGeometryBuilder::swapPools() {
  if (_geometryAttrPool1 != nullptr) _geometryAttrPool1->deallocateAll();
  Attrs::kwGeometryAttrPool* previous = _geometryAttrPool0;
  _geometryAttrPool0 = _geometryAttrPool1;
  _geometryAttrPool1 = previous;
}

int kwVCProcGeometryBuilder::configure(int primitiveType, uint32_t componentFlags, int capacity) {
  if (capacity < 0) capacity = 0;
  if (setVertexFormat(primitiveType, componentFlags) != 0) return 1;
  // Both pools can have attributes with recorded locks, hence twice the capacity of one pool.
  if (_vertexLockTable != nullptr) _vertexLockTable->activate(static_cast<unsigned>(2 * capacity));
  for (Attrs::kwGeometryAttrPool* pool : {_geometryAttrPool0, _geometryAttrPool1}) {
    if (pool != nullptr) pool->setCapacity(capacity);
  }
  if (Gfx::kwBaseVisualContext* vc = Gfx::kwBaseVisualContext::getCurrent()) {
    vc->addSwapCallback(&kwVCProcGeometryBuilder::frameCallback, this);
    _swapContext = vc;
  }
  return 0;
}

// Covers a builder configured before a context was current, or one whose current context has
// changed since. Comparing with the remembered context keeps beginGeometry from adding the
// callback again on each call.
void kwVCProcGeometryBuilder::joinSwapCallbacks() {
  Gfx::kwBaseVisualContext* vc = Gfx::kwBaseVisualContext::getCurrent();
  if (vc == nullptr || _swapContext == vc) return;
  vc->addSwapCallback(&kwVCProcGeometryBuilder::frameCallback, this);
  _swapContext = vc;
}

void kwVCProcGeometryBuilder::setPoolsFixed(bool fixed) {
  for (Attrs::kwGeometryAttrPool* pool : {_geometryAttrPool0, _geometryAttrPool1}) {
    if (pool != nullptr) pool->_fixed = fixed;
  }
}

// The same context test as in beginGeometry, which would return 1 in this state.
bool kwVCProcGeometryBuilder::buildsNothing() const { return Gfx::kwBaseVisualContext::getCurrent() == nullptr; }

// Returns 0 with the buffer mapped and the helper filled, or 1. The out pointer is cleared first,
// so a caller sees null after a failure. A successful call needs a matching endGeometry, which
// does the unmapping.
int kwVCProcGeometryBuilder::beginGeometry(int vertexCount, Attrs::kwGeometryAttr** out,
                                           kwProcGeometryHelper* helper) {
  if (out != nullptr) *out = nullptr;
  if (helper == nullptr || vertexCount <= 0 || _geometryAttrPool0 == nullptr) return 1;
  // Without a visual context nothing draws and no frame swaps the pools:
  // an attribute taken then would never return (one a frame, for ever).
  Gfx::kwBaseVisualContext* vc = Gfx::kwBaseVisualContext::getCurrent();
  if (vc == nullptr) return 1;
  // Without the frame's swap the attributes handed out would never return.
  joinSwapCallbacks();
  Gfx::kwVertexBuffer* buffer = vc->createDynamicVertexBuffer(
      static_cast<unsigned>(vertexCount), _vertexFormat, static_cast<Gfx::KW_GFX_DRAW>(_primitiveType),
      _leavesReserve ? 1u | Gfx::kwBaseVisualContext::kDynamicLeavesReserve : 1u);
  if (buffer == nullptr) return 1;
  Attrs::kwGeometryAttr* attr = _geometryAttrPool0->allocate();
  if (attr == nullptr) {
    buffer->release();
    return 1;
  }
  // The attribute draws the buffer's array (dynamic: only forgotten when
  // the attribute is reset).
  Gfx::kwVertexArray* array = buffer->_vertexArray;
  attr->setVertexBuffer(buffer);
  buffer->release();  // the attribute holds it
  attr->setVertexArray(array);
  Gfx::kwVertexLock lock;
  if (buffer->mapForWrite(lock, Gfx::kwVertexLock::kLockWrite) != 0) {
    buffer->unmap(lock);
    return 1;
  }
  // The lock is filed under the attribute because endGeometry receives only the attribute and must
  // unmap with the lock made here.
  if (_vertexLockTable != nullptr) _vertexLockTable->insert(attr, lock);

  const Gfx::kwVertexElement* elements = lock._format != nullptr ? lock._format->getElements() : nullptr;
  // Without a format the count is -1: the loop that fetches iterators then does not run, and they
  // all stay as constructed.
  int elementCount = elements != nullptr ? lock._format->getElementCount() : -1;
  if (elementCount > kProcComponentCount) elementCount = kProcComponentCount;
  helper->_iteratorCount = elementCount;
  helper->_componentFlags = _componentFlags;
  for (int i = 0; i < kProcComponentCount; ++i) helper->_iterators[i] = Gfx::kwVertexElementAccessor();
  for (int i = 0; i < elementCount; ++i) {
    helper->_iterators[i] = lock.begin(elements[i]._usage, elements[i]._usageIndex);
  }
  std::memcpy(helper->_iteratorIndex, _iteratorIndex, sizeof _iteratorIndex);
  // No writer is set yet, so the helper refuses vertices until its begin has been called.
  helper->_writer = nullptr;
  helper->_first = 0;
  helper->_count = 0;
  helper->_restartPending = false;
  // The limit comes from the lock rather than from the requested vertexCount, so it follows what
  // was really mapped.
  helper->_capacity = static_cast<int>(lock._vertexCount);
  helper->_primitiveType = lock._primitiveType;
  helper->_quadsAsStrips = false;
  if (out != nullptr) *out = attr;
  return 0;
}

// The primitive count follows the vertices written, not those reserved, and includes the extra
// vertices that join strips. A null helper counts as nothing written.
int kwVCProcGeometryBuilder::endGeometry(Attrs::kwGeometryAttr* attr, kwProcGeometryHelper* helper) {
  if (attr == nullptr) return 0;
  const int written = helper != nullptr ? helper->_count : 0;
  attr->setPrimitiveCount(static_cast<int>(Gfx::kwGetPrimitiveCount(
      static_cast<unsigned>(written < 0 ? 0 : written), attr->getStripCount(), attr->getPrimitiveType())));
  Gfx::kwVertexLock lock;
  // The lock must be fetched before the entry is removed, as unmap needs it in between.
  bool found = _vertexLockTable != nullptr && _vertexLockTable->lookup(attr, lock);
  if (attr->_vertexBuffer != nullptr) attr->_vertexBuffer->unmap(lock);
  if (found) found = _vertexLockTable->remove(attr);
  // 0 when the attribute's lock was recorded and is gone, 1 when none was.
  return found ? 0 : 1;
}

void kwVCProcGeometryBuilder::frameCallback(void* user) {
  if (user != nullptr) static_cast<kwVCProcGeometryBuilder*>(user)->swapPools();
}

// The callback was registered with this object's bare address, so it is taken off the context
// before the base class carries on with the release.
void kwVCProcGeometryBuilder::userRelease() {
  Gfx::kwBaseVisualContext* vc = Gfx::kwBaseVisualContext::getCurrent();
  if (vc != nullptr && vc == _swapContext) vc->removeSwapCallback(&kwVCProcGeometryBuilder::frameCallback, this);
  _swapContext = nullptr;
  kwProcGeometryBuilder::userRelease();
}

// ---- The helper record ----

namespace {

constexpr float kFloatMax = 3.4028235e38f;

// Leaves the iterator where it is; moving on is left to advance, once all components of the vertex
// are written. An element without data is skipped.
void put(Gfx::kwVertexElementAccessor& it, const void* data, size_t size) {
  if (it._data != nullptr) std::memcpy(it._data, data, size);
}

// The vertices of a strip piece straight into the elements of position,
// colour, first and (TwoUv) second texture coordinate, the iterators
// moved past them: the repeated last position (join), the first corner's
// position alone (lead), then the corners.
template <bool TwoUv>
void writeStripCorners(Gfx::kwVertexElementAccessor* it, const float* lastPosition, const kwProcStripCorner* corners,
                       int n, bool join, bool lead) {
  uint8_t* position = it[0]._data;
  uint8_t* colour = it[1]._data;
  uint8_t* uv0 = it[2]._data;
  uint8_t* uv1 = TwoUv ? it[3]._data : nullptr;
  const size_t s0 = it[0]._stride;
  const size_t s1 = it[1]._stride;
  const size_t s2 = it[2]._stride;
  const size_t s3 = TwoUv ? it[3]._stride : 0;
  auto step = [&]() {
    position += s0;
    colour += s1;
    uv0 += s2;
    if constexpr (TwoUv) uv1 += s3;
  };
  if (join) {
    std::memcpy(position, lastPosition, 3 * sizeof(float));
    step();
  }
  if (lead) {
    std::memcpy(position, corners[0]._position, 3 * sizeof(float));
    step();
  }
  for (int k = 0; k < n; ++k) {
    const kwProcStripCorner& c = corners[k];
    std::memcpy(position, c._position, 3 * sizeof(float));
    std::memcpy(colour, &c._color, sizeof c._color);
    std::memcpy(uv0, c._uv0, sizeof c._uv0);
    if constexpr (TwoUv) std::memcpy(uv1, c._uv1, sizeof c._uv1);
    step();
  }
  // The loop worked on local pointers, so the iterators must be set to the end here or the next
  // vertex would overwrite this piece.
  it[0]._data = position;
  it[1]._data = colour;
  it[2]._data = uv0;
  if constexpr (TwoUv) it[3]._data = uv1;
}

// The first coordinate takes the low 16 bits and the second the high 16, so on a little-endian
// machine they lie in memory in that order.
uint32_t halfPair(const float* uv) {
  return static_cast<uint32_t>(Gfx::kwFloatToHalf(uv[0])) | static_cast<uint32_t>(Gfx::kwFloatToHalf(uv[1])) << 16;
}

}  // namespace

// Call this after beginGeometry, which supplies the flags. The bounds start inside out, so the
// first point sets both ends in x, y and z; the fourth lane starts at 0 in both.
void kwProcGeometryHelper::begin() {
  const float mins[4] = {kFloatMax, kFloatMax, kFloatMax, 0.0f};
  const float maxs[4] = {-kFloatMax, -kFloatMax, -kFloatMax, 0.0f};
  std::memcpy(_boundsMin, mins, sizeof mins);
  std::memcpy(_boundsMax, maxs, sizeof maxs);
  // The values are sums of component bits: 177 is 1 + 16 + 32 + 128, 49 is 1 + 16 + 32 and 337 is
  // 1 + 16 + 64 + 256. Only an exact match gets a special writer, as those use fixed iterator
  // numbers; with a normal added to 49, colour would no longer be iterator 1.
  switch (_componentFlags) {
    case 177:
      _writer = &kwProcGeometryHelper::writeVertexPosColorUv2;
      break;
    case 49:
      _writer = &kwProcGeometryHelper::writeVertexPosColorUv;
      break;
    case 337:
      _writer = &kwProcGeometryHelper::writeVertexPosColorHalfUv2;
      break;
    default:
      _writer = &kwProcGeometryHelper::writeVertexGeneric;
      break;
  }
}

// Counts the vertex even when no iterator moves, so _count stays the number of vertices begun.
// Callers check for room beforehand.
void kwProcGeometryHelper::advance(int elements) {
  if (elements > kProcComponentCount) elements = kProcComponentCount;
  for (int i = 0; i < elements; ++i) {
    if (_iterators[i]._data != nullptr) _iterators[i]._data += _iterators[i]._stride;
  }
  ++_count;
}

// All iterators move, not just the position's, so that the components of the next vertex stay in
// step. The other components of this vertex are left unwritten.
void kwProcGeometryHelper::writePositionOnly(const float* position) {
  put(_iterators[0], position, 3 * sizeof(float));
  advance(_iteratorCount);
}

void kwProcGeometryHelper::writeVertexPosColorUv(const kwProcGeometryVertex& v) {
  put(_iterators[0], v._position, 3 * sizeof(float));
  put(_iterators[1], &v._color, sizeof v._color);
  put(_iterators[2], v._uv0, sizeof v._uv0);
  advance(3);
}

void kwProcGeometryHelper::writeVertexPosColorUv2(const kwProcGeometryVertex& v) {
  put(_iterators[0], v._position, 3 * sizeof(float));
  put(_iterators[1], &v._color, sizeof v._color);
  put(_iterators[2], v._uv0, sizeof v._uv0);
  put(_iterators[3], v._uv1, sizeof v._uv1);
  advance(4);
}

void kwProcGeometryHelper::writeVertexPosColorHalfUv2(const kwProcGeometryVertex& v) {
  put(_iterators[0], v._position, 3 * sizeof(float));
  put(_iterators[1], &v._color, sizeof v._color);
  const uint32_t uv0 = halfPair(v._uv0);
  const uint32_t uv1 = halfPair(v._uv1);
  put(_iterators[2], &uv0, sizeof uv0);
  put(_iterators[3], &uv1, sizeof uv1);
  advance(4);
}

// Here b is the component bit and e the place of its element. With flags 0x43, bit 6 is found at
// iterator 2, after position and normal.
void kwProcGeometryHelper::writeVertexGeneric(const kwProcGeometryVertex& v) {
  put(_iterators[0], v._position, 3 * sizeof(float));
  for (int b = 1; b < kProcComponentCount; ++b) {
    if ((_componentFlags & (1u << b)) == 0) continue;
    const int e = _iteratorIndex[b];
    if (e < 0 || e >= _iteratorCount) continue;
    Gfx::kwVertexElementAccessor& it = _iterators[e];
    switch (b) {
      case 1:
        put(it, v._normal, 3 * sizeof(float));
        break;
      case 2:
        put(it, v._tangent, 3 * sizeof(float));
        break;
      case 3:
        put(it, v._binormal, 3 * sizeof(float));
        break;
      case 4:
        put(it, &v._color, sizeof v._color);
        break;
      case 5:
        put(it, v._uv0, sizeof v._uv0);
        break;
      case 6:
        if ((_componentFlags & 0x20u) == 0) {
          const uint32_t half = halfPair(v._uv0);
          put(it, &half, sizeof half);
        }
        break;
      case 7:
        put(it, v._uv1, sizeof v._uv1);
        break;
      case 8:
        if ((_componentFlags & 0x80u) == 0) {
          const uint32_t half = halfPair(v._uv1);
          put(it, &half, sizeof half);
        }
        break;
      default:
        break;
    }
  }
  advance(_iteratorCount);
}

// The first vertex after a restart goes in twice: once as a bare position to finish the join, then
// in full. Returns 1 if there is no room or no writer.
int kwProcGeometryHelper::addVertex(const kwProcGeometryVertex& vertex) {
  if (_restartPending) {
    _restartPending = false;
    if (freeVertices() < 1) return 1;
    writePositionOnly(vertex._position);
  }
  if (freeVertices() < 1 || _writer == nullptr) return 1;
  (this->*_writer)(vertex);
  // Kept for restartStrip, which repeats it to end the current piece.
  std::memcpy(_lastPosition, vertex._position, sizeof _lastPosition);
  return 0;
}

// Writes the first half of a join, the last position again. The second half needs the next piece's
// first position, so it waits in _restartPending. Other primitive types, and a strip with nothing
// in it yet, need no join and give 0.
int kwProcGeometryHelper::restartStrip() {
  if (_primitiveType != Gfx::KW_GFX_DRAW_TRIANGLE_STRIP || _count <= 0) return 0;
  if (freeVertices() < 1) return 1;
  writePositionOnly(_lastPosition);
  _restartPending = true;
  return 0;
}

// Corners come in strip order, zigzag rather than around the edge. In strip mode, quads added one
// after another run together unless restartStrip is called between them.
int kwProcGeometryHelper::addQuadVertices(const kwProcGeometryVertex* v) {
  if (v == nullptr || _writer == nullptr) return 1;
  if (_primitiveType == Gfx::KW_GFX_DRAW_TRIANGLE_STRIP) {
    if (_restartPending) {
      _restartPending = false;
      if (freeVertices() >= 1) writePositionOnly(v[0]._position);
    }
  } else if (!_quadsAsStrips) {
    // Primitive types other than strips and triangle lists write nothing here and still report 0,
    // unless _quadsAsStrips is set.
    if (_primitiveType != Gfx::KW_GFX_DRAW_TRIANGLES) return 0;
    if (freeVertices() < 6) return 1;
    // Makes triangles 0, 1, 2 and 3, 2, 1, which share the edge from 1 to 2 and have the same
    // winding as the two triangles of a four-vertex strip.
    for (int i : {0, 1, 2, 3, 2, 1}) (this->*_writer)(v[i]);
    return 0;
  }
  if (freeVertices() < 4) return 1;
  for (int i = 0; i < 4; ++i) (this->*_writer)(v[i]);
  std::memcpy(_lastPosition, v[3]._position, sizeof _lastPosition);
  return 0;
}

int kwProcGeometryHelper::addQuad(const float (*positions)[4], const float (*uvs)[2], uint32_t color) {
  return addQuadTwoUv(positions, uvs, nullptr, color);
}

// The positions must have four entries, while either texture coordinate array may be null and is
// then not copied. The normal, tangent and binormal are the x, y and z axes.
int kwProcGeometryHelper::addQuadTwoUv(const float (*positions)[4], const float (*uvs0)[2], const float (*uvs1)[2],
                                       uint32_t color) {
  kwProcGeometryVertex v[4];
  for (int i = 0; i < 4; ++i) {
    std::memcpy(v[i]._position, positions[i], sizeof v[i]._position);
    v[i]._normal[0] = 1.0f;
    v[i]._tangent[1] = 1.0f;
    v[i]._binormal[2] = 1.0f;
    v[i]._color = color;
    if (uvs0 != nullptr) std::memcpy(v[i]._uv0, uvs0[i], sizeof v[i]._uv0);
    if (uvs1 != nullptr) std::memcpy(v[i]._uv1, uvs1[i], sizeof v[i]._uv1);
  }
  return addQuadVertices(v);
}

// Adds a whole piece, joined to the strip before it. The direct path writes the same vertices as
// restartStrip followed by addVertex, but checks room once for all of them: with 4 vertices
// present and 4 corners it needs 6 places and ends at a count of 10. An empty piece only does the
// restart.
int kwProcGeometryHelper::addStripPiece(const kwProcStripCorner* corners, int n) {
  if (corners == nullptr || n <= 0) return restartStrip();
  // The vertices restartStrip and the first addVertex would write before
  // the corners: the last position again, then the first corner's.
  const bool join = _primitiveType == Gfx::KW_GFX_DRAW_TRIANGLE_STRIP && _count > 0;
  const bool lead = join || _restartPending;
  const int leading = (join ? 1 : 0) + (lead ? 1 : 0);
  const bool twoUv = _writer == &kwProcGeometryHelper::writeVertexPosColorUv2;
  const int elements = twoUv ? 4 : 3;
  // The direct path is for the two float texture coordinate layouts whose iterators are all
  // present. If the whole piece does not fit, the slower path writes what it can.
  bool direct = (twoUv || _writer == &kwProcGeometryHelper::writeVertexPosColorUv) && _iteratorCount == elements &&
                freeVertices() >= n + leading;
  for (int i = 0; i < elements && direct; ++i) direct = _iterators[i]._data != nullptr;
  if (!direct) {
    int result = restartStrip();
    for (int k = 0; k < n; ++k) {
      const kwProcStripCorner& c = corners[k];
      const kwProcGeometryVertex vertex{{c._position[0], c._position[1], c._position[2], 1.0f},
                                        {1.0f, 0.0f, 0.0f, 0.0f},
                                        {0.0f, 1.0f, 0.0f, 0.0f},
                                        {0.0f, 0.0f, 1.0f, 0.0f},
                                        c._color,
                                        {c._uv0[0], c._uv0[1]},
                                        {c._uv1[0], c._uv1[1]}};
      // Results are combined, so one vertex that did not fit makes the whole call return 1 even
      // though earlier ones stay written.
      result |= addVertex(vertex);
    }
    return result;
  }
  if (twoUv) {
    writeStripCorners<true>(_iterators, _lastPosition, corners, n, join, lead);
  } else {
    writeStripCorners<false>(_iterators, _lastPosition, corners, n, join, lead);
  }
  _count += n + leading;
  // The lead vertex has already finished any waiting join; leaving the flag set would make the
  // next addVertex write another one.
  _restartPending = false;
  const float* last = corners[n - 1]._position;
  // The fourth component is 1, as in the vertices built on the other path, so _lastPosition ends
  // up the same either way.
  const float lastPosition[4] = {last[0], last[1], last[2], 1.0f};
  std::memcpy(_lastPosition, lastPosition, sizeof lastPosition);
  return 0;
}

// Reads four floats from point. The NaN tests are needed because std::min(a, NaN) returns a, which
// would hide the bad value.
void kwProcGeometryHelper::extendBounds(const float* point) {
  // Vector minimum and maximum: a NaN lane stays NaN.
  for (int i = 0; i < 4; ++i) {
    const float p = point[i];
    _boundsMin[i] = (std::isnan(_boundsMin[i]) || std::isnan(p)) ? NAN : std::min(_boundsMin[i], p);
    _boundsMax[i] = (std::isnan(_boundsMax[i]) || std::isnan(p)) ? NAN : std::max(_boundsMax[i], p);
  }
}

// The last registration runs installVCBuilder once its class is registered, which ties the
// abstract builder to kwVCProcGeometryBuilder.
KW_REGISTER_CLASS(kwProcGeometryHelperPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwProcGeometryHelperList, KW_NO_FIELDS,
                  kwClassStep{&kwScenePointerListElements<kwProcGeometryHelperList>})
KW_REGISTER_CLASS(kwProcGeometryBuilder, KW_FIELDS_kwProcGeometryBuilder, kwAbstract{})
KW_REGISTER_CLASS(kwGeometryAttrVertexLockHashTable, KW_NO_FIELDS,
                  kwClassStep{&kwSceneTableElements<kwGeometryAttrVertexLockHashTable>})
KW_REGISTER_CLASS(kwUnsignedIntProcGeometryBuilderTable, KW_NO_FIELDS,
                  kwClassStep{&kwSceneTableElements<kwUnsignedIntProcGeometryBuilderTable>})
KW_REGISTER_CLASS(kwVCProcGeometryBuilder, KW_FIELDS_kwVCProcGeometryBuilder, kwPostRegistration{&installVCBuilder})

}  // namespace Sg
