#include "core/runtime/text/log_handler.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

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
  handler = gInstance.load(std::memory_order_relaxed);
  if (handler != nullptr) return handler;
  handler = new (std::nothrow) kwLogHandler();
  if (handler == nullptr) return nullptr;
  handler->userInstantiate(false);
  gInstance.store(handler, std::memory_order_release);
  return handler;
}

void kwLogHandler::releaseInstance() {
  std::lock_guard<std::mutex> guard(gInstanceMutex);
  kwLogHandler* handler = gInstance.exchange(nullptr, std::memory_order_acq_rel);
  if (handler != nullptr) handler->release();
}

void kwLogHandler::destroy() {
  userRelease();
  delete this;
}

void kwLogHandler::userInstantiate(bool) {
  _mutex = kwSemaphore::create(kwGetMemoryPool(kwPoolIdDefault), 1, 1);
  output = &kwLogHandler::defaultOutput;
}

void kwLogHandler::userRelease() {
  for (unsigned i = 0; i < _channelCount; ++i) _channels[i].name.clear();
  _channelCount = 0;
  kwObjectRelease(_mutex);
  _mutex = nullptr;
}

kwLogHandler::Channel* kwLogHandler::find(const char* name, uint32_t hash) {
  for (unsigned i = 0; i < _channelCount; ++i) {
    if (_channels[i].hash == hash && std::strcmp(_channels[i].name.c_str(), name) == 0) return &_channels[i];
  }
  return nullptr;
}

bool kwLogHandler::isChannelMuted(const char* name) {
  if (kwIsEmptyString(name)) return true;
  kwScopedSemaphore lock(_mutex);
  const uint32_t hash = kwHashString(name, kwFnvOffsetBasis);
  if (const Channel* channel = find(name, hash)) return channel->muted != 0;
  if (_channelCount >= capacity()) return true;
  Channel& added = _channels[_channelCount];
  added.name.assign(name);
  if (added.name.get() == nullptr) return true;  // could not be interned: not stored
  added.hash = hash;
  added.muted = _defaultMuteStatus ? 1 : 0;
  ++_channelCount;
  return _defaultMuteStatus;
}

void kwLogHandler::setChannelMuted(const char* name, bool muted) {
  if (kwIsEmptyString(name)) return;
  kwScopedSemaphore lock(_mutex);
  const uint32_t hash = kwHashString(name, kwFnvOffsetBasis);
  if (Channel* channel = find(name, hash)) {
    channel->muted = muted ? 1 : 0;
    return;
  }
  if (_channelCount >= capacity()) return;
  Channel& added = _channels[_channelCount];
  added.name.assign(name);
  if (added.name.get() == nullptr) return;
  added.hash = hash;
  added.muted = muted ? 1 : 0;
  ++_channelCount;
}

void kwLogHandler::defaultOutput(const char* channel, const char* text) {
  kwOutput("[%s]: %s\n", channel != nullptr ? channel : "", text != nullptr ? text : "");
}

void kwLogHandler::print(const char* channel, const char* text) {
  const OutputFunction function = output;
  if (function != nullptr && !isChannelMuted(channel)) function(channel, text);
}

}  // namespace Core
