/*
 * Holds the reflected description of the runtime utility classes against a table of expected
 * fields, then checks that objects made from those descriptions work and return their memory. The
 * table test looks at names, kinds and reference flags only. The instance tests run each scenario
 * twice through a shared helper, the second time in a tracking pool that must end up empty. The
 * last two tests follow the log handler, a single shared instance, through shut-down; each
 * releases it at the end so that no channels carry over.
 */
#include <gtest/gtest.h>

#include "core/object/containers/singleton.h"

#include <string>
#include <vector>

#include "core/object/containers/hash_tables.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/platform/binary_encoder.h"
#include "core/runtime/platform/blocking_queue.h"
#include "core/runtime/platform/exception_context.h"
#include "core/runtime/platform/program_symbol_context.h"
#include "core/runtime/platform/sample_profiler.h"
#include "core/runtime/platform/statistics.h"
#include "core/runtime/platform/timer.h"
#include "core/runtime/text/log_handler.h"
#include "core/runtime/text/regular_expression.h"
#include "core/runtime/text/report_context.h"
#include "core/runtime/threads/mutex.h"
#include "core/runtime/threads/semaphore.h"
#include "core/runtime/threads/thread_list.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

// One own field: its name, kind and, for object references, the class it
// refers to, whether it is constructed with the owner and whether it counts.
struct Field {
  const char* name;
  // The class name of the meta field object itself, such as kwBoolMetaField, not the C++ type of
  // the value.
  const char* kind;
  // Null marks a field that is no object reference; the two flags below are then not looked at.
  const char* refersTo = nullptr;
  // The defaults describe a counted reference that starts out empty, so a row giving only the
  // class, like _nodePool, expects construct false and counted true.
  bool construct = false;
  bool counted = true;
};

// A meta object's field list also contains inherited fields. This keeps those the class registered
// itself, in their registered order, so that an index into the result matches a row of the table.
std::vector<kwMetaField*> ownFields(kwMetaObject* meta) {
  std::vector<kwMetaField*> own;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    kwMetaField* field = meta->getMetaField(i);
    // The parent is the class that registered the field; for an inherited one it is a base class
    // and differs from meta.
    if (field->getParentMetaObject() == meta) own.push_back(field);
  }
  return own;
}

