#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "script/values/dotnet_pools.h"
#include "script/values/register_all_types.h"
#include "script/vm/script_meta_object.h"
#include "script/bindings/binding_registration.h"
#include "tests/scripting/values/fresh_value_pools.h"
#include "tests/support/core_environment.h"

namespace {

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
  const FreshValuePools fresh;
  DotNetPools* pools = DotNetPools::getInstance();
  ASSERT_NE(pools, nullptr);
  expectValuePool(pools->_colorPool, &DotNetPools::allocateColor, "Color");
  expectValuePool(pools->_colorConstPool, &DotNetPools::allocateColorConst, "ColorConst");
  expectValuePool(pools->_vector2Pool, &DotNetPools::allocateVector2, "Vector2");
  expectValuePool(pools->_vector2ConstPool, &DotNetPools::allocateVector2Const, "Vector2Const");
  expectValuePool(pools->_vector3Pool, &DotNetPools::allocateVector3, "Vector3");
  expectValuePool(pools->_vector3ConstPool, &DotNetPools::allocateVector3Const, "Vector3Const");
  expectValuePool(pools->_vector4Pool, &DotNetPools::allocateVector4, "Vector4");
  expectValuePool(pools->_vector4ConstPool, &DotNetPools::allocateVector4Const, "Vector4Const");
  expectValuePool(pools->_quaternionPool, &DotNetPools::allocateQuaternion, "Quaternion");
  expectValuePool(pools->_matrix44Pool, &DotNetPools::allocateMatrix44, "Matrix44");
  expectValuePool(pools->_durationPool, &DotNetPools::allocateDuration, "Duration");
  expectValuePool(pools->_timePool, &DotNetPools::allocateTime, "Time");
  // Element sizes and alignments are the host classes'.
  EXPECT_EQ(pools->_vector4Pool->_elementAlignment, alignof(Vector4));
  EXPECT_EQ(pools->_matrix44Pool->_elementAlignment, alignof(Matrix44));
  EXPECT_GE(alignof(Vector4), 16u);
  EXPECT_EQ(pools->_vector4Pool->_elementSize % 16, 0);
  Vector4* v = pools->allocateVector4();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&v->_storage) % 16, 0u);
  v->release();
}

// A full pool of held values grows (1000, 2000, then 1024 more); a full
// pool of dropped values recycles one instead, starting after position 0;
// a value still held is never recycled, and a recycled one keeps its value.
TEST(DotNetPools, FullPoolsGrowOrRecycle) {
  const FreshValuePools fresh;
  DotNetPools* pools = DotNetPools::getInstance();
  ColorPool* pool = pools->_colorPool;
  ASSERT_NE(pool, nullptr);
  ASSERT_EQ(pool->getAllocatedCount(), 0u);
  std::vector<Color*> held;
  for (int i = 0; i < 1000; ++i) held.push_back(pools->allocateColor());
  EXPECT_EQ(pool->_capacity, 1000u);
  held.push_back(pools->allocateColor());
  EXPECT_EQ(pool->_capacity, 2000u);
  while (held.size() < 2000) held.push_back(pools->allocateColor());
  EXPECT_EQ(pool->_capacity, 2000u);
  held.push_back(pools->allocateColor());
  EXPECT_EQ(pool->_capacity, 3024u);
  EXPECT_GE(pool->_peakAllocatedCount, 2001u);
  for (Color* c : held) c->release();
  held.clear();

  // A fresh full pool of values the scripts dropped: the Vector2 one.
  Vector2Pool* vectors = pools->_vector2Pool;
  std::vector<Vector2*> taken;
  for (int i = 0; i < 1000; ++i) {
    Vector2* v = pools->allocateVector2();
    v->_storage = Math::kwVec2f(static_cast<float>(i), 0.0f);
    taken.push_back(v);
  }
  ASSERT_EQ(vectors->get(0), taken[0]);
  taken[1]->_storage = Math::kwVec2f(41.0f, 42.0f);
  // Position 1 is still held: the next one free for recycling is 2.
  for (size_t i = 0; i < taken.size(); ++i) {
    if (i != 1) taken[i]->release();
  }
  const uint32_t poolIndex = vectors->get(2)->getPoolIndex();
  Vector2* recycled = pools->allocateVector2();
  EXPECT_EQ(recycled, vectors->get(2));
  // Taken in line: the pool's reference and the caller's, the rest of the
  // count word as it was.
  EXPECT_EQ(recycled->getRefCount(), 2u);
  EXPECT_EQ(recycled->getPoolIndex(), poolIndex);
  EXPECT_EQ(recycled->_storage.x, 2.0f);  // stale: the native that takes it writes it
  EXPECT_EQ(vectors->_capacity, 1000u);
  Vector2* next = pools->allocateVector2();
  EXPECT_EQ(next, vectors->get(3));
  EXPECT_EQ(taken[1]->_storage.y, 42.0f);  // the held one untouched
  // Every other element back: recycling wraps round and visits 0 last.
  recycled->release();
  EXPECT_EQ(recycled->getRefCount(), 1u);
  next->release();
  for (int i = 0; i < 997; ++i) pools->allocateVector2()->release();
  Vector2* wrapped = pools->allocateVector2();
  EXPECT_EQ(vectors->_capacity, 1000u);
  EXPECT_NE(wrapped, taken[1]);
  wrapped->release();
  taken[1]->release();
}

// The first recycled element of a full pool of dropped values is the one
// at position 1.
TEST(DotNetPools, RecyclingStartsAfterPositionZero) {
  const FreshValuePools fresh;
  DotNetPools* pools = DotNetPools::getInstance();
  QuaternionPool* pool = pools->_quaternionPool;
  std::vector<Quaternion*> taken;
  for (int i = 0; i < 1000; ++i) taken.push_back(pools->allocateQuaternion());
  for (Quaternion* q : taken) q->release();
  Quaternion* first = pools->allocateQuaternion();
  EXPECT_EQ(first, pool->get(1));
  EXPECT_EQ(pool->_capacity, 1000u);
  first->release();
}

}  // namespace

namespace {

// The singleton's class names its memory pool; the debug-geometry pools
// are made with it and keep the pool defaults until a record is taken.
TEST(DotNetPools, DebugGeometryPoolsKeepThePoolDefaults) {
  const FreshValuePools fresh;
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
