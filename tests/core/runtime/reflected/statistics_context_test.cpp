/*
 * Checks how the statistic context hands out integer handles for named statistics and finds them
 * again by name. The fixture holds one context for the length of a test, and both cases look past
 * its public calls into the pool, the thread contexts and their hash tables. A name resolves
 * within a thread context: its hash is the key, and the stored value is the handle.
 */
#include <gtest/gtest.h>

#include "core/object/containers/hash_tables.h"
#include "core/runtime/platform/statistics.h"
#include "core/runtime/text/hash.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

// The reference taken by getInstance() in the constructor is given back in the destructor, so a
// test must not release the context itself.
class StatisticContextTest : public testing::Test {
 protected:
  StatisticContextTest() : context(kwStatisticContext::getInstance()) {}
  ~StatisticContextTest() override { kwObjectRelease(context); }
  kwStatisticContext* context;
};

// Made through its class: the parts are its constructed fields, the
// statistics objects of the statistic class in its pool.
TEST_F(StatisticContextTest, PartsAreConstructedWithTheContext) {
  ASSERT_NE(context, nullptr);
  ASSERT_NE(context->_pool, nullptr);
  ASSERT_NE(context->_threadContexts, nullptr);
  ASSERT_NE(context->_defaultThreadContext, nullptr);
  EXPECT_EQ(context->_pool->getMeta(), kwStatisticPool::getClassMetaSafe());
  EXPECT_STREQ(context->_defaultThreadContext->_threadName.c_str(), kwStatisticContext::kDefaultThreadName);
  ASSERT_NE(context->_defaultThreadContext->_hash, nullptr);
  EXPECT_EQ(context->_threadContexts->getCount(), 0);
  EXPECT_EQ(context->_profileBuffer, nullptr);

  const int draws = context->getHandle("draws", false);
  const int workerDraws = context->getHandle("draws", false, "Worker");
  ASSERT_NE(draws, 0);
  ASSERT_NE(workerDraws, 0);
  // Handles count from 1 because 0 means not found, so handle h sits in pool slot h - 1.
  kwStatistic* element = context->_pool->get(draws - 1);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->getMeta(), kwStatistic::getClassMetaSafe());
  // The default thread context is counted here but is not in _threadContexts: 1 default + 1 listed
  // "Worker" = 2.
  EXPECT_EQ(context->getThreadContextCount(), 2);
  EXPECT_EQ(context->_defaultThreadContext->getCount(), 1);
  kwStatisticThreadContext* worker = context->findThreadContext("Worker");
  ASSERT_NE(worker, nullptr);
  EXPECT_EQ(context->_threadContexts->getAt(0), worker);
  EXPECT_EQ(worker->getCount(), 1);
  EXPECT_EQ(context->findThreadContext("Nobody"), nullptr);
  EXPECT_EQ(context->findHandle("draws", "Nobody"), 0);
  EXPECT_EQ(context->findHandle("other"), 0);
  EXPECT_EQ(context->getCount(), 2);  // lookups created nothing
}

// A name whose key is taken by another statistic (two names with one hash)
// gets the next key, and is found there again.
TEST_F(StatisticContextTest, NamesSharingAHashKeepTheirOwnStatistics) {
  ASSERT_NE(context, nullptr);
  const int first = context->getHandle("first", false);
  ASSERT_NE(first, 0);
  kwIntIntPassThroughHashTable* table = context->_defaultThreadContext->_hash;
  const int secondKey = static_cast<int>(kwHashString("second"));
  // Plants the handle of "first" under the key of "second", so the name lookup meets a statistic
  // with another name there.
  ASSERT_TRUE(table->insert(secondKey, first, static_cast<uint32_t>(secondKey)));  // the collision

  const int second = context->getHandle("second", true);
  ASSERT_NE(second, 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(context->getHandle("second", true), second);
  EXPECT_EQ(context->findHandle("second"), second);
  EXPECT_EQ(context->getHandle("first", false), first);
  int stored = 0;
  // With secondKey taken, the new statistic must be stored at secondKey + 1.
  ASSERT_TRUE(table->lookupWithHash(secondKey + 1, static_cast<uint32_t>(secondKey + 1), stored));
  EXPECT_EQ(stored, second);
  kwStatistic s;
  ASSERT_EQ(context->read(second, s), 0);
  EXPECT_STREQ(s._name.c_str(), "second");
  EXPECT_EQ(s._isTime, 1);
}

}  // namespace
