/*
 * Registers the effect classes the tests use and gives them working bodies, with a geometry
 * builder that keeps its vertices in plain memory. makeManager builds a manager that creates its
 * geometry through RecordingBuilder, applies a budget and activates it. Updates of the test
 * primitive pass through testUpdate, which logs the range and then runs the real batch update. The
 * builder is configured first, then each beginGeometry opens a zeroed buffer and endGeometry notes
 * how many vertices were used. smallBudget and leftInPools serve tests of exhausted pools and of
 * clean-up.
 */
#pragma once

// The registration and operations of the classes of vfx_test_kinds.h;
// included by one source of each program that uses them.

#include <array>
#include <cstdint>
#include <cstring>

#include "core/runtime/threads/job_batch.h"
#include "effects/vfx/vfx_type_registry.h"
#include "gfx/device/gfx_enums.h"
#include "gfx/device/vertex_format.h"
#include "tests/effects/vfx/vfx_test_kinds.h"

namespace VfxTest {

// The address of this object is a template argument in testUpdate, so it has to be a
// namespace-scope variable and not a local or a temporary.
inline const Core::jqJobType kTestPrimitiveJob("UpdateTestPrimitive", 1,
                                                &Vfx::kwVfxUpdatePrimitivesBatch<TestPrimitive>);

// The list lives as long as the program and testUpdate only appends to it, so entries of an
// earlier test remain until a caller clears them.
std::vector<UpdateCall>& updateCalls() {
  static std::vector<UpdateCall> calls;
  return calls;
}

// Logs the range before forwarding it unchanged, so the record shows how the manager split the
// work: two calls with counts 4 and 2 mean six primitives updated in two runs.
void testUpdate(Vfx::kwVfxManager* manager, Sg::kwProcGeometryHelperList* pghList,
                       Vfx::kwVfxPrimitiveList* primitives, int firstPgh, int firstPrimitive, int count) {
  updateCalls().push_back(UpdateCall{firstPgh, firstPrimitive, count});
  Vfx::kwVfxUpdatePrimitives<TestPrimitive, &kTestPrimitiveJob>(manager, pghList, primitives, firstPgh, firstPrimitive,
                                                                count);
}

// The table handed to kwVfxFunctions when TestPrimitive is registered. The strings are the names
// the entries are found by, and the array size has to follow the number of entries.
struct TestPrimitiveFunctions {
  static std::array<Vfx::kwVfxFunctionEntry, 4> entries() {
    return {Vfx::kwVfxEntry("registerVfxType",
                            &Vfx::kwVfxRegisterPrimitive<TestPrimitiveData, TestPrimitive, TestInstancePool>),
            Vfx::kwVfxEntry("getDataType", &Vfx::kwVfxClassOf<TestPrimitiveData>),
            Vfx::kwVfxEntry("getVertsPerInstance", &Vfx::kwVfxConstant<TestPrimitive::kVerts>),
            Vfx::kwVfxEntry("update", &testUpdate)};
  }
};

}  // namespace VfxTest

// These stand outside the namespace, so every class is named in full. Only TestPrimitive takes an
// extra step, which attaches the function table above.
KW_REGISTER_CLASS_NAMED(VfxTest::TestPrimitiveData, "TestPrimitiveData", KW_FIELDS_TestPrimitiveData)
KW_REGISTER_CLASS_NAMED(VfxTest::TestInstancePool, "TestInstancePool", KW_NO_FIELDS)
KW_REGISTER_CLASS_NAMED(VfxTest::TestPrimitive, "TestPrimitive", KW_NO_FIELDS,
                  ::Core::kwClassStep{&Vfx::kwVfxFunctions<VfxTest::TestPrimitiveFunctions>})
KW_REGISTER_CLASS_NAMED(VfxTest::TestSubPrimitive, "TestSubPrimitive", KW_NO_FIELDS)
KW_REGISTER_CLASS_NAMED(VfxTest::TestBudget, "TestBudget", KW_FIELDS_TestBudget)
KW_REGISTER_CLASS_NAMED(VfxTest::RecordingBuilder, "RecordingBuilder", KW_NO_FIELDS)

