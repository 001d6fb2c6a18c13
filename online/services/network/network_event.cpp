/*
 * Implements the ownership rules of events and errors. An error event counts its error, a user
 * event owns a copy of its bytes, and a dying handler leaves dispatch at once. A posted error
 * travels inside an event and then listens itself for the lobby status that clears it.
 */
#include "online/services/network/network_event.h"

#include <cstring>

#include "online/services/network/event_dispatcher.h"
#include "online/services/network/network_context.h"
#include "online/services/network/network_error.h"

namespace loamfast {

lfNetworkEventHandler::~lfNetworkEventHandler() {
  // Leaves the active lists at once (never called again, even in the batch
  // being delivered); a removal queued earlier is dropped with it.
  lfNetworkEventDispatcher::forgetHandler(this);
}

lfNetworkEventError::lfNetworkEventError(lfNetworkError* error) : lfNetworkEvent(LF_EVENT_ERROR), _error(error) {
  if (_error) _error->addReference();
}

lfNetworkEventError::~lfNetworkEventError() {
  if (_error) _error->releaseReference();
}

lfNetworkEventLSGForUser::~lfNetworkEventLSGForUser() { nhMemory::deallocate(_block); }

void lfNetworkEventLSGForUser::setData(const void* source, uint32_t length) {
  // The old block is freed first, so the source must not lie inside it. Pointer and length stay
  // null and 0 if the source is empty or the allocation fails.
  nhMemory::deallocate(_block);
  _block = nullptr;
  _blockLength = 0;
  if (!source || length == 0) return;
  _block = static_cast<uint8_t*>(nhMemory::allocate(length));
  if (!_block) return;
  std::memcpy(_block, source, length);
  _blockLength = length;
}

void lfNetherhallLSGNetworkError::handleEvent(lfNetworkEvent* event) {
  if (!event || event->_type != LF_EVENT_LSG_STATUS) return;
  auto* status = static_cast<lfNetworkEventLSGStatusUpdate*>(event);
  // An error with step 7 is cleared by status 7 for its title id, not by status 6; step 0 never
  // matches.
  if (status->_titleId == _titleId && _step != 0 && status->_status == _step) _code = 0;
}

void postNetworkError(lfNetworkError* error) {
  if (!error) return;
  lfNetworkContext* context = lfNetworkContext::get();
  if (!context) return;
  // Keeps a fresh error alive until both calls below are done.
  nhReference<lfNetworkError> held(error);
  lfNetworkEventError* event = nhNew<lfNetworkEventError>(error);
  context->getDispatcher().postEvent(event, error);
  context->getDispatcher().addHandler(error);
}

}  // namespace loamfast
