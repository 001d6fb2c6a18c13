#include <gtest/gtest.h>

#include <cstring>

#include "core/object/containers/hash_tables.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "script/debugger/live_edit/wire_kinds.h"
#include "tests/script/debugger/debugger_support.h"
#include "tests/support/report_capture.h"

namespace kwtest {

// A provider of an exposed function "poke" that records its arguments.
class kwtestProvider : public Core::kwObject {
  KW_CLASS(kwtestProvider, Core::kwObject, KW_NO_FIELDS)
  kwtestProvider() = default;
  std::vector<std::vector<std::string>> calls;
};

namespace {

void poke(Core::kwObject* object, int count, const Core::kwStringRef* arguments) {
  std::vector<std::string> call;
  for (int i = 0; i < count; ++i) call.emplace_back(arguments[i].c_str());
  static_cast<kwtestProvider*>(object)->calls.push_back(call);
}

void addPoke(Core::kwMetaObject* meta) {
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&poke)}};
  static const char* const names[] = {"poke", nullptr};
  meta->addMetaFunctions(records, names);
}

}  // namespace

KW_REGISTER_CLASS(kwtestProvider, KW_NO_FIELDS, ::Core::kwClassStep{&addPoke})

namespace {

using namespace DotNet;

template <class T>
Core::kwSmartPointer<T> make() {
  T* made = T::instantiateFromPool(nullptr);
  Core::kwSmartPointer<T> held(made);
  if (made != nullptr) made->release();
  return held;
}

// A handler over a fake link with a recording callback and a small scene:
// level.door and level.frame (kwtestItem), level.other (kwtestOther),
// level.numbers (a list of ints), level.scores (a string -> int table).
class LiveEditHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    handler = l.comm->_messageHandler;
    recorder = make<kwtestRecorder>();
    handler->_callbacks->append(recorder.get());
    door = make<kwtestItem>();
    frame = make<kwtestItem>();
    other = make<kwtestOther>();
    numbers = make<Core::kwIntList>();
    scores = make<Core::kwStringIntHashTable>();
    scores->setCapacity(8);
    numbers->append(1);
    numbers->append(2);
    bindObject(door.get(), "level", "door");
    bindObject(frame.get(), "level", "frame");
    bindObject(other.get(), "level", "other");
    bindObject(numbers.get(), "level", "numbers");
    bindObject(scores.get(), "level", "scores");
  }
  void TearDown() override {
    for (Core::kwObject* object : {static_cast<Core::kwObject*>(door.get()), static_cast<Core::kwObject*>(frame.get()),
                                   static_cast<Core::kwObject*>(other.get()),
                                   static_cast<Core::kwObject*>(numbers.get()),
                                   static_cast<Core::kwObject*>(scores.get())}) {
      Core::kwObjectHandleManager::getInstance()->removeObject(object);
    }
    setNext(nullptr);
  }
  // Delivers one frame and flushes the replies.
  void deliver(int kind, const std::string& text) {
    handler->receiveMessage(kind, reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<int>(text.size()) + 1);
    l.comm->flushOutbox();
  }
  std::vector<std::string> replies(int kind) const {
    std::vector<std::string> out;
    for (const Frame& f : l.tool.ofKind(kind)) out.push_back(f.text());
    return out;
  }
  std::vector<int> eventKinds() const {
    std::vector<int> out;
    for (const auto& e : recorder->events) out.push_back(e.kind);
    return out;
  }
  void setNext(kwtestItem* target) {
    Core::kwObjectAddRef(target);
    Core::kwObjectRelease(door->_next);
    door->_next = target;
  }

  Linked<kwDotNetCommunicatorBase> l;
  kwDotNetMessageHandler* handler = nullptr;
  Core::kwSmartPointer<kwtestRecorder> recorder;
  Core::kwSmartPointer<kwtestItem> door, frame;
  Core::kwSmartPointer<kwtestOther> other;
  Core::kwSmartPointer<Core::kwIntList> numbers;
  Core::kwSmartPointer<Core::kwStringIntHashTable> scores;
};

using Events = std::vector<int>;
using Texts = std::vector<std::string>;