TEST(RuntimeUtilityFields, EachClassRegistersItsFieldsInOrder) {
  const char* kObjRef = "kwObjectRefMetaField";
  const struct {
    // The getter is stored rather than its result, so each class's meta is fetched only when the
    // loop reaches its row.
    kwMetaObject* (*meta)();
    std::vector<Field> fields;
  } classes[] = {
      {&kwTimer::getClassMetaSafe,
       {{"_active", "kwBoolMetaField"}, {"_startTime", "kwFloatMetaField"}, {"_elapsedSeconds", "kwFloatMetaField"}}},
      {&kwBinaryEncoder::getClassMetaSafe,
       {{"_lineLength", "kwSizeTypeMetaField"}, {"_padCharacter", "kwCharMetaField"}}},
      {&kwQueue::getClassMetaSafe,
       {{"_queueSema", kObjRef, "kwSemaphore", true},
        {"_elementSema", kObjRef, "kwSemaphore", true},
        {"_activated", "kwBoolMetaField"},
        {"_insertElement", "kwUnsignedLongMetaField"},
        {"_removeElement", "kwUnsignedLongMetaField"},
        {"_data", kObjRef, "kwRawRefList", true},
        {"_dataLock", kObjRef, "kwMutex", true},
        {"_maxCapacity", "kwUnsignedIntMetaField"}}},
      {&kwRegularExpression::getClassMetaSafe,
       {{"_global", "kwBoolMetaField"},
        {"_internalRegularExpression", "kwRawRefMetaField"},
        {"_matchStartIndexList", kObjRef, "kwIntList", true},
        {"_matchLengthList", kObjRef, "kwIntList", true},
        {"_submatchStartIndexList", kObjRef, "kwIntList", true},
        {"_submatchLengthList", kObjRef, "kwIntList", true}}},
      {&kwSampleProfiler::getClassMetaSafe,
       {{"_active", "kwBoolMetaField"},
        {"_rootNode", kObjRef, "kwSampleProfilerNode", false, false},
        {"_nodePool", kObjRef, "kwSampleProfilerNodePool"},
        {"_stringPool", kObjRef, "kwStringPool", false, false},
        {"_previousLock", "kwBoolMetaField"},
        {"_workData", kObjRef, "kwSampleProfilerWorkData", true}}},
      {&kwOsxSampleProfiler::getClassMetaSafe, {{"_thread", kObjRef, "kwThread"}}},
      {&kwSampleProfilerWorkData::getClassMetaSafe,
       {{"_terminate", "kwBoolMetaField"},
        {"_paused", "kwBoolMetaField"},
        {"_sleepTime", "kwFloatMetaField"},
        {"_pool", kObjRef, "kwSampleProfilerNodePool"},
        {"_root", kObjRef, "kwSampleProfilerNode", false, false},
        {"_next", kObjRef, "kwSampleProfilerNode", false, false},
        {"_addresses", "kwRawRefArrayMetaField"},
        {"_count", "kwIntMetaField"},
        {"_threadsToSample", kObjRef, "kwThreadList", true}}},
      {&kwSampleProfilerNode::getClassMetaSafe,
       {{"_address", "kwRawRefMetaField"},
        {"_name", "kwStringMetaField"},
        {"_count", "kwUnsignedIntMetaField"},
        {"_total", "kwUnsignedIntMetaField"},
        {"_children", kObjRef, "kwSampleProfilerNodeList"}}},
      {&kwStatisticContext::getClassMetaSafe,
       {{"_pool", kObjRef, "kwStatisticPool", true},
        {"_threadContexts", kObjRef, "kwStatisticThreadContextList", true},
        {"_lock", "kwSpinLockMetaField"},
        {"_defaultThreadContext", kObjRef, "kwStatisticThreadContext", true},
        {"_profileBuffer", "kwRawRefMetaField"}}},
      {&kwStatisticThreadContext::getClassMetaSafe,
       {{"_threadName", "kwStringMetaField"}, {"_hash", kObjRef, "kwIntIntPassThroughHashTable", true}}},
      {&kwProgramSymbolContext::getClassMetaSafe,
       {{"_active", "kwBoolMetaField"}, {"_scriptSymbolicateCallback", "kwStaticMetaField"}}},
      {&kwExceptionContext::getClassMetaSafe,
       {{"_checkDivByZero", "kwBoolMetaField"}, {"_handlingException", "kwBoolMetaField"}, {"_active", "kwBoolMetaField"}}},
      {&kwMemoStack::getClassMetaSafe, {{"_head", "kwRawRefMetaField"}}},
      {&kwLogHandler::getClassMetaSafe,
       {{"_mutex", kObjRef, "kwSemaphore", true},
        {"_channels", kObjRef, "kwStringIntHashTable", true},
        {"_defaultMuteStatus", "kwBoolMetaField"},
        {"_maxChannels", "kwUnsignedIntMetaField"}}},
  };
  for (const auto& c : classes) {
    kwMetaObject* meta = c.meta();
    ASSERT_NE(meta, nullptr);
    const std::string owner = meta->_name.c_str();
    const std::vector<kwMetaField*> own = ownFields(meta);
    // This has to be fatal: the loop below indexes the expected rows by the position of the actual
    // fields, and a longer list would read past the end of the table row.
    ASSERT_EQ(own.size(), c.fields.size()) << owner;
    for (size_t i = 0; i < own.size(); ++i) {
      const Field& expected = c.fields[i];
      kwMetaField* field = own[i];
      const std::string where = owner + "." + expected.name;
      EXPECT_STREQ(field->_fieldName.c_str(), expected.name) << owner << " #" << i;
      // getMeta describes the field object, so its name is the kind. The class a reference points
      // to comes from _metaObject further down.
      EXPECT_STREQ(field->getMeta()->_name.c_str(), expected.kind) << where;
      // Leaving here also protects the cast below, which is valid only for object reference
      // fields.
      if (expected.refersTo == nullptr) continue;
      auto* ref = static_cast<kwObjectRefMetaField*>(field);
      ASSERT_NE(ref->_metaObject, nullptr) << where;
      EXPECT_STREQ(ref->_metaObject->_name.c_str(), expected.refersTo) << where;
      // _construct says whether the owner's creation also makes the object, and _refCounted
      // whether the field holds a count on it. The profiler's _rootNode expects both to be false.
      EXPECT_EQ(ref->_construct, expected.construct) << where;
      EXPECT_EQ(ref->_refCounted, expected.counted) << where;
    }
  }
}

