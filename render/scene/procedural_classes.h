#pragma once

#include <cstdint>

#include "core/object/containers/element_pool.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "gfx/device/vertex_element.h"
#include "gfx/device/vertex_format.h"
#include "render/attrs/geometry_attr.h"
#include "render/scene/scene_containers.h"

// Procedural geometry: a builder turns component flags into a vertex
// format and hands out, per piece of geometry, a geometry attribute over a
// dynamic vertex buffer locked for writing; a helper record writes the
// vertices.
//
// Component flags (bit 0, position, is always added): 0x2 normal, 0x4
// tangent, 0x8 binormal, 0x10 colour, 0x20 / 0x40 first texture coordinate
// as floats / half floats, 0x80 / 0x100 second texture coordinate as
// floats / half floats.
//
// A producer, per piece of geometry: beginGeometry (vertex count, the
// attribute, its helper record); when that gave 0: begin on the record,
// restartStrip before each strip after the first, addVertex or a quad
// operation (and extendBounds) per vertex, endPrimitive, end, then
// endGeometry; the record's bounds then hold what was written.

namespace Sg {

inline constexpr int kProcComponentCount = 9;
inline constexpr uint32_t kProcComponentPosition = 0x1;

// What a producer passes for one vertex.
struct alignas(16) kwProcGeometryVertex {
  float _position[4] = {};
  float _normal[4] = {};
  float _tangent[4] = {};
  float _binormal[4] = {};
  uint32_t _color = 0;  // packed, copied as it is
  float _uv0[2] = {};
  float _uv1[2] = {};
};

// One corner of a strip piece: the fields a producer's corners differ in
// (w is 1 and the normal frame addQuad's).
struct kwProcStripCorner {
  float _position[3];
  float _uv0[2];
  float _uv1[2];
  uint32_t _color;
};

struct kwProcGeometryHelper;
using kwProcGeometryWriter = void (kwProcGeometryHelper::*)(const kwProcGeometryVertex& vertex);

// The writer's state over one locked buffer (a plain record). Operations
// with a result give 0, or 1 when the buffer is full (nothing of the
// refused vertex or quad is written).
struct alignas(16) kwProcGeometryHelper {
  // Resets the bounds and picks the writer for the component flags.
  void begin();
  int addVertex(const kwProcGeometryVertex& vertex);
  // Triangle strips only: repeats the last position and marks the next
  // vertex to be preceded by a copy of its own (two degenerate triangles).
  int restartStrip();
  // Four vertices in strip order (1, 2, 3 the first triangle, 3, 2, 4 the
  // second).
  int addQuadVertices(const kwProcGeometryVertex* vertices);
  int addQuad(const float (*positions)[4], const float (*uvs)[2], uint32_t color);
  int addQuadTwoUv(const float (*positions)[4], const float (*uvs0)[2], const float (*uvs1)[2], uint32_t color);
  // restartStrip, then addVertex for each of the n corners: the same
  // vertices, state and result (1 when any was refused). Formats of
  // position, colour and one or two float texture coordinates are written
  // after one check of free space.
  int addStripPiece(const kwProcStripCorner* corners, int n);
  void extendBounds(const float* point);
  void endPrimitive() {}
  void end() {}

  void writeVertexPosColorUv(const kwProcGeometryVertex& vertex);
  void writeVertexPosColorUv2(const kwProcGeometryVertex& vertex);
  void writeVertexPosColorHalfUv2(const kwProcGeometryVertex& vertex);
  void writeVertexGeneric(const kwProcGeometryVertex& vertex);

  int freeVertices() const { return _capacity - _first - _count; }
  // A vertex of its position alone (strip joins).
  void writePositionOnly(const float* position);
  void advance(int elements);

  int _first = 0;     // first vertex of the range
  int _capacity = 0;  // vertices the locked buffer holds
  int _count = 0;     // vertices written
  float _lastPosition[4] = {};
  float _boundsMin[4] = {};
  float _boundsMax[4] = {};
  Gfx::kwVertexElementAccessor _iterators[kProcComponentCount];  // per element: next vertex and stride
  int _iteratorCount = 0;
  int _iteratorIndex[kProcComponentCount] = {};
  uint32_t _componentFlags = 0;
  int _primitiveType = 0;  // KW_GFX_DRAW
  bool _quadsAsStrips = false;
  bool _restartPending = false;
  kwProcGeometryWriter _writer = nullptr;
};

// Helper records: elements of the record's size at 16-byte alignment,
// nothing to release.
class kwProcGeometryHelperPool : public Core::kwTPool<kwProcGeometryHelper> {
  KW_CLASS_VIA(kwProcGeometryHelperPool, ::Core::kwPool, ::Core::kwTPool<kwProcGeometryHelper>, KW_NO_FIELDS)
  explicit kwProcGeometryHelperPool(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTPool<kwProcGeometryHelper>(pool) {}
};

// Helper records by address (not counted).
class kwProcGeometryHelperList : public Core::kwTDataList<kwProcGeometryHelper*> {
  KW_CLASS_VIA(kwProcGeometryHelperList, ::Core::kwDataList, ::Core::kwTDataList<kwProcGeometryHelper*>, KW_NO_FIELDS)
  explicit kwProcGeometryHelperList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTDataList<kwProcGeometryHelper*>(pool) {}
  inline static ::Core::kwMetaField* _dataMetaField = nullptr;
};

#define KW_FIELDS_kwProcGeometryBuilder(F)                                                                      \
  F(_vertexFormat, kwObjectRefMetaField, kwRefersTo<::Gfx::kwVertexFormat>(), kwConstruct(), kwReconstruct())  \
  F(_primitiveType, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_DRAW_getMetaEnum})                                \
  F(_componentFlags, kwUnsignedIntMetaField)                                                                    \
  F(_iteratorIndex, kwIntArrayMetaField, kwNum(::Sg::kProcComponentCount))

// Making a kwProcGeometryBuilder through its meta object makes a
// kwVCProcGeometryBuilder.
class kwProcGeometryBuilder : public Core::kwObject {
  KW_CLASS(kwProcGeometryBuilder, Core::kwObject, KW_FIELDS_kwProcGeometryBuilder)
  kwProcGeometryBuilder() = default;

