/*
 * Fetches an emergency message document over HTTP, keeps its texts by language with an optional
 * time window, and posts an event when the message becomes active or inactive. Network events and
 * the timer in update() both lead to requestFetch(), which queues a task. The task's completion
 * passes the response to onFetched(), which replaces the stored message, compares the active state
 * and sets _nextCheck. A _nextCheck of 0 means that no check is scheduled, so the next fetch then
 * waits for an event.
 */
#include "online/content/emergency_messages.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstring>

#include "online/sdk/nhMemory/nh_memory.h"
#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/services/config/online_config.h"
#include "online/services/network/network_context.h"
#include "online/services/network/network_error.h"
#include "online/services/platform/lf_device.h"
#include "online/services/platform/lf_text.h"
#include "online/services/tasks/http_tasks.h"

namespace loamfast {

namespace {

// This platform's name in a document's "platforms".
constexpr const char* kPlatformName = "ios";

// A document time: a whole number of seconds within 32 bits, else absent
// (0).
uint32_t documentTime(const cJSON* item) {
  if (!cJSON_IsNumber(item)) return 0;
  const double value = item->valuedouble;
  // The range is tested before the cast because converting a double that does not fit the integer
  // type is undefined.
  if (!std::isfinite(value) || value < 0.0 || value > 4294967295.0) return 0;
  return uint32_t(value);
}

// No "platforms" member means every platform, while an empty array or a value that is not an array
// matches none.
bool appliesHere(const cJSON* platforms) {
  if (!platforms) return true;
  if (!cJSON_IsArray(platforms)) return false;
  for (const cJSON* entry = platforms->child; entry; entry = entry->next) {
    if (!cJSON_IsString(entry) || !entry->valuestring) continue;
    if (!std::strcmp(entry->valuestring, kPlatformName) || !std::strcmp(entry->valuestring, "all")) return true;
  }
  return false;
}

}  // namespace

uint32_t lfWallSeconds() {
  const uint64_t seconds = lfGetTimeMilliseconds() / 1000u;
  return seconds > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(seconds);
}

lfEmergencyMessageManager::lfEmergencyMessageManager() {
  _enabled = isFeatureEnabled(LF_FEATURE_EMERGENCY_MESSAGE, true);
}

lfEmergencyMessageManager::~lfEmergencyMessageManager() {
  // A fetch still queued ends without us (it holds its own buffer).
  if (_fetch) {
    // With the creator word null, onFetchDone() returns before it touches the destroyed manager.
    // The release gives back the reference taken in requestFetch().
    _fetch->_creatorWord = nullptr;
    _fetch->_completionCallback = nullptr;
    _fetch->releaseReference();
    _fetch = nullptr;
  }
}

void lfEmergencyMessageManager::initialize() {
  _enabled = isFeatureEnabled(LF_FEATURE_EMERGENCY_MESSAGE, true);
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().addHandler(this);
}

void lfEmergencyMessageManager::deinitialize() {
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().removeHandler(this);
}

void lfEmergencyMessageManager::handleEvent(lfNetworkEvent* event) {
  if (!event) return;
  bool fetch = false;
  if (event->_type == LF_EVENT_GENERIC) {
    fetch = static_cast<lfNetworkEventGeneric*>(event)->_code == 5;
  } else if (event->_type == LF_EVENT_ERROR) {
    const lfNetworkError* error = static_cast<lfNetworkEventError*>(event)->_error;
    fetch = error && error->_kind == 2 && (error->_code == 11500 || error->_code == 11501);
  } else if (event->_type == LF_EVENT_LOAMFAST) {
    const int32_t code = static_cast<lfLoamfastEvent*>(event)->_code;
    // The feature flag is read again before the fetch below, since requestFetch() does nothing
    // while _enabled is false.
    if (code == 4) _enabled = isFeatureEnabled(LF_FEATURE_EMERGENCY_MESSAGE, true);
    fetch = code == 1 || code == 3 || code == 4 || code == 7 || code == 21;
  }
  if (fetch) requestFetch();
}

void lfEmergencyMessageManager::update() {
  if (!_enabled || _nextCheck == 0 || _fetchPending) return;
  // The comparison is strict: a check set for 1200 runs from 1201 on, when an end time of 1200 has
  // already passed for isActive().
  if (lfWallSeconds() <= _nextCheck) return;
  _nextCheck = 0;
  requestFetch();
}

void lfEmergencyMessageManager::requestFetch() {
  if (!_enabled) return;
  const uint32_t now = lfWallSeconds();
  // A request too soon after the last completed fetch is postponed, not dropped. If the gap were
  // 60, a request at 1030 after a fetch at 1000 would set _nextCheck to 1060.
  if (_lastFetch != 0 && uint64_t(now) < uint64_t(_lastFetch) + kMinimumGap) {
    _nextCheck = _lastFetch + kMinimumGap;
    return;
  }
  if (_fetchPending) return;
  // An exit below this point leaves nothing scheduled, so another attempt needs a new event.
  _nextCheck = 0;
  char url[kUrlBytes] = {};
  if (!getServerPath(LF_SERVER_PATH_EMERGENCY_MESSAGE, url, sizeof(url)) || url[0] == '\0') return;
  lfNetworkContext* context = lfNetworkContext::get();
  if (!context) return;
  // The task owns the zeroed response buffer, so that a transfer still
  // running when the manager goes writes into memory that is still there.
  lfNetworkTaskHttp* task = nhNew<lfNetworkTaskHttp>(url, nullptr, 0);
  if (!task) return;
  if (!task->useOwnResponseBuffer(kResponseBytes)) {
    nhReference<lfNetworkTask> released(task);
    return;
  }
  task->_completionCallback = &onFetchDone;
  task->_creatorWord = this;
  // This reference belongs to _fetch and keeps the pointer valid until onFetchDone() or the
  // destructor releases it.
  task->addReference();
  _fetch = task;
  context->getDefaultTaskManager().addTask(task);
  _fetchPending = true;
}

void lfEmergencyMessageManager::onFetchDone(lfNetworkTask* task) {
  auto* self = static_cast<lfEmergencyMessageManager*>(task->_creatorWord);
  if (!self) return;
  auto* http = static_cast<lfNetworkTaskHttp*>(task);
  const uint32_t length = http->getResponseLength();
  self->onFetched(http->getCompletedSuccessfully(), http->getResponseCode(),
                  static_cast<const char*>(http->_responseBuffer), length < kResponseBytes ? length : kResponseBytes);
  // The release comes after onFetched() because the response bytes live in the task.
  if (self->_fetch == task) {
    task->_creatorWord = nullptr;
    self->_fetch = nullptr;
    task->releaseReference();
  }
}

// A 404 means there is no message and clears the stored one. Any other failure keeps the message
// and the active state, but still counts for the minimum gap.
void lfEmergencyMessageManager::onFetched(bool succeeded, int32_t httpStatus, const char* bytes, uint32_t length) {
  _fetchPending = false;
  const uint32_t now = lfWallSeconds();
  _lastFetch = now;
  const bool notFound = !succeeded && httpStatus == 404;
  if (succeeded) {
    parseDocument(bytes, length);
  } else if (notFound) {
    clearMessage();
  }
  if (succeeded || notFound) {
    const bool active = isActive();
    if (active && !_active) {
      _active = true;
      postLoamfastEvent(kBecameActive, this, 0);
    } else if (!active && _active) {
      _active = false;
      postLoamfastEvent(kBecameInactive, this, 0);
    }
  }
  // An active message is fetched again after the refresh interval, a future start can set or
  // advance the check, and an end can only advance it. At 1000 with an interval of 300 the check
  // is at 1300, or at 1200 if the message ends then; the minimum gap may push it later.
  uint64_t next = _active ? uint64_t(now) + _refreshInterval : 0;
  if (_startTime != 0 && _startTime > now && (next == 0 || _startTime < next)) next = _startTime;
  if (_endTime != 0 && _endTime > now && next != 0 && _endTime < next) next = _endTime;
  if (next != 0 && next < uint64_t(_lastFetch) + kMinimumGap) next = uint64_t(_lastFetch) + kMinimumGap;
  _nextCheck = next > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(next);
}

// _active stays as it is, so that onFetched() can still see the change and post the event.
void lfEmergencyMessageManager::clearMessage() {
  _startTime = 0;
  _endTime = 0;
  _messages.clear();
}

void lfEmergencyMessageManager::parseDocument(const char* bytes, uint32_t length) {
  // The old message goes first, so a document that is empty, malformed or for other platforms
  // leaves none.
  clearMessage();
  if (!bytes || length == 0) return;
  cJSON* root = lfJsonParse(bytes, length);
  if (!root) {
    NH_LOG_WARNING("loamfast", "The emergency message is not a JSON document.");
    return;
  }
  const cJSON* localized = cJSON_IsObject(root) ? cJSON_GetObjectItemCaseSensitive(root, "localizedMessages") : nullptr;
  const cJSON* english = cJSON_IsObject(localized) ? cJSON_GetObjectItemCaseSensitive(localized, "en") : nullptr;
  if (!cJSON_IsObject(root) || !appliesHere(cJSON_GetObjectItemCaseSensitive(root, "platforms"))) {
    // Not for this platform: no message.
  } else if (!cJSON_IsString(english) || !english->valuestring) {
    NH_LOG_WARNING("loamfast", "The emergency message has no \"en\" text.");
  } else {
    for (const cJSON* member = localized->child; member; member = member->next) {
      if (!member->string || !cJSON_IsString(member) || !member->valuestring) continue;
      // Removing first lets the last of several members with the same name win.
      _messages.remove(nhString(member->string));
      _messages.put(nhString(member->string), nhString(member->valuestring));
    }
    _startTime = documentTime(cJSON_GetObjectItemCaseSensitive(root, "startTime"));
    _endTime = documentTime(cJSON_GetObjectItemCaseSensitive(root, "endTime"));
  }
  lfJsonDelete(root);
}

// Both ends of the window are inclusive and a 0 leaves that side open: 100 to 200 is active at 100
// and at 200, not at 201. Without an "en" text nothing is active.
bool lfEmergencyMessageManager::isActive() const {
  nhString text;
  if (!_messages.get(nhString("en"), text)) return false;
  const uint32_t now = lfWallSeconds();
  if (_endTime != 0 && _endTime < now) return false;
  return _startTime == 0 || now >= _startTime;
}

// Returns 3 for bad arguments and 6 when there is no active message. A null or unknown language
// falls back to "en". For "Hello" and a size of 4 it sets the size to 6, terminator included, and
// returns 5; on success the size is unchanged.
int32_t lfEmergencyMessageManager::getMessage(const char* language, char* buffer, uint32_t* size) const {
  if (!buffer || !size || *size == 0) return 3;
  if (!_active) return 6;
  nhString text;
  if (!(language && _messages.get(nhString(language), text)) && !_messages.get(nhString("en"), text)) return 6;
  const uint32_t needed = text.getLength() + 1;
  lfStrCpy(text, buffer, *size);
  if (needed > *size) {
    *size = needed;
    return 5;
  }
  return 0;
}

}  // namespace loamfast
