#include <gtest/gtest.h>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "scripting/values/dotnet_pools.h"
#include "scripting/values/register_all_types.h"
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

}  // namespace
