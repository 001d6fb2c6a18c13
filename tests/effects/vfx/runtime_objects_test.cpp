/*
 * Checks the storage under the effect runtime: what records and objects look like when made, which
 * references they hold, and when pools and tables let go of them. Records from the typed pools are
 * compared with their fresh state after allocation and reset, and reference counts show what was
 * dropped. The object pool, the hash tables and the manager are then taken through filling,
 * freeing, removal and a round trip through a stored file. make() hands the caller a reference, so
 * most tests end with releases, and their order matters where one object points to another without
 * counting it.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/object/containers/typed_object_lists.h"
#include "core/object/fields/bit_field_kind.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/platform/timer.h"
#include "render/scene/geometry_buffers.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_primitive_instance.h"
#include "effects/vfx/vfx_registration.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "render/attrs/state_attrs.h"
#include "render/scene/scene_nodes.h"
#include "render/transform/transform_nodes.h"
#include "tests/effects/vfx/vfx_fixture.h"

// The runtime classes, the instance records and their pools, the type
// tables, the runtime-object pool and the manager's stored form.

namespace {

using namespace Vfx;

class RuntimeObjects : public VfxTest::VfxFixture {};

// The state of a newly built generator: seed 1 and a cached value of 1. It serves as the sign that
// a record or object was constructed or reset.
bool freshGenerator(const Utils::kwRandomState& r) { return r._seed == 1 && r._cachedFloat == 1.0f; }

// Compared without a tolerance: the matrices tested were set to the identity and not computed.
bool isIdentity(const Math::kwMatrix44f& m) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
    }
  }
  return true;
}

// Makes a pool through its class information and gives it room for the records. The caller owns
// the pool and must release it. Null comes back if the class makes no instance, so the result is
// worth checking.
template <class Pool>
Pool* makePool(int capacity, bool resetMode = false) {
  auto* pool = static_cast<Pool*>(Pool::getClassMetaSafe()->createInstance(nullptr));
  if (pool == nullptr) return nullptr;
  // Set before the capacity, so the pool has its mode before it gets any records.
  pool->_resetMode = resetMode;
  pool->setCapacity(capacity);
  return pool;
}

// Fills a record's memory with junk first, so that construction shows.
template <class Pool>
void expectFreshRecords(const char* name) {
  Pool* pool = makePool<Pool>(3);
  ASSERT_NE(pool, nullptr) << name;
  EXPECT_TRUE(pool->isOfType(kwVfxPrimitiveInstancePool::getClassMetaSafe())) << name;
  for (int i = 0; i < 3; ++i) {
    // The size and alignment come from the pool, so one function serves all kinds. Reading the
    // result as the head type works because each record kind begins with the head's fields.
    auto* record = reinterpret_cast<kwVfxPrimitiveInstance*>(pool->allocateElement(pool->_elementSize, pool->_elementAlignment));
    ASSERT_NE(record, nullptr) << name;
    EXPECT_TRUE(freshGenerator(record->_rng)) << name;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % pool->_elementAlignment, 0u) << name;
  }
  // Releases the pool with its records still allocated; they need not be handed back one by one.
  pool->release();
}

TEST_F(RuntimeObjects, EveryPoolMakesFreshRecordsOfItsKind) {
  expectFreshRecords<kwVfxPrimitiveInstancePool>("head");
  expectFreshRecords<kwVfxLineInstancePool>("line");
  expectFreshRecords<kwVfxCylinderInstancePool>("cylinder");
  expectFreshRecords<kwVfxBezierInstancePool>("bezier");
  expectFreshRecords<kwVfxDecalInstancePool>("decal");
  expectFreshRecords<kwVfxPlacedPrimitiveInstancePool>("placed");
  expectFreshRecords<kwVfxSpriteInstancePool>("sprite");
  expectFreshRecords<kwVfxTrailInstancePool>("trail");
  expectFreshRecords<kwVfxSubEffectInstancePool>("sub-effect");
  expectFreshRecords<kwVfxModelInstancePool>("model");

  auto* models = makePool<kwVfxModelInstancePool>(2);
  // The record must fit its pool exactly: a size taken from the head type would let neighbouring
  // model records overlap.
  EXPECT_EQ(models->_elementSize, sizeof(kwVfxModelInstance));
  EXPECT_EQ(models->_elementAlignment, alignof(kwVfxModelInstance));
  kwVfxModelInstance* model = models->allocateRecord();
  EXPECT_TRUE(isIdentity(model->_matrix));
  EXPECT_TRUE(freshGenerator(model->_transformRng));
  EXPECT_EQ(model->_transform, nullptr);
  EXPECT_EQ(model->_timeTransform, nullptr);
  EXPECT_EQ(model->_attrSet, nullptr);
  EXPECT_EQ(model->_colorAttr, nullptr);
  models->release();
  auto* decals = makePool<kwVfxDecalInstancePool>(2);
  kwVfxDecalInstance* decal = decals->allocateRecord();
  EXPECT_TRUE(isIdentity(decal->_decalMatrix));
  EXPECT_EQ(decal->_decalMatrixAttr, nullptr);
  decals->release();
  auto* subs = makePool<kwVfxSubEffectInstancePool>(2);
  EXPECT_TRUE(subs->allocateRecord()->_childEffect.isNull());
  // A full plain pool frees nothing: it grows.
  EXPECT_EQ(subs->deallocateFirstAvailable(true), 1);
  EXPECT_FALSE(subs->isObjectPool());
  subs->release();
}

TEST_F(RuntimeObjects, ResetsAndDestructionDropWhatRecordsHold) {
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance();
  ASSERT_NE(handles, nullptr);
  // A sub-effect record's child handle is dropped by a reset and by the pool.
  auto* subs = makePool<kwVfxSubEffectInstancePool>(2, true);
  auto* child = make<kwVfxSpawnedEffect>();
  Core::kwHandle childHandle;
  handles->addRuntime(childHandle, child);
  kwVfxSubEffectInstance* sub = subs->allocateRecord();
  sub->_childEffect = childHandle;
  // Any seed but 1 will do, so that the reset has something to undo.
  sub->_rng._seed = 99;
  // Read while the record holds its copy of the handle, so a later count of held - 1 means that
  // exactly the record's share was dropped.
  const uint32_t held = childHandle.getRawData()->getCount();
  subs->deallocateAll();  // reset mode: the record is made fresh
  // The record is read after it went back to the pool. That works because in reset mode the pool
  // keeps its memory and leaves a freshly made record in it.
  EXPECT_TRUE(sub->_childEffect.isNull());
  EXPECT_TRUE(freshGenerator(sub->_rng));
  EXPECT_EQ(childHandle.getRawData()->getCount(), held - 1);
  // The new copy brings the count back up to held, so the pool's release has to bring it down once
  // more.
  kwVfxSubEffectInstance* again = subs->allocateRecord();
  again->_childEffect = childHandle;
  subs->release();  // destroyed: dropped again
  EXPECT_EQ(childHandle.getRawData()->getCount(), held - 1);

  // A model record releases its four references (reset first), and the
  // pool releases them when it goes.
  auto* models = makePool<kwVfxModelInstancePool>(1);
  kwVfxModelInstance* model = models->allocateRecord();
  auto* transform = make<Sg::kwSimpleTransform>();
  auto* timeTransform = make<Sg::kwTimeTransform>();
  auto* attrSet = make<Sg::kwOverrideAttrSet>();
  auto* color = make<Attrs::kwColorAttr>();
  for (Core::kwObject* o : std::initializer_list<Core::kwObject*>{transform, timeTransform, attrSet, color}) {
    // make() gave each object a count of 1, and this makes it 2. The plain assignments below count
    // nothing, so the record's share has to be taken here.
    Core::kwObjectAddRef(o);  // the record's
  }
  model->_transform = transform;
  model->_timeTransform = timeTransform;
  model->_attrSet = attrSet;
  model->_colorAttr = color;
  model->_matrix.m[3][0] = 5.0f;
  // Resets one record in place; it stays allocated and is used again below.
  models->resetElement(reinterpret_cast<unsigned char*>(model));
  EXPECT_EQ(model->_transform, nullptr);
  EXPECT_EQ(model->_colorAttr, nullptr);
  EXPECT_TRUE(isIdentity(model->_matrix));
  for (Core::kwObject* o : std::initializer_list<Core::kwObject*>{transform, timeTransform, attrSet, color}) {
    EXPECT_EQ(o->getRefCount(), 1u);  // only ours is left
  }
  // Only the colour is set again, so the pool's release has one live reference to drop and three
  // null ones to pass over.
  Core::kwObjectAddRef(color);
  model->_colorAttr = color;
  models->release();
  EXPECT_EQ(color->getRefCount(), 1u);
  for (Core::kwObject* o : std::initializer_list<Core::kwObject*>{transform, timeTransform, attrSet, color}) o->release();
  // The test's own handle goes first, then the manager's entry for the child, and the object last,
  // so no handle is left naming a freed object.
  childHandle.release();
  handles->removeObject(child);
  child->release();
}

TEST_F(RuntimeObjects, TheHeadDescribesItsFieldsAndAdvancePghIsOneBit) {
  auto* list = static_cast<Core::kwMetaFieldList*>(Core::kwMetaFieldList::getClassMetaSafe()->createInstance(nullptr));
  // With a base offset of 0 the fields' offsets count from the start of the record, which the
  // address computed below depends on.
  kwVfxPrimitiveInstance::addMetaFields(list, 0);
  ASSERT_EQ(list->getCount(), kwVfxPrimitiveInstance::kMemberCount);
  // The index follows the order in which the fields are added. The cast doubles as a check that
  // this one is a bit field and not a whole byte.
  auto* advance = dynamic_cast<Core::kwBitFieldMetaField*>(list->getAt(6));
  ASSERT_NE(advance, nullptr);
  EXPECT_STREQ(advance->_fieldName.c_str(), "_advancePgh");
  kwVfxPrimitiveInstance record;
  // 0xA4 has bit 0 clear and others set. Turning the flag on must give 0xA5 and turning it off
  // 0xA4 again, so the neighbouring bits are kept both ways.
  record._primitiveFlags = static_cast<int8_t>(0xA4);
  auto* storage = reinterpret_cast<uint8_t*>(&record) + advance->_offset;
  const bool on = true;
  advance->setValue(storage, &on);
  EXPECT_EQ(static_cast<uint8_t>(record._primitiveFlags), 0xA5);
  EXPECT_TRUE(record.advancePgh());
  const bool off = false;
  advance->setValue(storage, &off);
  EXPECT_EQ(static_cast<uint8_t>(record._primitiveFlags), 0xA4);
  list->release();
}

TEST_F(RuntimeObjects, RuntimeClassesAndTheirDefaults) {
  // Abstract classes have class information but answer null when asked for an instance. The four
  // here are the bases of the concrete classes.
  EXPECT_EQ(kwVfxRuntimeObject::getClassMetaSafe()->createInstance(nullptr), nullptr);
  EXPECT_EQ(kwVfxPrimitive::getClassMetaSafe()->createInstance(nullptr), nullptr);
  EXPECT_EQ(kwVfxSpawnRate::getClassMetaSafe()->createInstance(nullptr), nullptr);
  EXPECT_EQ(kwVfxVolumetricSpawnLocation::getClassMetaSafe()->createInstance(nullptr), nullptr);
  kwVfxBolt* bolt = make<kwVfxBolt>();
  EXPECT_TRUE(isIdentity(bolt->_matrix));
  EXPECT_EQ(bolt->_orientation.w, 1.0f);
  EXPECT_EQ(bolt->_scale, 1.0f);
  EXPECT_TRUE(bolt->_isValid);
  EXPECT_TRUE(bolt->_keepScale);
  EXPECT_TRUE(bolt->_keepVisibility);
  EXPECT_FALSE(bolt->_hasUpdated);
  auto* line = make<kwVfxLine>();
  ASSERT_NE(line->_instances, nullptr);  // made with the primitive
  EXPECT_EQ(line->_instances->getCount(), 0);
  EXPECT_TRUE(line->getMaterial().isNull());
  EXPECT_FALSE(line->isCulled());
  // Nothing is compared after these two calls: they only have to come through without a manager,
  // the second one with null arguments.
  line->setSpawnLayers(3);
  line->extendBounds(nullptr, nullptr);
  Core::kwMetaField* data = kwVfxPrimitiveInstanceList::getClassMetaSafe()->getMetaFieldByName("_data");
  // The lookup by name and the static member must give the same field object, not merely an equal
  // one.
  EXPECT_EQ(data, kwVfxPrimitiveInstanceList::_dataMetaField);
  auto* model = make<kwVfxModel>();
  EXPECT_NE(model->_sceneRoot, nullptr);
  auto* composite = make<kwVfxCompositeSpawnLocation>();
  EXPECT_NE(composite->_children, nullptr);
  auto* sub = make<kwVfxSubEffect>();
  // This field is a bare pointer, so the bolt's count stays at 1. It is cleared before the
  // releases because the bolt goes before the sub-effect there, and the pointer would be left
  // dangling.
  sub->_bolt2 = bolt;  // not counted
  EXPECT_EQ(bolt->getRefCount(), 1u);
  sub->_bolt2 = nullptr;
  auto* count = make<kwVfxRangedCurveSpawnCount>();
  EXPECT_TRUE(freshGenerator(count->_random));
  // The primitive class's batch counter is one static field.
  Core::kwMetaField* counter = kwVfxLine::getClassMetaSafe()->getMetaFieldByName("_updateBatchCounter");
  ASSERT_NE(counter, nullptr);
  // A static field belongs to the class, so the line class finds the one declared further up its
  // chain.
  EXPECT_TRUE(counter->getStatic());
  for (Core::kwObject* o : std::initializer_list<Core::kwObject*>{bolt, line, model, composite, sub, count}) o->release();
}

TEST_F(RuntimeObjects, AReconstructedSpawnedEffectDropsItsSource) {
  auto* effect = make<kwVfxEffect>();
  auto* spawned = make<kwVfxSpawnedEffect>();
  // The source is a counted field, so its reference is taken before the plain assignment.
  // Reconstructing the fields then has to give up exactly one.
  Core::kwObjectAddRef(effect);
  spawned->_source = effect;
  spawned->_age = 3.0f;
  // The two lowest bits are the soft and the hard kill, so 3 sets both.
  spawned->_flagStorage = 3;
  EXPECT_TRUE(spawned->isSoftKilled());
  EXPECT_TRUE(spawned->isHardKilled());
  const uint32_t before = effect->getRefCount();
  spawned->reconstructFields();
  EXPECT_EQ(spawned->_source, nullptr);
  EXPECT_EQ(effect->getRefCount(), before - 1);
  // Dropping the reference must not reset the effect itself: only the spawned effect's own fields
  // go back to their defaults.
  EXPECT_EQ(effect->_loopEnd, 1.0f);  // untouched
  EXPECT_EQ(spawned->_age, 0.0f);
  EXPECT_EQ(spawned->_flagStorage, 0);
  spawned->release();
  effect->release();
}

TEST_F(RuntimeObjects, FreeingTheFirstAvailableSkipsHeldObjects) {
  auto* pool = make<kwVfxRuntimeObjectPool>();
  // The pool takes its element type from here, so the class is set before the capacity creates the
  // objects.
  pool->setTypeOverride(kwVfxBolt::getClassMetaSafe());
  EXPECT_EQ(pool->_elementAlignment, kwVfxBolt::getClassMetaSafe()->_requiredAlignment);
  // A fixed pool does not grow, so the fourth allocation has to give null. Without it there would
  // be no full pool to free from.
  pool->_fixed = true;
  ASSERT_EQ(pool->setCapacity(3), 0);
  kwVfxBolt* held = reinterpret_cast<kwVfxBolt*>(pool->allocate());
  kwVfxBolt* handled = reinterpret_cast<kwVfxBolt*>(pool->allocate());
  kwVfxBolt* free = reinterpret_cast<kwVfxBolt*>(pool->allocate());
  ASSERT_NE(free, nullptr);
  EXPECT_TRUE(held->isOfType(kwVfxBolt::getClassMetaSafe()));
  EXPECT_EQ(pool->allocate(), nullptr);  // fixed and full
  // An extra reference marks the object as in use; the pool's own share alone leaves an object
  // free to be taken back.
  Core::kwObjectAddRef(held);
  Core::kwHandle name;
  Core::kwObjectHandleManager::getInstance()->add(name, handled, Core::kwHandleName("vfx.handledBolt"), false);
  ASSERT_TRUE(handled->hasHandle());
  EXPECT_EQ(handled->getRefCount(), 2u);  // the pool's and the handle's
  // Changed from its default of 1, so that the check below can tell whether the object was built
  // anew when it was freed.
  free->_scale = 7.0f;
  pool->_resetMode = true;
  // The search passes the first object for its extra reference and the second for its handle, and
  // frees the third. Two remain allocated.
  EXPECT_EQ(pool->deallocateFirstAvailable(false), 0);
  EXPECT_EQ(free->_scale, 1.0f);  // reconstructed
  EXPECT_EQ(pool->getAllocatedCount(), 2u);
  // The same address comes back, since the freed object is the only one available in this pool.
  EXPECT_EQ(pool->allocate(), reinterpret_cast<Core::kwObject*>(free));
  Core::kwObjectAddRef(free);
  // Nothing qualifies now that all three are held in some way, and the refusal must leave them as
  // they are.
  EXPECT_EQ(pool->deallocateFirstAvailable(false), 1);  // held, handled (and now free is held)
  Core::kwObjectRelease(free);
  // Dropping the extra reference is enough to make the third object available again; the call
  // after it finds nothing more.
  EXPECT_EQ(pool->deallocateFirstAvailable(false), 0);
  EXPECT_EQ(pool->deallocateFirstAvailable(false), 1);
  // With true an object held only by its handle may be taken. The handle is detached first, so
  // whoever still has it finds null and not a reused object.
  EXPECT_EQ(pool->deallocateFirstAvailable(true), 0);  // the handled one, its handle detached
  EXPECT_FALSE(handled->hasHandle());
  EXPECT_EQ(name.getObject(), nullptr);
  name.release();
  // Even with true an object with an outside reference is refused, and its count stays at 2, for
  // the pool and the test.
  EXPECT_EQ(pool->deallocateFirstAvailable(true), 1);
  EXPECT_EQ(held->getRefCount(), 2u);
  Core::kwObjectRelease(held);
  EXPECT_TRUE(pool->isObjectPool());
  pool->release();
}

// The metas of the registered effect classes grouped by their home slot in
// a table of the capacity.
std::map<unsigned, std::vector<Core::kwMetaObject*>> bySlot(unsigned capacity) {
  // An ordered map, so the groups are walked in the order of their slots.
  std::map<unsigned, std::vector<Core::kwMetaObject*>> slots;
  for (Core::kwMetaObject* meta :
       {kwVfxBolt::getClassMetaSafe(), kwVfxLine::getClassMetaSafe(), kwVfxBezier::getClassMetaSafe(),
        kwVfxCylinder::getClassMetaSafe(), kwVfxDecal::getClassMetaSafe(), kwVfxPlacedPrimitive::getClassMetaSafe(),
        kwVfxModel::getClassMetaSafe(), kwVfxSprite::getClassMetaSafe(), kwVfxSubEffect::getClassMetaSafe(),
        kwVfxTrail::getClassMetaSafe(), kwVfxSpawnLocation::getClassMetaSafe(),
        kwVfxBoxSpawnLocation::getClassMetaSafe(), kwVfxCylindricalSpawnLocation::getClassMetaSafe(),
        kwVfxSphericalSpawnLocation::getClassMetaSafe(), kwVfxCompositeSpawnLocation::getClassMetaSafe(),
        kwVfxRangedCurveSpawnRate::getClassMetaSafe(), kwVfxRangedCurveSpawnCount::getClassMetaSafe(),
        kwVfxEffect::getClassMetaSafe(), kwVfxLineData::getClassMetaSafe(), kwVfxSpriteData::getClassMetaSafe(),
        kwVfxTrailData::getClassMetaSafe(), kwVfxModelData::getClassMetaSafe(), kwVfxDecalData::getClassMetaSafe(),
        kwVfxBezierData::getClassMetaSafe(), kwVfxManager::getClassMetaSafe()}) {
    // Uses the tables' own hash, so the slot computed here is where a table of that capacity
    // starts looking for the key.
    const Core::kwSmartPointer<Core::kwMetaObject> key(meta);
    slots[kwVfxInfoTableBase::TraitsType::hash(key) % capacity].push_back(meta);
  }
  return slots;
}

TEST_F(RuntimeObjects, InfoTablesGrowWhenFullAndKeepRunsFindableAfterRemoval) {
  std::vector<Core::kwMetaObject*> metas;
  for (auto& [slot, group] : bySlot(1024)) metas.insert(metas.end(), group.begin(), group.end());
  auto* info = make<kwVfxRuntimeObjectInfo>();
  for (const bool grow : {true, false}) {
    auto* table = make<kwMetaObjectVfxRuntimeObjectInfoHashTable>();
    table->activate(4);
    // With four slots this factor would allow 8 entries, so the load rule cannot trigger growth
    // early and only a full table does.
    table->_loadFactor = 2.0f;  // grows only when full
    table->_autoRehash = grow;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(table->put(metas[static_cast<size_t>(i)], info));
    EXPECT_EQ(table->getCapacity(), 4);
    // The fifth key decides: with growth allowed the table doubles from 4 to 8 slots and takes it;
    // otherwise put() returns false and the four earlier entries stay findable.
    EXPECT_EQ(table->put(metas[4], info), grow);
    EXPECT_EQ(table->getCapacity(), grow ? 8 : 4);
    EXPECT_EQ(table->_hashItemCount, grow ? 5 : 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(table->find(metas[static_cast<size_t>(i)]), info);
    EXPECT_EQ(table->find(metas[4]), grow ? info : nullptr);
    // Growing must leave the setting as it was, whether the table was allowed to grow or not.
    EXPECT_EQ(table->_autoRehash, grow);
    table->release();
  }
  // A run of keys sharing a home slot: removing the first keeps the others
  // findable.
  auto slots = bySlot(16);
  // The largest group is looked up at run time, so no slot number is assumed.
  auto run = std::max_element(slots.begin(), slots.end(),
                              [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
  // 25 classes in 16 slots are certain to share only in pairs, so the three keys that the removal
  // needs are checked for.
  ASSERT_GE(run->second.size(), 3u);
  auto* table = make<kwMetaObjectPrimitiveInfoHashTable>();
  table->activate(16);
  // Growth would spread the keys over new slots and break up the run under test.
  table->_autoRehash = false;
  // The run's keys go in first, so the first of them sits in the home slot and the others are
  // pushed on. Keys from other slots then bring the total up to ten, and some may land among the
  // displaced ones.
  std::vector<Core::kwMetaObject*> keys = run->second;
  for (auto& [slot, group] : slots) {
    if (slot != run->first && keys.size() < 10) keys.push_back(group[0]);
  }
  auto* primitiveInfo = make<kwVfxPrimitiveInfo>();
  for (Core::kwMetaObject* meta : keys) ASSERT_TRUE(table->put(meta, primitiveInfo));
  EXPECT_TRUE(table->erase(run->second[0]));
  EXPECT_EQ(table->find(run->second[0]), nullptr);
  // A search walks on from the home slot and ends at an empty one, so a plain hole left by the
  // removal could hide the keys behind it.
  for (size_t i = 1; i < keys.size(); ++i) EXPECT_EQ(table->findPrimitive(keys[i]), primitiveInfo) << i;
  // Erasing a key that is no longer there reports false and changes nothing.
  EXPECT_FALSE(table->erase(run->second[0]));
  table->release();
  // The group table keeps plain keys and counted groups.
  auto* groups = make<kwNonRefCountedMetaObjectGroupHashTable>();
  groups->activate(8);
  auto* group = make<Sg::kwGroup>();
  Core::kwMetaObject* key = kwVfxLine::getClassMetaSafe();
  const uint32_t keyCount = key->getRefCount();
  // insert() takes the hash from the caller, so it must be the one the table's own traits would
  // give.
  ASSERT_TRUE(groups->insert(key, Core::kwSmartPointer<Sg::kwGroup>(group), kwVfxGroupTableBase::TraitsType::hash(key)));
  // The key is a bare pointer and its count stays as it was. The group is counted, so it stands at
  // 2 until the table goes and at 1 after that.
  EXPECT_EQ(key->getRefCount(), keyCount);
  EXPECT_EQ(group->getRefCount(), 2u);
  groups->release();
  EXPECT_EQ(group->getRefCount(), 1u);
  group->release();
  primitiveInfo->release();
  info->release();
}

TEST_F(RuntimeObjects, AManagerStartsWithItsTablesAndStoresOnlyPersistentFields) {
  kwVfxManager* manager = make<kwVfxManager>();
  ASSERT_NE(manager, nullptr);
  // The number of described fields; adding or removing one in the manager means changing it here.
  EXPECT_EQ(kwVfxManager::getClassMetaSafe()->getMetaFieldCount(), 68);
  EXPECT_EQ(manager->_pgbFlags, 49u);
  EXPECT_EQ(manager->_maxProcVertexCount, -1);
  EXPECT_EQ(manager->_maxProcGeometryRadius, 1000.0f);
  EXPECT_TRUE(manager->_useJobQueue);
  EXPECT_EQ(manager->_worldUp.z, 1.0f);
  EXPECT_EQ(manager->_pghPoolSize, 32u);
  EXPECT_TRUE(freshGenerator(manager->_rng));
  for (Core::kwObject* owned : std::initializer_list<Core::kwObject*>{
           manager->_primitiveInfoTable, manager->_spawnRateInfoTable, manager->_spawnLocationInfoTable,
           manager->_boltInfoTable, manager->_sharedIntervalBolt, manager->_effects, manager->_queuedForSpawn,
           manager->_timeInfo, manager->_spawnTimer, manager->_sceneRoot, manager->_sceneRootTable,
           manager->_debugSceneRoot, manager->_debugLineBuffer, manager->_debugTriBuffer}) {
    EXPECT_NE(owned, nullptr);
  }
  // The other parts are made along with the manager, but this pool is still null on a fresh one.
  EXPECT_EQ(manager->_spawnedEffectPool, nullptr);
  // Stored and unstored fields are both moved off their defaults, so the loaded copy shows which
  // values travelled: the wind's z must return as 3, while the pool size of 77 must be back at 32.
  manager->_skipCulling = true;
  manager->_wind = Math::kwVec3f(1.0f, 2.0f, 3.0f);
  manager->_useJobQueue = false;
  manager->_debugVisualizationLevel = DebugVisualizationLevel::kEffect;
  manager->_viewMatrix.m[3][0] = 9.0f;
  manager->_pghPoolSize = 77;
  manager->_activated = true;
  save("ram:/manager.kwx", {manager});
  const std::string text = readFile("ram:/manager.kwx");
  // The closing quote is part of the search, so that looking for _pghPool does not match
  // _pghPoolSize.
  auto stored = [&text](const char* name) { return text.find(std::string("name=\"") + name + "\"") != std::string::npos; };
  for (const char* name : {"_skipCulling", "_wind", "_useJobQueue", "_debugVisualizationLevel", "_maxProcGeometryRadius",
                           "_outOfMemoryCallSite", "_debugBoltOffset", "_sharedIntervalBolt", "_spawnTimer"}) {
    EXPECT_TRUE(stored(name)) << name;
  }
  for (const char* name : {"_activated", "_primitiveInfoTable", "_spawnedEffectPool", "_effects", "_queuedForSpawn",
                           "_rng", "_timeInfo", "_sceneRoot", "_pgbFlags", "_pghPool", "_decalMatrixAttrPool",
                           "_pghPoolSize", "_instanceCapacity", "_viewMatrix", "_invViewMatrix", "_viewPosition",
                           "_worldUp", "_owner", "_debugSceneRoot", "_trackAllocations"}) {
    EXPECT_FALSE(stored(name)) << name;
  }
  Core::kwObjectDirectory* in = load("ram:/manager.kwx");
  ASSERT_NE(in, nullptr);
  // The manager is the only object saved, and it is found again under the name the stored form
  // gave it.
  auto* back = dynamic_cast<kwVfxManager*>(in->getObjectByName("o0"));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->_skipCulling);
  EXPECT_EQ(back->_wind.z, 3.0f);
  EXPECT_FALSE(back->_useJobQueue);
  EXPECT_EQ(back->_debugVisualizationLevel, DebugVisualizationLevel::kEffect);
  EXPECT_EQ(back->_viewMatrix.m[3][0], 0.0f);
  EXPECT_EQ(back->_pghPoolSize, 32u);
  EXPECT_FALSE(back->_activated);
  // The table is not in the file, so the loaded manager has it from its own construction.
  EXPECT_NE(back->_primitiveInfoTable, nullptr);
  // Releases the loaded directory, so the loaded manager is not used after this.
  Core::kwObjectRelease(in);
  // The class-wide fields are one variable each.
  Core::kwMetaField* track = kwVfxManager::getClassMetaSafe()->getMetaFieldByName("_trackAllocations");
  ASSERT_NE(track, nullptr);
  EXPECT_TRUE(track->getStatic());
  manager->release();
}

}  // namespace
