/*
 * Builds and tears down the fault handler singleton: the constructor creates its two string lists
 * and its socket, and the destructor releases them.
 */
#include "core/utils/fault_handler.h"

#include "core/io/constructed_member.h"
#include "core/utils/net/socket.h"

#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/memory/pool_object.h"

namespace Utils {

KW_REGISTER_CLASS(kwFaultHandler, KW_FIELDS_kwFaultHandler)

namespace {

Core::kwStringRefList* createList(Core::kwMemoryPool* pool) {
  // A null pool, the constructor's default argument, becomes the default pool.
  if (pool == nullptr) pool = Core::kwGetMemoryPool(Core::kwPoolIdDefault);
  return Core::kwCreateInPool<Core::kwStringRefList>(pool, pool);
}

}  // namespace

kwFaultHandler::kwFaultHandler(Core::kwMemoryPool* pool)
    : Core::kwTSingleton<kwFaultHandler>(pool), _projectName("Kilnworks") {
  _messageFilter = createList(pool);
  _recipients = createList(pool);
  _socket = Core::kwNewConstructedMember<kwSocket>();
}

kwFaultHandler::~kwFaultHandler() {
  // The handler holds a reference to each list and gives it back here.
  Core::kwObjectRelease(_messageFilter);
  Core::kwObjectRelease(_recipients);
  _messageFilter = nullptr;
  _recipients = nullptr;
  Core::kwObjectReleaseAndClear(_socket);
}

}  // namespace Utils
