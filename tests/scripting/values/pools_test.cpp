#include <gtest/gtest.h>

#include <cstring>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "scripting/values/dotnet_pools.h"
#include "scripting/values/register_all_types.h"
#include "script/vm/script_meta_object.h"
#include "script/bindings/binding_registration.h"

namespace {

class CoreEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
  }
  void TearDown() override { Core::kwCoreShutdown(); }
};

::testing::Environment* const kEnvironment [[maybe_unused]] = ::testing::AddGlobalTestEnvironment(new CoreEnvironment);

// The registration step registers the binding classes and enums.
TEST(ScriptRegistration, RegisterAllTypesRegistersTheBindings) {
  DotNet::registerAllTypes();
  EXPECT_NE(Core::kwFindMetaObject("Kilnworks"), nullptr);
  EXPECT_NE(Core::kwFindMetaEnum("kwResult"), nullptr);
}

// Each request gives a vector held by the caller; a vector nobody else
// holds is handed out again, so the pool does not grow while scripts let
// their vectors go.
TEST(DotNetPools, VectorsAreFreshAndReused) {
  DotNetPools* pools = DotNetPools::getInstance();
  ASSERT_NE(pools, nullptr);
  ASSERT_NE(pools->_vector3ConstPool, nullptr);
  Vector3Const* a = pools->allocateVector3Const();
  Vector3Const* b = pools->allocateVector3Const();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->getRefCount(), 2u);  // the pool's and the caller's
  EXPECT_EQ(a->getMeta(), Vector3Const::getClassMetaSafe());
  a->_storage = Math::kwVec3f(1.0f, 2.0f, 3.0f);
  EXPECT_NE(Vector3Const::getClassMetaSafe()->getMetaFieldByName("_storage"), nullptr);
  a->release();
  b->release();
  const unsigned capacity = pools->_vector3ConstPool->_capacity;
  for (int i = 0; i < 100; ++i) {
    Vector3Const* v = pools->allocateVector3Const();
    ASSERT_NE(v, nullptr);
    v->release();
  }
  EXPECT_EQ(pools->_vector3ConstPool->_capacity, capacity);
}

// Every value pool starts with 1000 free elements and hands out script
// value objects of its class, each with one reference for the caller
// besides the pool's own; a fresh element reads zero.
template <class T, class P>
void expectValuePool(P* pool, T* (DotNetPools::*allocate)(), const char* name) {
  SCOPED_TRACE(name);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->_capacity, static_cast<unsigned>(DotNetPools::kValuePoolCapacity));
  EXPECT_TRUE(pool->_autoRefCount);
  EXPECT_FALSE(pool->_fixed);
  T* value = (DotNetPools::getInstance()->*allocate)();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->getRefCount(), 2u);
  EXPECT_EQ(value->getMeta(), T::getClassMetaSafe());
  EXPECT_STREQ(value->getMeta()->getName().c_str(), name);
  EXPECT_NE(DotNet::asScriptMeta(value->getMeta()), nullptr);
  EXPECT_NE(T::getClassMetaSafe()->getMetaFieldByName("_storage"), nullptr);
  const unsigned char zero[sizeof(value->_storage)] = {};
  EXPECT_EQ(std::memcmp(&value->_storage, zero, sizeof(zero)), 0);
  value->release();
  EXPECT_EQ(value->getRefCount(), 1u);
}

TEST(DotNetPools, EveryValuePoolHandsOutCountedValues) {
  DotNetPools* pools = DotNetPools::getInstance();
  ASSERT_NE(pools, nullptr);
  expectValuePool(pools->_vector2Pool, &DotNetPools::allocateVector2, "Vector2");
  expectValuePool(pools->_vector2ConstPool, &DotNetPools::allocateVector2Const, "Vector2Const");
  expectValuePool(pools->_vector3Pool, &DotNetPools::allocateVector3, "Vector3");
  expectValuePool(pools->_vector3ConstPool, &DotNetPools::allocateVector3Const, "Vector3Const");
  expectValuePool(pools->_quaternionPool, &DotNetPools::allocateQuaternion, "Quaternion");
  expectValuePool(pools->_matrix44Pool, &DotNetPools::allocateMatrix44, "Matrix44");
  expectValuePool(pools->_durationPool, &DotNetPools::allocateDuration, "Duration");
}

}  // namespace

namespace {

// The singleton's class names its memory pool; the debug-geometry pools
// are made with it and keep the pool defaults until a record is taken.
TEST(DotNetPools, DebugGeometryPoolsKeepThePoolDefaults) {
  const Core::kwStringRef* poolName = DotNetPools::getClassMetaSafe()->getPoolName();
  ASSERT_NE(poolName, nullptr);
  EXPECT_STREQ(poolName->c_str(), "PyrewellDotNet");
  DotNetPools* pools = DotNetPools::getInstance();
  ASSERT_NE(pools, nullptr);
  const Core::kwPool* debugPools[] = {pools->_debugGeometryParamsPool, pools->_debugLinePool,
                                      pools->_debugCirclePool,         pools->_debugSpherePool,
                                      pools->_debugTrianglePool,       pools->_debugCylinderPool,
                                      pools->_debugFrustumPool,        pools->_debugAABoxPool,
                                      pools->_debugStarPool,           pools->_debugOrientationPool};
  for (const Core::kwPool* pool : debugPools) {
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->_capacity, 0u) << pool->getMeta()->getName().c_str();
    EXPECT_FALSE(pool->_autoRefCount);
  }
  // A record taken from its pool is a script object whose record is
  // 16-byte aligned (the first such place after the header) and all zero.
  DebugAABox* box = pools->_debugAABoxPool->allocate();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->getMeta(), DebugAABox::getClassMetaSafe());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&box->_storage) % 16, 0u);
  EXPECT_EQ(box->_storage._transform.m[0][0], 0.0f);
  EXPECT_EQ(box->_storage._color.w, 0.0f);
  EXPECT_GT(pools->_debugAABoxPool->_capacity, 0u);
  EXPECT_NE(DebugAABox::getClassMetaSafe()->getMetaFieldByName("_storage"), nullptr);
}

}  // namespace
