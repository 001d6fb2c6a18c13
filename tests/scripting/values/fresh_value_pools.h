#pragma once

#include <functional>
#include <vector>

#include "core/object/meta/meta_object.h"
#include "core/object/meta/object.h"
#include "script/values/dotnet_pools.h"

// While it lives, the singleton's value and debug-geometry pools are pools
// of the test's own: each empty, with the shared pool's settings and element
// memory and the capacity the singleton makes it with. What earlier tests
// left in the shared pools (values waiting to be reclaimed, where the last
// reclaim stopped, capacity grown) does not reach the test. When it goes
// the shared pools are back and the test's own are released with their
// values.
class FreshValuePools {
 public:
  FreshValuePools() {
    DotNetPools* pools = DotNetPools::getInstance();
    if (pools == nullptr) return;
    replace(pools->_colorPool);
    replace(pools->_colorConstPool);
    replace(pools->_vector2Pool);
    replace(pools->_vector2ConstPool);
    replace(pools->_vector3Pool);
    replace(pools->_vector3ConstPool);
    replace(pools->_vector4Pool);
    replace(pools->_vector4ConstPool);
    replace(pools->_quaternionPool);
    replace(pools->_matrix44Pool);
    replace(pools->_durationPool);
    replace(pools->_timePool);
    replace(pools->_debugGeometryParamsPool, 0);
    replace(pools->_debugLinePool, 0);
    replace(pools->_debugCirclePool, 0);
    replace(pools->_debugSpherePool, 0);
    replace(pools->_debugTrianglePool, 0);
    replace(pools->_debugCylinderPool, 0);
    replace(pools->_debugFrustumPool, 0);
    replace(pools->_debugAABoxPool, 0);
    replace(pools->_debugStarPool, 0);
    replace(pools->_debugOrientationPool, 0);
  }
  ~FreshValuePools() {
    for (auto it = _restore.rbegin(); it != _restore.rend(); ++it) (*it)();
  }
  FreshValuePools(const FreshValuePools&) = delete;
  FreshValuePools& operator=(const FreshValuePools&) = delete;

 private:
  // capacity 0: no storage until the first element is taken, as the
  // singleton makes its debug-geometry pools.
  template <class P>
  void replace(P*& field, int capacity = DotNetPools::kValuePoolCapacity) {
    P* shared = field;
    Core::kwMetaObject* meta = P::getClassMetaSafe();
    if (shared == nullptr || meta == nullptr) return;
    auto* fresh = static_cast<P*>(meta->createInstance(shared->getMemoryPool()));
    if (fresh == nullptr) return;
    if (capacity > 0) fresh->setCapacity(capacity, shared->_dataPool);
    fresh->_autoRefCount = shared->_autoRefCount;
    fresh->_resetMode = shared->_resetMode;
    fresh->_fixed = shared->_fixed;
    field = fresh;
    _restore.push_back([&field, shared, fresh] {
      field = shared;
      Core::kwObjectRelease(fresh);
    });
  }

  std::vector<std::function<void()>> _restore;
};
