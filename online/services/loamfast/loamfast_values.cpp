/*
 * Connects the online value classes to the scripts and turns their content into bytes for the
 * online layer. Script calls arrive through the native tables, whose functions take the object
 * from slot 0 and their arguments from slot 1 on; the registrations further down tie each table to
 * its class. The serialising operations first ask the object's script class for an answer and fall
 * back to native data when there is none that fits. Mail records, save metadata and inventory
 * records pass through these operations, with sizes cut to the buffers that hold them.
 */
#include "online/services/loamfast/loamfast_values.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/runtime/text/report.h"
#include "framework/callbacks/script_override.h"
#include "online/services/loamfast/loamfast_native_support.h"
#include "script/vm/dotnet_array.h"
#include "script/vm/value_types.h"
#include "online/services/loamfast/online_layer.h"
#include "script/bindings/binding_support.h"
#include "script/system/native_tables.h"

using DotNet::DotNetData;
using DotNet::DotNetMethodCall;
using DotNet::DotNetThread;

namespace {

// The engine object of a slot when it is of class T, else null (a foreign
// or missing object).
int returnNull(DotNetData* result) { return DotNet::returnObject(result, nullptr); }

// ---- Script_lfLong ----

int longConstructor(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // The slot is read as unsigned although the script signature says int. An object of another
  // class is left alone without an error, which is how the natives in these tables treat a wrong
  // slot 0.
  if (auto* self = loamfastObjectOf<Script_lfLong>(call, 0)) self->data = call->_parameters[1].getUInt();
  return DotNet::kDotNetExitReturnVoid;
}
int longEqualTo(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* self = loamfastObjectOf<Script_lfLong>(call, 0);
  auto* other = loamfastObjectOf<Script_lfLong>(call, 1);
  // Compares the numbers, not the object identities, so two separate objects with the same data
  // are equal. A missing object on either side gives false, even when both are missing.
  return DotNet::returnBool(result, self != nullptr && other != nullptr && self->data == other->data);
}
int longGetUpper32(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* self = loamfastObjectOf<Script_lfLong>(call, 0);
  // With data 0x0000000500000007 this gives 5 and getLower32 gives 7. A script gets the 64-bit
  // value in two halves because each call answers 32 bits.
  return DotNet::returnUInt(result, self != nullptr ? static_cast<uint32_t>(self->data >> 32) : 0u);
}
int longGetLower32(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* self = loamfastObjectOf<Script_lfLong>(call, 0);
  // The cast keeps the low 32 bits and drops the rest.
  return DotNet::returnUInt(result, self != nullptr ? static_cast<uint32_t>(self->data) : 0u);
}
int longSetUserID(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (auto* self = loamfastObjectOf<Script_lfLong>(call, 0)) {
    self->setUserID(call->_parameters[1].getUInt(), call->_parameters[2].getUInt());
  }
  return DotNet::kDotNetExitReturnVoid;
}
int longToString(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* self = loamfastObjectOf<Script_lfLong>(call, 0);
  if (self == nullptr) return DotNet::returnText(result, "");
  // The largest 64-bit value, 18446744073709551615, has 20 digits; the 21st byte is for the
  // terminator.
  char text[21];
  std::snprintf(text, sizeof text, "%" PRIu64, self->data);
  return DotNet::returnText(result, text);
}

// An entry holds the internal name, the function, the script method's name and its parameter
// types. The types have to match the slots that the function reads: "int,int" for setUserID stands
// for slots 1 and 2, as slot 0 is the object itself.
constexpr DotNet::NativeEntry kLongEntries[] = {
    {"constructor_Internal", &longConstructor, "constructor", "int"},
    {"equalTo_Internal", &longEqualTo, "equalTo", "Script_lfLong"},
    {"getUpper32_Internal", &longGetUpper32, "getUpper32", ""},
    {"getLower32_Internal", &longGetLower32, "getLower32", ""},
    {"setUserID_Internal", &longSetUserID, "setUserID", "int,int"},
    {"ToString_Internal", &longToString, "ToString", ""},
};

// ---- Script_lfFriendInfo ----

int friendUserId(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* self = loamfastObjectOf<Script_lfFriendInfo>(call, 0);
  return DotNet::returnObject(result, self != nullptr ? self->userId : nullptr);
}
int friendGamesOwned(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* self = loamfastObjectOf<Script_lfFriendInfo>(call, 0);
  return DotNet::returnObject(result, self != nullptr ? self->gamesOwnedSet0 : nullptr);
}

// Only getters are listed, so through this table scripts can read a friend's fields but not
// replace them.
constexpr DotNet::NativeEntry kFriendEntries[] = {
    {"get_UserId_Internal", &friendUserId, "get_UserId", ""},
    {"get_GamesOwnedSet0_Internal", &friendGamesOwned, "get_GamesOwnedSet0", ""},
};

// ---- Script_lfCloudStorageFileInfo ----

// Replaces a counted reference field.
template <class T>
void replace(T*& field, T* value) {
  // Setting the same object again must not change its count. For a new one, the reference is taken
  // before the old one is dropped: the old object may be what keeps the new one alive, and
  // releasing it first could destroy both. Field and value may each be null here, so both counting
  // calls have to accept null.
  if (field == value) return;
  Core::kwObjectAddRef(value);
  Core::kwObjectRelease(field);
  field = value;
}

int cloudSetLocal(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (auto* self = loamfastObjectOf<Script_lfCloudStorageFileInfo>(call, 0)) {
    // An argument that is null or not a SaveMetadataBase arrives as null and so clears the field.
    // The other setters built on replace do the same with their own classes.
    replace(self->localMetadata, loamfastObjectOf<SaveMetadataBase>(call, 1));
  }
  return DotNet::kDotNetExitReturnVoid;
}
int cloudSetCloud(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (auto* self = loamfastObjectOf<Script_lfCloudStorageFileInfo>(call, 0)) {
    replace(self->cloudMetadata, loamfastObjectOf<SaveMetadataBase>(call, 1));
  }
  return DotNet::kDotNetExitReturnVoid;
}
int cloudGetLocal(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* self = loamfastObjectOf<Script_lfCloudStorageFileInfo>(call, 0);
  return DotNet::returnObject(result, self != nullptr ? self->localMetadata : nullptr);
}
int cloudGetCloud(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* self = loamfastObjectOf<Script_lfCloudStorageFileInfo>(call, 0);
  return DotNet::returnObject(result, self != nullptr ? self->cloudMetadata : nullptr);
}

// The local and cloud slots are independent: setting one leaves the other as it is, and both may
// refer to the same metadata object.
constexpr DotNet::NativeEntry kCloudEntries[] = {
    {"setLocalMetadata_Internal", &cloudSetLocal, "setLocalMetadata", "SaveMetadataBase"},
    {"setCloudMetadata_Internal", &cloudSetCloud, "setCloudMetadata", "SaveMetadataBase"},
    {"getLocalMetadata_Internal", &cloudGetLocal, "getLocalMetadata", ""},
    {"getCloudMetadata_Internal", &cloudGetCloud, "getCloudMetadata", ""},
};

// ---- Script_lfInventoryItem ----

int itemGetId(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* self = loamfastObjectOf<Script_lfInventoryItem>(call, 0);
  return DotNet::returnObject(result, self != nullptr ? self->itemId : nullptr);
}
int itemSetId(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // The item shares the id object with the script and holds a counted reference to it, so a later
  // setUserID on that object changes the item's id too.
  if (auto* self = loamfastObjectOf<Script_lfInventoryItem>(call, 0)) replace(self->itemId, loamfastObjectOf<Script_lfLong>(call, 1));
  return DotNet::kDotNetExitReturnVoid;
}
int itemSetMetadata(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (auto* self = loamfastObjectOf<Script_lfInventoryItem>(call, 0)) {
    replace(self->itemMetadata, loamfastObjectOf<LoamfastCommerceBase>(call, 1));
  }
  return DotNet::kDotNetExitReturnVoid;
}
int itemGetMetadata(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* self = loamfastObjectOf<Script_lfInventoryItem>(call, 0);
  return DotNet::returnObject(result, self != nullptr ? self->itemMetadata : nullptr);
}

constexpr DotNet::NativeEntry kItemEntries[] = {
    {"get_ItemId_Internal", &itemGetId, "get_ItemId", ""},
    {"set_ItemId_Internal", &itemSetId, "set_ItemId", "Script_lfLong"},
    {"setItemMetadata_Internal", &itemSetMetadata, "setItemMetadata", "LoamfastCommerceBase"},
    {"getItemMetadata_Internal", &itemGetMetadata, "getItemMetadata", ""},
};

// ---- The bases' natives ----

// userInstantiate and userRelease of the object in slot 0.
int baseUserInstantiate(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // Needs no more than a kwObject, so there is no class test and one function serves the tables of
  // several base classes.
  if (Core::kwObject* self = call->_parameters[0].getObject()) self->userInstantiate(call->_parameters[1].getBool());
  return DotNet::kDotNetExitReturnVoid;
}
int baseUserRelease(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Core::kwObject* self = call->_parameters[0].getObject()) self->userRelease();
  return DotNet::kDotNetExitReturnVoid;
}

