/*
 * Calls the natives that scripts use and checks their results against the recording layer of
 * OnlineFixture. A Call collects arguments in slots, finds a native by its registered name in a
 * class's meta functions, runs it and keeps the result. The first slot stands for the script's
 * this; none() fills it for natives that are called without one. The tests follow data both ways:
 * layer records become script objects, and script objects become layer calls, with attention to
 * null objects, missing keys and data larger than its space. Those that need the layer call
 * startManager first and deinitialize last.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/text/report.h"
#include "framework/app/device_system.h"
#include "framework/timers/script_timers.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/vm/script_meta_object.h"
#include "scripting/manager/script_services.h"
#include "tests/framework/online/online_fixture.h"

namespace {

using DotNet::DotNetData;

// One call of a native of a table by its registered name.
struct Call {
  // The arguments in the order the native reads them. Each builder method appends one slot and
  // returns the Call, so they can be chained in front of run.
  std::vector<DotNetData> slots;
  DotNetData result;

  Call& object(Core::kwObject* o) {
    slots.emplace_back();
    slots.back().setObject(o, true);
    return *this;
  }
  Call& none() {
    slots.emplace_back();
    return *this;
  }
  Call& integer(int32_t i) {
    slots.emplace_back();
    slots.back().setInt(i);
    return *this;
  }
  Call& text(const char* t) {
    slots.emplace_back(Core::kwStringRef(t));
    return *this;
  }
  // A by-reference argument to the value in target.
  Call& reference(DotNetData* target) {
    // The slot takes its type from the target at this moment, so the target must hold a value
    // before this is called. It must also live until the native has run, because the native writes
    // into it.
    slots.emplace_back();
    slots.back().setReference(target, target->getType());
    return *this;
  }
  int run(const DotNet::NativeTable& table, const char* name) {
    DotNet::DotNetMethodCall call{};
    call._parameters = slots.data();
    for (int i = 0; i < table.count; ++i) {
      if (std::strcmp(table.entries[i].name, name) == 0) return table.entries[i].function(&call, nullptr, &result);
    }
    ADD_FAILURE() << "no native " << name;
    return -1;
  }
  // Through the class's meta functions, as scripts reach them.
  int run(Core::kwMetaObject* meta, const char* name) {
    // A null meta and an unknown name both end as a test failure with -1, so that a wrong name in
    // a test shows as a message and not as a call through a null pointer.
    Core::kwMetaFunction* function = meta != nullptr ? meta->getMetaFunction(name) : nullptr;
    if (function == nullptr) {
      ADD_FAILURE() << "no native " << name;
      return -1;
    }
    DotNet::DotNetMethodCall call{};
    // The address is taken only now, when all the slots are in place; appending to the vector
    // earlier may have moved them.
    call._parameters = slots.data();
    // The meta function stores its pointer as plain words, and the first word holds the native's
    // address. The cast restores the signature that natives share: the call, a second argument
    // left null here, and the place for the result.
    return reinterpret_cast<DotNet::DotNetNativeFunction>(function->_functionPointer.words[0])(&call, nullptr,
                                                                                                &result);
  }
  int runInterface(const char* name) { return run(LoamfastInterfaceBindings::getClassMetaSafe(), name); }
  // A null string in the result reads as empty, because a std::string must not be built from a
  // null pointer.
  std::string string() const { return result.getString() != nullptr ? result.getString() : ""; }
};


// Creates an object through its class meta, as the engine does, and hands the caller one reference
// to release.
template <class T>
T* make() {
  return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
}

class OnlineNativesTest : public OnlineFixture {
 protected:
  void SetUp() override {
    // The fixture has to be up before any class meta is asked for. A failed assertion in SetUp
    // keeps the test body from running, so no test starts without the metas in this list.
    OnlineFixture::SetUp();
    for (Core::kwMetaObject* meta :
         {Script_lfLong::getClassMetaSafe(), Script_lfFriendInfo::getClassMetaSafe(),
          LoamfastInterfaceBindings::getClassMetaSafe(), LoamfastMessageBase::getClassMetaSafe(),
          LoamfastPlayerProfileBase::getClassMetaSafe(), KeyValuePairList::getClassMetaSafe()}) {
      ASSERT_NE(meta, nullptr);
    }
  }
};

// An id is a 64-bit number built from two 32-bit halves. Upper half 1 and lower half 2 give 1 *
// 4294967296 + 2 = 4294967298.
TEST_F(OnlineNativesTest, LongIdsKeepTheirBits) {
  Script_lfLong* id = make<Script_lfLong>();
  ASSERT_NE(id, nullptr);
  Core::kwMetaObject* natives = Script_lfLong::getClassMetaSafe();
  Call().object(id).integer(1).integer(2).run(natives, "setUserID_Internal");
  EXPECT_EQ(id->data, 4294967298ull);
  EXPECT_EQ(id->lower32, 2ull);
  // The field upper32 keeps the upper half in its shifted place, as 4294967296, while the native
  // getUpper32 answers the plain 1.
  EXPECT_EQ(id->upper32, 4294967296ull);
  Call upper;
  upper.object(id).run(natives, "getUpper32_Internal");
  EXPECT_EQ(upper.result.getUInt(), 1u);
  Call lower;
  lower.object(id).run(natives, "getLower32_Internal");
  EXPECT_EQ(lower.result.getUInt(), 2u);

  // The constructor zero-extends; lower32 and upper32 stay.
  Call().object(id).integer(-1).run(natives, "constructor_Internal");
  // The argument -1 becomes 0xFFFFFFFF, which is 4294967295. Sign extension would have set all 64
  // bits.
  EXPECT_EQ(id->data, 4294967295ull);
  EXPECT_EQ(id->lower32, 2ull);

  id->data = ~0ull;
  Call text;
  text.object(id).run(natives, "ToString_Internal");
  // This is the largest 64-bit value, with 20 digits. Signed formatting would print -1 instead.
  EXPECT_EQ(text.string(), "18446744073709551615");

  // equalTo looks at data only; null on either side is false.
  Script_lfLong* other = make<Script_lfLong>();
  other->data = ~0ull;
  // Makes the two objects differ outside data, so the first case is equal only if this field is
  // ignored.
  other->lower32 = 99;
  struct Case {
    Core::kwObject* self;
    Core::kwObject* other;
    bool equal;
  } cases[] = {{id, other, true}, {id, nullptr, false}, {nullptr, other, false}, {id, make<KeyValuePair>(), false}};
  for (const Case& c : cases) {
    Call e;
    e.object(c.self).object(c.other).run(natives, "equalTo_Internal");
    EXPECT_EQ(e.result.getBool(), c.equal);
  }
  // The object of the last case was created inside the table and has no other name, so it is
  // released through the table. Its type is not an id, which is why the comparison answered false.
  cases[3].other->release();
  // A null `this` does nothing and answers the zero value.
  Call().object(nullptr).integer(5).integer(6).run(natives, "setUserID_Internal");
  Call nothing;
  nothing.object(nullptr).run(natives, "ToString_Internal");
  EXPECT_EQ(nothing.string(), "");
  id->release();
  other->release();
}

TEST_F(OnlineNativesTest, FriendListsAndRewards) {
  startManager(true);
  // A failed read is null; no friends is an empty list.
  Call failed;
  failed.none().runInterface("getFriendsWithCurrentGameWrapped_Internal");
  EXPECT_EQ(failed.result.getObject(), nullptr);
  // From here on the layer reports success, still with no friends, so the answer changes from null
  // to a list of 0 entries. Scripts can tell a failure from an empty result this way.
  layer.friendsStatus = 0;
  Call empty;
  empty.none().runInterface("getFriendsWithCurrentGameWrapped_Internal");
  auto* list = dynamic_cast<Script_lfFriendInfoList*>(empty.result.getObject());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->_count, 0);
  OnlineFriendRecord f;
  std::memset(f.userName, 'u', sizeof f.userName);  // unterminated: cut to the field
  std::strcpy(f.displayName, "Shown");
  // A value above 32 bits, so that an id cut to its lower half on the way would come out as 0.
  f.userId = 1ull << 40;
  f.gamesOwned = 6;
  f.onlineFlags = 3;
  layer.friends = {f};
  Call one;
  one.none().runInterface("getFriendsWithCurrentGameWrapped_Internal");
  // The list is used only while the Call that returned it is still in scope, because its result
  // slot holds the object.
  list = dynamic_cast<Script_lfFriendInfoList*>(one.result.getObject());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->_count, 1);
  const Script_lfFriendInfo* info = list->getAt(0);
  EXPECT_EQ(info->userId->data, 1ull << 40);
  EXPECT_EQ(info->gamesOwnedSet0->data, 6ull);
  // The field had no terminator, so the copy must stop at its 64 bytes and not read on into the
  // next member.
  EXPECT_EQ(std::string(info->userName.c_str()), std::string(64, 'u'));
  EXPECT_STREQ(info->displayName.c_str(), "Shown");
  EXPECT_TRUE(info->isOnline);

  // A make-good record needs timestamp, type and value.
  layer.rewardStatus = 0;
  // The last number is 0, so the record counts as incomplete and the native answers null. With
  // 1000 in its place the object is made, and the 40 arrives as its value.
  layer.reward = {3, 40, 0};
  Call zero;
  zero.none().runInterface("getMakeGoodRewardWrapped_Internal");
  EXPECT_EQ(zero.result.getObject(), nullptr);
  layer.reward = {3, 40, 1000};
  Call reward;
  reward.none().runInterface("getMakeGoodRewardWrapped_Internal");
  auto* made = dynamic_cast<Script_lfMakeGoodRewardInfo*>(reward.result.getObject());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->value, 40);
  LoamfastManager::getInstance()->deinitialize();
}

TEST_F(OnlineNativesTest, MetadataAndInventoryAreCutToTheirSpace) {
  SaveMetadataBase* metadata = make<SaveMetadataBase>();
  ASSERT_NE(metadata, nullptr);
  std::vector<uint8_t> bytes(300, 7);
  // 300 bytes are offered and the return value is the number stored, the capacity. The last byte
  // in range is checked too, so the copy goes all the way to the end.
  EXPECT_EQ(copyIntoMetadata(metadata, bytes.data(), 300), SaveMetadataBase::kCapacity);
  EXPECT_EQ(metadata->_bytes[SaveMetadataBase::kCapacity - 1], 7);
  // Each copy into the object counts as a rewrite, and one copy has been made so far.
  EXPECT_EQ(metadata->_rewriteCount, 1);
  EXPECT_EQ(copyIntoMetadata(nullptr, bytes.data(), 300), 0u);  // absent: skipped
  metadata->release();

  auto* items = make<Script_lfInventoryItemList>();
  for (int i = 0; i < 300; ++i) {
    Script_lfInventoryItem* item = make<Script_lfInventoryItem>();
    item->userItemId = static_cast<uint32_t>(i);
    items->append(item);
    // The list keeps its own reference after append, so the test gives up the one from make.
    item->release();
  }
  auto* big = make<LoamfastCommerceBase>();
  ASSERT_NE(big->_ownerId, nullptr);  // the ids come with the object
  // The pointer is lent, not given: the bytes belong to the vector above. It is set back to null
  // before the object is released.
  big->_serializedData = bytes.data();
  big->_metaDataSize = 300;
  items->getAt(0)->itemMetadata = big;
  // There is room for 300 records, as many as there are items, so the limit of 255 comes from the
  // function and not from the space offered.
  std::vector<OnlineInventoryRecord> records(300);
  EXPECT_EQ(fillInventoryRecords(items, 300, records.data()), 255u);
  // The 300 bytes of metadata are cut to what the record holds, and index 254 still has to be
  // filled with the 7 of the source.
  EXPECT_EQ(records[0].metadata[254], 7);
  // An item without a metadata object gets 0xFF in its metadata bytes, so the record can be told
  // from one holding zeros.
  EXPECT_EQ(records[1].metadata[0], 0xFF);
  EXPECT_EQ(records[254].userItemId, 254u);
  // With a smaller count passed in, that count is the limit: 2 records out of 300 items.
  EXPECT_EQ(fillInventoryRecords(items, 2, records.data()), 2u);
  // The item is detached first, because the metadata object is released before the list that holds
  // the item.
  items->getAt(0)->itemMetadata = nullptr;
  big->_serializedData = nullptr;
  big->release();
  items->release();

  // The profile of type 1 passes nothing.
  LoamfastManager* manager = startManager(true);
  auto* profile = make<LoamfastPlayerProfileBase>();
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->_profileType, 2);
  EXPECT_EQ(profile->_customData, nullptr);
  // A new profile has type 2. Type 1 makes the native answer -1, the value for no task, even
  // though the manager is running.
  profile->_profileType = 1;
  Call p;
  p.none().object(profile).runInterface("setPlayerPublicProfileWrapped_Internal");
  EXPECT_EQ(p.result.getInt(), -1);
  profile->release();
  manager->deinitialize();
}

// New script-extensible objects come with their id objects; a profile
// has no custom data.
TEST_F(OnlineNativesTest, BasesComeWithTheirIds) {
  auto* commerce = make<LoamfastCommerceBase>();
  auto* custom = make<LoamfastCustomProfileDataBase>();
  auto* message = make<LoamfastMessageBase>();
  auto* item = make<Script_lfInventoryItem>();
  // These ids have the same pointer type, so the braces need no explicit type, unlike the list of
  // released objects at the end of the test.
  for (Script_lfLong* id : {commerce->_ownerId, commerce->_recipientId, custom->_ownerId, message->_senderId,
                            message->_recipientId, item->itemId}) {
    EXPECT_NE(id, nullptr);
  }
  EXPECT_EQ(item->itemMetadata, nullptr);
  // The owner id natives read and replace the counted object.
  Script_lfLong* owner = make<Script_lfLong>();
  owner->data = 77;
  Call().object(custom).object(owner).run(LoamfastCustomProfileDataBase::getClassMetaSafe(), "set_OwnerId_Internal");
  Call read;
  read.object(custom).run(LoamfastCustomProfileDataBase::getClassMetaSafe(), "get_OwnerId_Internal");
  // The getter must return the very object that was set, not a new one with the same value of 77.
  EXPECT_EQ(read.result.getObject(), owner);
  Call none;
  none.object(nullptr).run(LoamfastCustomProfileDataBase::getClassMetaSafe(), "get_OwnerId_Internal");
  EXPECT_EQ(none.result.getObject(), nullptr);
  // The test drops only its own reference; the custom data object holds another one until it is
  // released below.
  owner->release();
  // The element type is spelled out because the four pointers have different types, from which the
  // loop could not deduce a common one.
  for (Core::kwObject* o : std::initializer_list<Core::kwObject*>{commerce, custom, message, item}) o->release();
}

// The cloud file's state fills the object; metadata beyond the object's
// capacity is cut, and an absent metadata object is skipped.
TEST_F(OnlineNativesTest, CloudFileInformation) {
  LoamfastManager* manager = startManager(true);
  layer.cloudFile.lastPushedTimestamp = 11;
  layer.cloudFile.conflictStatus = 4;
  std::strcpy(layer.cloudFile.lastPushedDeviceName, "tablet");
  // The size claims 1000 bytes while the array is smaller, so a copy that trusted the size would
  // read past the record.
  layer.cloudFile.localMetadataSize = 1000;  // more than the record holds
  std::memset(layer.cloudFile.localMetadata, 9, sizeof layer.cloudFile.localMetadata);
  auto* info = make<Script_lfCloudStorageFileInfo>();
  auto* local = make<SaveMetadataBase>();
  // Only the local metadata object is set. The other one stays absent, which covers the case of a
  // missing target in the same read.
  Call().object(info).object(local).run(Script_lfCloudStorageFileInfo::getClassMetaSafe(), "setLocalMetadata_Internal");
  Call missing;
  missing.none().text("other").object(info).runInterface("getCloudStorageFileInfoWrapped_Internal");
  // The layer has no file named "other", so the native answers false, and the timestamp of 0 shows
  // that the object was not partly filled.
  EXPECT_FALSE(missing.result.getBool());
  EXPECT_EQ(info->lastPushedTimestamp, 0u);  // untouched
  Call found;
  found.none().text("save").object(info).runInterface("getCloudStorageFileInfoWrapped_Internal");
  EXPECT_TRUE(found.result.getBool());
  EXPECT_EQ(info->lastPushedTimestamp, 11u);
  EXPECT_EQ(info->fileConflictStatus, 4);
  EXPECT_STREQ(info->lastPushedDeviceName.c_str(), "tablet");
  EXPECT_EQ(local->_bytes[SaveMetadataBase::kCapacity - 1], 9);
  EXPECT_EQ(local->_rewriteCount, 1);
  DotNetData conflict;
  // The value is set before reference() is called, since the slot copies the type from it.
  // Starting at -1 also shows that the 4 was written by the native.
  conflict.setInt(-1);
  Call status;
  status.none().text("save").reference(&conflict).runInterface("getCloudStorageFileConflictStatusWrapped_Internal");
  EXPECT_TRUE(status.result.getBool());
  EXPECT_EQ(conflict.getInt(), 4);
  local->release();
  info->release();
  manager->deinitialize();
}

TEST_F(OnlineNativesTest, VariablesTasksAndTexts) {
  LoamfastManager* manager = startManager(true);
  // Defaults for missing keys (and before the start).
  Call missing;
  missing.none().text("nope").integer(42).runInterface("getRemoteVariableAsIntWrapped_Internal");
  EXPECT_EQ(missing.result.getInt(), 42);
  Call nullKey;
  // An integer stands where the key should be, so there is no key text to look up, and the default
  // of 42 is returned.
  nullKey.none().integer(3).integer(42).runInterface("getUserCacheVariableAsIntWrapped_Internal");
  EXPECT_EQ(nullKey.result.getInt(), 42);
  Call fallback;
  fallback.none().text("nope").text("dflt").runInterface("getRemoteVariableAsStringWrapped_Internal");
  EXPECT_EQ(fallback.string(), "dflt");

  // A 300-character text is read again at the size reported.
  layer.remote["long"] = std::string(300, 'x');
  layer.calls.clear();
  Call longText;
  longText.none().text("long").text("").runInterface("getRemoteVariableAsStringWrapped_Internal");
  EXPECT_EQ(longText.string(), std::string(300, 'x'));
  // The first read offers 256 bytes, which is too small. The second offers 301, the 300 characters
  // plus the terminator.
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"remoteString 256", "remoteString 301"}));
  // A size beyond the limit is not taken: the default stays.
  layer.remote["huge"] = std::string(LoamfastInterface::getMaxBufferBytes(), 'y');
  Call huge;
  huge.none().text("huge").text("dflt").runInterface("getRemoteVariableAsStringWrapped_Internal");
  EXPECT_EQ(huge.string(), "dflt");

  // User-cache round trip.
  Call set;
  set.none().text("score").integer(17).runInterface("setUserCacheVariableAsIntWrapped_Internal");
  EXPECT_TRUE(set.result.getBool());
  Call get;
  get.none().text("score").integer(0).runInterface("getUserCacheVariableAsIntWrapped_Internal");
  EXPECT_EQ(get.result.getInt(), 17);
  Call setText;
  setText.none().text("name").integer(5).runInterface("setUserCacheVariableAsStringWrapped_Internal");
  EXPECT_FALSE(setText.result.getBool());  // not a string

  // Tasks: error code -1 for handle -1; endTask writes the handle back.
  Call code;
  code.none().integer(-1).runInterface("getTaskErrorCodeWrapped_Internal");
  EXPECT_EQ(code.result.getInt(), -1);
  DotNetData running;
  running.setInt(9);
  Call().none().reference(&running).runInterface("endTaskWrapped_Internal");
  // Task 9 is not complete yet, so endTask leaves the script's variable alone. After the layer
  // reports completion the same call writes -1 into it.
  EXPECT_EQ(running.getInt(), 9);
  layer.complete[9] = true;
  Call().none().reference(&running).runInterface("endTaskWrapped_Internal");
  EXPECT_EQ(running.getInt(), -1);
  // Only the low 16 bits name the task.
  Call high;
  // 0x10009 cut to 16 bits is 9, the task marked complete just above.
  high.none().integer(0x10009).runInterface("isTaskCompleteWrapped_Internal");
  EXPECT_TRUE(high.result.getBool());

  // The emergency text cut to the size; sizes out of range give nothing.
  layer.emergency = "the servers are down";
  Call cut;
  cut.none().text("en").integer(8).runInterface("getEmergencyMessageWrapped_Internal");
  // A size of 8 counts the terminator, so 7 characters of the message remain.
  EXPECT_EQ(cut.string(), "the ser");
  // Zero, a negative size and two large ones, the last just above 65536. Each has to come back as
  // an empty text, without a read of the message.
  for (int size : {0, -5, 1 << 30, 65537}) {
    Call bad;
    bad.none().text("en").integer(size).runInterface("getEmergencyMessageWrapped_Internal");
    EXPECT_EQ(bad.string(), "") << size;
  }

  // Analytics: a null list still logs the event; the other event not.
  layer.calls.clear();
  Call().none().text("opened").object(nullptr).integer(0).runInterface("analyticsLogEventWrapped_Internal");
  Call().none().text("seen").object(nullptr).runInterface("analyticsLogEmberlinEventWrapped_Internal");
  // Both events were sent with a null list, yet only the first reached the layer. The second
  // native needs a list with pairs, as the call further down shows.
  EXPECT_EQ(layer.calls, std::vector<std::string>{"event opened"});
  auto* pairs = make<KeyValuePairList>();
  auto* pair = make<KeyValuePair>();
  // The pair has a key but no value set, and it is still passed on and counted.
  pair->_key = Core::kwStringRef("k");
  pairs->append(pair);
  pair->release();
  Call().none().text("seen").object(pairs).runInterface("analyticsLogEmberlinEventWrapped_Internal");
  EXPECT_EQ(layer.lastPairCount, 1u);
  pairs->release();
  manager->deinitialize();
}

TEST_F(OnlineNativesTest, MessagesOfOneType) {
  LoamfastManager* manager = startManager(true);
  // A payload starts with its type in four bytes, lowest byte first, so {2, 0, 0, 0, 'a'} is type
  // 2 with 'a' at index 4. The second mail has type 5 and must be passed over.
  layer.mails = {{2, 0, 0, 0, 'a'}, {5, 0, 0, 0, 'b'}, {2, 0}, {2, 0, 0, 0, 'c', 'd'}};
  // Fetches the mails into the manager's buffers; the natives below only search what has been
  // fetched.
  manager->beginGetMessages();
  auto* wanted = make<LoamfastMessageBase>();
  ASSERT_NE(wanted->_senderId, nullptr);
  // None of the mails has type 9. The answer is then an empty list and not null.
  wanted->_messageType = 9;
  Call none;
  none.none().object(wanted).runInterface("getMessagesOfTypeWrapped_Internal");
  auto* list = dynamic_cast<LoamfastMessageList*>(none.result.getObject());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->_count, 0);
  wanted->_messageType = 2;
  Call two;
  two.none().object(wanted).runInterface("getMessagesOfTypeWrapped_Internal");
  list = dynamic_cast<LoamfastMessageList*>(two.result.getObject());
  ASSERT_NE(list, nullptr);
  // The 2-byte payload holds no whole type word: not matched.
  ASSERT_EQ(list->_count, 2);
  EXPECT_EQ(list->getAt(0)->_bytes[4], 'a');
  // The second match is the fourth mail, with six bytes. Its sender of 103 must belong to that
  // mail and not to the one that was skipped before it.
  EXPECT_EQ(list->getAt(1)->_byteCount, 6u);
  EXPECT_EQ(list->getAt(1)->_senderId->data, 103u);

  // Sending keeps a copy; a null `this` sends nothing.
  Call sent;
  sent.object(LoamfastInterface::getInstance()).object(list->getAt(1)).runInterface("sendMessageWrapped_Internal");
  EXPECT_NE(sent.result.getInt(), -1);
  EXPECT_EQ(layer.sentLength, 6u);
  // The interface keeps the copy of the sent message in its own field, so the data stays available
  // after the call returns.
  ASSERT_NE(LoamfastInterface::getInstance()->_sentMessage, nullptr);
  Call noThis;
  noThis.object(nullptr).object(wanted).runInterface("sendMessageWrapped_Internal");
  EXPECT_EQ(noThis.result.getInt(), -1);
  // parentCopy with a null target does nothing.
  Call().object(wanted).object(nullptr).run(LoamfastMessageBase::getClassMetaSafe(), "parentCopy_internal_Internal");
  wanted->release();
  manager->deinitialize();
}

// Bits 1 and 2 pass through unchanged, while 4 and 8 change places. Mask 5 is 1 + 4 and becomes 1
// + 8 = 9; mask 12 holds both landscape bits and stays 12.
TEST_F(OnlineNativesTest, WebScreensExchangeTheLandscapeBits) {
  struct Case {
    uint32_t mask, flags;
  } cases[] = {{1, 1}, {2, 2}, {4, 8}, {8, 4}, {12, 12}, {5, 9}};
  for (const Case& c : cases) EXPECT_EQ(LoamfastScript::userInterfaceOrientationFlags(c.mask), c.flags) << c.mask;
  startManager(true);
  // The orientation mask is global, so it is saved here and put back at the end for later tests.
  const int mask = DeviceSystem::getOrientationMask();
  DeviceSystem::setOrientationMask(4);
  Call().none().integer(3).runInterface("displayUserInterfaceWithoutSettingsWrapped_Internal");
  // The mask 4 set above has to arrive as 8, which shows that the display call uses the same
  // exchange as the function tested in the loop.
  EXPECT_EQ(layer.shownParameters.flags, 8u);
  EXPECT_NE(layer.shownParameters.closeCallback, nullptr);
  layer.shownParameters.closeCallback(2);  // no project: nothing
  DeviceSystem::setOrientationMask(mask);
  LoamfastManager::getInstance()->deinitialize();
}

TEST_F(OnlineNativesTest, TheServerTimeIsALocalDate) {
  // The date is made in local time, so the zone is fixed to get the same result on every machine.
  // tzset makes the C library read the changed variable.
  setenv("TZ", "UTC", 1);
  tzset();
  LoamfastManager* manager = startManager(true);
  // 1970 had 365 days, so 365 * 86400 = 31536000 seconds after its start is midnight on the first
  // day of the next year.
  manager->_serverTime = 86400u * 365u;  // 1 January 1971
  Call date;
  date.none().runInterface("getServerTimeWrapped_Internal");
  auto* made = dynamic_cast<DateTime*>(date.result.getObject());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->_timeOfDay.toSeconds(), Core::kwTimeOfDay(1971, 1, 1, 0, 0, 0).toSeconds());
  EXPECT_EQ(made->_timeOfDay.year, 1971);
  EXPECT_EQ(made->_timeOfDay.month, 1);
  manager->deinitialize();
}

// The natives in the interface's order.
TEST_F(OnlineNativesTest, TheNativesAreRegisteredInOrder) {
  // The names are compared by index, so a native that is added, removed or moved needs the same
  // change at the same place here.
  const char* const expected[] = {
      "get_Instance_Internal",
      "haveLoamfastWrapped_Internal",
      "getLoamfastArchiveNamesWrapped_Internal",
      "isLoggedInWrapped_Internal",
      "getUsernameWrapped_Internal",
      "checkSharedCredentialsWrapped_Internal",
      "getConnectedWrapped_Internal",
      "getUserConnectionStatusWrapped_Internal",
      "reconnectWrapped_Internal",
      "LogOnWrapped_Internal",
      "LogOffWrapped_Internal",
      "getUserIdWrapped_Internal",
      "getAnonymousUserIdWrapped_Internal",
      "displayUserInterfaceWithoutSettingsWrapped_Internal",
      "forceLoamfastUpdateWrapped_Internal",
      "checkTaskStatusWrapped_Internal",
      "getTaskErrorCodeWrapped_Internal",
      "isTaskCompleteWrapped_Internal",
      "endTaskWrapped_Internal",
      "startGetServerTimeTaskWrapped_Internal",
      "getServerTimeWrapped_Internal",
      "getCloudStorageConnectionStatusWrapped_Internal",
      "getCloudStorageFileInfoWrapped_Internal",
      "getCloudStorageFileConflictStatusWrapped_Internal",
      "transitionAnonymousCloudStorageToLoggedInUserWrapped_Internal",
      "beginCopyFromOthersCloudStorageWrapped_Internal",
      "beginGetFriendMetadataWrapped_Internal",
      "getRemoteVariableAsIntWrapped_Internal",
      "getRemoteVariableAsFloatWrapped_Internal",
      "getRemoteVariableAsStringWrapped_Internal",
      "getUserCacheVariableAsIntWrapped_Internal",
      "getUserCacheVariableAsFloatWrapped_Internal",
      "getUserCacheVariableAsStringWrapped_Internal",
      "setUserCacheVariableAsIntWrapped_Internal",
      "setUserCacheVariableAsFloatWrapped_Internal",
      "setUserCacheVariableAsStringWrapped_Internal",
      "startGetIncomingFriendInvitesWrapped_Internal",
      "getNumIncomingFriendInvitesWrapped_Internal",
      "getFriendsWithCurrentGameWrapped_Internal",
      "beginGetMessagesWrapped_Internal",
      "getMessagesOfTypeWrapped_Internal",
      "sendMessageWrapped_Internal",
      "getContentDeploymentEnabledWrapped_Internal",
      "getContentGetFailedManifestNameWrapped_Internal",
      "contentClearFailedManifestNameWrapped_Internal",
      "lfContentUnmarkActiveManifestForDeleteOnActivateWrapped_Internal",
      "startBackgroundDownloadWrapped_Internal",
      "isNewBackgroundDownloadedContentAvailableWrapped_Internal",
      "retryFailedContentWrapped_Internal",
      "isAppInstalledWrapped_Internal",
      "lfGetCrossPromotionUrlWrapped_Internal",
      "enableFacebookWrapped_Internal",
      "facebookAppBecameActiveWrapped_Internal",
      "getDefaultFacebookActionWrapped_Internal",
      "facebookPostActionWrapped_Internal",
      "getDefaultFacebookPostWrapped_Internal",
      "facebookPostToWallWrapped_Internal",
      "getMakeGoodRewardWrapped_Internal",
      "clearMakeGoodRewardWrapped_Internal",
      "getEmergencyMessageWrapped_Internal",
      "requestInventoryListWrapped_Internal",
      "setInventoryListWrapped_Internal",
      "requestCurrencyBalancesWrapped_Internal",
      "setBalancesWrapped_Internal",
      "getCurrencyBalancesFromTaskWrapped_Internal",
      "setPlayerPublicProfileWrapped_Internal",
      "analyticsLogEventWrapped_Internal",
      "analyticsSetCustomUserInformationWrapped_Internal",
      "analyticsLogVirtualPurchaseWrapped_Internal",
      "analyticsLogRealPurchaseWrapped_Internal",
      "analyticsLogRealPurchaseWrapped1_Internal",
      "analyticsLogVirtualCurrencyAwardedWrapped_Internal",
      "analyticsLogEmberlinEventWrapped_Internal",
      "beginCloudStoragePushTextWrapped_Internal",
      "beginCloudStoragePullTextWrapped_Internal",
      "getCloudStorageTextResultWrapped_Internal",
  };
  Core::kwMetaObject* meta = LoamfastInterfaceBindings::getClassMetaSafe();
  // The count is checked first and ends the test when it differs, so the loop below cannot read
  // past the end of the expected names.
  ASSERT_EQ(meta->getMetaFunctionCount(), static_cast<int>(std::size(expected)));
  for (int i = 0; i < meta->getMetaFunctionCount(); ++i) {
    EXPECT_STREQ(meta->getMetaFunctionByIndex(i)->_functionName.c_str(), expected[i]) << i;
  }
  // Scripts of the type LoamfastInterface find them.
  EXPECT_EQ(DotNet::findTypeName("LoamfastInterface"), meta);
}

}  // namespace