TEST_F(LiveEditHandler, FieldChangesApplyWithTheirEventsAndReplies) {
  struct Case {
    const char* what;
    int kind;
    std::string text;
    bool frameBefore;  // door._next is level.frame before, else null
    bool frameAfter;
    Events events;
    Texts unknown;  // kind 15 replies
  };
  const Case cases[] = {
      {"a value spelled (NULL) clears a reference", 8, "level^door^_next^(NULL)", true, false, {0, 4}, {}},
      {"an empty value clears it too", 8, "level^door^_next^", true, false, {0, 4}, {}},
      {"a handle text binds it", 8, "level^door^_next^level.frame", false, true, {0, 4}, {}},
      {"the current value changes nothing", 8, "level^door^_next^level.frame", true, true, {}, {}},
      {"an unrelated class is ignored", 8, "level^door^_next^level.other", false, false, {}, {}},
      {"an unknown target is answered", 8, "level^door^_next^level.ghost", false, false, {},
       {"level.ghost^level.door^_next"}},
      {"kind 10 applies its pairs", 10, "level.door^kwtestItem^_next^level.frame^_count^3", false, true,
       {0, 4, 0, 4}, {}},
  };
  for (const Case& c : cases) {
    SetUp();
    setNext(c.frameBefore ? frame.get() : nullptr);
    const size_t repliesBefore = replies(kUnknownObject).size();
    deliver(c.kind, c.text);
    EXPECT_EQ(door->_next, c.frameAfter ? frame.get() : nullptr) << c.what;
    EXPECT_EQ(eventKinds(), c.events) << c.what;
    Texts unknown = replies(kUnknownObject);
    unknown.erase(unknown.begin(), unknown.begin() + static_cast<long>(repliesBefore));
    EXPECT_EQ(unknown, c.unknown) << c.what;
    TearDown();
  }
}

TEST_F(LiveEditHandler, ValuesParseByFieldKindAndAVetoSkipsTheChange) {
  deliver(8, "level^door^_count^-12");
  deliver(8, "level^door^_values^4;5;6");
  deliver(8, "level^door^_triple^7;8");
  deliver(8, "level^door^_flag^true");
  EXPECT_EQ(door->_count, -12);
  ASSERT_EQ(door->_values.getSize(), 3 * sizeof(int32_t));
  EXPECT_EQ(static_cast<int32_t*>(door->_values.getData())[2], 6);
  EXPECT_EQ(door->_triple[0], 7);
  EXPECT_EQ(door->_triple[1], 8);
  EXPECT_EQ(door->_triple[2], 0) << "a missing text parses as empty";
  EXPECT_TRUE(door->_flag);
  recorder->veto = {Mirabel::kMirabelEventBeforeFieldChange};
  recorder->events.clear();
  deliver(8, "level^door^_count^99");
  EXPECT_EQ(door->_count, -12);
  EXPECT_EQ(eventKinds(), (Events{0})) << "only the vetoed before-event";
}

TEST_F(LiveEditHandler, AnUnknownObjectIsAnsweredWhileItsAliasesChange) {
  Core::kwHandle ghost;
  Core::kwObjectHandleManager::getInstance()->getHandleForName(ghost,
                                                                Core::kwHandleName(Core::kwName("level"), Core::kwName("ghost")));
  auto aliases = make<Core::kwHandleList>();
  Core::kwHandle alias;
  Core::kwObjectHandleManager::getInstance()->getHandleForName(alias,
                                                                Core::kwHandleName(Core::kwName("level"), Core::kwName("frame")));
  aliases->append(alias);
  handler->_aliasTable->insert(ghost, Core::kwSmartPointer<Core::kwObject>(aliases.get()),
                               Core::kwHashTraits<Core::kwHandle>::hash(ghost));
  deliver(8, "level^ghost^_count^7");
  EXPECT_EQ(replies(kUnknownObject), (Texts{"level.ghost^_count"}));
  EXPECT_EQ(frame->_count, 7);
  handler->_aliasTable->clear();
}

