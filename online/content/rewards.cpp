#include "online/content/rewards.h"

#include <cstring>

#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
#include "online/services/platform/lf_device.h"

namespace loamfast {

namespace {
lfRewards* gRewards = nullptr;
}

lfRewards* lfRewards::create() {
  if (!gRewards) {
    gRewards = nhNew<lfRewards>();
    if (gRewards) gRewards->addReference();
  }
  return gRewards;
}

lfRewards* lfRewards::getInstance() { return gRewards; }

void lfRewards::destroy() {
  lfRewards* rewards = gRewards;
  gRewards = nullptr;
  if (rewards) rewards->releaseReference();
}

void lfRewards::start() {
  _userId = 0;
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().addHandler(this);
}

void lfRewards::stop() {
  if (lfNetworkContext* context = lfNetworkContext::get()) context->getDispatcher().removeHandler(this);
  _userId = 0;
}

int32_t lfRewards::setRewardUrl(const char* url) {
  if (!url || std::strlen(url) >= sizeof(_rewardUrl)) return 3;
  std::strcpy(_rewardUrl, url);
  return 0;
}

int32_t lfRewards::getLogonReward(uint64_t userId, bool* out) const {
  if (!out) return 3;
  for (uint32_t i = 0; i < _table.getCount(); ++i) {
    if (_table[i].userId == userId) {
      *out = _table[i].value == 0;
      return 0;
    }
  }
  return 2;
}

void lfRewards::setStoredReward(uint64_t userId, int32_t value) {
  for (uint32_t i = 0; i < _table.getCount(); ++i) {
    if (_table[i].userId == userId) {
      _table[i].value = value;
      return;
    }
  }
  _table.pushBack(Entry{userId, value});
}

void lfRewards::handleEvent(lfNetworkEvent* event) {
  if (!event || event->_type != LF_EVENT_LOAMFAST || static_cast<lfLoamfastEvent*>(event)->_code != 1) return;
  uint64_t userId = static_cast<lfLoamfastEvent*>(event)->_userId;
  _userId = userId;
  postLoamfastEvent(2, this, userId);
  if (lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService()) {
    monitor->setStatus(0, monitor->isAnonymous(0) ? LF_LOGGED_IN_ANONYMOUSLY_ONLINE : LF_LOGGED_IN_REGISTERED_ONLINE);
  }
}

}  // namespace loamfast
