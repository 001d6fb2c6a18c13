#include "online/sdk/nhCore/nh_singleton.h"

nhSingletonRegistryImpl::~nhSingletonRegistryImpl() { nhMemory::deallocate(_items); }

void nhSingletonRegistryImpl::registerDestroyFunction(DestroyFunction f) {
  if (_count == _capacity) {
    uint32_t capacity = _count + (_count > 1 ? _count : 1);
    auto* items = static_cast<DestroyFunction*>(nhMemory::allocate(uint64_t(capacity) * sizeof(DestroyFunction)));
    if (!items) return;
    for (uint32_t i = 0; i < _count; ++i) items[i] = _items[i];
    nhMemory::deallocate(_items);
    _items = items;
    _capacity = capacity;
  }
  _items[_count++] = f;
}

void nhSingletonRegistryImpl::destroyAll() {
  _destroying = true;
  // The registry's own destroy function is the first entry; it frees this
  // object, so the loop reads nothing of it after calling that one.
  for (uint32_t i = _count; i-- > 0;) {
    DestroyFunction f = _items[i];
    if (i == 0) {
      f();
      return;
    }
    f();
  }
}

template <>
nhSingletonRegistryImpl* nhSingleton<nhSingletonRegistryImpl>::getInstance() {
  if (s_instance) return s_instance;
  nhSingletonRegistryImpl* created = nhNew<nhSingletonRegistryImpl>();
  if (!created) return nullptr;
  s_instance = created;
  created->registerDestroyFunction(&nhSingleton<nhSingletonRegistryImpl>::destroyInstance);
  return s_instance;
}
