#pragma once

#include "core/object/containers/element_pool.h"
#include "core/object/containers/singleton.h"
#include "core/object/registration/class_registration_macros.h"
#include "scripting/values/time_values.h"
#include "scripting/values/vector3_const.h"

// The pools of script value objects, one singleton made on first use.
//
// `_vector3ConstPool` hands out Vector3Const objects (`_durationPool` and
// `_timePool` Duration and Time objects the same way): an element whose only
// holder left is the pool is taken again for the next request, so vectors
// that scripts have let go are reused without freeing memory.
//
// First form: the vector pool only; the script value types complete the
// singleton with the pools of their other value objects.

class Vector3ConstPool : public Core::kwTPool<Vector3Const> {
  KW_CLASS_VIA(Vector3ConstPool, Core::kwPool, Core::kwTPool<Vector3Const>, KW_NO_FIELDS)
  explicit Vector3ConstPool(Core::kwMemoryPool* pool = nullptr);
};

#define KW_FIELDS_DotNetPools(F)                                                                                  \
  F(_vector3ConstPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Vector3ConstPool>(), ::Core::kwNotPersistent()) \
  F(_durationPool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DurationPool>(), ::Core::kwNotPersistent())         \
  F(_timePool, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::TimePool>(), ::Core::kwNotPersistent())

class DotNetPools : public Core::kwTSingleton<DotNetPools> {
  KW_CLASS_VIA(DotNetPools, Core::kwSingleton, Core::kwTSingleton<DotNetPools>, KW_FIELDS_DotNetPools)
  explicit DotNetPools(Core::kwMemoryPool* pool = nullptr) : Core::kwTSingleton<DotNetPools>(pool) {}

  void userInstantiate(bool fromFile) override;

  // A vector of the pool, held by one reference for the caller (null when
  // the pool gives none).
  Vector3Const* allocateVector3Const();
  // A duration or time value of its pool holding seconds, one reference
  // for the caller (null when the pool gives none).
  Duration* allocateDuration(float seconds);
  Time* allocateTime(float seconds);

  Vector3ConstPool* _vector3ConstPool = nullptr;  // counted; made with the singleton
  DurationPool* _durationPool = nullptr;          // counted; made with the singleton
  TimePool* _timePool = nullptr;                  // counted; made with the singleton
};
