#pragma once

#include <cstdint>

#include "online/sdk/nhMemory/nh_memory.h"

namespace loamfast {

// The start-up record of the online layer, filled by the caller
// (lfGetDefaultInitParameters sets its defaults) and read by lfInitialize.
// Texts are zero-terminated and cut to their field size.
struct lfInitParameters {
  char titleName[64] = {};
  char flurryId[64] = {};
  char kochavaId[64] = {};
  char swrveId[8] = {};
  char swrveKey[32] = {};
  char emberlinSwrveId[8] = {};
  char emberlinSwrveKey[32] = {};
  char legacySwrveId[8] = {};
  char legacySwrveKey[32] = {};
  char swrveAnalyticsUrl[255] = {};
  char swrveABUrl[255] = {};
  char swrveContentUrl[255] = {};
  char swrveLinkUrl[255] = {};
  char swrveOverrideUsername[64] = {};
  char appVersion[16] = {};
  char logonRewardUrl[256] = {};
  char millennialMediaId[32] = {};
  char facebookAppId[32] = {};
  uint32_t environment = 0;  // 0 development, 1 certification, 2 live
  uint32_t remoteNotificationTypes = 0;
  nhAllocateFunction allocateFunction = nullptr;  // null: the SDK's own allocator
  nhDeallocateFunction deallocateFunction = nullptr;
  nhReallocateFunction reallocateFunction = nullptr;
  nhAlignedAllocateFunction alignedAllocateFunction = nullptr;
  nhAlignedDeallocateFunction alignedDeallocateFunction = nullptr;
  nhAlignedReallocateFunction alignedReallocateFunction = nullptr;
  int32_t anonymousLogonEnabled = 1;
  int32_t registeredLogonEnabled = 1;
  int32_t localNotificationsEnabled = 1;
  int32_t remoteNotificationsEnabled = 1;
  int32_t currencyInventoryEnabled = 0;
  uint64_t analyticsUserId = 0;
  uint64_t analyticsBatchInterval = 0;  // seconds between batches; 0 keeps 60
  int32_t appVersionCheckEnabled = 1;
  uint32_t friendPollOptions = 0;  // bit 1 games owned, bit 2 last online time, bit 3 last game played
  char resourceDirectory[256] = {};
  int32_t activationLogEnabled = 0;
  int32_t logDetailLevel = 2;
  int32_t gameCenterLinkEnabled = 0;
  int32_t inAppMessagingAllowed = 0;
};

}  // namespace loamfast
