#include "scripting/values/dotnet_pools.h"

#include "core/object/fields/ref_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

Vector3ConstPool::Vector3ConstPool(Core::kwMemoryPool* pool) : Core::kwTPool<Vector3Const>(pool) { _autoRefCount = true; }

void DotNetPools::userInstantiate(bool fromFile) {
  if (_vector3ConstPool == nullptr) {
    Core::kwMetaObject* meta = Vector3ConstPool::getClassMetaSafe();
    _vector3ConstPool = meta != nullptr ? static_cast<Vector3ConstPool*>(meta->createInstance(getMemoryPool())) : nullptr;
    if (_vector3ConstPool != nullptr) _vector3ConstPool->_autoRefCount = true;
  }
  Core::kwTSingleton<DotNetPools>::userInstantiate(fromFile);
}

Vector3Const* DotNetPools::allocateVector3Const() {
  if (_vector3ConstPool == nullptr) return nullptr;
  Vector3Const* vector = _vector3ConstPool->allocate();
  Core::kwObjectAddRef(vector);
  return vector;
}

KW_REGISTER_CLASS(Vector3ConstPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(DotNetPools, KW_FIELDS_DotNetPools)
