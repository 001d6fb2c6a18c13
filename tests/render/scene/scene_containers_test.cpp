/*
 * Exercises the scene's hash tables, object pool, pointer lists and node-properties field kind
 * through their meta objects. Each test creates an instance, drives it, reads back its state and
 * ends with release, so reference counts can be compared with exact numbers. The registration test
 * depends on order: it first reads class pointers that must still be null, then makes the calls
 * that register those classes.
 */
#include "render/scene/scene_containers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "tests/gfx/gfx_fixture.h"

namespace Sg {
namespace {

class SceneContainers : public Gfx::GfxTest {
 protected:
  // Returns an object with one creation reference, which the caller must give back with release.
  // The cast is unchecked; it holds because the meta object asked for is T's own.
  template <class T>
  static T* make() {
    return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
  }
};

// getClassMetaBase only reads what is registered, while getClassMetaSafe registers on demand. The
// null checks must therefore stay ahead of the first getClassMetaSafe or make.
TEST_F(SceneContainers, ClassesRegisterOnFirstUseWithTheirParents) {
  EXPECT_EQ(kwUnsignedLongRawRefHashTable::getClassMetaBase(), nullptr) << "nothing registered it yet";
  EXPECT_EQ(kwGeometryPool::getClassMetaBase(), nullptr);
  Core::kwMetaObject* table = kwUnsignedLongRawRefHashTable::getClassMetaSafe();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(kwUnsignedLongRawRefHashTable::getClassMetaBase(), table);
  EXPECT_EQ(table->getParent(), Core::kwHashTable::getClassMetaBase());
  auto* pool = make<kwGeometryPool>();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->getMeta(), kwGeometryPool::getClassMetaBase());
  EXPECT_EQ(pool->getMeta()->getParent(), Core::kwPool::getClassMetaBase());
  // The test never asks for kwGeometry itself, so a non-null class here must come from registering
  // or creating the pool.
  EXPECT_NE(kwGeometry::getClassMetaBase(), nullptr) << "the element class registered with the pool";
  pool->release();
  for (Core::kwMetaObject* meta :
       {kwTraversalInstancePool::getClassMetaSafe(), kwTraversalCmdFunctionList::getClassMetaSafe(),
        kwMemoryRefList::getClassMetaSafe(), kwUnsignedIntGroupRefHashTable::getClassMetaSafe(),
        kwTraversalNodePropertiesMetaField::getClassMetaSafe()}) {
    ASSERT_NE(meta, nullptr);
  }
}

TEST_F(SceneContainers, SixtyFourBitKeysAreFreeWhenEveryByteIs0xFAAndZeroIsAnOrdinaryKey) {
  auto* table = make<kwUnsignedLongRawRefHashTable>();
  table->activate(8);
  ASSERT_EQ(table->getCapacity(), 8);
  for (int i = 0; i < table->getCapacity(); ++i) {
    // The key is looked at byte by byte, so the check does not depend on byte order.
    unsigned char bytes[8];
    std::memcpy(bytes, &table->getKeys()[i], 8);
    for (unsigned char b : bytes) ASSERT_EQ(b, 0xFA) << "slot " << i;
    EXPECT_FALSE(table->isValid(i));
  }
  int a = 0, b = 0, c = 0;
  EXPECT_TRUE(table->insert(0ull, &a));
  // As 64 bits this key is 0x00000000FAFAFAFA: the low four bytes match the free pattern, the high
  // four are zero, so it has to be stored like any other key.
  EXPECT_TRUE(table->insert(0xFAFAFAFAull, &b)) << "only all eight bytes mark a free slot";
  EXPECT_TRUE(table->insert(0xFFFFFFFFFFFFFFFFull, &c));
  EXPECT_FALSE(table->insert(0xFAFAFAFAFAFAFAFAull, &c)) << "the free key is refused";
  EXPECT_EQ(table->_hashItemCount, 3);
  void* found = nullptr;
  ASSERT_TRUE(table->lookup(0ull, found));
  EXPECT_EQ(found, &a);
  ASSERT_TRUE(table->lookup(0xFAFAFAFAull, found));
  EXPECT_EQ(found, &b);
  EXPECT_FALSE(table->lookup(0xFAFAFAFAFAFAFAFAull, found));
  EXPECT_EQ(kwUnsignedLongRawRefHashTable::hashKey(0x0123456789ABCDEFull),
            Core::kwHashUInt64(0x0123456789ABCDEFull));
  // Clearing a slot may not hide keys that were placed further along because that slot was taken.
  // The lookup of the all-ones key below guards this.
  EXPECT_TRUE(table->remove(0ull));
  EXPECT_FALSE(table->lookup(0ull, found));
  ASSERT_TRUE(table->lookup(0xFFFFFFFFFFFFFFFFull, found)) << "the probe chain survives the removal";
  EXPECT_EQ(found, &c);
  table->release();
}

TEST_F(SceneContainers, GroupTablesCountTheirGroupsAndFreeSlotsHoldKeyZero) {
  auto* table = make<kwUnsignedIntGroupRefHashTable>();
  table->activate(4);
  auto* group = make<kwGroup>();
  // The temporary smart pointer gives its reference back at the end of the statement, so a refused
  // insert leaves the count at 1. The two inserts that follow bring it to 1 + 2 = 3.
  EXPECT_FALSE(table->insert(0u, Core::kwSmartPointer<kwGroup>(group))) << "0 marks a free slot";
  ASSERT_TRUE(table->insert(7u, Core::kwSmartPointer<kwGroup>(group)));
  ASSERT_TRUE(table->insert(9u, Core::kwSmartPointer<kwGroup>(group)));
  EXPECT_EQ(group->getRefCount(), 3u);
  EXPECT_EQ(kwUnsignedIntGroupRefHashTable::hashKey(7u), Core::kwHashUInt32(7u));
  EXPECT_TRUE(table->remove(7u));
  EXPECT_EQ(group->getRefCount(), 2u);
  table->clear();
  EXPECT_EQ(group->getRefCount(), 1u) << "clearing drops the references";
  for (int i = 0; i < table->getCapacity(); ++i) EXPECT_EQ(table->getValues()[i].get(), nullptr);
  // Refilled so that the table still holds a reference when it is released.
  ASSERT_TRUE(table->insert(3u, Core::kwSmartPointer<kwGroup>(group)));
  table->release();
  EXPECT_EQ(group->getRefCount(), 1u) << "the table's release drops its references";
  group->release();
}

TEST_F(SceneContainers, ObjectPoolsFreeOnlyElementsNothingElseHolds) {
  auto* pool = make<kwGeometryPool>();
  const Core::kwMetaObject* meta = kwGeometry::getClassMetaSafe();
  const unsigned alignment = meta->_requiredAlignment;
  EXPECT_EQ(pool->_elementAlignment, alignment);
  // A size that is a multiple of the alignment keeps neighbouring elements aligned: with alignment
  // 16, an instance of 200 bytes would need 208.
  EXPECT_EQ(pool->_elementSize % alignment, 0u);
  EXPECT_GE(pool->_elementSize, static_cast<unsigned>(meta->getInstanceSize()));
  ASSERT_EQ(pool->setCapacity(4), 0);
  kwGeometry* held = pool->allocate();
  kwGeometry* loose = pool->allocate();
  ASSERT_NE(held, nullptr);
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(held->getMeta(), meta) << "built in place as the element class";
  // The second reference marks this element as in use. It was also allocated first, so the pool
  // has to pass over it to free the other one.
  Core::kwObjectAddRef(held);
  held->setName("held");
  EXPECT_EQ(pool->getAllocatedCount(), 2u);
  // The result is 0 when an element was freed and 1 when none could be.
  EXPECT_EQ(pool->deallocateFirstAvailable(false), 0) << "the element only the pool holds";
  EXPECT_EQ(pool->getAllocatedCount(), 1u);
  EXPECT_EQ(pool->deallocateFirstAvailable(false), 1) << "the other is held elsewhere";
  EXPECT_EQ(pool->getAllocatedCount(), 1u);
  EXPECT_STREQ(held->getName().c_str(), "held");
  // Drops the test's extra reference. Only the pool's own is left, so the next call can free the
  // element.
  held->release();
  EXPECT_EQ(pool->deallocateFirstAvailable(false), 0);
  EXPECT_EQ(pool->getAllocatedCount(), 0u);
  EXPECT_EQ(pool->deallocateFirstAvailable(false), 1) << "nothing is handed out";
  pool->release();
}

TEST_F(SceneContainers, DataListsHoldPlainPointers) {
  auto* commands = make<kwTraversalCmdFunctionList>();
  // A lambda without captures converts to a plain function pointer, which is what the list stores.
  kwTraversalCmdFunction f = [](kwTraversalInstance*, Core::kwStream*) {};
  ASSERT_EQ(commands->append(f), 0);
  ASSERT_EQ(commands->append(nullptr), 0);
  EXPECT_EQ(commands->getCount(), 2);
  EXPECT_EQ((*commands)[0], f);
  commands->release();
  auto* blocks = make<kwMemoryRefList>();
  // A local object, so the list may keep its address but must not free it.
  Core::kwMemory block;
  ASSERT_EQ(blocks->append(&block), 0);
  EXPECT_EQ((*blocks)[0], &block);
  blocks->release();
}

TEST_F(SceneContainers, TheNodePropertiesKindDescribesTheRecordMemberByMember) {
  Core::kwMetaField* generic = kwTraversalNodePropertiesMetaField::getGenericMetaFieldSafe();
  ASSERT_NE(generic, nullptr);
  auto& registered = Core::kwMetaField::getRegisteredMetaFields();
  // Stops here on a negative index, which would otherwise be used on the array below.
  ASSERT_GE(generic->_typeIndex, 0);
  EXPECT_EQ(registered[generic->_typeIndex], generic) << "its type index is its place among the registered kinds";
  auto* kind = static_cast<kwTraversalNodePropertiesMetaField*>(generic);
  EXPECT_EQ(kind->getTypeSize(), static_cast<int>(sizeof(kwTraversalNodeProperties)));
  ASSERT_EQ(kind->getMemberCount(), 4);
  const char* names[] = {"_nodeId", "_parentId", "_traversalPriority", "_cpuFunction"};
  // The expected offsets come from the compiler, so they follow the record's padding on each
  // platform.
  const size_t offsets[] = {offsetof(kwTraversalNodeProperties, _nodeId),
                            offsetof(kwTraversalNodeProperties, _parentId),
                            offsetof(kwTraversalNodeProperties, _traversalPriority),
                            offsetof(kwTraversalNodeProperties, _cpuFunction)};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(kind->getMember(i)->_fieldName.c_str(), names[i]);
    EXPECT_EQ(kind->getMember(i)->_offset, offsets[i]);
  }
  EXPECT_EQ(kind->getMember(3)->_size, sizeof(void*)) << "the function is a pointer-sized value";
}

}  // namespace
}  // namespace Sg