// Get and set of an id field of class T.
template <class T, Script_lfLong* T::*Field>
int getId(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // The field is a template argument, so each instantiation is an ordinary function with the
  // native signature and its address can stand in a constant table.
  T* self = loamfastObjectOf<T>(call, 0);
  return DotNet::returnObject(result, self != nullptr ? self->*Field : nullptr);
}
// The class T is tested before the member pointer is applied; an object of another class in slot 0
// is therefore skipped, not written through.
template <class T, Script_lfLong* T::*Field>
int setId(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (T* self = loamfastObjectOf<T>(call, 0)) replace(self->*Field, loamfastObjectOf<Script_lfLong>(call, 1));
  return DotNet::kDotNetExitReturnVoid;
}

constexpr DotNet::NativeEntry kCommerceEntries[] = {
    {"userInstantiate_Internal", &baseUserInstantiate, "userInstantiate", "bool"},
    {"userRelease_Internal", &baseUserRelease, "userRelease", ""},
    {"get_OwnerId_Internal", &getId<LoamfastCommerceBase, &LoamfastCommerceBase::_ownerId>, "get_OwnerId", ""},
    {"set_OwnerId_Internal", &setId<LoamfastCommerceBase, &LoamfastCommerceBase::_ownerId>, "set_OwnerId",
     "Script_lfLong"},
    {"get_RecipientId_Internal", &getId<LoamfastCommerceBase, &LoamfastCommerceBase::_recipientId>,
     "get_RecipientId", ""},
    {"set_RecipientId_Internal", &setId<LoamfastCommerceBase, &LoamfastCommerceBase::_recipientId>,
     "set_RecipientId", "Script_lfLong"},
};

