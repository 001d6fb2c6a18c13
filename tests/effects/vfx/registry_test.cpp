/*
 * Checks which runtime class the manager has on record for each data class, and how functions are
 * found by name for a runtime class. The manager started by the fixture has already walked the
 * classes, so the first test reads its four tables, then registers some classes again to show that
 * the first entry stays. The second covers lookups with a null and a known key, a bolt made
 * without a class, and the name lookups that climb from a class to its parents.
 */
#include "effects/vfx/vfx_type_registry.h"
#include "tests/effects/vfx/vfx_manager_fixture.h"
#include "tests/effects/vfx/vfx_test_kinds_impl.h"

// The type registry: the walk over the runtime classes, the two
// registration operations, the lookups and the functions found by name.

namespace {

using namespace Vfx;
using VfxTest::TestPrimitive;
using VfxTest::TestPrimitiveData;
using VfxTest::TestSubPrimitive;

class TypeRegistry : public VfxTest::ManagerFixture {};

TEST_F(TypeRegistry, TheWalkRegistersConcreteClassesUnderTheirDataAndSkipsAbstractOnes) {
  start();
  // The key is the data class for primitives, spawn locations and spawn rates, while a bolt has no
  // separate data and stands under its own class.
  struct Row {
    kwMetaObjectVfxRuntimeObjectInfoHashTable* table;
    Core::kwMetaObject* key;
    Core::kwMetaObject* runtime;  // null: no information
  };
  const Row rows[] = {
      {manager->_boltInfoTable, kwVfxBolt::getClassMetaSafe(), kwVfxBolt::getClassMetaSafe()},
      {manager->_primitiveInfoTable, kwVfxLineData::getClassMetaSafe(), kwVfxLine::getClassMetaSafe()},
      {manager->_primitiveInfoTable, kwVfxBezierData::getClassMetaSafe(), kwVfxBezier::getClassMetaSafe()},
      {manager->_primitiveInfoTable, kwVfxModelData::getClassMetaSafe(), kwVfxModel::getClassMetaSafe()},
      {manager->_primitiveInfoTable, kwVfxTrailData::getClassMetaSafe(), kwVfxTrail::getClassMetaSafe()},
      {manager->_primitiveInfoTable, TestPrimitiveData::getClassMetaSafe(), TestPrimitive::getClassMetaSafe()},
      {manager->_primitiveInfoTable, kwVfxPrimitiveData::getClassMetaSafe(), nullptr},
      {manager->_spawnLocationInfoTable, kwVfxSpawnLocationData::getClassMetaSafe(),
       kwVfxSpawnLocation::getClassMetaSafe()},
      {manager->_spawnLocationInfoTable, kwVfxCompositeSpawnLocationData::getClassMetaSafe(),
       kwVfxCompositeSpawnLocation::getClassMetaSafe()},
      {manager->_spawnLocationInfoTable, kwVfxVolumetricSpawnLocationData::getClassMetaSafe(), nullptr},
      {manager->_spawnRateInfoTable, kwVfxRangedCurveSpawnCountData::getClassMetaSafe(),
       kwVfxRangedCurveSpawnCount::getClassMetaSafe()},
      {manager->_spawnRateInfoTable, kwVfxSpawnRateData::getClassMetaSafe(), nullptr},
  };
  for (const Row& row : rows) {
    kwVfxRuntimeObjectInfo* info = row.table->find(row.key);
    if (row.runtime == nullptr) {
      EXPECT_EQ(info, nullptr) << row.key->getName().c_str() << " belongs to an abstract class";
    } else {
      // An assertion and not an expectation, since the entry is read right after it.
      ASSERT_NE(info, nullptr) << row.key->getName().c_str();
      EXPECT_EQ(info->_runtimeType, row.runtime) << row.key->getName().c_str();
      EXPECT_EQ(info->_runtimePoolSize, 32u);
    }
  }
  // The subclass without functions of its own went through its parent's
  // registerVfxType: same key, the parent's entry kept.
  kwVfxPrimitiveInfo* test = testInfo();
  // The entry's pool type is compared as well as its class, because the subclass would have come
  // through the same parent function with the same key.
  EXPECT_EQ(test->_instancePoolType, VfxTest::TestInstancePool::getClassMetaSafe());
  int runsSubclass = 0;
  for (int i = 0; i < manager->_primitiveInfoTable->slotCount(); ++i) {
    // Values are laid out by slot and not packed, so a slot without an entry has to be passed over
    // before its value is read.
    if (!manager->_primitiveInfoTable->isValid(i)) continue;
    // The comparison adds 1 for each entry that runs the subclass. The search goes by value, since
    // a lookup by key could show only the one entry kept under it.
    runsSubclass += manager->_primitiveInfoTable->getValues()[i]->_runtimeType == TestSubPrimitive::getClassMetaSafe();
  }
  EXPECT_EQ(runsSubclass, 0);
  // A data class registered twice keeps its first information.
  EXPECT_EQ(registerPrimitiveType(manager, TestPrimitiveData::getClassMetaSafe(), TestSubPrimitive::getClassMetaSafe(),
                                  kwVfxLineInstancePool::getClassMetaSafe()),
            test);
  // The second call named another runtime class and another instance pool. It returned the old
  // entry, and the entry must not have taken over the new class.
  EXPECT_EQ(test->_runtimeType, TestPrimitive::getClassMetaSafe());
  EXPECT_EQ(registerRuntimeObjectType(manager, kwVfxBolt::getClassMetaSafe(), kwVfxBolt::getClassMetaSafe()),
            manager->_boltInfoTable->find(kwVfxBolt::getClassMetaSafe()));
}

TEST_F(TypeRegistry, LookupsAndFunctionsByName) {
  start();
  // Filled with a real entry beforehand, so that the failed lookup has something to clear.
  Core::kwSmartPointer<kwVfxPrimitiveInfo> out(testInfo());
  EXPECT_FALSE(manager->_primitiveInfoTable->lookupPrimitive(Core::kwSmartPointer<Core::kwMetaObject>(), out));
  EXPECT_EQ(out.get(), nullptr) << "a null key clears the out value";
  EXPECT_TRUE(manager->_primitiveInfoTable->lookupPrimitive(
      Core::kwSmartPointer<Core::kwMetaObject>(TestPrimitiveData::getClassMetaSafe()), out));
  EXPECT_EQ(out.get(), testInfo());

  // A bolt made without a class is a plain bolt, its class its own key.
  kwVfxBolt* bolt = manager->createBolt(nullptr, nullptr);
  ASSERT_NE(bolt, nullptr);
  EXPECT_EQ(bolt->getMeta(), kwVfxBolt::getClassMetaSafe());
  EXPECT_EQ(kwVfxDataTypeOf(kwVfxBolt::getClassMetaSafe()), kwVfxBolt::getClassMetaSafe());
  // The bolt came from the manager, so it goes back through the manager and not through a plain
  // release.
  manager->releaseBolt(bolt);

  // Functions are found through the class chain.
  struct Row {
    // Expected answers for one runtime class. Models and sub-effects give 0 vertices, which is a
    // real answer and differs from the -1 used when no function is found.
    Core::kwMetaObject* meta;
    int verts;
    bool unique;
  };
  for (const Row& row : {Row{kwVfxBezier::getClassMetaSafe(), 38, false}, Row{kwVfxCylinder::getClassMetaSafe(), 50, false},
                         Row{kwVfxDecal::getClassMetaSafe(), 16, true}, Row{kwVfxLine::getClassMetaSafe(), 12, false},
                         Row{kwVfxSprite::getClassMetaSafe(), 10, false}, Row{kwVfxTrail::getClassMetaSafe(), 124, false},
                         Row{kwVfxModel::getClassMetaSafe(), 0, false}, Row{kwVfxSubEffect::getClassMetaSafe(), 0, false},
                         Row{TestSubPrimitive::getClassMetaSafe(), 10, false}}) {
    // The last argument is the fallback for a name that no class in the chain provides. The
    // subclass in the last row has no functions of its own, so its 10 comes from its parent.
    EXPECT_EQ(kwVfxIntOf(row.meta, "getVertsPerInstance", -1), row.verts) << row.meta->getName().c_str();
    EXPECT_EQ(kwVfxIntOf(row.meta, "getSpuPghBufferSize", -1), 65536);
    EXPECT_EQ(kwVfxIntOf(row.meta, "getInstancesPerJob", -1), 256);
    EXPECT_EQ(kwVfxIntOf(row.meta, "getSpuPointerCacheSize", -1), 10240);
    // This lookup has no fallback value: the function found is called at once, so the name must
    // exist somewhere in the chain for each row.
    EXPECT_EQ(kwVfxFindFunction<kwVfxBoolFunction>(row.meta, "instancesGetUniquePgh")(), row.unique);
  }
  // The root runtime class belongs to no family, so it has neither a data class nor a table. Null
  // is the expected answer and not an error.
  EXPECT_EQ(kwVfxDataTypeOf(kwVfxRuntimeObject::getClassMetaSafe()), nullptr);
  EXPECT_EQ(kwVfxTypeInfoTableOf(kwVfxRuntimeObject::getClassMetaSafe(), manager), nullptr);
  // Concrete classes reach their table through their family's base: a sphere ends in the location
  // table and a curve rate in the rate table.
  EXPECT_EQ(kwVfxTypeInfoTableOf(kwVfxSphericalSpawnLocation::getClassMetaSafe(), manager),
            manager->_spawnLocationInfoTable);
  EXPECT_EQ(kwVfxTypeInfoTableOf(kwVfxRangedCurveSpawnRate::getClassMetaSafe(), manager), manager->_spawnRateInfoTable);
}

}  // namespace
