#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "framework/registration/framework_enums.h"
#include "script/system/system_object.h"

// The online layer's values as script objects: 64-bit ids, friends,
// cloud-file states, Facebook parameters, currencies, inventory items and
// make-good rewards, with lists of those that come in numbers; and the
// bases that game scripts extend to describe commerce items, custom profile
// data, messages, player profiles and save metadata. Scripts create, read
// and extend them like their own classes.

#define KW_ONLINE_LIST(List, Element)                                                                   \
  class List : public Core::kwTObjectList<Element> {                                                    \
    KW_CLASS_VIA(List, Core::kwObjectList, Core::kwTObjectList<Element>, KW_NO_FIELDS)                 \
    explicit List(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<Element>(pool) {}           \
  };

// ---- Script_lfLong: a 64-bit online id ----

#define KW_FIELDS_Script_lfLong(F)           \
  F(data, Core::kwUnsignedLongMetaField)     \
  F(lower32, Core::kwUnsignedLongMetaField)  \
  F(upper32, Core::kwUnsignedLongMetaField)

class Script_lfLong : public DotNet::Object {
  KW_CLASS_MEMBERS(Script_lfLong, DotNet::Object, DotNet::Object, KW_FIELDS_Script_lfLong)
 public:
  // The value, and its halves as setUserID keeps them (the high half in its
  // high position).
  void setUserID(uint32_t high, uint32_t low) {
    data = (static_cast<uint64_t>(high) << 32) | low;
    lower32 = low;
    upper32 = static_cast<uint64_t>(high) << 32;
  }

  uint64_t data;
  uint64_t lower32;
  uint64_t upper32;
};
KW_ONLINE_LIST(Script_lfLongList, Script_lfLong)

// ---- Friends ----

#define KW_FIELDS_Script_lfFriendInfo(F)                                                                     \
  F(userId, Core::kwObjectRefMetaField, Core::kwRefersTo<Script_lfLong>(), Core::kwConstruct(),              \
    Core::kwReconstruct())                                                                                   \
  F(gamesOwnedSet0, Core::kwObjectRefMetaField, Core::kwRefersTo<Script_lfLong>(), Core::kwConstruct(),      \
    Core::kwReconstruct())                                                                                   \
  F(userName, Core::kwStringMetaField)                                                                       \
  F(displayName, Core::kwStringMetaField)                                                                    \
  F(lastOnlineTime, Core::kwUnsignedIntMetaField)                                                            \
  F(lastGamePlayed, Core::kwUnsignedShortMetaField)                                                          \
  F(groupId, Core::kwUnsignedCharMetaField)                                                                  \
  F(isOnline, Core::kwBoolMetaField)

class Script_lfFriendInfo : public DotNet::Object {
  KW_CLASS_MEMBERS(Script_lfFriendInfo, DotNet::Object, DotNet::Object, KW_FIELDS_Script_lfFriendInfo)
 public:
  Core::kwStringRef userName;
  Core::kwStringRef displayName;
  uint32_t lastOnlineTime;
  uint16_t lastGamePlayed;
  uint8_t groupId;
  bool isOnline;
  Script_lfLong* userId;          // constructed
  Script_lfLong* gamesOwnedSet0;  // constructed
};
KW_ONLINE_LIST(Script_lfFriendInfoList, Script_lfFriendInfo)

// ---- Save metadata and cloud files ----

// The base of the metadata objects that scripts attach to cloud-storage
// files. A metadata object offers its capacity, its writable bytes and a
// notification that they were rewritten. The bytes are the object's own
// buffer of kCapacity bytes (a task reading a friend's metadata writes
// into it while it runs). A script subclass answers the capacity (an int
// within 0..kCapacity; anything else is reported and the native answer
// stands) and hears the notification through methods of those names.
//
// The object keeps its run-time class in `_meta` the way script objects
// do (not counted, not saved, never copied): a script subclass's object
// answers its script class, so the override call finds the subclass's
// methods; a native object answers this class.
#define KW_FIELDS_SaveMetadataBase(F)                                                                      \
  F(_meta, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwMetaObject>(), Core::kwNotCounted(),        \
    Core::kwNotPersistent(), Core::kwShallowCopy{Core::kwCopySkip}, Core::kwDeepCopy{Core::kwCopySkip})

class SaveMetadataBase : public Core::kwObject {
  KW_CLASS_MEMBERS(SaveMetadataBase, Core::kwObject, Core::kwObject, KW_FIELDS_SaveMetadataBase)
 public:
  static constexpr uint32_t kCapacity = 120;
  explicit SaveMetadataBase(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  Core::kwMetaObject* getMeta() const override { return _meta != nullptr ? _meta : _classMeta; }
  // The script's "getCapacity", else kCapacity.
  virtual uint32_t getCapacity();
  virtual uint8_t* getWritableBytes() { return _bytes; }
  // Counts the rewrite, then calls the script's "onBytesRewritten".
  virtual void onBytesRewritten();

  Core::kwMetaObject* _meta = nullptr;
  uint8_t _bytes[kCapacity] = {};
  int _rewriteCount = 0;
};

#define KW_FIELDS_Script_lfCloudStorageFileInfo(F)                                                 \
  F(localMetadata, Core::kwObjectRefMetaField, Core::kwRefersTo<SaveMetadataBase>())               \
  F(cloudMetadata, Core::kwObjectRefMetaField, Core::kwRefersTo<SaveMetadataBase>())               \
  F(lastPushedTimestamp, Core::kwUnsignedIntMetaField)                                             \
  F(cloudLastPushedTimestamp, Core::kwUnsignedIntMetaField)                                        \
  F(fileConflictStatus, Core::kwEnumMetaField, Core::kwEnumOf{&getlfCloudStorageFileConflictStatusMetaEnum}) \
  F(lastPushedDeviceName, Core::kwStringMetaField)

class Script_lfCloudStorageFileInfo : public DotNet::Object {
  KW_CLASS_MEMBERS(Script_lfCloudStorageFileInfo, DotNet::Object, DotNet::Object,
                   KW_FIELDS_Script_lfCloudStorageFileInfo)
 public:
  SaveMetadataBase* localMetadata;
  SaveMetadataBase* cloudMetadata;
  uint32_t lastPushedTimestamp;
  uint32_t cloudLastPushedTimestamp;
  int32_t fileConflictStatus;
  Core::kwStringRef lastPushedDeviceName;
};

// Copies min(size, capacity) bytes into the metadata object and tells it;
// an absent object is skipped. The bytes copied.
uint32_t copyIntoMetadata(SaveMetadataBase* metadata, const uint8_t* bytes, uint32_t size);

// ---- Facebook ----

#define KW_FIELDS_Script_lfFacebookActionParameters(F) \
  F(actionNamespaceAndType, Core::kwStringMetaField)   \
  F(objectType, Core::kwStringMetaField)               \
  F(objectURL, Core::kwStringMetaField)

class Script_lfFacebookActionParameters : public DotNet::Object {
  KW_CLASS_MEMBERS(Script_lfFacebookActionParameters, DotNet::Object, DotNet::Object,
                   KW_FIELDS_Script_lfFacebookActionParameters)
 public:
  Core::kwStringRef actionNamespaceAndType;
  Core::kwStringRef objectType;
  Core::kwStringRef objectURL;
};

#define KW_FIELDS_Script_lfFacebookPostParameters(F) \
  F(message, Core::kwStringMetaField)                \
  F(pictureURL, Core::kwStringMetaField)             \
  F(linkURL, Core::kwStringMetaField)                \
  F(linkName, Core::kwStringMetaField)               \
  F(linkCaption, Core::kwStringMetaField)            \
  F(linkDescription, Core::kwStringMetaField)        \
  F(sourceURL, Core::kwStringMetaField)

class Script_lfFacebookPostParameters : public DotNet::Object {
  KW_CLASS_MEMBERS(Script_lfFacebookPostParameters, DotNet::Object, DotNet::Object,
                   KW_FIELDS_Script_lfFacebookPostParameters)
 public:
  Core::kwStringRef message;
  Core::kwStringRef pictureURL;
  Core::kwStringRef linkURL;
  Core::kwStringRef linkName;
  Core::kwStringRef linkCaption;
  Core::kwStringRef linkDescription;
  Core::kwStringRef sourceURL;
};

// ---- Commerce ----

#define KW_FIELDS_Script_lfCommerceCurrency(F) \
  F(currencyId, Core::kwIntMetaField)          \
  F(currencyAmount, Core::kwIntMetaField)

class Script_lfCommerceCurrency : public DotNet::Object {
  KW_CLASS_MEMBERS(Script_lfCommerceCurrency, DotNet::Object, DotNet::Object, KW_FIELDS_Script_lfCommerceCurrency)
 public:
  int32_t currencyId;
  int32_t currencyAmount;
};
KW_ONLINE_LIST(Script_lfCommerceCurrencyList, Script_lfCommerceCurrency)

// The scripts' bases. Their serialized bytes are _serializedData of the
// size field; a script subclass replaces them through its methods
// "getSerializedSize" (int) and "getSerializedData" (a byte array of at most
// kMaxScriptSerializedBytes, copied into the object's own buffer). A size outside
// 0..the buffer's capacity, a longer array or an answer of another type is
// refused with a report (a wrong type silently) and the native answer used.
constexpr uint32_t kMaxScriptSerializedBytes = 256;
#define KW_FIELDS_LoamfastCommerceBase(F)                                                                 \
  F(_serializedData, Core::kwRawRefMetaField, Core::kwNotPersistent())                                    \
  F(_ownerId, Core::kwObjectRefMetaField, Core::kwRefersTo<Script_lfLong>(), Core::kwConstruct(),         \
    Core::kwReconstruct())                                                                                \
  F(_recipientId, Core::kwObjectRefMetaField, Core::kwRefersTo<Script_lfLong>(), Core::kwConstruct(),     \
    Core::kwReconstruct())                                                                                \
  F(_inventoryType, Core::kwIntMetaField)                                                                 \
  F(_metaDataVersion, Core::kwIntMetaField)                                                               \
  F(_metaDataSize, Core::kwIntMetaField)

class LoamfastCommerceBase : public DotNet::Object {
  KW_CLASS_MEMBERS(LoamfastCommerceBase, DotNet::Object, DotNet::Object, KW_FIELDS_LoamfastCommerceBase)
 public:
  virtual int32_t getSerializedSize();
  virtual const uint8_t* getSerializedData();

  void* _serializedData;
  Script_lfLong* _ownerId;
  Script_lfLong* _recipientId;
  int32_t _inventoryType;
  int32_t _metaDataVersion;
  int32_t _metaDataSize;

  // Not reflected: the bytes a script subclass answered.
  uint8_t _scriptBytes[kMaxScriptSerializedBytes] = {};
};
KW_ONLINE_LIST(LoamfastCommerceList, LoamfastCommerceBase)

#define KW_FIELDS_LoamfastCustomProfileDataBase(F)                                                        \
  F(_serializedData, Core::kwRawRefMetaField, Core::kwNotPersistent())                                    \
  F(_ownerId, Core::kwObjectRefMetaField, Core::kwRefersTo<Script_lfLong>(), Core::kwConstruct(),         \
    Core::kwReconstruct())                                                                                \
  F(_customDataSize, Core::kwIntMetaField)

class LoamfastCustomProfileDataBase : public DotNet::Object {
  KW_CLASS_MEMBERS(LoamfastCustomProfileDataBase, DotNet::Object, DotNet::Object,
                   KW_FIELDS_LoamfastCustomProfileDataBase)
 public:
  virtual int32_t getSerializedSize();
  virtual const uint8_t* getSerializedData();

  void* _serializedData;
  Script_lfLong* _ownerId;
  int32_t _customDataSize;

  // Not reflected: the bytes a script subclass answered.
  uint8_t _scriptBytes[kMaxScriptSerializedBytes] = {};
};
KW_ONLINE_LIST(LoamfastCustomProfileDataList, LoamfastCustomProfileDataBase)

struct OnlineMailRecord;

#define KW_FIELDS_LoamfastMessageBase(F)                                                                  \
  F(_serializedData, Core::kwRawRefMetaField, Core::kwNotPersistent())                                    \
  F(_messageType, Core::kwIntMetaField)                                                                   \
  F(_senderId, Core::kwObjectRefMetaField, Core::kwRefersTo<Script_lfLong>(), Core::kwConstruct(),        \
    Core::kwReconstruct())                                                                                \
  F(_recipientId, Core::kwObjectRefMetaField, Core::kwRefersTo<Script_lfLong>(), Core::kwConstruct(),     \
    Core::kwReconstruct())

// A message: its serialized form starts with its 32-bit type
// (little-endian) followed by the payload it keeps in its own buffer (at
// most the 256-byte mail size). A script subclass may answer the size and
// the bytes as the other bases do; its bytes replace the buffer's.
class LoamfastMessageBase : public DotNet::Object {
  KW_CLASS_MEMBERS(LoamfastMessageBase, DotNet::Object, DotNet::Object, KW_FIELDS_LoamfastMessageBase)
 public:
  static constexpr uint32_t kMaxBytes = 256;
  virtual int32_t getSerializedSize();
  virtual const uint8_t* getSerializedData();
  // Reads a received record's payload (bounded by its length).
  virtual void readPayload(const OnlineMailRecord& record);
  // A new message of the same class with the same type, ids and payload
  // (one reference for the caller), or null.
  virtual LoamfastMessageBase* copy();
  // Copies the type and the ids' 64-bit values into the target.
  void parentCopy(LoamfastMessageBase* target) const;

  void* _serializedData;
  int32_t _messageType;
  Script_lfLong* _senderId;
  Script_lfLong* _recipientId;

  // Not reflected: the serialized bytes (type word, then payload).
  uint8_t _bytes[kMaxBytes] = {};
  uint32_t _byteCount = 0;
};
KW_ONLINE_LIST(LoamfastMessageList, LoamfastMessageBase)

#define KW_FIELDS_LoamfastPlayerProfileBase(F)                                                            \
  F(_customData, Core::kwObjectRefMetaField, Core::kwRefersTo<LoamfastCustomProfileDataBase>())           \
  F(_ownerId, Core::kwObjectRefMetaField, Core::kwRefersTo<Script_lfLong>(), Core::kwConstruct(),         \
    Core::kwReconstruct())                                                                                \
  F(_profileType, Core::kwIntMetaField)                                                                   \
  F(_customDataSize, Core::kwUnsignedIntMetaField)

class LoamfastPlayerProfileBase : public DotNet::Object {
  KW_CLASS_MEMBERS(LoamfastPlayerProfileBase, DotNet::Object, DotNet::Object, KW_FIELDS_LoamfastPlayerProfileBase)
 public:
  void userInstantiate(bool fromFile) override {
    DotNet::Object::userInstantiate(fromFile);
    _profileType = 2;
  }

  LoamfastCustomProfileDataBase* _customData;
  Script_lfLong* _ownerId;
  int32_t _profileType;
  uint32_t _customDataSize;
};
KW_ONLINE_LIST(LoamfastPlayerProfileList, LoamfastPlayerProfileBase)

// ---- Inventory and rewards ----

#define KW_FIELDS_Script_lfInventoryItem(F)                                                                 \
  F(itemMetadata, Core::kwObjectRefMetaField, Core::kwRefersTo<LoamfastCommerceBase>())                     \
  F(itemId, Core::kwObjectRefMetaField, Core::kwRefersTo<Script_lfLong>(), Core::kwConstruct(),             \
    Core::kwReconstruct())                                                                                  \
  F(userItemId, Core::kwUnsignedIntMetaField)                                                               \
  F(itemQuantity, Core::kwUnsignedIntMetaField)                                                             \
  F(expiry, Core::kwUnsignedIntMetaField)                                                                   \
  F(metaDataSize, Core::kwUnsignedIntMetaField)

class Script_lfInventoryItem : public DotNet::Object {
  KW_CLASS_MEMBERS(Script_lfInventoryItem, DotNet::Object, DotNet::Object, KW_FIELDS_Script_lfInventoryItem)
 public:
  uint32_t userItemId;
  uint32_t itemQuantity;
  uint32_t expiry;
  uint32_t metaDataSize;
  LoamfastCommerceBase* itemMetadata;
  Script_lfLong* itemId;  // constructed
};
KW_ONLINE_LIST(Script_lfInventoryItemList, Script_lfInventoryItem)

// One inventory record as the inventory request takes it.
struct OnlineInventoryRecord {
  static constexpr uint32_t kMetadataBytes = 255;
  uint64_t itemId;
  uint32_t userItemId;
  uint32_t itemQuantity;
  uint32_t expiry;
  uint8_t metadata[kMetadataBytes];
};
// Fills at most min(count, list length, 255) records from the list (the
// metadata area 0xFF, then the item's serialized bytes, cut with a report
// beyond 255); answers how many.
uint32_t fillInventoryRecords(const Script_lfInventoryItemList* list, uint32_t count, OnlineInventoryRecord* records);

#define KW_FIELDS_Script_lfMakeGoodRewardInfo(F) \
  F(timestamp, Core::kwUnsignedIntMetaField)     \
  F(type, Core::kwIntMetaField)                  \
  F(value, Core::kwIntMetaField)

class Script_lfMakeGoodRewardInfo : public DotNet::Object {
  KW_CLASS_MEMBERS(Script_lfMakeGoodRewardInfo, DotNet::Object, DotNet::Object, KW_FIELDS_Script_lfMakeGoodRewardInfo)
 public:
  uint32_t timestamp;
  int32_t type;
  int32_t value;
};
