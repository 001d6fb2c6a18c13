#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_array.h"
#include "online/sdk/nhCore/nh_ref_counted.h"
#include "online/sdk/nhUtilities/nh_mutex.h"
#include "online/services/network/network_event.h"

namespace loamfast {

using lfEventCallbackFunction = void (*)(lfNetworkEvent* event, void* userData);

// A callback registered beside the handlers; the dispatcher frees it when
// it applies its removal.
struct lfEventCallbackRegistration {
  lfEventCallbackFunction function;
  void* userData;
};

// Queues posted events and delivers them, in posting order, on the next
// dispatchEvents to every handler in registration order, then to every
// callback. Handler and callback changes are queued too and take effect at
// the start of the next dispatch.
//
// Thread safety: postEvent, addHandler, removeHandler, addCallback and
// removeCallback may be called from any thread; they take the mutex.
// dispatchEvents runs on one thread (the main thread) and calls the
// handlers without the lock, so handlers may post, add and remove freely.
// Handlers are not counted: a handler that is destroyed leaves the active
// list at once (during a delivery its place is blanked and never called
// again); handlers are destroyed on the dispatching thread.
class lfNetworkEventDispatcher {
 public:
  lfNetworkEventDispatcher();
  lfNetworkEventDispatcher(const lfNetworkEventDispatcher&) = delete;
  lfNetworkEventDispatcher& operator=(const lfNetworkEventDispatcher&) = delete;
  ~lfNetworkEventDispatcher();

  // Queues the handler unless it is already active (the queue itself is
  // not searched, so two adds before a dispatch register it twice).
  void addHandler(lfNetworkEventHandler* handler);
  void removeHandler(lfNetworkEventHandler* handler);
  lfEventCallbackRegistration* addCallback(lfEventCallbackFunction function, void* userData);
  void removeCallback(lfEventCallbackRegistration* registration);
  // Stores data in the event and queues a counted reference; null ignored.
  void postEvent(lfNetworkEvent* event, void* data);
  void dispatchEvents();
  // Dispatches until nothing is posted or being delivered and no callback
  // change is queued.
  void flush();

  // What the lists hold, for diagnostics and tests.
  uint32_t getHandlerCount() const;
  lfNetworkEventHandler* getHandler(uint32_t index) const;
  uint32_t getPostedCount() const;

  // Takes a dying handler out of every list of every dispatcher.
  static void forgetHandler(lfNetworkEventHandler* handler);

 private:
  void forget(lfNetworkEventHandler* handler);
  static void removeFirst(nhArray<lfNetworkEventHandler*>& list, lfNetworkEventHandler* handler);

  nhArray<lfNetworkEventHandler*> _handlersToAdd;
  nhArray<lfNetworkEventHandler*> _handlersToRemove;
  nhArray<lfEventCallbackRegistration*> _callbacksToAdd;
  nhArray<lfEventCallbackRegistration*> _callbacksToRemove;
  // The posted events and the batch being delivered: two queues that swap
  // roles at each dispatch, so that a batch moves without touching counts.
  nhArray<nhReference<lfNetworkEvent>> _queues[2];
  uint32_t _postedQueue = 0;  // index of the posted queue; the other is the batch
  nhArray<lfNetworkEventHandler*> _handlers;  // not counted; null: destroyed during a delivery
  nhArray<lfEventCallbackRegistration*> _callbacks;
  mutable nhMutex _mutex;
  bool _inDelivery = false;  // set by the dispatching thread, read under the mutex
  bool _blanked = false;     // a handler was blanked during this delivery

  // Every live dispatcher, so that a dying handler can leave them all.
  lfNetworkEventDispatcher* _nextLive = nullptr;
};

}  // namespace loamfast
