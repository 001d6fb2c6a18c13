#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "effects/vfx/vfx_draws.h"
#include "effects/vfx/vfx_effect.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_primitive_instance.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "render/attrs/geometry_attr.h"
#include "render/debug/debug_records.h"
#include "render/scene/procedural_classes.h"

// What the effect tests and the effect fuzz target run the manager with: a
// small primitive class that writes ten vertices per instance from its
// generator and life, a geometry builder that records what it hands out
// into plain memory, a debug drawer that records the shapes, and a budget
// with counts for the test primitive. Their registration is in
// vfx_test_kinds_impl.h, included by one source of each program.

namespace VfxTest {

#define KW_FIELDS_TestPrimitiveData(F) \
  F(_shareGeometry, ::Core::kwBoolMetaField) F(_sortGroup, ::Core::kwIntMetaField)

// The test primitive's data: with _shareGeometry, neighbouring primitives
// continue each other's geometry batches; primitives sort by _sortGroup
// (as kinds sort by material: the primitives of one group are equal).
class TestPrimitiveData : public Vfx::kwVfxPrimitiveData {
  KW_CLASS(TestPrimitiveData, Vfx::kwVfxPrimitiveData, KW_FIELDS_TestPrimitiveData)
 public:
  explicit TestPrimitiveData(Core::kwMemoryPool* pool = nullptr) : Vfx::kwVfxPrimitiveData(pool) {}
  bool _shareGeometry = false;
  int32_t _sortGroup = 0;
};

// The record: what the last update drew from the instance's generator.
struct TestInstance : Vfx::kwVfxPrimitiveInstance {
  float _drawn[2] = {0.0f, 0.0f};
  int32_t _updates = 0;
  float _bornAt = -1.0f;      // the t its initInstance was given
  bool _sawAdvance = false;   // its last update began a new geometry helper
  bool _hadHelper = false;    // its last update had a helper to write into
};

class TestInstancePool : public Vfx::kwTVfxInstancePool<TestInstance> {
  KW_CLASS_VIA(TestInstancePool, Vfx::kwVfxPrimitiveInstancePool, Vfx::kwTVfxInstancePool<TestInstance>, KW_NO_FIELDS)
 public:
  explicit TestInstancePool(Core::kwMemoryPool* pool = nullptr) : Vfx::kwTVfxInstancePool<TestInstance>(pool) {}
};

// Ten vertices per instance as a strip kind writes them: eight, joined to
// the helper's earlier instances by two repeated vertices (so a helper of
// k instances holds 10 k - 2); position (life, draw, vertex index), the
// seed as colour, the second draw and the life span as texture
// coordinates.
class TestPrimitive : public Vfx::kwVfxPrimitive {
  KW_CLASS(TestPrimitive, Vfx::kwVfxPrimitive, KW_NO_FIELDS)
 public:
  static constexpr int kVerts = 10;
  explicit TestPrimitive(Core::kwMemoryPool* pool = nullptr) : Vfx::kwVfxPrimitive(pool) {}

