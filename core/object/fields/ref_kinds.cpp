#include "core/object/fields/ref_kinds.h"

#include <cstring>

#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/text/string_ref.h"

namespace Core {

KW_REGISTER_CLASS(kwRefMetaField, KW_FIELDS_kwRefMetaField, kwAbstract{})
KW_REGISTER_CLASS(kwObjectRefMetaField, KW_FIELDS_kwObjectRefMetaField, kwBootstrapClass{})
KW_REGISTER_CLASS(kwRawRefMetaField, KW_NO_FIELDS, kwBootstrapClass{})
KW_REGISTER_CLASS(kwStringMetaField, KW_NO_FIELDS, kwBootstrapClass{})

// ---- Reference base ----

void* kwRefMetaField::loadPointer(const kwObject* obj) const {
  void* value;
  std::memcpy(&value, valueIn(obj), sizeof(void*));
  return value;
}

void kwRefMetaField::storePointer(kwObject* obj, void* value) const { std::memcpy(valueIn(obj), &value, sizeof(void*)); }

void kwRefMetaField::initializeStorage(kwObject* obj) { std::memset(valueIn(obj), 0, static_cast<size_t>(getTypeSize())); }
void kwRefMetaField::clearStorage(kwObject* obj) { std::memset(valueIn(obj), 0, static_cast<size_t>(getTypeSize())); }

int kwRefMetaField::compare(const kwObject* a, const kwObject* b) {
  const auto pa = reinterpret_cast<intptr_t>(loadPointer(a));
  const auto pb = reinterpret_cast<intptr_t>(loadPointer(b));
  return pa == pb ? 0 : (pa < pb ? -1 : 1);
}

// ---- Object references ----

kwObject* kwObjectRefMetaField::getDefaultObject() const {
  const void* storage = getDefault();
  if (storage == nullptr) return nullptr;
  kwObject* object;
  std::memcpy(&object, storage, sizeof(object));
  return object;
}

void kwObjectRefMetaField::userDeepCopy(kwObject* source) {
  kwMetaField::userDeepCopy(source);
  kwObjectAddRef(getDefaultObject());
}

void kwObjectRefMetaField::userShallowCopy(kwObject* source) {
  kwMetaField::userShallowCopy(source);
  kwObjectAddRef(getDefaultObject());
}

void kwObjectRefMetaField::userRelease() {
  kwObject* object = getDefaultObject();
  if (object != nullptr) {
    void* storage = getDefault();
    std::memset(storage, 0, sizeof(void*));
    object->release();
  }
  kwMetaField::userRelease();
}

void kwObjectRefMetaField::store(kwObject* obj, kwObject* value) {
  if (_refCounted || _destruct) {
    kwObject* old = static_cast<kwObject*>(loadPointer(obj));
    kwObjectAddRef(value);
    storePointer(obj, value);
    kwObjectRelease(old);
  } else {
    storePointer(obj, value);
  }
  if (value == nullptr && _reconstruct) instantiateValue(obj);
}

void kwObjectRefMetaField::setValue(kwObject* obj, const void* value) {
  kwObject* object;
  std::memcpy(&object, value, sizeof(object));
  store(obj, object);
}

void kwObjectRefMetaField::setDefault(const void* value) {
  kwObject* object = static_cast<kwObject*>(const_cast<void*>(value));
  if (object == nullptr && getDefault() == nullptr) return;
  kwObject* old = getDefaultObject();
  allocateDefault();
  void* storage = getDefault();
  if (storage == nullptr) return;
  kwObjectAddRef(object);
  std::memcpy(storage, &object, sizeof(object));
  kwObjectRelease(old);
}

void kwObjectRefMetaField::setDefault(kwObject* object) { setDefault(static_cast<const void*>(object)); }

void kwObjectRefMetaField::constructField(kwObject* obj) {
  if (getDefault() != nullptr) {
    store(obj, getDefaultObject());
    return;
  }
  kwObject* value = static_cast<kwObject*>(loadPointer(obj));
  if (value != nullptr) value->reconstructFields();
}

void kwObjectRefMetaField::resetField(kwObject* obj) { store(obj, getDefault() != nullptr ? getDefaultObject() : nullptr); }

void kwObjectRefMetaField::instantiateValue(kwObject* obj) {
  if (!_construct || _metaObject == nullptr) return;
  kwMemoryPool* pool = nullptr;
  const kwStringRef* poolName = getPoolName();
  kwMetaRegistry* registry = kwMetaRegistry::get();
  if (poolName != nullptr && !poolName->isEmpty() && (registry == nullptr || !registry->isShuttingDown())) {
    // Pools by name come with the memory context's frames.
    pool = kwFindMemoryPoolByName(poolName->c_str());
  }
  if (pool == nullptr) pool = obj->getMemoryPool();
  kwObject* value = _metaObject->createInstance(pool);
  if (value == nullptr) return;
  if (_refCounted || _destruct) {
    kwObject* old = static_cast<kwObject*>(loadPointer(obj));
    kwObjectAddRef(value);
    storePointer(obj, value);
    kwObjectRelease(old);
    value->release();
  } else {
    storePointer(obj, value);
  }
}

void kwObjectRefMetaField::destructField(kwObject* obj) {
  if (!_destruct && !_refCounted) return;
  kwObject* value = static_cast<kwObject*>(loadPointer(obj));
  storePointer(obj, nullptr);
  kwObjectRelease(value);
}

void kwObjectRefMetaField::retainValue(kwObject* obj) {
  if (_refCounted) kwObjectAddRef(static_cast<kwObject*>(loadPointer(obj)));
}

void kwObjectRefMetaField::releaseValue(kwObject* obj) {
  kwObject* value = static_cast<kwObject*>(loadPointer(obj));
  if (!_refCounted || value == nullptr) return;
  const bool last = value->getRefCount() == 1;
  value->release();
  if (last) {
    storePointer(obj, nullptr);
    if (_reconstruct) instantiateValue(obj);
  }
}

void kwObjectRefMetaField::setMetaObject(kwMetaObject** cell, kwMetaObject* metaMeta) {
  if (*cell == nullptr) *cell = kwCreatePlaceholderMeta(metaMeta);
  _metaObject = *cell;
}

// ---- Strings ----

namespace {
kwStringRef& stringIn(void* value) { return *static_cast<kwStringRef*>(value); }
}  // namespace

static_assert(sizeof(kwStringRef) == sizeof(void*), "a string reference is one pointer");

kwStringMetaField::kwStringMetaField() {
  _destruct = true;
  setShallowCopyKind(kwCopyClone);
}

void kwStringMetaField::onConstructed(bool constructing) {
  kwMetaField::onConstructed(constructing);
  setShallowCopyKind(kwCopyClone);
}

void kwStringMetaField::userDeepCopy(kwObject* source) {
  kwMetaField::userDeepCopy(source);
  // The copied default word shares the source's string: take a reference.
  void* storage = getDefault();
  if (storage != nullptr) {
    kwStringRef copy = stringIn(storage);
    std::memset(storage, 0, sizeof(void*));
    new (storage) kwStringRef(copy);
  }
}

void kwStringMetaField::userRelease() {
  void* storage = getDefault();
  if (storage != nullptr) stringIn(storage) = kwStringRef();
  kwMetaField::userRelease();
}

void kwStringMetaField::setValue(kwObject* obj, const void* value) {
  const kwStringRef& text = *static_cast<const kwStringRef*>(value);
  if (_refCounted) {
    stringIn(valueIn(obj)) = text;
  } else {
    // An uncounted field keeps the pointer only; the text is interned in
    // the default pool and kept alive by whoever supplied it.
    void* pointer = const_cast<char*>(text.get());
    std::memcpy(valueIn(obj), &pointer, sizeof(void*));
  }
}

void kwStringMetaField::constructField(kwObject* obj) {
  void* storage = getDefault();
  if (storage != nullptr) {
    setValue(obj, storage);
  } else if (_refCounted) {
    stringIn(valueIn(obj)) = kwStringRef();
  } else {
    std::memset(valueIn(obj), 0, sizeof(void*));
  }
}

void kwStringMetaField::destructField(kwObject* obj) {
  if (_destruct && _refCounted) stringIn(valueIn(obj)) = kwStringRef();
}

void kwStringMetaField::setDefault(const void* value) {
  // The value is the address of a kwStringRef (or null for an empty one).
  if (getDefault() == nullptr) {
    allocateDefault();
  }
  void* storage = getDefault();
  if (storage == nullptr) return;
  stringIn(storage) = value != nullptr ? *static_cast<const kwStringRef*>(value) : kwStringRef();
}

void kwStringMetaField::setDefault(const kwStringRef& text) {
  if (text.isEmpty() && getDefault() == nullptr) return;
  setDefault(static_cast<const void*>(&text));
}

void kwStringMetaField::setDefault(const char* text) { setDefault(kwStringRef(text)); }

int kwStringMetaField::readRawFieldMemInline(void*, const void*, kwDirectory*, int) { return 0; }

}  // namespace Core