TEST_F(LiveEditHandler, CreationRepeatsAndTypeChanges) {
  deliver(4, "level^made^kwtestItem");
  Core::kwObject* first = lookUp("level", "made");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isOfType(kwtestItem::getClassMetaSafe()));
  deliver(4, "level^made^kwtestItem");
  EXPECT_EQ(lookUp("level", "made"), first) << "a repeated creation leaves the object";
  EXPECT_EQ(eventKinds(), (Events{2, 6}));
  const Core::kwSmartPointer<Core::kwObject> keep(first);
  deliver(7, "level^made^kwtestItem");
  Core::kwObject* second = lookUp("level", "made");
  EXPECT_NE(second, nullptr);
  EXPECT_NE(second, first) << "kind 7 destroys and re-creates";
  EXPECT_EQ(eventKinds(), (Events{2, 6, 3, 7, 2, 6}));
  deliver(4, "level^odd^NoSuchType");
  EXPECT_EQ(replies(kUnknownType), (Texts{"level^odd^NoSuchType"}));
  EXPECT_EQ(lookUp("level", "odd"), nullptr);
  recorder->veto = {Mirabel::kMirabelEventBeforeObjectCreated};
  deliver(4, "level^vetoed^kwtestItem");
  EXPECT_EQ(lookUp("level", "vetoed"), nullptr);
  deliver(6, "level^made^level^renamed");
  EXPECT_EQ(lookUp("level", "renamed"), second);
  EXPECT_EQ(lookUp("level", "made"), nullptr);
  deliver(5, "level^renamed");
  EXPECT_EQ(lookUp("level", "renamed"), nullptr);
}

TEST_F(LiveEditHandler, GroupsHoldMessagesBackUnlessTheCommunicatorBlocks) {
  deliver(kBeginGroup, "");
  deliver(8, "level^door^_count^1");
  deliver(8, "level^door^_count^2");
  EXPECT_EQ(door->_count, 0) << "nothing applies inside a group";
  deliver(kEndGroup, "");
  EXPECT_EQ(door->_count, 2) << "applied in arrival order";
  deliver(kBeginGroup, "");
  l.comm->_blocking = true;
  deliver(8, "level^door^_count^5");
  EXPECT_EQ(door->_count, 5) << "blocking bypasses the group";
  l.comm->_blocking = false;
  deliver(kEndGroup, "");
}

// A group that never ends is bounded in messages and in bytes: past a
// bound it is dropped (nothing of it applies), the link is reset, and a
// later group works again.
TEST_F(LiveEditHandler, AGroupPastItsBoundsIsDroppedAndTheLinkReset) {
  struct Case {
    int messages;
    int bytes;
    int sent;  // messages of 19 bytes sent into the group
  };
  for (const Case c : {Case{3, 1 << 20, 4}, Case{1000, 50, 3}}) {
    handler->_groupMessageLimit = c.messages;
    handler->_groupByteLimit = c.bytes;
    door->_count = 0;
    Core::kwReportCapture reports;
    deliver(kBeginGroup, "");
    for (int i = 0; i < c.sent; ++i) deliver(8, "level^door^_count^7");
    EXPECT_TRUE(reported(reports, "message group goes past"));
    EXPECT_EQ(reports.count(Core::kError), 0) << "a peer's messages are refused with a warning";
    EXPECT_FALSE(l.comm->_linkContext->isOfType(kwtestFakeLink::getClassMetaSafe())) << "the link was reset";
    EXPECT_EQ(handler->_messageGroup->getCount(), 0);
    deliver(kEndGroup, "");
    EXPECT_EQ(door->_count, 0) << "nothing of the dropped group applies";
    deliver(kBeginGroup, "");
    deliver(8, "level^door^_count^2");
    deliver(kEndGroup, "");
    EXPECT_EQ(door->_count, 2) << "a later group within bounds applies";
  }
}

TEST_F(LiveEditHandler, ExposedFunctionsAreCalledByNameWithAtMostFourArguments) {
  auto provider = make<kwtestProvider>();
  handler->_metaFunctionProviders->append(provider.get());
  deliver(kCallFunction, "poke^a^^c");
  deliver(kCallFunction, "poke^1^2^3^4^5");
  deliver(kCallFunction, "nothing^1");
  ASSERT_EQ(provider->calls.size(), 1u) << "six texts find the function but do not call it";
  EXPECT_EQ(provider->calls[0], (Texts{"a", "", "c"}));
  EXPECT_EQ(replies(kFunctionNotFound), (Texts{"nothing^1"}));
  deliver(kExposedFunctions, "kwtestProvider");
  deliver(kExposedFunctions, "Nope");
  EXPECT_EQ(replies(kExposedFunctions), (Texts{"Type kwtestProvider has 1 exposed functions.^poke", "Unknown type Nope."}));
  handler->_metaFunctionProviders->removeAll();
}

