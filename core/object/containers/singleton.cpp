#include "core/object/containers/singleton.h"

#include <mutex>

#include "core/object/containers/object_list.h"

namespace Core {

namespace {

std::recursive_mutex gCreationLock;

// The list lives in static storage of its own and is never destroyed at
// exit: its block is freed by kwReleaseAutoInstances.
alignas(kwNonRefCountedObjectList) unsigned char gListStorage[sizeof(kwNonRefCountedObjectList)];
kwNonRefCountedObjectList* gLiveInstances = nullptr;

}  // namespace

void kwSingleton::lockCreation() { gCreationLock.lock(); }
void kwSingleton::unlockCreation() { gCreationLock.unlock(); }

kwNonRefCountedObjectList* kwSingleton::getLiveInstances() { return gLiveInstances; }

void kwSingleton::registerInstance(kwObject* instance) {
  if (instance == nullptr) return;
  if (gLiveInstances == nullptr) {
    kwMemoryPool* pool = instance->getMemoryPool();
    if (pool == nullptr) pool = kwGetMemoryPool(kwPoolIdStatic);
    gLiveInstances = new (gListStorage) kwNonRefCountedObjectList(pool);
    gLiveInstances->setCountBits(kwObjectNotPooledBit);
  }
  gLiveInstances->append(instance);
}

void kwSingleton::unregisterInstance(kwObject* instance) {
  if (gLiveInstances == nullptr) return;
  const int at = gLiveInstances->find(instance);
  if (at >= 0) gLiveInstances->remove(at);
}

void kwReleaseAutoInstances() {
  kwNonRefCountedObjectList* list = gLiveInstances;
  if (list == nullptr) return;
  while (list->getCount() > 0) {
    const int last = list->getCount() - 1;
    kwObject* instance = list->getAt(last);
    list->remove(last);
    kwObjectRelease(instance);
  }
  list->setCapacity(0, static_cast<int>(sizeof(kwObject*)));
}

}  // namespace Core
