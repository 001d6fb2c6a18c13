#include "online/services/network/event_dispatcher.h"

#include <mutex>

#include "online/sdk/nhMemory/nh_memory.h"

namespace loamfast {

namespace {

// The live dispatchers; a dying handler is taken out of each.
std::mutex gLiveMutex;
lfNetworkEventDispatcher* gLiveHead = nullptr;

}  // namespace

lfNetworkEventDispatcher::lfNetworkEventDispatcher() {
  std::lock_guard<std::mutex> lock(gLiveMutex);
  _nextLive = gLiveHead;
  gLiveHead = this;
}

lfNetworkEventDispatcher::~lfNetworkEventDispatcher() {
  {
    std::lock_guard<std::mutex> lock(gLiveMutex);
    for (lfNetworkEventDispatcher** link = &gLiveHead; *link; link = &(*link)->_nextLive) {
      if (*link == this) {
        *link = _nextLive;
        break;
      }
    }
  }
  // A registration still queued for adding is not yet in the active list.
  for (uint32_t i = 0; i < _callbacksToAdd.getCount(); ++i) nhDelete(_callbacksToAdd[i]);
  for (uint32_t i = 0; i < _callbacks.getCount(); ++i) nhDelete(_callbacks[i]);
}

void lfNetworkEventDispatcher::addHandler(lfNetworkEventHandler* handler) {
  if (!handler) return;
  nhScopedLock lock(_mutex);
  for (uint32_t i = 0; i < _handlers.getCount(); ++i) {
    if (_handlers[i] == handler) return;
  }
  _handlersToAdd.pushBack(handler);
}

void lfNetworkEventDispatcher::removeHandler(lfNetworkEventHandler* handler) {
  if (!handler) return;
  nhScopedLock lock(_mutex);
  _handlersToRemove.pushBack(handler);
}

lfEventCallbackRegistration* lfNetworkEventDispatcher::addCallback(lfEventCallbackFunction function, void* userData) {
  if (!function) return nullptr;
  lfEventCallbackRegistration* registration = nhNew<lfEventCallbackRegistration>(lfEventCallbackRegistration{function, userData});
  if (!registration) return nullptr;
  nhScopedLock lock(_mutex);
  if (!_callbacksToAdd.pushBack(registration)) {
    nhDelete(registration);
    return nullptr;
  }
  return registration;
}

void lfNetworkEventDispatcher::removeCallback(lfEventCallbackRegistration* registration) {
  if (!registration) return;
  nhScopedLock lock(_mutex);
  _callbacksToRemove.pushBack(registration);
}

void lfNetworkEventDispatcher::postEvent(lfNetworkEvent* event, void* data) {
  if (!event) return;
  nhScopedLock lock(_mutex);
  event->_data = data;
  _queues[_postedQueue].pushBack(nhReference<lfNetworkEvent>(event));
}

void lfNetworkEventDispatcher::removeFirst(nhArray<lfNetworkEventHandler*>& list, lfNetworkEventHandler* handler) {
  for (uint32_t i = 0; i < list.getCount(); ++i) {
    if (list[i] == handler) {
      list.removeAt(i);
      return;
    }
  }
}

void lfNetworkEventDispatcher::dispatchEvents() {
  uint32_t batchIndex;
  {
    nhScopedLock lock(_mutex);
    for (uint32_t i = 0; i < _handlersToAdd.getCount(); ++i) _handlers.pushBack(_handlersToAdd[i]);
    _handlersToAdd.clear();
    for (uint32_t i = 0; i < _callbacksToAdd.getCount(); ++i) _callbacks.pushBack(_callbacksToAdd[i]);
    _callbacksToAdd.clear();
    for (uint32_t i = 0; i < _handlersToRemove.getCount(); ++i) removeFirst(_handlers, _handlersToRemove[i]);
    _handlersToRemove.clear();
    for (uint32_t i = 0; i < _callbacksToRemove.getCount(); ++i) {
      lfEventCallbackRegistration* registration = _callbacksToRemove[i];
      for (uint32_t j = 0; j < _callbacks.getCount(); ++j) {
        if (_callbacks[j] == registration) {
          _callbacks.removeAt(j);
          nhDelete(registration);
          break;
        }
      }
    }
    _callbacksToRemove.clear();
    batchIndex = _postedQueue;  // the posted events become the batch
    _postedQueue ^= 1u;
    _inDelivery = true;
  }

  // Delivery without the lock. The handler list only changes now when a
  // handler dies, which blanks its place (on this thread).
  nhArray<nhReference<lfNetworkEvent>>& batch = _queues[batchIndex];
  uint32_t eventCount = batch.getCount();
  for (uint32_t e = 0; e < eventCount; ++e) {
    lfNetworkEvent* event = batch[e].get();
    for (uint32_t h = 0; h < _handlers.getCount(); ++h) {
      lfNetworkEventHandler* handler = _handlers[h];
      if (handler) handler->handleEvent(event);
    }
    for (uint32_t c = 0; c < _callbacks.getCount(); ++c) {
      lfEventCallbackRegistration* registration = _callbacks[c];
      registration->function(event, registration->userData);
    }
    // Delivered to everyone: the batch's count goes now, where its atomic
    // decrement overlaps the next event's calls. Releasing may destroy the
    // event and the error object it holds; a handler it takes down is
    // blanked like any other dying during the delivery.
    batch[e].release();
  }

  {
    nhScopedLock lock(_mutex);
    _inDelivery = false;
    if (_blanked) {
      for (uint32_t i = _handlers.getCount(); i-- > 0;) {
        if (!_handlers[i]) _handlers.removeAt(i);
      }
      _blanked = false;
    }
  }
  // The emptied places go; the queue takes the posts again at the next swap.
  batch.clear();
}

void lfNetworkEventDispatcher::flush() {
  for (;;) {
    {
      nhScopedLock lock(_mutex);
      if (_queues[0].getCount() == 0 && _queues[1].getCount() == 0 && _callbacksToRemove.getCount() == 0 &&
          _callbacksToAdd.getCount() == 0) {
        return;
      }
    }
    dispatchEvents();
  }
}

uint32_t lfNetworkEventDispatcher::getHandlerCount() const {
  nhScopedLock lock(_mutex);
  return _handlers.getCount();
}

lfNetworkEventHandler* lfNetworkEventDispatcher::getHandler(uint32_t index) const {
  nhScopedLock lock(_mutex);
  return index < _handlers.getCount() ? _handlers[index] : nullptr;
}

uint32_t lfNetworkEventDispatcher::getPostedCount() const {
  nhScopedLock lock(_mutex);
  return _queues[_postedQueue].getCount();
}

void lfNetworkEventDispatcher::forget(lfNetworkEventHandler* handler) {
  nhScopedLock lock(_mutex);
  for (uint32_t i = _handlersToAdd.getCount(); i-- > 0;) {
    if (_handlersToAdd[i] == handler) _handlersToAdd.removeAt(i);
  }
  // A queued removal of a dead pointer could hit a new handler at the same
  // address: it goes too.
  for (uint32_t i = _handlersToRemove.getCount(); i-- > 0;) {
    if (_handlersToRemove[i] == handler) _handlersToRemove.removeAt(i);
  }
  for (uint32_t i = _handlers.getCount(); i-- > 0;) {
    if (_handlers[i] != handler) continue;
    if (_inDelivery) {
      _handlers[i] = nullptr;
      _blanked = true;
    } else {
      _handlers.removeAt(i);
    }
  }
}

void lfNetworkEventDispatcher::forgetHandler(lfNetworkEventHandler* handler) {
  std::lock_guard<std::mutex> lock(gLiveMutex);
  for (lfNetworkEventDispatcher* d = gLiveHead; d; d = d->_nextLive) d->forget(handler);
}

}  // namespace loamfast
