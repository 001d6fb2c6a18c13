#include "online/content/challenges.h"

#include <cjson/cJSON.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "online/content/analytics.h"
#include "online/sdk/nhMemory/nh_memory.h"
#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/services/network/network_context.h"
#include "online/services/platform/lf_text.h"

namespace loamfast {

namespace {

lfChallengeManager::ResourceReader gReader = &lfAnalyticsGetUserResource;

// The larger reads stay bounded: a resource is a small object.
constexpr uint32_t kMaxResourceBytes = 1u << 20;

}  // namespace

int32_t lfChallengeNumber(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
  int64_t value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    value = value * 10 + (*p - '0');
    if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}

void lfChallengeManager::setResourceReader(ResourceReader reader) {
  gReader = reader ? reader : &lfAnalyticsGetUserResource;
}

lfChallengeManager::~lfChallengeManager() {
  for (uint32_t i = 0; i < kMaxDefinitions; ++i) freeSlot(i);
}

void lfChallengeManager::initialize() {
  if (_registered) return;
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().addHandler(this);
  _registered = true;
}

void lfChallengeManager::deinitialize() {
  if (!_registered) return;
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().removeHandler(this);
  _registered = false;
}

void lfChallengeManager::handleEvent(lfNetworkEvent* event) {
  if (event && event->_type == LF_EVENT_LOAMFAST && static_cast<lfLoamfastEvent*>(event)->_code == 5) reload();
}

void lfChallengeManager::freeSlot(uint32_t index) {
  lfChallengeDefinition* slot = _slots[index];
  if (!slot) return;
  lfJsonDelete(slot->source);
  nhDelete(slot);
  _slots[index] = nullptr;
}

void lfChallengeManager::reload() {
  _loaded = true;
  _count = 0;
  uint32_t index = 0;
  for (; index < kMaxDefinitions; ++index) {
    if (!_slots[index]) _slots[index] = nhNew<lfChallengeDefinition>();
    if (!_slots[index] || !loadDefinition(index, _slots[index])) break;
    ++_count;
  }
  for (; index < kMaxDefinitions; ++index) freeSlot(index);
}

bool lfChallengeManager::loadDefinition(uint32_t index, lfChallengeDefinition* slot) {
  if (!slot) return false;
  char name[32];
  std::snprintf(name, sizeof(name), "%s%u", "challenge", index);
  uint32_t size = kTextBytes;
  char* text = static_cast<char*>(nhMemory::allocate(size));
  if (!text) return false;
  std::memset(text, 0, size);
  int32_t status = gReader(name, text, &size);
  if (status == 5 && size > kTextBytes && size <= kMaxResourceBytes) {
    nhMemory::deallocate(text);
    text = static_cast<char*>(nhMemory::allocate(size));
    if (!text) return false;
    std::memset(text, 0, size);
    uint32_t second = size;
    status = gReader(name, text, &second);
  } else if (status == 5) {
    NH_LOG_WARNING("loamfast", "The challenge resource %s asks for %u bytes.", name, size);
  }
  cJSON* root = nullptr;
  if (status == 0) {
    // The text is what the reader wrote, within the buffer.
    root = lfJsonParse(text, uint32_t(strnlen(text, size)));
  }
  nhMemory::deallocate(text);
  if (status != 0) return false;
  if (!cJSON_IsObject(root)) {
    NH_LOG_WARNING("loamfast", "The challenge resource %s is not a JSON object.", name);
    lfJsonDelete(root);
    return false;
  }
  static constexpr const char* kMembers[6] = {"startdate",       "activeduration", "inactiveduration",
                                              "invalidduration", "numresets",      "leaderboardid"};
  int32_t values[6] = {};
  for (int i = 0; i < 6; ++i) {
    const cJSON* member = cJSON_GetObjectItemCaseSensitive(root, kMembers[i]);
    if (!cJSON_IsString(member) || !member->valuestring) {
      NH_LOG_WARNING("loamfast", "The challenge resource %s has no text \"%s\".", name, kMembers[i]);
      lfJsonDelete(root);
      return false;
    }
    values[i] = lfChallengeNumber(member->valuestring);
  }
  lfJsonDelete(slot->source);
  slot->index = index;
  slot->startDate = values[0];
  slot->activeDuration = values[1];
  slot->inactiveDuration = values[2];
  slot->invalidDuration = values[3];
  slot->numResets = values[4];
  slot->leaderboardId = values[5];
  slot->source = root;
  return true;
}

}  // namespace loamfast
