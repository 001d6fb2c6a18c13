#include "core/object/fields/vector_kind.h"

#include <cstring>

#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/meta/object_memory.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_pool.h"

namespace Core {

KW_REGISTER_CLASS(kwVectorMetaField, KW_FIELDS_kwVectorMetaField, kwBootstrapClass{})

int kwVectorMetaField::getPlatformTypeSize(int platform) const {
  // A 32-bit count, then a memory reference at its platform alignment.
  const int pointer = kwGetPlatformPointerSize(platform);
  return ((4 + pointer - 1) / pointer) * pointer + 2 * pointer;
}

int kwVectorMetaField::getElementBytes() const { return _memType != nullptr ? _memType->getTypeSize() : 0; }

bool kwVectorMetaField::hasObjectElements() const { return dynamic_cast<const kwObjectRefMetaField*>(_memType) != nullptr; }

int kwVectorMetaField::resolveAlignment() {
  if (_memTypeAlignment == -1 && _memType != nullptr) _memTypeAlignment = _memType->getAlignment();
  return _memTypeAlignment;
}

void kwVectorMetaField::setElementType(int, kwMetaObject* elementClass, int flags) {
  _elementType = elementClass;
  _memType = kwObjectRefMetaField::getGenericMetaFieldSafe();
  _refCounted = (flags & 2) != 0;
}

void kwVectorMetaField::setElementMetaField(int, kwMetaField* element, int flags) {
  _memType = element;
  if ((flags & 1) != 0) {
    kwObjectReplaceRef(_memTypeRef, element);
    _memTypeRef = element;
  }
  _refCounted = (flags & 2) != 0;
}

kwObject* kwVectorMetaField::getElementType() {
  return _elementType != nullptr ? static_cast<kwObject*>(_elementType) : static_cast<kwObject*>(_memType);
}

void kwVectorMetaField::initializeStorage(kwObject* obj) {
  kwVectorBase* vector = vectorIn(obj);
  std::memset(static_cast<void*>(vector), 0, sizeof(kwVectorBase));
  kwMemoryPool* pool = nullptr;
  const kwStringRef* poolName = getPoolName();
  kwMetaRegistry* registry = kwMetaRegistry::get();
  if (poolName != nullptr && !poolName->isEmpty() && (registry == nullptr || !registry->isShuttingDown())) {
    pool = kwFindMemoryPoolByName(poolName->c_str());
  }
  if (pool == nullptr) pool = obj->getMemoryPool();
  vector->getMemory().setMemoryPool(pool);
  const int a = resolveAlignment();
  vector->getMemory().setAlignment(static_cast<size_t>(a > 4 ? a : 4));
}

void kwVectorMetaField::instantiateValue(kwObject* obj) {
  const int elementSize = getElementBytes();
  if (elementSize > 0 && _initialCapacity > 0) vectorIn(obj)->setCapacity(_initialCapacity, elementSize);
}

void kwVectorMetaField::constructField(kwObject* obj) {
  kwVectorBase* vector = vectorIn(obj);
  const int elementSize = getElementBytes();
  if (hasObjectElements() && vector->getMemory().hasData()) {
    auto** elements = static_cast<kwObject**>(vector->getMemory().getData());
    for (int i = 0; i < vector->getCount(); ++i) {
      if (elements[i] == nullptr) continue;
      elements[i]->reconstructFields();
      if (_refCounted) {
        kwObject* element = elements[i];
        elements[i] = nullptr;
        element->release();
      }
    }
  }
  // Count 0 (the release clips it), then the initial capacity.
  vector->setCapacity(0, elementSize > 0 ? elementSize : 1);
  if (elementSize > 0 && _initialCapacity > 0) vector->setCapacity(_initialCapacity, elementSize);
}

void kwVectorMetaField::destructField(kwObject* obj) {
  kwVectorBase* vector = vectorIn(obj);
  if (hasObjectElements() && _refCounted && vector->getMemory().hasData()) {
    auto** elements = static_cast<kwObject**>(vector->getMemory().getData());
    for (int i = vector->getCount() - 1; i >= 0; --i) {
      kwObject* element = elements[i];
      elements[i] = nullptr;
      kwObjectRelease(element);
    }
  }
  vector->setCapacity(0, getElementBytes() > 0 ? getElementBytes() : 1);
}

void kwVectorMetaField::clearStorage(kwObject* obj) { std::memset(valueIn(obj), 0, sizeof(kwVectorBase)); }

}  // namespace Core
