#pragma once

#include <cstdint>

#include "core/object/containers/element_pool.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/vector.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "gfx/device/gfx_enums.h"
#include "math/meta/math_meta_fields.h"
#include "render/debug/debug_record_kinds.h"
#include "render/debug/debug_records.h"

// Immediate-mode debug geometry: lines, circles, spheres, triangles,
// cylinders, boxes, frusta, stars and axis gizmos queued from anywhere
// during a frame, each for a number of frames, and turned once per frame
// into the vertices of two models of the renderer: one drawn without depth
// test (list 0), one with it (list 1).
//
// The primitive pool and the queues hold pooled primitives: the pool is
// running state and never written to files.
//
// Queued primitives share a budget of `_maximumVertexCount` vertices: a
// primitive that would go past it is dropped silently. A primitive queued
// before `activate` (there is no primitive pool yet) is dropped too.

namespace Attrs {
class kwAttrList;
class kwDepthStateAttr;
}  // namespace Attrs
namespace Core {
class kwMemoryPool;
}  // namespace Core
namespace Sg {
class kwProcGeometryBuilder;
class kwGeometry;
}  // namespace Sg

namespace Render {

class kwModel;
class kwRenderer;
class kwRenderContext;

#define KW_FIELDS_kwDebugPrimitive(F)                                                          \
  F(_framesRemaining, kwIntMetaField)                                                          \
  F(_primType, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_DRAW_getMetaEnum}, kwDefault(3))       \
  F(_positions, kwVectorMetaField, kwVectorOf<::Math::kwVec3fMetaField>())                     \
  F(_colors, kwVectorMetaField, kwVectorOf<::Core::kwUnsignedIntMetaField>())

// One queued primitive: positions (pairs for lines, triples for
// triangles) and a packed colour (red in the lowest byte) per position.
class kwDebugPrimitive : public Core::kwObject {
  KW_CLASS(kwDebugPrimitive, Core::kwObject, KW_FIELDS_kwDebugPrimitive)
  kwDebugPrimitive() = default;
  // The vectors' storage comes from the primitive's own memory pool.
  void userInstantiate(bool fromFile) override;
  // Sizes both vectors to hold exactly `count` (storage of that exact
  // capacity is kept) and empties them.
  void prepare(int count);
  void add(const Math::kwVec3f& position, uint32_t color) {
    _positions.append(position);
    _colors.append(color);
  }

  int _framesRemaining = 0;
  int _primType = Gfx::KW_GFX_DRAW_TRIANGLES;  // LINES or TRIANGLES
  Core::kwVector<Math::kwVec3f> _positions;
  Core::kwVector<uint32_t> _colors;
};

class kwDebugPrimitiveList : public Core::kwTObjectList<kwDebugPrimitive> {
  KW_CLASS_VIA(kwDebugPrimitiveList, ::Core::kwObjectList, ::Core::kwTObjectList<kwDebugPrimitive>, KW_NO_FIELDS)
  explicit kwDebugPrimitiveList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwDebugPrimitive>(pool) {}
};

class kwDebugPrimitivePool : public Core::kwTPool<kwDebugPrimitive> {
  KW_CLASS_VIA(kwDebugPrimitivePool, ::Core::kwPool, ::Core::kwTPool<kwDebugPrimitive>, KW_NO_FIELDS)
  explicit kwDebugPrimitivePool(Core::kwMemoryPool* pool = nullptr) : Core::kwTPool<kwDebugPrimitive>(pool) {}
};

#define KW_FIELDS_kwDebugGeometryManager(F)                                                                         \
  F(_pgbTris, kwObjectRefMetaField, kwRefersTo<::Sg::kwProcGeometryBuilder>(), kwConstruct(), kwReconstruct())       \
  F(_pgbLines, kwObjectRefMetaField, kwRefersTo<::Sg::kwProcGeometryBuilder>(), kwConstruct(), kwReconstruct())      \
  F(_primLists, kwObjectRefArrayMetaField, kwNum(2), kwRefersTo<::Render::kwDebugPrimitiveList>(), kwConstruct(),    \
    kwReconstruct())                                                                                                 \
  F(_primPool, kwObjectRefMetaField, kwRefersTo<::Render::kwDebugPrimitivePool>(), kwNotPersistent())                \
  F(_model, kwObjectRefArrayMetaField, kwNum(2), kwRefersTo<::Render::kwModel>(), kwConstruct(), kwReconstruct())    \
  F(_geometry, kwObjectRefArrayMetaField, kwNum(2), kwRefersTo<::Sg::kwGeometry>(), kwConstruct(), kwReconstruct())  \
  F(_shader, kwObjectRefMetaField, kwRefersTo<::Attrs::kwAttrList>(), kwConstruct(), kwReconstruct())                \
  F(_renderer, kwObjectRefMetaField, kwRefersTo<::Render::kwRenderer>(), kwNotCounted())                            \
  F(_active, kwBoolMetaField)                                                                                        \
  F(_maximumVertexCount, kwIntMetaField, kwDefault(131072))                                                          \
  F(_vertexCount, kwIntMetaField)                                                                                    \
  F(_runtimeAllocationPool, kwObjectRefMetaField, kwRefersTo<::Core::kwMemoryPool>(), kwNotCounted(), kwNotPersistent()) \
  F(_initialPrimitivePoolSize, kwUnsignedIntMetaField, kwDefault(256u))