  // Builder operations, in slot order.
  virtual void swapPools() = 0;
  virtual int configure(int primitiveType, uint32_t componentFlags, int capacity) = 0;
  virtual void setPoolsFixed(bool fixed) = 0;
  // 0 and the attribute, or 1.
  virtual int beginGeometry(int vertexCount, Attrs::kwGeometryAttr** out, kwProcGeometryHelper* helper) = 0;
  virtual int endGeometry(Attrs::kwGeometryAttr* attr, kwProcGeometryHelper* helper) = 0;
  // True when nothing can be built at all (no visual context: a run that
  // draws nothing), so that a refused batch is no shortage of memory.
  virtual bool buildsNothing() const { return false; }

  // Builds `_vertexFormat` from the flags (position first, then each
  // present component in flag order; the float form of a texture
  // coordinate wins over the half form) and the iterator table. 0, or 1
  // (reported) when the format is refused.
  int setVertexFormat(int primitiveType, uint32_t componentFlags);

  Gfx::kwVertexFormat* _vertexFormat = nullptr;  // made with the builder
  int _primitiveType = 0;                        // KW_GFX_DRAW of every buffer handed out
  uint32_t _componentFlags = 0;
  int _iteratorIndex[kProcComponentCount] = {};  // element of each component, -1 when absent
  // A bulk client (the effects): its buffers leave the visual context's
  // reserve of dynamic geometry to the texts, the UI and the debug GUI.
  bool _leavesReserve = false;
};

// The open lock of each geometry attribute handed out (keys not counted,
// null free; a free slot holds the default lock).
KW_SG_HASH_TABLE_CLASS(kwGeometryAttrVertexLockHashTable, Attrs::kwGeometryAttr*, Gfx::kwVertexLock,
                       Core::kwHashTraits<Attrs::kwGeometryAttr*>, "kwObjectRefMetaField", false,
                       "kwStructMetaField", false)
// One builder per set of component flags.
KW_SG_HASH_TABLE_CLASS(kwUnsignedIntProcGeometryBuilderTable, unsigned int,
                       Core::kwSmartPointer<kwProcGeometryBuilder>, kwUnsignedIntMixHashTraits,
                       "kwUnsignedIntMetaField", false, "kwObjectRefMetaField", true)

#define KW_FIELDS_kwVCProcGeometryBuilder(F)                                                                    \
  F(_geometryAttrPool0, kwObjectRefMetaField, kwRefersTo<::Attrs::kwGeometryAttrPool>(), kwConstruct(),        \
    kwReconstruct())                                                                                            \
  F(_geometryAttrPool1, kwObjectRefMetaField, kwRefersTo<::Attrs::kwGeometryAttrPool>(), kwConstruct(),        \
    kwReconstruct())                                                                                            \
  F(_vertexLockTable, kwObjectRefMetaField, kwRefersTo<::Sg::kwGeometryAttrVertexLockHashTable>(), kwConstruct(), \
    kwReconstruct())

// The builder over the visual context's dynamic vertex buffers; its two
// attribute pools swap every frame.
class kwVCProcGeometryBuilder : public kwProcGeometryBuilder {
  KW_CLASS(kwVCProcGeometryBuilder, kwProcGeometryBuilder, KW_FIELDS_kwVCProcGeometryBuilder)
  kwVCProcGeometryBuilder() = default;

  // Frees every element of the previous frame's pool, then exchanges them.
  void swapPools() override;
  // The format, a lock table of twice `capacity` slots and both pools
  // rebuilt with `capacity` elements.
  int configure(int primitiveType, uint32_t componentFlags, int capacity) override;
  void setPoolsFixed(bool fixed) override;
  int beginGeometry(int vertexCount, Attrs::kwGeometryAttr** out, kwProcGeometryHelper* helper) override;
  int endGeometry(Attrs::kwGeometryAttr* attr, kwProcGeometryHelper* helper) override;
  bool buildsNothing() const override;
  // Leaves the visual context's swap callbacks.
  void userRelease() override;
  // The swap callback (user: the builder).
  static void frameCallback(void* user);

  Attrs::kwGeometryAttrPool* _geometryAttrPool0 = nullptr;  // this frame's
  Attrs::kwGeometryAttrPool* _geometryAttrPool1 = nullptr;  // the previous frame's
  kwGeometryAttrVertexLockHashTable* _vertexLockTable = nullptr;

 private:
  // Joins the swap callbacks of the current visual context once (a builder
  // configured before there was one joins at its first geometry).
  void joinSwapCallbacks();
  const void* _swapContext = nullptr;  // the visual context whose callbacks hold this builder
};

}  // namespace Sg