constexpr DotNet::NativeEntry kCustomProfileEntries[] = {
    {"userInstantiate_Internal", &baseUserInstantiate, "userInstantiate", "bool"},
    {"userRelease_Internal", &baseUserRelease, "userRelease", ""},
    {"get_OwnerId_Internal", &getId<LoamfastCustomProfileDataBase, &LoamfastCustomProfileDataBase::_ownerId>,
     "get_OwnerId", ""},
    {"set_OwnerId_Internal", &setId<LoamfastCustomProfileDataBase, &LoamfastCustomProfileDataBase::_ownerId>,
     "set_OwnerId", "Script_lfLong"},
};

int messageCopy(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* self = loamfastObjectOf<LoamfastMessageBase>(call, 0);
  if (self == nullptr) return returnNull(result);
  // copy returns a reference that belongs to the caller. It is released only after the result has
  // been filled; released earlier, the new object could be gone before the script gets it. The
  // copy may be null, and the script then receives null.
  LoamfastMessageBase* copy = self->copy();
  const int code = DotNet::returnObject(result, copy);
  Core::kwObjectRelease(copy);
  return code;
}
int messageParentCopy(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  auto* self = loamfastObjectOf<LoamfastMessageBase>(call, 0);
  // The direction is from slot 0 to slot 1: the calling message is the source and the argument is
  // the target. A target of another class becomes null, which parentCopy ignores.
  if (self != nullptr) self->parentCopy(loamfastObjectOf<LoamfastMessageBase>(call, 1));
  return DotNet::kDotNetExitReturnVoid;
}

// The first entry has its suffix twice because the script method itself is already named
// parentCopy_internal.
constexpr DotNet::NativeEntry kMessageEntries[] = {
    {"parentCopy_internal_Internal", &messageParentCopy, "parentCopy_internal", "LoamfastMessageBase"},
    {"userInstantiate_Internal", &baseUserInstantiate, "userInstantiate", "bool"},
    {"userRelease_Internal", &baseUserRelease, "userRelease", ""},
    {"copy_Internal", &messageCopy, "copy", ""},
    {"get_SenderId_Internal", &getId<LoamfastMessageBase, &LoamfastMessageBase::_senderId>, "get_SenderId", ""},
    {"set_SenderId_Internal", &setId<LoamfastMessageBase, &LoamfastMessageBase::_senderId>, "set_SenderId",
     "Script_lfLong"},
    {"get_RecipientId_Internal", &getId<LoamfastMessageBase, &LoamfastMessageBase::_recipientId>, "get_RecipientId",
     ""},
    {"set_RecipientId_Internal", &setId<LoamfastMessageBase, &LoamfastMessageBase::_recipientId>, "set_RecipientId",
     "Script_lfLong"},
};