TEST_F(LiveEditHandler, ContainerItemsChangeAndOnlyHashTablesRemoveThem) {
  deliver(8, "level^numbers^1^99");
  EXPECT_EQ((*numbers)[1], 99);
  deliver(8, "level^numbers^7^1");
  EXPECT_EQ(replies(kContainerChangeFailed), (Texts{"level.numbers^7^1"}));
  deliver(8, "level^scores^#gold^5");
  int gold = 0;
  EXPECT_TRUE(scores->lookup(Core::kwStringRef("gold"), gold));
  EXPECT_EQ(gold, 5);
  recorder->events.clear();
  deliver(kObjectItemRemoved, "level^numbers^1");
  EXPECT_TRUE(recorder->events.empty()) << "a list is not a hash table";
  EXPECT_EQ(numbers->getCount(), 2);
  deliver(kObjectItemRemoved, "level^scores^#gold");
  EXPECT_FALSE(scores->lookup(Core::kwStringRef("gold"), gold));
  EXPECT_EQ(eventKinds(), (Events{1, 5}));
  deliver(kObjectItemRemoved, "level^scores^gold");
  EXPECT_EQ(replies(kItemRemoveFailed), (Texts{"level.scores^gold"}));
}

TEST_F(LiveEditHandler, RequestsFocusAndTypeDescriptions) {
  door->_count = 4;
  deliver(kRequestObject, "level.door");
  deliver(kRequestObject, "level.ghost");
  deliver(kRequestObject, "no dot");
  ASSERT_EQ(replies(kObjectFields).size(), 1u);
  EXPECT_EQ(replies(kObjectFields)[0].rfind("level.door^kwtestItem^_count^4^", 0), 0u);
  EXPECT_EQ(replies(kUnknownObject), (Texts{"level.ghost"}));
  deliver(kDescribeType, "kwtestItem");
  deliver(kDescribeType, "NoSuchType");
  ASSERT_EQ(replies(kTypeDescription).size(), 1u);
  const std::string description = replies(kTypeDescription)[0];
  EXPECT_EQ(description.rfind("kwtestItem^kwObject^_count^kwInt^0^_hidden^kwInt^0^_next^kwtestItem^", 0), 0u)
      << description;
  EXPECT_NE(description.find("^_flag^kwBool^false"), std::string::npos) << description;
  // Focused objects are sent again every interval.
  deliver(kObjectFocused, "level^door");
  deliver(kObjectFocused, "level^ghost");
  EXPECT_EQ(handler->_focusedObjectsList->getCount(), 1);
  l.comm->sendFocusedObjects();
  l.comm->flushOutbox();
  EXPECT_EQ(replies(kObjectFields).size(), 2u);
  deliver(kObjectUnFocused, "level^door");
  EXPECT_EQ(handler->_focusedObjectsList->getCount(), 0);
}

TEST_F(LiveEditHandler, DamagedPayloadsAreBoundedAndDropped) {
  // A text without its NUL ends at the payload's end.
  const std::string noNul = "level^door^_count^8";
  handler->receiveMessage(8, reinterpret_cast<const uint8_t*>(noNul.data()), static_cast<int>(noNul.size()));
  EXPECT_EQ(door->_count, 8);
  // Kind 29: the offset must lie between 4 and the length.
  for (int32_t offset : {0, 3, 1000, -5}) {
    std::string payload(4, '\0');
    for (int i = 0; i < 4; ++i) payload[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(offset) >> (8 * i)) & 0xFF);
    payload += "level^door";
    Core::kwReportCapture reports;
    handler->receiveMessage(kBinaryDataChanged, reinterpret_cast<const uint8_t*>(payload.data()),
                            static_cast<int>(payload.size()));
    EXPECT_TRUE(reported(reports, "offset")) << offset;
  }
  handler->receiveMessage(kBinaryDataChanged, reinterpret_cast<const uint8_t*>("ab"), 2);
  // Handle parts over 256 characters name no object.
  const std::string longName(300, 'n');
  deliver(8, "level^" + longName + "^_count^1");
  ASSERT_EQ(replies(kUnknownObject).size(), 1u);
  // Fields missing from a message are null, never read past the text.
  deliver(8, "level");
  deliver(6, "level^door");
  EXPECT_EQ(lookUp("level", "door"), door.get());
}

}  // namespace
}  // namespace kwtest
