#include "core/object/containers/singleton.h"

#include <mutex>

#include "core/object/containers/object_list.h"
#include "core/object/fields/reference_resolver.h"
#include "core/object/handles/memory_handle_context.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/platform/statistics.h"

namespace Core {

namespace {

std::recursive_mutex gCreationLock;

// The list lives in static storage of its own and is never destroyed at
// exit: its block is freed by kwReleaseAutoInstances.
alignas(kwNonRefCountedObjectList) unsigned char gListStorage[sizeof(kwNonRefCountedObjectList)];
kwNonRefCountedObjectList* gLiveInstances = nullptr;

kwMetaGetFunction gFileContextMeta = nullptr;
kwMetaObject* fileContextMeta() { return gFileContextMeta != nullptr ? gFileContextMeta() : nullptr; }

// The Core's own auto instances, in the order they are created. The chain is
// constant data, in place before any static initialiser runs, so its order
// never depends on the order in which units are initialised; nodes that
// other units push go in front of it.
kwAutoInstanceNode gCoreAutoInstances[] = {
    {&kwStatisticContext::getClassMetaSafe, &gCoreAutoInstances[1]},
    {&kwExternalReferenceSystem::getClassMetaSafe, &gCoreAutoInstances[2]},
    {&fileContextMeta, &gCoreAutoInstances[3]},
    {&kwObjectHandleManager::getClassMetaSafe, &gCoreAutoInstances[4]},
    {&kwMemoryHandleContext::getClassMetaSafe, nullptr},
};
kwAutoInstanceNode* gAutoInstances = &gCoreAutoInstances[0];

void createLiveList(kwMemoryPool* pool) {
  if (gLiveInstances != nullptr) return;
  if (pool == nullptr) pool = kwGetMemoryPool(kwPoolIdStatic);
  gLiveInstances = new (gListStorage) kwNonRefCountedObjectList(pool);
  gLiveInstances->setCountBits(kwObjectNotPooledBit);
}

}  // namespace

KW_REGISTER_CLASS(kwSingleton, KW_NO_FIELDS, kwShutdownCallback{&kwReleaseAutoInstances},
                  kwPostRegistration{&kwCreateAutoInstances})

void kwPushAutoInstance(kwAutoInstanceNode* node) {
  if (node == nullptr) return;
  node->next = gAutoInstances;
  gAutoInstances = node;
}

kwAutoInstanceNode* kwGetAutoInstances() { return gAutoInstances; }

void kwSetFileContextAutoInstance(kwMetaGetFunction getClassMetaSafe) { gFileContextMeta = getClassMetaSafe; }

void kwCreateAutoInstances() {
  kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdStatic);
  createLiveList(pool);
  gLiveInstances->setCapacity(16, static_cast<int>(sizeof(kwObject*)));
  for (kwAutoInstanceNode* node = gAutoInstances; node != nullptr; node = node->next) {
    kwMetaObject* meta = node->getClassMetaSafe != nullptr ? node->getClassMetaSafe() : nullptr;
    // The creation reference is the instance's own: the live list releases
    // it at shut-down.
    if (meta != nullptr) meta->createInstanceInternal(pool, 0);
  }
}

void kwSingleton::lockCreation() { gCreationLock.lock(); }
void kwSingleton::unlockCreation() { gCreationLock.unlock(); }

kwNonRefCountedObjectList* kwSingleton::getLiveInstances() { return gLiveInstances; }

void kwSingleton::registerInstance(kwObject* instance) {
  if (instance == nullptr) return;
  createLiveList(instance->getMemoryPool());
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
  list->~kwNonRefCountedObjectList();
  gLiveInstances = nullptr;
}

}  // namespace Core