int profileSetCustomData(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (auto* self = loamfastObjectOf<LoamfastPlayerProfileBase>(call, 0)) {
    // Profile and script share the custom data object; the profile holds its own reference until
    // the data is replaced.
    replace(self->_customData, loamfastObjectOf<LoamfastCustomProfileDataBase>(call, 1));
  }
  return DotNet::kDotNetExitReturnVoid;
}
int profileGetCustomData(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* self = loamfastObjectOf<LoamfastPlayerProfileBase>(call, 0);
  return DotNet::returnObject(result, self != nullptr ? self->_customData : nullptr);
}

constexpr DotNet::NativeEntry kProfileEntries[] = {
    {"userInstantiate_Internal", &baseUserInstantiate, "userInstantiate", "bool"},
    {"get_OwnerId_Internal", &getId<LoamfastPlayerProfileBase, &LoamfastPlayerProfileBase::_ownerId>, "get_OwnerId",
     ""},
    {"set_OwnerId_Internal", &setId<LoamfastPlayerProfileBase, &LoamfastPlayerProfileBase::_ownerId>, "set_OwnerId",
     "Script_lfLong"},
    {"setCustomData_Internal", &profileSetCustomData, "setCustomData", "LoamfastCustomProfileDataBase"},
    {"getCustomData_Internal", &profileGetCustomData, "getCustomData", ""},
};

}  // namespace

// The text is the script class name under which the entries are registered, so it has to match the
// class that the registrations below pair with the table.
KW_BINDING_NATIVE_TABLE(kScriptLfLongNatives, "Script_lfLong", kLongEntries);
KW_BINDING_NATIVE_TABLE(kScriptLfFriendInfoNatives, "Script_lfFriendInfo", kFriendEntries);
KW_BINDING_NATIVE_TABLE(kScriptLfCloudNatives, "Script_lfCloudStorageFileInfo", kCloudEntries);
KW_BINDING_NATIVE_TABLE(kScriptLfItemNatives, "Script_lfInventoryItem", kItemEntries);
KW_BINDING_NATIVE_TABLE(kCommerceBaseNatives, "LoamfastCommerceBase", kCommerceEntries);
KW_BINDING_NATIVE_TABLE(kCustomProfileNatives, "LoamfastCustomProfileDataBase", kCustomProfileEntries);
KW_BINDING_NATIVE_TABLE(kMessageBaseNatives, "LoamfastMessageBase", kMessageEntries);
KW_BINDING_NATIVE_TABLE(kProfileBaseNatives, "LoamfastPlayerProfileBase", kProfileEntries);

// The extra arguments carry the native table. __VA_OPT__ adds the comma only when there are some,
// so classes without natives, such as Script_lfCommerceCurrency, can use the same macro.
#define KW_SCRIPT_VALUE(X, FIELDS, ...) \
  KW_REGISTER_CLASS(X, FIELDS, KW_BINDING_META, ::Core::kwOwnMetaField{} __VA_OPT__(, ) __VA_ARGS__)

// Classes with a script side go through KW_SCRIPT_VALUE; the lists are registered plainly and name
// their element class with kwHolds.
KW_SCRIPT_VALUE(Script_lfLong, KW_FIELDS_Script_lfLong, KW_BINDING_NATIVES(kScriptLfLongNatives))
KW_REGISTER_CLASS(Script_lfLongList, KW_NO_FIELDS, Core::kwHolds<Script_lfLong>{})
KW_SCRIPT_VALUE(Script_lfFriendInfo, KW_FIELDS_Script_lfFriendInfo, KW_BINDING_NATIVES(kScriptLfFriendInfoNatives))
KW_REGISTER_CLASS(Script_lfFriendInfoList, KW_NO_FIELDS, Core::kwHolds<Script_lfFriendInfo>{})
KW_REGISTER_CLASS(SaveMetadataBase, KW_FIELDS_SaveMetadataBase)
KW_SCRIPT_VALUE(Script_lfCloudStorageFileInfo, KW_FIELDS_Script_lfCloudStorageFileInfo,
                KW_BINDING_NATIVES(kScriptLfCloudNatives))
