/*
 * Keeps a mute status for named log channels and prints the lines of channels that are not muted.
 * print asks isChannelMuted, which, like setChannelMuted, takes the instance's semaphore and goes
 * through lookup. lookup first lets choosePhaseStore settle which of the two stores is in use, so
 * a change of phase takes effect at the next access. gInstanceMutex guards the instance pointer's
 * creation and release, while the semaphore guards the channel entries; onRegistryShutdown takes
 * both, in that order.
 */
#include "core/runtime/text/log_handler.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "core/object/containers/hash_tables.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/hash.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_utils.h"
#include "core/runtime/threads/semaphore.h"

namespace Core {

namespace {

std::atomic<kwLogHandler*> gInstance{nullptr};
// Guards creation and release of the instance only (first calls may race).
std::mutex gInstanceMutex;

}  // namespace

kwLogHandler* kwLogHandler::getInstance() {
  kwLogHandler* handler = gInstance.load(std::memory_order_acquire);
  if (handler != nullptr) return handler;
  std::lock_guard<std::mutex> guard(gInstanceMutex);
  // Checked again under the mutex, since another thread may have created the instance between the
  // first load and the lock.
  handler = gInstance.load(std::memory_order_relaxed);
  if (handler != nullptr) return handler;
  handler = new (std::nothrow) kwLogHandler();
  if (handler == nullptr) return nullptr;
  // Tells destroy() to end with delete; an object made any other way goes through
  // kwObject::destroy.
  handler->_madeWithNew = true;
  handler->userInstantiate(false);
  // Published only after userInstantiate has set the semaphore and output; the release store pairs
  // with the acquire load above, so a caller on the fast path sees both.
  gInstance.store(handler, std::memory_order_release);
  // While the singleton list exists, shut-down releases the handler with the
  // other singletons (the list holds the creation reference).
  if (kwSingleton::getLiveInstances() != nullptr) {
    kwSingleton::registerInstance(handler);
    handler->_listed = true;
  }
  return handler;
}

void kwLogHandler::releaseInstance() {
  std::lock_guard<std::mutex> guard(gInstanceMutex);
  // Clearing the pointer first means later callers build a new instance instead of picking up the
  // one being released.
  kwLogHandler* handler = gInstance.exchange(nullptr, std::memory_order_acq_rel);
  if (handler == nullptr) return;
  if (handler->_listed) kwSingleton::unregisterInstance(handler);
  handler->_listed = false;
  handler->release();
}

void kwLogHandler::onRegistryShutdown() {
  std::lock_guard<std::mutex> guard(gInstanceMutex);
  kwLogHandler* handler = gInstance.load(std::memory_order_acquire);
  if (handler == nullptr) return;
  // Waits for a lookup in progress, so the hash table is not released while it is being read.
  kwScopedSemaphore lock(handler->_mutex);
  handler->moveToFixedTable();
}

void kwLogHandler::destroy() {
  if (!_madeWithNew) {
    kwObject::destroy();
    return;
  }
  userRelease();
  delete this;
}

void kwLogHandler::userInstantiate(bool) {
  output = &kwLogHandler::defaultOutput;
  // Null when the handler came from plain new, so the semaphore is made here with one permit.
  if (_mutex == nullptr) {
    _mutex = kwSemaphore::create(kwGetMemoryPool(kwPoolIdDefault), 1, 1);
  } else if (!_mutex->isActive()) {
    // Constructed by its field: inactive with the default counts.
    _mutex->setInitCount(1);
    _mutex->setMaxCount(1);
    _mutex->activate();
  }
}

void kwLogHandler::userRelease() {
  // Released by the singleton list: the next first use makes a new one.
  kwLogHandler* self = this;
  // Clears the pointer only if it still names this object, so a newer instance stays in place.
  // After releaseInstance it is already null and the exchange does nothing. Taking gInstanceMutex
  // here would deadlock when releaseInstance, which holds it, leads to this call.
  gInstance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  for (unsigned i = 0; i < _fixedCount; ++i) _fixed[i].name.clear();
  _fixedCount = 0;
  kwObjectReleaseAndClear(_channels);
  kwObjectReleaseAndClear(_mutex);
}

int kwLogHandler::getChannelCount() const {
  return _channels != nullptr ? _channels->_hashItemCount : static_cast<int>(_fixedCount);
}

kwLogHandler::Channel* kwLogHandler::findFixed(const char* name, uint32_t hash) {
  for (unsigned i = 0; i < _fixedCount; ++i) {
    // The hash rules out most entries cheaply; the string comparison settles collisions.
    if (_fixed[i].hash == hash && std::strcmp(_fixed[i].name.c_str(), name) == 0) return &_fixed[i];
  }
  return nullptr;
}

void kwLogHandler::moveToFixedTable() {
  kwStringIntHashTable* table = _channels;
  if (table == nullptr) return;
  const int capacity = table->getCapacity();
  const kwStringRef* keys = table->getKeys();
  const int* values = table->getValues();
  for (int i = 0; i < capacity && _fixedCount < fixedCapacity(); ++i) {
    // Skips unused slots, whose key is null, and names the fixed table already has, which keep
    // their fixed status.
    if (keys[i].get() == nullptr || findFixed(keys[i].c_str(), kwHashString(keys[i].c_str(), kwFnvOffsetBasis))) continue;
    Channel& moved = _fixed[_fixedCount++];
    moved.name = keys[i];
    // The fixed table searches by FNV-1a, not by the kwHashTraits hash of the hash table, so the
    // hash is computed anew.
    moved.hash = kwHashString(moved.name.c_str(), kwFnvOffsetBasis);
    moved.muted = values[i];
  }
  kwObjectReleaseAndClear(_channels);
}

void kwLogHandler::choosePhaseStore() {
  kwMetaRegistry* registry = kwMetaRegistry::get();
  const bool running = kwIsObjectSystemActive() && registry != nullptr && !registry->isShuttingDown();
  if (!running) {
    moveToFixedTable();
    return;
  }
  if (_channels == nullptr) {
    kwMemoryPool* pool = kwGetMemoryPool(kwPoolIdDefault);
    // The class's registration installs the shut-down callback that moves
    // the channels back; without it no table is made.
    if (pool == nullptr || kwLogHandler::getClassMetaSafe() == nullptr) return;
    _channels = kwStringIntHashTable::instantiateFromPool(pool);
    if (_channels == nullptr) return;
  }
  if (_channels->getCapacity() == 0) {
    // A limit of 0 still asks for one slot, because capacity 0 is read below as a failed
    // activation; lookup's own limit check then refuses new names.
    _channels->activate(_maxChannels > 0 ? _maxChannels : 1u);
    if (_channels->getCapacity() == 0) {
      // The fixed entries have not been touched yet, so dropping the table leaves lookup working
      // on them.
      kwObjectReleaseAndClear(_channels);
      return;
    }
  }
  // Entries met before the object system ran join the table.
  for (unsigned i = 0; i < _fixedCount; ++i) {
    _channels->insert(_fixed[i].name, _fixed[i].muted, kwHashTraits<kwStringRef>::hash(_fixed[i].name));
    _fixed[i].name.clear();
  }
  _fixedCount = 0;
}

int kwLogHandler::lookup(const char* name, bool store, int muted, bool replace) {
  choosePhaseStore();
  if (_channels != nullptr) {
    kwStringRef key(name);
    if (key.get() == nullptr) return -1;  // could not be interned: not stored
    const unsigned hash = kwHashTraits<kwStringRef>::hash(key);
    int value = 0;
    if (_channels->lookupWithHash(key, hash, value)) {
      if (!replace) return value;
      _channels->insert(key, muted, hash);
      return muted;
    }
    // With the default limit of 32, a 33rd name gives -1: isChannelMuted reads that as muted and
    // setChannelMuted ignores it.
    if (!store || static_cast<unsigned>(_channels->_hashItemCount) >= _maxChannels) return -1;
    return _channels->insert(key, muted, hash) ? muted : -1;
  }
  const uint32_t hash = kwHashString(name, kwFnvOffsetBasis);
  if (Channel* channel = findFixed(name, hash)) {
    if (replace) channel->muted = muted;
    return channel->muted;
  }
  if (!store || _fixedCount >= fixedCapacity()) return -1;
  Channel& added = _fixed[_fixedCount];
  // The count rises only after the name is set, so a failed assignment leaves the slot free for
  // the next name.
  added.name.assign(name);
  if (added.name.get() == nullptr) return -1;  // could not be interned: not stored
  added.hash = hash;
  added.muted = muted;
  ++_fixedCount;
  return muted;
}

bool kwLogHandler::isChannelMuted(const char* name) {
  if (kwIsEmptyString(name)) return true;
  kwScopedSemaphore lock(_mutex);
  return lookup(name, true, _defaultMuteStatus ? 1 : 0, false) != 0;
}

void kwLogHandler::setChannelMuted(const char* name, bool muted) {
  if (kwIsEmptyString(name)) return;
  kwScopedSemaphore lock(_mutex);
  lookup(name, true, muted ? 1 : 0, true);
}

void kwLogHandler::defaultOutput(const char* channel, const char* text) {
  kwOutput("[%s]: %s\n", channel != nullptr ? channel : "", text != nullptr ? text : "");
}

void kwLogHandler::print(const char* channel, const char* text) {
  const OutputFunction function = output;
  // The null test comes first, so without an output function no channel name is stored. The
  // semaphore is held only inside isChannelMuted, so the output function may itself query or mute
  // channels.
  if (function != nullptr && !isChannelMuted(channel)) function(channel, text);
}

}  // namespace Core
