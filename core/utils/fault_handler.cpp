#include "core/utils/fault_handler.h"

#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/pool_object.h"

namespace Utils {

namespace {

Core::kwStringRefList* createList(Core::kwMemoryPool* pool) {
  if (pool == nullptr) pool = Core::kwGetMemoryPool(Core::kwPoolIdDefault);
  return Core::kwCreateInPool<Core::kwStringRefList>(pool, pool);
}

}  // namespace

kwFaultHandler::kwFaultHandler(Core::kwMemoryPool* pool)
    : Core::kwTSingleton<kwFaultHandler>(pool), _projectName("Kilnworks") {
  _messageFilter = createList(pool);
  _recipients = createList(pool);
}

kwFaultHandler::~kwFaultHandler() {
  Core::kwObjectRelease(_messageFilter);
  Core::kwObjectRelease(_recipients);
  _messageFilter = nullptr;
  _recipients = nullptr;
}

}  // namespace Utils