KW_SCRIPT_VALUE(Script_lfFacebookActionParameters, KW_FIELDS_Script_lfFacebookActionParameters)
KW_SCRIPT_VALUE(Script_lfFacebookPostParameters, KW_FIELDS_Script_lfFacebookPostParameters)
KW_SCRIPT_VALUE(Script_lfCommerceCurrency, KW_FIELDS_Script_lfCommerceCurrency)
KW_REGISTER_CLASS(Script_lfCommerceCurrencyList, KW_NO_FIELDS, Core::kwHolds<Script_lfCommerceCurrency>{})
KW_SCRIPT_VALUE(LoamfastCommerceBase, KW_FIELDS_LoamfastCommerceBase, KW_BINDING_NATIVES(kCommerceBaseNatives))
KW_REGISTER_CLASS(LoamfastCommerceList, KW_NO_FIELDS, Core::kwHolds<LoamfastCommerceBase>{})
KW_SCRIPT_VALUE(LoamfastCustomProfileDataBase, KW_FIELDS_LoamfastCustomProfileDataBase,
                KW_BINDING_NATIVES(kCustomProfileNatives))
KW_REGISTER_CLASS(LoamfastCustomProfileDataList, KW_NO_FIELDS, Core::kwHolds<LoamfastCustomProfileDataBase>{})
KW_SCRIPT_VALUE(LoamfastMessageBase, KW_FIELDS_LoamfastMessageBase, KW_BINDING_NATIVES(kMessageBaseNatives))
KW_REGISTER_CLASS(LoamfastMessageList, KW_NO_FIELDS, Core::kwHolds<LoamfastMessageBase>{})
KW_SCRIPT_VALUE(LoamfastPlayerProfileBase, KW_FIELDS_LoamfastPlayerProfileBase, KW_BINDING_NATIVES(kProfileBaseNatives))
KW_REGISTER_CLASS(LoamfastPlayerProfileList, KW_NO_FIELDS, Core::kwHolds<LoamfastPlayerProfileBase>{})
KW_SCRIPT_VALUE(Script_lfInventoryItem, KW_FIELDS_Script_lfInventoryItem, KW_BINDING_NATIVES(kScriptLfItemNatives))
KW_REGISTER_CLASS(Script_lfInventoryItemList, KW_NO_FIELDS, Core::kwHolds<Script_lfInventoryItem>{})
KW_SCRIPT_VALUE(Script_lfMakeGoodRewardInfo, KW_FIELDS_Script_lfMakeGoodRewardInfo)

// ---- Operations ----

