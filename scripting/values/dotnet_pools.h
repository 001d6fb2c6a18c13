#pragma once

#include "core/object/containers/element_pool.h"
#include "core/object/containers/singleton.h"
#include "core/object/registration/class_registration_macros.h"
#include "scripting/values/vector3_const.h"

// The pools of script value objects, one singleton made on first use.
//
// `_vector3ConstPool` hands out Vector3Const objects: an element whose only
// holder left is the pool is taken again for the next request, so vectors
// that scripts have let go are reused without freeing memory.
//
// First form: the vector pool only; the script value types complete the
// singleton with the pools of their other value objects.

class Vector3ConstPool : public Core::kwTPool<Vector3Const> {
  KW_CLASS_VIA(Vector3ConstPool, Core::kwPool, Core::kwTPool<Vector3Const>, KW_NO_FIELDS)
  explicit Vector3ConstPool(Core::kwMemoryPool* pool = nullptr);
};

#define KW_FIELDS_DotNetPools(F) \
  F(_vector3ConstPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vector3ConstPool>(), ::Core::kwNotPersistent())

class DotNetPools : public Core::kwTSingleton<DotNetPools> {
  KW_CLASS_VIA(DotNetPools, Core::kwSingleton, Core::kwTSingleton<DotNetPools>, KW_FIELDS_DotNetPools)
  explicit DotNetPools(Core::kwMemoryPool* pool = nullptr) : Core::kwTSingleton<DotNetPools>(pool) {}

  void userInstantiate(bool fromFile) override;

  // A vector of the pool, held by one reference for the caller (null when
  // the pool gives none).
  Vector3Const* allocateVector3Const();

  Vector3ConstPool* _vector3ConstPool = nullptr;  // counted; made with the singleton
};
