#include <gtest/gtest.h>

#include <string>

#include "core/object/containers/element_pool.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/sorted_insert.h"
#include "core/object/containers/vector.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/result.h"
#include "core/runtime/text/string_buf.h"
#include "tests/core/object/handles/handle_test_support.h"

using namespace Core;

// Containers that name their elements by handle: object lists, element
// pools and the unique append of handles.

namespace {

class OtherThing : public kwObject {
  KW_CLASS(OtherThing, kwObject, KW_NO_FIELDS)
};

}  // namespace

KW_REGISTER_CLASS(OtherThing, KW_NO_FIELDS)

TEST(HandleUsers, ObjectListItemsAreSetAndPrintedByHandleName) {
  HandleTestThing* thing = makeThing();
  auto* other = static_cast<OtherThing*>(OtherThing::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
  kwHandle thingHandle = addNamed(thing, "level.door");
  kwHandle otherHandle = addNamed(other, "level.lamp");

  kwTObjectList<HandleTestThing> list(ObjectSystemEnvironment::pool);
  ASSERT_EQ(list.setItemFromString("items-count", "3"), Keel::kSuccess);
  EXPECT_EQ(list.setItemFromString("0", "level.door"), Keel::kSuccess);
  EXPECT_EQ(list[0], thing);
  EXPECT_EQ(thing->getRefCount(), 3u);  // creation, handle, list
  // An object of another class leaves the element as it was.
  EXPECT_EQ(list.setItemFromString("1", "level.lamp"), Keel::kSuccess);
  EXPECT_EQ(list[1], nullptr);
  EXPECT_EQ(list.setItemFromString("1", "level.nothing"), Keel::kFailure);

  kwObjectList plain(ObjectSystemEnvironment::pool);
  ASSERT_EQ(plain.setItemFromString("items-count", "3"), Keel::kSuccess);
  EXPECT_EQ(plain.setItemFromString("0", "level.lamp"), Keel::kSuccess);
  EXPECT_EQ(plain[0], other);
  auto* unnamed = static_cast<OtherThing*>(OtherThing::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
  plain.setAt(2, unnamed);
  kwStackStringBuf<128> text;
  plain.bufferContainerItems(&text, "#");
  EXPECT_STREQ(text.c_str(), "#0#level.lamp#1#(null)#2#unknown.unknown");

  list.setCount(0);
  plain.setCount(0);
  unnamed->release();
  thingHandle.release();
  otherHandle.release();
  thing->release();
  other->release();
}

TEST(HandleUsers, ResetAndReclaimedElementsLoseTheirHandles) {
  kwTPool<HandleTestThing> pool(ObjectSystemEnvironment::pool);
  pool._autoRefCount = true;
  pool._fixed = true;
  ASSERT_EQ(pool.setCapacity(2), 0);
  HandleTestThing* first = pool.allocate();
  HandleTestThing* second = pool.allocate();
  ASSERT_TRUE(first && second);
  {
    kwHandle named = addNamed(first, "pool.first");
    kwHandle held = addNamed(second, "pool.second");
    kwSmartPointer<HandleTestThing> user(second);  // second is still in use
    named.release();
    // Full: the element that only the pool and its handle hold is reclaimed,
    // and its old name no longer leads to it.
    HandleTestThing* third = pool.allocate();
    EXPECT_EQ(third, first);
    EXPECT_FALSE(third->hasHandle());
    EXPECT_EQ(manager()->get(kwHandleName("pool.first")), nullptr);
    EXPECT_EQ(manager()->get(kwHandleName("pool.second")), second);
    held.release();
  }
  // A reset in bulk detaches the handles too.
  pool._resetMode = true;
  kwHandle again = addNamed(second, "pool.again");
  again.release();
  pool.deallocateAll();
  EXPECT_FALSE(second->hasHandle());
  EXPECT_EQ(manager()->get(kwHandleName("pool.again")), nullptr);
  EXPECT_EQ(second->getRefCount(), 1u);
}

TEST(HandleUsers, AppendUniqueSeesThroughCollapsingRedirects) {
  HandleTestThing* obj = makeThing();
  kwHandle onOld = addNamed(obj, "unique.old");
  kwHandle onNew = addNamed(obj, "unique.new");  // the old record now leads to the new one
  ASSERT_TRUE(onOld.getRawData()->isCollapsing());
  kwVector<kwHandle> handles;
  ASSERT_EQ(kwAppendUnique(handles, onNew), 0);
  EXPECT_EQ(kwAppendUnique(handles, onOld), 0);
  EXPECT_EQ(handles.getCount(), 1);
  EXPECT_EQ(onOld.getRawData(), onNew.getRawData());  // collapsed in place
  // And the other way round: a stored handle that still holds the redirect.
  kwHandle stale = addNamed(obj, "unique.next");
  kwVector<kwHandle> reversed;
  ASSERT_EQ(kwAppendUnique(reversed, onNew), 0);
  const kwHandle current = stale;
  EXPECT_EQ(kwAppendUnique(reversed, current), 0);
  EXPECT_EQ(reversed.getCount(), 1);
  handles.setCount(0);
  reversed.setCount(0);
  onOld.release();
  onNew.release();
  stale.release();
  obj->release();
}