namespace {

using DotNet::DotNetData;

// A script override's answer to one of the operations below.
struct Answer {
  // Only the pointer to the name is kept, so the text must outlive the object; the callers here
  // pass literals.
  explicit Answer(const char* name) : name(name), key(ScriptOverride::makeKey(name)) {}
  // True when the script class of self answered (the value in out).
  bool ask(Core::kwObject* self, DotNetData& out) const {
    // After true the caller owns what is in out and has to release it, as scriptSize and
    // scriptBytes do on their common way out.
    return ScriptOverride::callForAnswer(self, key, name, nullptr, out);
  }
  // Tells whether an override exists without running it, which lets a caller choose its limits
  // before it asks for a value.
  bool overridden(Core::kwObject* self) const { return ScriptOverride::overrides(self, key, name, nullptr); }
  const char* name;
  Core::kwName key;
};

const Answer& sizeAnswer() {
  // Built on first use and then kept, so the key is not made during static initialisation and not
  // made again for each call.
  static const Answer answer("getSerializedSize");
  return answer;
}
const Answer& dataAnswer() {
  static const Answer answer("getSerializedData");
  return answer;
}

// The script's size when it answered an int within 0..capacity (reported
// when outside); else -1.
int32_t scriptSize(Core::kwObject* self, const Answer& answer, int32_t capacity) {
  DotNetData value;
  // Nothing was answered, so there is nothing to release. The result -1 means that the caller uses
  // its native answer; 0 is a real answer, which is why callers test for >= 0.
  if (!answer.ask(self, value)) return -1;
  int32_t result = -1;
  // Only a plain 32-bit int counts. Another type is passed over without a warning, unlike an int
  // outside the range: with capacity 64, an answer of 100 is reported and gives -1.
  if (value.isSimple() && !value.isArray() && value.getElementType() == DotNet::kElementTypeI4) {
    const int32_t n = value.getInt();
    if (n >= 0 && n <= capacity) {
      result = n;
    } else {
      Core::kwReportWarning("%s of %s: %d is outside 0..%d; the native answer is used.", answer.name,
                            self->getMeta()->getName().c_str(), n, capacity);
    }
  }
  value.release();
  return result;
}

// Copies the script's byte array (at most capacity bytes, the rest of the
// buffer cleared) into buffer; its length, or -1 when the script did not
// answer a byte array that fits.
int32_t scriptBytes(Core::kwObject* self, const Answer& answer, uint8_t* buffer, uint32_t capacity) {
  DotNetData value;
  if (!answer.ask(self, value)) return -1;
  int32_t result = -1;
  // A value that is no array, or an array reference that is null, leaves array null and ends in -1
  // with the buffer untouched.
  auto* array = value.isArray() ? dynamic_cast<DotNet::DotNetArray*>(value.getObject()) : nullptr;
  const uint32_t element = array != nullptr ? array->_type.getElementType() : 0;
  // The item size alone would also let in other one-byte elements such as bool, so the element
  // type has to be a signed or unsigned byte too.
  if (array != nullptr && array->_itemSize == 1 &&
      (element == DotNet::kElementTypeU1 || element == DotNet::kElementTypeI1)) {
    const int32_t count = array->getCount();
    // The sign is tested before the cast, since a negative count would turn into a huge unsigned
    // number.
    if (count >= 0 && static_cast<uint32_t>(count) <= capacity) {
      if (count > 0) std::memcpy(buffer, array->_data, static_cast<size_t>(count));
      // Clears what a longer earlier answer may have left behind. With capacity 256 and 10 bytes
      // answered, the remaining 246 are zeroed.
      std::memset(buffer + count, 0, capacity - static_cast<uint32_t>(count));
      result = count;
    } else {
      Core::kwReportWarning("%s of %s: %d bytes do not fit in %u; the native answer is used.", answer.name,
                            self->getMeta()->getName().c_str(), count, capacity);
    }
  }
  // Comes after the copy, because the bytes are read straight from the array that value holds.
  value.release();
  return result;
}

// The two bases whose bytes live in a raw field of the given size.
int32_t fieldSerializedSize(Core::kwObject* self, const void* data, int32_t fieldSize) {
  // A missing field or a size of zero or less counts as no native data.
  const int32_t native = data != nullptr && fieldSize > 0 ? fieldSize : 0;
  // Script bytes are read from the object's buffer, so sizes are bounded by it.
  const bool scriptData = dataAnswer().overridden(self);
  // The limit follows the place the bytes will come from. With a 64-byte field and no script
  // bytes, a script size of 100 is refused and 64 is returned; when the script supplies the bytes,
  // the object's own buffer sets the limit instead.
  const int32_t capacity = scriptData ? static_cast<int32_t>(kMaxScriptSerializedBytes) : native;
  const int32_t answered = scriptSize(self, sizeAnswer(), capacity);
  if (answered >= 0) return answered;
  // Matters only with script bytes, where the field may be larger than the buffer; otherwise
  // capacity equals native and the minimum changes nothing.
  return std::min(native, capacity);
}

const uint8_t* fieldSerializedData(Core::kwObject* self, void* data, uint8_t* buffer) {
  // An empty array is a valid answer: it gives 0 and returns the cleared buffer. The buffer
  // belongs to the object and is rewritten by the next call, so callers copy from it at once.
  if (scriptBytes(self, dataAnswer(), buffer, kMaxScriptSerializedBytes) >= 0) return buffer;
  // A script that answers its bytes badly gets none: the sizes it was
  // given were bounded by its buffer, not by the field.
  if (dataAnswer().overridden(self)) {
    std::memset(buffer, 0, kMaxScriptSerializedBytes);
    return buffer;
  }
  // May be null when the object has no data. The size is then 0, because without script bytes its
  // limit is the native size.
  return static_cast<const uint8_t*>(data);
}

}  // namespace

int32_t LoamfastCommerceBase::getSerializedSize() { return fieldSerializedSize(this, _serializedData, _metaDataSize); }