namespace VfxTest {

// The builder owns one reference to each attribute from beginGeometry. They are given up before
// the base class releases its part, and the list is emptied so that none is released twice.
void RecordingBuilder::userRelease() {
  for (Attrs::kwGeometryAttr* attr : attrs) Core::kwObjectRelease(attr);
  attrs.clear();
  Sg::kwProcGeometryBuilder::userRelease();
}

// The three arguments are recorded even when the format is refused, so a test can see what was
// asked. A refusal returns 1 and leaves the former stride; a missing format gives stride 0, which
// makes beginGeometry fail.
int RecordingBuilder::configure(int primitiveType, uint32_t componentFlags, int capacity) {
  configuredType = primitiveType;
  configuredFlags = componentFlags;
  configuredCapacity = capacity;
  if (setVertexFormat(primitiveType, componentFlags) != 0) return 1;
  stride = _vertexFormat != nullptr ? static_cast<int>(_vertexFormat->_vertexSize) : 0;
  return 0;
}

// Opens one batch and points the helper at its memory. Returns 0 on success and 1 on refusal, and
// a caller that passed out then reads null there.
int RecordingBuilder::beginGeometry(int vertexCount, Attrs::kwGeometryAttr** out,
                                           Sg::kwProcGeometryHelper* helper) {
  if (out != nullptr) *out = nullptr;
  if (refuse || helper == nullptr || vertexCount <= 0 || stride <= 0) return 1;
  // The buffer covers the full capacity and starts as zeros: 4 vertices of 24 bytes take 96 bytes.
  buffers.emplace_back(static_cast<size_t>(vertexCount) * static_cast<size_t>(stride), 0);
  // A later batch may make the outer list grow, but the inner vectors keep their heap storage, so
  // pointers held by earlier helpers stay valid until clear().
  unsigned char* data = buffers.back().data();
  *helper = Sg::kwProcGeometryHelper();
  // Position, colour and texture coordinate at their offsets of the
  // format's layout (flags 0x1, 0x10, 0x20; the others are left out).
  int offset = 0;
  int n = 0;
  const int sizes[3] = {12, 4, 8};
  const uint32_t flags[3] = {0x1u, 0x10u, 0x20u};
  // Iterators are packed without gaps. With flags 0x21, position gets iterator 0 at offset 0 and
  // the texture coordinate iterator 1 at offset 12; the absent colour uses neither a slot nor
  // bytes.
  for (int k = 0; k < 3; ++k) {
    if ((_componentFlags & flags[k]) == 0) continue;
    helper->_iterators[n]._data = data + offset;
    helper->_iterators[n]._stride = static_cast<size_t>(stride);
    helper->_iterators[n]._size = static_cast<size_t>(sizes[k]);
    offset += sizes[k];
    ++n;
  }
  helper->_iteratorCount = n;
  helper->_componentFlags = _componentFlags;
  std::memcpy(helper->_iteratorIndex, _iteratorIndex, sizeof _iteratorIndex);
  helper->_capacity = vertexCount;
  helper->_primitiveType = _primitiveType;
  auto* attr = static_cast<Attrs::kwGeometryAttr*>(Attrs::kwGeometryAttr::getClassMetaSafe()->createInstance(nullptr));
  // The list keeps the reference from createInstance. The caller gets the bare pointer through out
  // and must not release it.
  attrs.push_back(attr);
  Batch batch;
  batch.vertexCount = vertexCount;
  // An index is stored, not a pointer, because the list of buffers may still grow.
  batch.buffer = buffers.size() - 1;
  batches.push_back(batch);
  if (out != nullptr) *out = attr;
  return 0;
}

// Attributes and batches are appended together, so the position of the attribute is that of its
// batch. A null helper records 0 vertices, and an unknown attribute changes nothing yet still
// returns 0.
int RecordingBuilder::endGeometry(Attrs::kwGeometryAttr* attr, Sg::kwProcGeometryHelper* helper) {
  for (size_t i = 0; i < attrs.size(); ++i) {
    if (attrs[i] == attr && i < batches.size()) batches[i].written = helper != nullptr ? helper->_count : 0;
  }
  return 0;
}

// Joins the whole buffers in batch order, including the zeroed room past the written count:
// batches of 4 and 6 vertices at stride 24 give 240 bytes however many were filled.
std::string RecordingBuilder::writtenBytes() const {
  std::string bytes;
  for (const std::vector<unsigned char>& buffer : buffers) bytes.append(buffer.begin(), buffer.end());
  return bytes;
}

// Drops the recorded geometry but keeps the format and stride, so a new batch can begin without
// configure. Helpers of earlier batches point at freed memory afterwards.
void RecordingBuilder::clear() {
  for (Attrs::kwGeometryAttr* attr : attrs) Core::kwObjectRelease(attr);
  attrs.clear();
  batches.clear();
  buffers.clear();
}

// The caller owns the returned budget; makeManager releases only a budget it made itself.
Vfx::kwVfxBudget* smallBudget() {
  auto* budget = static_cast<TestBudget*>(TestBudget::getClassMetaSafe()->createInstance(nullptr));
  if (budget == nullptr) return nullptr;
  Core::kwMetaObject* meta = budget->getMeta();
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    Core::kwMetaField* field = meta->getMetaField(i);
    // Fields are picked by size alone, so every non-static four-byte field gets the value 6,
    // whatever its kind.
    if (field->_size != sizeof(uint32_t) || field->getStatic()) continue;
    const uint32_t few = 6;
    std::memcpy(field->valueIn(budget), &few, sizeof few);
  }
  // Set after the loop, which could otherwise overwrite these with 6.
  budget->_TestPrimitiveInstanceCount = 48;
  budget->_instanceCapacity = 256;
  budget->_emitterCapacity = 64;
  return budget;
}