TEST(RuntimeUtilityFields, LogHandlerFieldsAreNotSavedAndItsObjectsAreRemade) {
  const std::vector<kwMetaField*> own = ownFields(kwLogHandler::getClassMetaSafe());
  // Fatal because the loop after the next takes own[0] and own[1] without checking the size again.
  ASSERT_EQ(own.size(), 4u);
  for (kwMetaField* field : own) EXPECT_FALSE(field->isPersistent()) << field->_fieldName.c_str();
  // Positions 0 and 1 are _mutex and _channels. Neither is saved, so both need the flag that has
  // them made again.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(static_cast<kwRefMetaField*>(own[i])->_reconstruct) << i;
  // The static callback addresses the class static.
  auto* callback = static_cast<kwStaticMetaField*>(ownFields(kwProgramSymbolContext::getClassMetaSafe())[1]);
  // The field carries the address of the class's one static variable, so access through it reaches
  // the same callback for every instance.
  EXPECT_EQ(callback->_staticPointer, static_cast<void*>(&kwProgramSymbolContext::_scriptSymbolicateCallback));
  // A static field leaves the description of its value to a second meta field, here one for a raw
  // reference.
  ASSERT_NE(callback->_storageMetaField, nullptr);
  EXPECT_STREQ(callback->_storageMetaField->getMeta()->_name.c_str(), "kwRawRefMetaField");
}

// Runs a scenario first in the environment's pool, which registers whatever
// the classes need (metas stay for the program), then in a pool of its own,
// which must get every block back.
template <class Scenario>
void expectNothingLeftBehind(const char* what, Scenario scenario) {
  scenario(ObjectSystemEnvironment::pool);
  TrackingTestPool pool;
  // A fatal assertion inside a scenario leaves only that lambda, so after a failed first run the
  // second run and the block check still take place.
  scenario(&pool);
  EXPECT_TRUE(pool.blocks.empty()) << what << ": " << pool.blocks.size() << " blocks left";
}

