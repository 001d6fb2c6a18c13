#pragma once

#include <cstdint>

#include "core/object/containers/singleton.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "online/services/loamfast/loamfast_values.h"
#include "online/services/loamfast/online_layer.h"
#include "script/system/native_tables.h"
#include "script/system/system_object.h"

class KeyValuePairList;

// The online layer as the game scripts see it: a singleton whose script
// methods (the natives of LoamfastInterfaceBindings) forward to the online
// layer and the framework's online manager and turn their results into
// script values. Script arguments are outside input: a null or foreign
// object, a non-string text, a count above a list's length (clamped) or a
// buffer size out of range gives the native's failure value. Main thread
// only.

#define KW_FIELDS_LoamfastInterface(F)                                                                  \
  F(_loamfastArchiveNames, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwStringRefList>(),       \
    Core::kwConstruct(), Core::kwReconstruct())                                                         \
  F(_sentMessage, Core::kwObjectRefMetaField, Core::kwRefersTo<LoamfastMessageBase>())

class LoamfastInterface : public Core::kwTSingleton<LoamfastInterface> {
  KW_CLASS_VIA(LoamfastInterface, Core::kwSingleton, Core::kwTSingleton<LoamfastInterface>,
               KW_FIELDS_LoamfastInterface)
 public:
  // The largest buffer (or record count) a script may ask for: the
  // emergency message's size, texts re-read at the size the layer reports,
  // the currency count of a task. A setting of the program; 64 KiB unless
  // set.
  static uint32_t getMaxBufferBytes() { return sMaxBufferBytes; }
  static void setMaxBufferBytes(uint32_t bytes) { sMaxBufferBytes = bytes; }

  explicit LoamfastInterface(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}

  // {key, value} text pairs of the list's elements, from the pool (the
  // caller frees the array there); null for a null pool or list or an empty
  // list. The texts are the list's interned strings.
  static OnlineTextPair* toKeyValueArray(const KeyValuePairList* list, Core::kwMemoryPool* pool, uint32_t* count);

  // The user-cache values the scripts stored and read back successfully
  // since the start (the program's summary).
  static int getUserCacheWrites() { return sUserCacheWrites; }
  static int getUserCacheReads() { return sUserCacheReads; }
  static void countUserCacheWrite(bool ok) { sUserCacheWrites += ok ? 1 : 0; }
  static void countUserCacheRead(bool ok) { sUserCacheReads += ok ? 1 : 0; }
  static void resetUserCacheCounts() { sUserCacheWrites = sUserCacheReads = 0; }
  // Save slots the scripts pushed and pulled (requests that succeeded).
  static int getCloudPushes() { return sCloudPushes; }
  static int getCloudPulls() { return sCloudPulls; }
  static void countCloudPush(bool ok) { sCloudPushes += ok ? 1 : 0; }
  static void countCloudPull(bool ok) { sCloudPulls += ok ? 1 : 0; }

  Core::kwStringRefList* _loamfastArchiveNames = nullptr;  // constructed
  LoamfastMessageBase* _sentMessage = nullptr;

 private:
  inline static uint32_t sMaxBufferBytes = 64 * 1024;
  inline static int sUserCacheWrites = 0;
  inline static int sCloudPushes = 0;
  inline static int sCloudPulls = 0;
  inline static int sUserCacheReads = 0;
};

// The script class that carries LoamfastInterface's natives.
class LoamfastInterfaceBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(LoamfastInterfaceBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

// The natives of LoamfastInterfaceBindings, in registration order.
const DotNet::NativeTable& getLoamfastInterfaceNatives();

// The operations behind the natives that convert between script values
// and the layer's records. Objects are returned with one reference for the
// caller; -1 is "no task".
namespace LoamfastScript {
// The web screens' orientation flags from the device's allowed-orientation
// mask: the two landscape bits exchanged.
uint32_t userInterfaceOrientationFlags(uint32_t mask);
// The friends (pool "PyrewellPersistent"); null when the read fails.
Script_lfFriendInfoList* makeFriendList();
// Copies of the received messages whose payload starts with the template's
// type (never null while the pool gives memory).
LoamfastMessageList* messagesOfType(LoamfastMessageBase* templateMessage);
// Keeps a copy in _sentMessage and hands its bytes to the manager.
int16_t sendScriptMessage(LoamfastInterface* self, LoamfastMessageBase* message);
// Null unless the layer reports a reward with timestamp, type and value.
Script_lfMakeGoodRewardInfo* makeGoodReward();
// The message in a buffer of that size (cut to it), else empty.
Core::kwStringRef emergencyMessage(const char* language, int32_t size);
int16_t setScriptInventoryList(const Script_lfInventoryItemList* list, int32_t count);
int16_t setScriptBalances(const Script_lfCommerceCurrencyList* list, int32_t count);
Script_lfCommerceCurrencyList* currencyBalancesFromTask(int16_t handle, int32_t maximum);
int16_t setScriptPlayerProfile(LoamfastPlayerProfileBase* profile);
}  // namespace LoamfastScript