const uint8_t* LoamfastCommerceBase::getSerializedData() {
  // _scriptBytes must be at least kMaxScriptSerializedBytes long, since the bytes behind a short
  // answer are cleared up to that limit.
  return fieldSerializedData(this, _serializedData, _scriptBytes);
}

int32_t LoamfastCustomProfileDataBase::getSerializedSize() {
  return fieldSerializedSize(this, _serializedData, _customDataSize);
}

const uint8_t* LoamfastCustomProfileDataBase::getSerializedData() {
  return fieldSerializedData(this, _serializedData, _scriptBytes);
}

uint32_t SaveMetadataBase::getCapacity() {
  static const Answer answer("getCapacity");
  // A script can lower the capacity but not raise it: an answer above kCapacity is reported and
  // kCapacity is used.
  const int32_t answered = scriptSize(this, answer, static_cast<int32_t>(kCapacity));
  return answered >= 0 ? static_cast<uint32_t>(answered) : kCapacity;
}

void SaveMetadataBase::onBytesRewritten() {
  static const Core::kwName key = ScriptOverride::makeKey("onBytesRewritten");
  // Counted before the script runs, so code reached from the callback already sees the new count.
  ++_rewriteCount;
  ScriptOverride::call(this, key, "onBytesRewritten", nullptr);
}

uint32_t copyIntoMetadata(SaveMetadataBase* metadata, const uint8_t* bytes, uint32_t size) {
  // Without a metadata object there is nobody to notify, so this is the one path that skips
  // onBytesRewritten.
  if (metadata == nullptr) return 0;
  uint8_t* out = metadata->getWritableBytes();
  // Cuts the data to the capacity: 300 bytes into a capacity of 200 copy 200, and the return value
  // tells the caller so. The capacity, and with it a possible script override, is asked for only
  // when both pointers are set.
  const uint32_t n = out != nullptr && bytes != nullptr ? std::min(size, metadata->getCapacity()) : 0;
  if (n > 0) std::memcpy(out, bytes, n);
  // Called even when nothing was copied, so a script also hears of an empty rewrite.
  metadata->onBytesRewritten();
  return n;
}

int32_t LoamfastMessageBase::getSerializedSize() {
  // A size answered by the script ends the call here, before the type word is written or
  // _byteCount is changed.
  const int32_t answered = scriptSize(this, sizeAnswer(), static_cast<int32_t>(kMaxBytes));
  if (answered >= 0) return answered;
  // The type word, then the payload kept.
  const uint32_t n = std::max<uint32_t>(_byteCount, 4);
  uint8_t type[4];
  const uint32_t t = static_cast<uint32_t>(_messageType);
  // Writes the type with its lowest byte first, whatever the platform's byte order: type
  // 0x01020304 becomes 04 03 02 01. It replaces the first four bytes of _bytes, so a payload has
  // to leave them to the type. readPayload reads the same order.
  for (int i = 0; i < 4; ++i) type[i] = static_cast<uint8_t>(t >> (8 * i));
  std::memcpy(_bytes, type, 4);
  // The type word alone is a valid message: a count of 0 becomes 4, while a count of 20 stays 20.
  if (_byteCount < 4) _byteCount = 4;
  return static_cast<int32_t>(n);
}

const uint8_t* LoamfastMessageBase::getSerializedData() {
  // The script's bytes land directly in _bytes and replace the stored payload, including the first
  // four bytes; the native type word is not added to them.
  const int32_t n = scriptBytes(this, dataAnswer(), _bytes, kMaxBytes);
  if (n >= 0) {
    _byteCount = static_cast<uint32_t>(n);
    return _bytes;
  }
  // Called for its effect, not its result: its native path puts the type word into _bytes.
  getSerializedSize();
  return _bytes;
}