  void initInstance(Vfx::kwVfxManager* manager, float t, Vfx::kwVfxPrimitiveInstance* instance,
                    float fraction) override {
    Vfx::kwVfxPrimitive::initInstance(manager, t, instance, fraction);
    auto* record = static_cast<TestInstance*>(instance);
    record->_updates = 0;
    record->_bornAt = t;
  }
  void updateInstance(Vfx::kwVfxManager* manager, Sg::kwProcGeometryHelper* helper,
                      Vfx::kwVfxPrimitiveInstance* instance) override {
    auto* record = static_cast<TestInstance*>(instance);
    record->_sawAdvance = instance->advancePgh();
    record->_hadHelper = helper != nullptr;
    Vfx::kwVfxPrimitive::updateInstance(manager, helper, instance);
    record->_drawn[0] = Vfx::kwVfxFullDraw(instance->_rng);
    record->_drawn[1] = Vfx::kwVfxFullDraw(instance->_rng);
    ++record->_updates;
    if (helper == nullptr) return;
    const bool joined = helper->_count > 0;
    for (int v = joined ? -2 : 0; v < kVerts - 2; ++v) {
      Sg::kwProcGeometryVertex vertex;
      vertex._position[0] = instance->_life;
      vertex._position[1] = record->_drawn[0];
      vertex._position[2] = static_cast<float>(v < 0 ? 0 : v);
      vertex._position[3] = 1.0f;
      vertex._color = instance->_rng._seed;
      vertex._uv0[0] = record->_drawn[1];
      vertex._uv0[1] = instance->_lifeSpan;
      helper->addVertex(vertex);
      helper->extendBounds(vertex._position);
    }
  }
  bool sortsBefore(const Vfx::kwVfxPrimitive* other) const override {
    const auto* mine = static_cast<const TestPrimitiveData*>(_source);
    const auto* theirs = static_cast<const TestPrimitiveData*>(other->_source);
    return mine != nullptr && theirs != nullptr && mine->_sortGroup < theirs->_sortGroup;
  }
  bool useSamePgh(const Vfx::kwVfxPrimitive* previous) const override {
    const auto* mine = static_cast<const TestPrimitiveData*>(_source);
    const auto* theirs = previous != nullptr ? static_cast<const TestPrimitiveData*>(previous->_source) : nullptr;
    return mine != nullptr && theirs != nullptr && mine->_shareGeometry && theirs->_shareGeometry;
  }
  void getInstanceTransform(Vfx::kwVfxManager* /*manager*/, Vfx::kwVfxPrimitiveInstance* instance,
                            Math::kwMatrix44f& matrix, Math::kwVec3f& velocity) override {
    matrix.makeIdentity();
    matrix.m[3][0] = instance->_lifeSpan;
    velocity = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  }
};

// A class of the test primitive's tree with no functions of its own.
class TestSubPrimitive : public TestPrimitive {
  KW_CLASS(TestSubPrimitive, TestPrimitive, KW_NO_FIELDS)
 public:
  explicit TestSubPrimitive(Core::kwMemoryPool* pool = nullptr) : TestPrimitive(pool) {}
};

#define KW_FIELDS_TestBudget(F)                                                                   \
  F(_TestPrimitiveCount, ::Core::kwUnsignedIntMetaField, ::Core::kwDefault<unsigned>(32))         \
  F(_TestPrimitiveInstanceCount, ::Core::kwUnsignedIntMetaField, ::Core::kwDefault<unsigned>(512))

class TestBudget : public Vfx::kwVfxBudget {
  KW_CLASS(TestBudget, Vfx::kwVfxBudget, KW_FIELDS_TestBudget)
 public:
  explicit TestBudget(Core::kwMemoryPool* pool = nullptr) : Vfx::kwVfxBudget(pool) {}
  uint32_t _TestPrimitiveCount = 32;
  uint32_t _TestPrimitiveInstanceCount = 512;
};

// Hands out buffers of plain memory in the layout of its format (position,
// then colour, then the first texture coordinate, as the components allow)
// and records every call. refuse: every buffer is refused.
class RecordingBuilder : public Sg::kwProcGeometryBuilder {
  KW_CLASS(RecordingBuilder, Sg::kwProcGeometryBuilder, KW_NO_FIELDS)
 public:
  struct Batch {
    int vertexCount = 0;   // asked for
    int written = -1;      // at the end (-1: not ended)
    size_t buffer = 0;     // index into buffers
  };
  RecordingBuilder() = default;
  void userRelease() override;

  void swapPools() override {}
  int configure(int primitiveType, uint32_t componentFlags, int capacity) override;
  void setPoolsFixed(bool fixed) override { poolsFixed = fixed; }
  int beginGeometry(int vertexCount, Attrs::kwGeometryAttr** out, Sg::kwProcGeometryHelper* helper) override;
  int endGeometry(Attrs::kwGeometryAttr* attr, Sg::kwProcGeometryHelper* helper) override;

  // The bytes written by the batches handed out since the last clear.
  std::string writtenBytes() const;
  void clear();

  int configuredType = -1;
  uint32_t configuredFlags = 0;
  int configuredCapacity = -1;
  bool poolsFixed = false;
  bool refuse = false;
  int stride = 0;
  std::vector<Batch> batches;
  std::deque<std::vector<unsigned char>> buffers;
  std::vector<Attrs::kwGeometryAttr*> attrs;  // counted
};

// Records the shapes of the debug view.
class RecordingDrawer : public Vfx::kwVfxDebugDrawer {
 public:
  void addLine(const Render::kwDebugLine& line) override { lines.push_back(line); }
  void addAABox(const Render::kwDebugAABox& box) override { boxes.push_back(box); }
  void addCylinder(const Render::kwDebugCylinder& cylinder) override { cylinders.push_back(cylinder); }
  void addSphere(const Render::kwDebugSphere& sphere) override { spheres.push_back(sphere); }
  void addOrientation(const Render::kwDebugOrientation& orientation) override { orientations.push_back(orientation); }
  std::vector<Render::kwDebugLine> lines;
  std::vector<Render::kwDebugAABox> boxes;
  std::vector<Render::kwDebugCylinder> cylinders;
  std::vector<Render::kwDebugSphere> spheres;
  std::vector<Render::kwDebugOrientation> orientations;
};

// The update calls of the test primitive's type: (first helper, first
// primitive, primitives) of each job.
struct UpdateCall {
  int firstPgh;
  int firstPrimitive;
  int count;
  bool operator==(const UpdateCall& o) const {
    return firstPgh == o.firstPgh && firstPrimitive == o.firstPrimitive && count == o.count;
  }
};
std::vector<UpdateCall>& updateCalls();

// A budget of a few of everything (for fixed pools that run out).
Vfx::kwVfxBudget* smallBudget();
// Null when every spawned effect, runtime object and instance the manager
// made is back in its pool; else what is left.
const char* leftInPools(Vfx::kwVfxManager* manager);

// Registers the test classes (before a manager is made, so that its walk
// finds them).
void registerTestKinds();

// A manager with the recording builder, the budget applied (null: the
// test budget) and activated.
Vfx::kwVfxManager* makeManager(Vfx::kwVfxBudget* budget = nullptr, bool fixed = false, bool useJobQueue = false);

}  // namespace VfxTest