// Instances made through their metas take the registered defaults and their
// constructed objects, and give every block back when released.
TEST(RuntimeUtilityFields, InstancesMadeThroughTheMetaTakeTheDefaultsAndLeaveNothingBehind) {
  expectNothingLeftBehind("encoder", [](kwMemoryPool* pool) {
    kwBinaryEncoder* encoder = kwBinaryEncoder::instantiateFromPool(pool);
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(encoder->_lineLength, kwBinaryEncoderDefaultLineLength);
    EXPECT_EQ(encoder->_padCharacter, '=');
    char line[kwBinaryEncoderDefaultLineLength];
    EXPECT_EQ(encoder->encode(line, "a", 1), 1u);
    // The byte 0x61 splits into the six-bit groups 24 and 16, which are Y and Q, and two pad
    // characters fill the group of four. The 1 returned above is therefore not the length of the
    // text.
    EXPECT_STREQ(line, "YQ==");
    kwObjectRelease(encoder);
  });
  expectNothingLeftBehind("timer and memo stack", [](kwMemoryPool* pool) {
    kwTimer* timer = kwTimer::instantiateFromPool(pool);
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
    kwObjectRelease(timer);
    kwMemoStack* stack = kwMemoStack::instantiateFromPool(pool);
    ASSERT_NE(stack, nullptr);
    // A stack made through its meta starts out empty, so its release has no entries to free.
    EXPECT_EQ(stack->_head, nullptr);
    kwObjectRelease(stack);
  });
  expectNothingLeftBehind("log handler", [](kwMemoryPool* pool) {
    kwLogHandler* log = kwLogHandler::instantiateFromPool(pool);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->_maxChannels, 32u);
    ASSERT_NE(log->_mutex, nullptr);
    EXPECT_TRUE(log->_mutex->isActive());  // the constructed semaphore is made ready as a lock
    ASSERT_NE(log->_channels, nullptr);
    log->setChannelMuted("Sound", true);
    EXPECT_TRUE(log->isChannelMuted("Sound"));
    // Setting the mute state created the entry; asking about a channel that is already stored adds
    // none.
    EXPECT_EQ(log->getChannelCount(), 1);
    kwObjectRelease(log);
  });
  expectNothingLeftBehind("regular expression", [](kwMemoryPool* pool) {
    kwRegularExpression* re = kwRegularExpression::instantiateFromPool(pool);
    ASSERT_NE(re, nullptr);
    ASSERT_NE(re->_matchStartIndexList, nullptr);
    ASSERT_NE(re->_submatchLengthList, nullptr);
    // Set before matching so that the search goes on after the first hit: in abcb the letter b is
    // found at 1 and 3, and match number 1 starts at 3.
    re->_global = true;
    ASSERT_NE(re->compile("b"), nullptr);
    ASSERT_NE(re->match("abcb"), nullptr);
    ASSERT_EQ(re->getMatchCount(), 2);
    EXPECT_EQ(re->getMatchStart(1), 3);
    // The submatch list keeps a fixed run of kwRegularExpressionGroups slots for each match, even
    // though this pattern has no groups of its own.
    EXPECT_EQ(re->_submatchStartIndexList->getCount(), 2 * kwRegularExpressionGroups);
    kwObjectRelease(re);
  });
  expectNothingLeftBehind("queue", [](kwMemoryPool* pool) {
    kwQueue* queue = kwQueue::instantiateFromPool(pool);
    ASSERT_NE(queue, nullptr);
    // The constructed fields serve: activation makes nothing anew.
    ASSERT_NE(queue->_queueSema, nullptr);
    ASSERT_NE(queue->_elementSema, nullptr);
    ASSERT_NE(queue->_data, nullptr);
    ASSERT_NE(queue->_dataLock, nullptr);
    // Both pointers are kept to show that activate sets up the objects already there and does not
    // replace them.
    kwSemaphore* freeSlots = queue->_queueSema;
    kwRawRefList* ring = queue->_data;
    // The capacity comes before activate, which sizes the ring and the semaphore's limit from it.
    ASSERT_EQ(queue->setCapacity(3), 0);
    ASSERT_EQ(queue->activate(), 0);
    EXPECT_EQ(queue->_queueSema, freeSlots);
    EXPECT_EQ(queue->_data, ring);
    EXPECT_EQ(ring->getCount(), 3);
    EXPECT_EQ(freeSlots->getMaxCount(), 3u);
    // Small integers stand in for element pointers. They start at 1 so that no element is null,
    // and the test never dereferences them.
    for (uintptr_t i = 1; i <= 3; ++i) ASSERT_EQ(queue->push(reinterpret_cast<void*>(i), false), 0);
    // With false a full queue answers 1 at once; the test has no second thread that could make
    // room.
    EXPECT_EQ(queue->push(nullptr, false), 1);  // full
    void* out = nullptr;
    ASSERT_EQ(queue->pop(&out, false), 0);
    // The first element pushed comes out first.
    EXPECT_EQ(out, reinterpret_cast<void*>(1));
    // Two elements are still queued here, so the block check also covers releasing a queue that is
    // not empty.
    kwObjectRelease(queue);
  });
  expectNothingLeftBehind("profiler", [](kwMemoryPool* pool) {
    kwSampleProfiler* profiler = kwSampleProfiler::instantiateFromPool(pool);
    ASSERT_NE(profiler, nullptr);
    // Asking the general profiler class for an instance yields the platform's own subclass.
    EXPECT_STREQ(profiler->getMeta()->_name.c_str(), "kwOsxSampleProfiler");
    kwSampleProfilerWorkData* work = profiler->getWorkData();
    ASSERT_NE(work, nullptr);
    ASSERT_NE(work->_threadsToSample, nullptr);
    EXPECT_FLOAT_EQ(work->_sleepTime.load(), 0.001f);
    ASSERT_NE(profiler->getRoot(), nullptr);
    // The addresses are made-up values that only need to differ from each other.
    const void* frames[] = {reinterpret_cast<const void*>(0x30), reinterpret_cast<const void*>(0x20)};
    profiler->addSample(frames, 2);
    profiler->addSample(frames, 2);
    // Equal samples merge into one path: the root gets a single child, and the node two levels
    // down counts both samples instead of appearing twice.
    ASSERT_EQ(profiler->getRoot()->getChildCount(), 1);
    EXPECT_EQ(profiler->getRoot()->getChild(0)->getChild(0)->_count, 2u);
    kwObjectRelease(profiler);
  });
}