class kwDebugGeometryManager : public Core::kwObject {
  KW_CLASS(kwDebugGeometryManager, Core::kwObject, KW_FIELDS_kwDebugGeometryManager)
  kwDebugGeometryManager() = default;

  // Every add operation takes optional parameters; null: one frame,
  // depth-tested.
  void addLine(const kwDebugLine& line, const kwDebugGeometryParams* params = nullptr);
  void addCircle(const kwDebugCircle& circle, const kwDebugGeometryParams* params = nullptr);
  // Three circles when the ranges are complete, else the wireframe cells.
  void addSphere(const kwDebugSphere& sphere, const kwDebugGeometryParams* params = nullptr);
  void addWireframeSphere(const kwDebugSphere& sphere, const kwDebugGeometryParams* params = nullptr);
  void addSolidSphere(const kwDebugSphere& sphere, const kwDebugGeometryParams* params = nullptr);
  void addTriangle(const kwDebugTriangle& triangle, const kwDebugGeometryParams* params = nullptr);
  void addCylinder(const kwDebugCylinder& cylinder, const kwDebugGeometryParams* params = nullptr);
  void addSolidCylinder(const kwDebugCylinder& cylinder, const kwDebugGeometryParams* params = nullptr);
  void addAABox(const kwDebugAABox& box, const kwDebugGeometryParams* params = nullptr);
  void addSolidAABox(const kwDebugAABox& box, const kwDebugGeometryParams* params = nullptr);
  void addFrustum(const kwDebugFrustum& frustum, const kwDebugGeometryParams* params = nullptr);
  void addStar(const kwDebugStar& star, const kwDebugGeometryParams* params = nullptr);
  void addOrientation(const kwDebugOrientation& orientation, const kwDebugGeometryParams* params = nullptr);
  // Queues a filled primitive (or drops it: over the budget).
  void addPrimitive(kwDebugPrimitive* primitive, const kwDebugGeometryParams* params);

  // Binds the manager to the renderer: depth states, the shader (with
  // programmable support), the builders, the two models (added to the
  // render context when the renderer is active) and the primitive pool.
  void activate(kwRenderer* renderer, kwRenderContext* context);
  // Writes the queued primitives into this frame's geometry and lets the
  // expired ones go (once per frame, before the passes traverse).
  void update();
  void userRelease() override;

  kwDebugPrimitiveList* getPrimitiveList(int zTest) const { return zTest >= 0 && zTest < 2 ? _primLists[zTest] : nullptr; }
  bool isActive() const { return _active; }

  Sg::kwProcGeometryBuilder* _pgbTris = nullptr;   // made with the manager
  Sg::kwProcGeometryBuilder* _pgbLines = nullptr;  // made with the manager
  kwDebugPrimitiveList* _primLists[2] = {nullptr, nullptr};  // 0 without depth test, 1 with it
  kwDebugPrimitivePool* _primPool = nullptr;                 // made by activate
  kwModel* _model[2] = {nullptr, nullptr};
  Sg::kwGeometry* _geometry[2] = {nullptr, nullptr};
  Attrs::kwAttrList* _shader = nullptr;  // the shader binds both models share
  kwRenderer* _renderer = nullptr;       // not counted
  bool _active = false;
  int _maximumVertexCount = 131072;
  int _vertexCount = 0;
  Core::kwMemoryPool* _runtimeAllocationPool = nullptr;  // not counted, never in files; null: "Geometry"
  uint32_t _initialPrimitivePoolSize = 256;

 private:
  // A primitive from the pool sized for `count` positions, or null before
  // activate / when the pool has none.
  kwDebugPrimitive* take(int primType, int count);
  void drop(kwDebugPrimitive* primitive);
  kwRenderContext* _context = nullptr;  // the context the models were added to
};

}  // namespace Render