// Names the first kind of object still taken, or returns null when nothing is left. A pool that
// was never made counts as empty.
const char* leftInPools(Vfx::kwVfxManager* manager) {
  auto taken = [](const Core::kwPool* pool) { return pool != nullptr ? pool->getAllocatedCount() : 0u; };
  if (manager->_effects->getCount() != 0) return "running effects";
  if (taken(manager->_spawnedEffectPool) != 0) return "spawned effects";
  for (Vfx::kwMetaObjectVfxRuntimeObjectInfoHashTable* table :
       {static_cast<Vfx::kwMetaObjectVfxRuntimeObjectInfoHashTable*>(manager->_primitiveInfoTable),
        manager->_spawnLocationInfoTable, manager->_spawnRateInfoTable, manager->_boltInfoTable}) {
    for (int i = 0; i < table->slotCount(); ++i) {
      if (!table->isValid(i)) continue;
      Vfx::kwVfxRuntimeObjectInfo* info = table->getValues()[i].get();
      if (taken(info->_runtimePool) != 0) return "runtime objects";
      // Only the values of the primitive table are kwVfxPrimitiveInfo, so the table is compared
      // before the cast.
      if (table == manager->_primitiveInfoTable && taken(static_cast<Vfx::kwVfxPrimitiveInfo*>(info)->_instancePool) != 0) {
        return "instances";
      }
    }
  }
  return nullptr;
}

// Asking for each class's meta object is the whole work here; the loop body only silences the
// unused variable.
void registerTestKinds() {
  for (Core::kwMetaObject* meta :
       {TestPrimitiveData::getClassMetaSafe(), TestInstancePool::getClassMetaSafe(), TestPrimitive::getClassMetaSafe(),
        TestSubPrimitive::getClassMetaSafe(), TestBudget::getClassMetaSafe(), RecordingBuilder::getClassMetaSafe()}) {
    (void)meta;
  }
}

Vfx::kwVfxManager* makeManager(Vfx::kwVfxBudget* budget, bool fixed, bool useJobQueue) {
  registerTestKinds();
  auto* manager = static_cast<Vfx::kwVfxManager*>(Vfx::kwVfxManager::getClassMetaSafe()->createInstance(nullptr));
  if (manager == nullptr) return nullptr;
  // The builder class and both switches are set before the budget is applied and the manager
  // activated, so both steps see them.
  manager->_geometryBuilderClass = RecordingBuilder::getClassMetaSafe();
  manager->_ownedPoolsFixed = fixed;
  manager->_useJobQueue = useJobQueue;
  Vfx::kwVfxBudget* own = nullptr;
  if (budget == nullptr) {
    own = static_cast<Vfx::kwVfxBudget*>(TestBudget::getClassMetaSafe()->createInstance(nullptr));
    budget = own;
  }
  manager->applyBudget(budget);
  // Stays null when the caller passed a budget, so only the default one made here is released.
  Core::kwObjectRelease(own);
  manager->activate();
  return manager;
}

}  // namespace VfxTest