// While the object system runs the channels live in a string-int hash table;
// entries met before are carried over, and the registry's shut-down moves
// them back to the fixed table.
TEST(RuntimeUtilityFields, LogChannelsMoveIntoTheHashTableAndBackAtShutDown) {
  kwLogHandler* log = kwLogHandler::getInstance();
  ASSERT_NE(log, nullptr);
  log->setChannelMuted("Sound", true);
  ASSERT_NE(log->_channels, nullptr);
  // The capacity equals the default of _maxChannels.
  EXPECT_EQ(log->_channels->getCapacity(), 32);
  EXPECT_TRUE(log->isChannelMuted("Sound"));
  EXPECT_FALSE(log->isChannelMuted("Physics"));
  // Asking about Physics stored it as well, with the default state, so the two names give a count
  // of 2. This needs a handler that has met no other channel.
  EXPECT_EQ(log->getChannelCount(), 2);
  int muted = -1;
  ASSERT_TRUE(log->_channels->lookup(kwStringRef("Sound"), muted));
  // The table stores the mute state as an int, 1 for muted.
  EXPECT_EQ(muted, 1);
  // The most channels stays _maxChannels.
  for (int i = 0; i < 40; ++i) log->isChannelMuted(("Channel" + std::to_string(i)).c_str());
  // Sound and Physics leave 30 places, so Channel0 to Channel29 are stored and the last ten names
  // are not.
  EXPECT_EQ(log->getChannelCount(), 32);
  EXPECT_TRUE(log->isChannelMuted("Channel39"));  // not stored: answers muted

  // From here the handler has to do without the hash table, so the checks below read the fixed
  // one.
  kwLogHandler::onRegistryShutdown();
  EXPECT_EQ(log->_channels, nullptr);
  // All 32 entries made the move, and Sound shows that the states came along with the names.
  EXPECT_EQ(log->getChannelCount(), 32);
  EXPECT_TRUE(log->isChannelMuted("Sound"));
  // The instance is shared by the whole program; releasing it lets a later getInstance begin
  // without these channels.
  kwLogHandler::releaseInstance();
}

// Made while the singleton list exists, the handler is one of the
// singletons that shut-down releases; a first use after that makes a new
// one.
TEST(RuntimeUtilityFields, TheLogHandlerIsReleasedWithTheSingletons) {
  kwSingleton::getClassMetaSafe();  // the singleton list exists from here
  kwLogHandler* log = kwLogHandler::getInstance();
  ASSERT_NE(log, nullptr);
  // find gives an index, so 0 or more means the handler is on the list.
  EXPECT_GE(kwSingleton::getLiveInstances()->find(log), 0);
  // The pointer log must not be used after this call, since the handler it refers to has been
  // released. The checks below go through a newly fetched pointer.
  kwReleaseAutoInstances();
  kwLogHandler* again = kwLogHandler::getInstance();
  ASSERT_NE(again, nullptr);
  // The answer comes from the new handler's default state, which is not muted.
  EXPECT_FALSE(again->isChannelMuted("Physics"));
  kwLogHandler::releaseInstance();
}

}  // namespace