void LoamfastMessageBase::readPayload(const OnlineMailRecord& record) {
  // The record's stated length is not enough by itself: it is also held to the record's capacity
  // and to this object's buffer. A length of 300 with a capacity of 256 reads at most 256 bytes.
  const uint32_t n = record.data != nullptr ? std::min({record.length, record.capacity, kMaxBytes}) : 0;
  if (n > 0) std::memcpy(_bytes, record.data, n);
  // Also set when nothing was copied. The old bytes then stay in _bytes, but the count of 0 marks
  // them as not in use.
  _byteCount = n;
  // A shorter payload has no complete type word, so _messageType keeps its earlier value.
  if (n >= 4) {
    // The bytes are widened to unsigned before the shifts, so that a top byte of 0x80 or more does
    // not shift into the sign bit of an int.
    _messageType = static_cast<int32_t>(static_cast<uint32_t>(_bytes[0]) | (static_cast<uint32_t>(_bytes[1]) << 8) |
                                        (static_cast<uint32_t>(_bytes[2]) << 16) |
                                        (static_cast<uint32_t>(_bytes[3]) << 24));
  }
  // The numbers are written into the id objects the message already has. An id that is null is
  // skipped and not created, and a script that holds the same id object sees the new value.
  if (_senderId != nullptr) _senderId->data = record.senderId;
  if (_recipientId != nullptr) _recipientId->data = record.recipientId;
}

LoamfastMessageBase* LoamfastMessageBase::copy() {
  // Made from the object's own meta-object, so the copy has the class of the original, not just
  // the base class, and it comes from the same pool.
  Core::kwObject* made = getMeta()->createInstance(getMemoryPool());
  auto* message = dynamic_cast<LoamfastMessageBase*>(made);
  if (message == nullptr) {
    // Drops the unsuitable instance, which would otherwise stay allocated with no owner.
    Core::kwObjectRelease(made);
    return nullptr;
  }
  parentCopy(message);
  // Takes the whole buffer, not just the first _byteCount bytes; parentCopy has dealt with the
  // type and the ids but leaves the payload out.
  std::memcpy(message->_bytes, _bytes, sizeof _bytes);
  message->_byteCount = _byteCount;
  return message;
}

void LoamfastMessageBase::parentCopy(LoamfastMessageBase* target) const {
  if (target == nullptr) return;
  target->_messageType = _messageType;
  // Copies the number and not the reference, so source and target keep separate id objects and a
  // later change to one does not reach the other. If either side has no id object, the target's id
  // stays as it was.
  if (target->_senderId != nullptr && _senderId != nullptr) target->_senderId->data = _senderId->data;
  if (target->_recipientId != nullptr && _recipientId != nullptr) target->_recipientId->data = _recipientId->data;
}

uint32_t fillInventoryRecords(const Script_lfInventoryItemList* list, uint32_t count, OnlineInventoryRecord* records) {
  if (list == nullptr || records == nullptr) return 0;
  // The caller's array must have room for count records. A negative list count is taken as 0, and
  // 255 is the upper limit: a list of 300 with a count of 400 fills 255.
  const uint32_t n = std::min({count, static_cast<uint32_t>(std::max(list->_count, 0)), 255u});
  for (uint32_t i = 0; i < n; ++i) {
    OnlineInventoryRecord& record = records[i];
    // Done before the exits below, so a record without metadata holds 0xFF throughout, and one
    // with short metadata holds 0xFF behind its bytes.
    std::memset(record.metadata, 0xFF, sizeof record.metadata);
    const Script_lfInventoryItem* item = list->getAt(static_cast<int>(i));
    // An empty list place still yields a record, with zeros for its numbers, so record i keeps
    // matching list place i and the returned count includes it.
    record.itemId = item != nullptr && item->itemId != nullptr ? item->itemId->data : 0;
    record.userItemId = item != nullptr ? item->userItemId : 0;
    record.itemQuantity = item != nullptr ? item->itemQuantity : 0;
    record.expiry = item != nullptr ? item->expiry : 0;
    LoamfastCommerceBase* metadata = item != nullptr ? item->itemMetadata : nullptr;
    if (metadata == nullptr) continue;
    // Both calls can run script code. The pointer is borrowed from the metadata object, so its
    // bytes are copied before the loop goes on to another item.
    const int32_t size = metadata->getSerializedSize();
    const uint8_t* bytes = metadata->getSerializedData();
    // The size is known to be positive after this, which makes the cast to unsigned below exact.
    if (size <= 0 || bytes == nullptr) continue;
    uint32_t copied = static_cast<uint32_t>(size);
    if (copied > OnlineInventoryRecord::kMetadataBytes) {
      Core::kwReportWarning("Inventory item %u: its metadata of %u bytes is cut to %u.", i, copied,
                            OnlineInventoryRecord::kMetadataBytes);
      // Limits the copy to the record's fixed field; the item itself stays in the result with
      // shortened metadata.
      copied = OnlineInventoryRecord::kMetadataBytes;
    }
    std::memcpy(record.metadata, bytes, copied);
  }
  return n;
}
