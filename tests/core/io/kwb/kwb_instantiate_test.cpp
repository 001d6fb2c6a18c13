#include <gtest/gtest.h>

#include "core/runtime/memory/stream.h"
#include "tests/core/io/kwb/kwb_file_fixture.h"
#include "tests/core/io/loaded_use.h"

namespace Core {
namespace {

// A read makes its objects position by position; a run of one entry (one
// class, one pool) takes the class, refusal and pool once. Every change of
// class or refusal in the middle of a run must be followed, with entries
// shared and unshared, and the lists among the objects are still lists.
TEST_F(KWBFileTest, ObjectsAreMadeInTheClassAndPoolOfTheirEntries) {
  enum Kind { kNode, kList, kRefused };
  struct Made {
    Kind kind;
    bool other;  // made in the Bootstrap pool (here the pool of every id)
  };
  const Made made[] = {{kNode, false}, {kNode, false}, {kNode, true}, {kList, false}, {kRefused, false},
                       {kNode, false}, {kList, true},  {kNode, true}, {kNode, true},  {kRefused, false},
                       {kNode, false}};
  kwMemoryPool* other = kwGetMemoryPool(kwPoolIdBootstrap);
  kwMemoryPool* fallback = kwGetMemoryPool(kwPoolIdDefault);
  for (bool sharing : {false, true}) {
    SCOPED_TRACE(sharing ? "shared entries" : "an entry per object");
    kwObjectDirectory* out = newDirectory();
    int i = 0;
    for (const Made& m : made) {
      kwMemoryPool* pool = m.other ? other : nullptr;
      kwObject* object = nullptr;
      if (m.kind == kNode) {
        auto* node = static_cast<kwKWBTestNode*>(kwKWBTestNode::getClassMetaSafe()->createInstance(pool));
        node->_value = 100 + i;
        object = node;
      } else if (m.kind == kList) {
        auto* list = static_cast<kwIntList*>(kwIntList::getClassMetaSafe()->createInstance(pool));
        list->append(100 + i);
        object = list;
      } else {
        object = kwStream::getClassMetaSafe()->createInstance(nullptr);
      }
      ASSERT_NE(object, nullptr);
      out->addObject(object);
      kwObjectRelease(object);
      ++i;
    }
    ASSERT_EQ(save(out, "host:/made.kwb", {false, sharing}), 0);
    kwObjectRelease(out);

    kwReportCapture capture;
    kwObjectDirectory* in = load("host:/made.kwb");
    ASSERT_NE(in, nullptr);
    // The refused objects are reported and left out; the rest keep order.
    EXPECT_EQ(capture.count(kError), 2);
    EXPECT_EQ(in->getLostObjectCount(), 2);
    int at = 0;
    i = 0;
    for (const Made& m : made) {
      const int value = 100 + i++;
      if (m.kind == kRefused) continue;
      ASSERT_LT(at, in->getObjectCount());
      kwObject* object = in->getObject(at++);
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(object->getMemoryPool(), fallback) << value;
      if (m.kind == kNode) {
        ASSERT_TRUE(object->isOfType(kwKWBTestNode::getClassMetaSafe())) << value;
        EXPECT_EQ(static_cast<kwKWBTestNode*>(object)->_value, value);
      } else {
        ASSERT_TRUE(object->isOfType(kwIntList::getClassMetaSafe())) << value;
        auto* list = static_cast<kwIntList*>(object);
        ASSERT_EQ(list->_count, 1);
        EXPECT_EQ((*list)[0], value);
      }
    }
    EXPECT_EQ(at, in->getObjectCount());
    EXPECT_EQ(kwtestUseLoaded(in), 0);
    kwObjectRelease(in);
  }
}

}  // namespace
}  // namespace Core
