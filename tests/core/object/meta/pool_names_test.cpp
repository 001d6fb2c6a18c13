/*
 * Checks which memory pool an object or a field's storage comes from when the class or the field
 * names a pool. A helper frame binds a heap pool to the name "Level"; while it stands, Leaf
 * instances and the values of Holder's fields land there, and without it they fall back to the
 * default pool. An explicit pool, the creation forms ending in Default and the same-pool copy do
 * not follow the name. Objects placed in the named pool must be gone before the frame's destructor
 * deactivates it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "core/object/containers/smart_pointer.h"
#include "core/object/containers/vector.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/heap_memory_pool.h"
#include "core/runtime/memory/memory_context.h"
#include "tests/support/object_system_environment.h"

KW_OBJECT_SYSTEM_ENVIRONMENT();

using namespace Core;

namespace {

// Instances of Leaf go to the pool named "Level".
class Leaf : public kwObject {
  KW_CLASS(Leaf, kwObject, KW_NO_FIELDS)
};
class Plain : public kwObject {
  KW_CLASS(Plain, kwObject, KW_NO_FIELDS)
};

// Every field that allocates takes its values from the pool named "Level".
#define KW_FIELDS_Holder(F)                                                                        \
  F(_block, kwMemoryRefMetaField, kwElementsOf<kwIntMetaField>(), kwDestruct(), kwFieldPool{"Level"}) \
  F(_ints, kwVectorMetaField, kwVectorOf<kwIntMetaField>(), kwFieldPool{"Level"})                    \
  F(_made, kwObjectRefMetaField, kwRefersTo<Plain>(), kwConstruct(), kwFieldPool{"Level"})

class Holder : public kwObject {
  KW_CLASS(Holder, kwObject, KW_FIELDS_Holder)
 public:
  kwMemory _block;
  kwVector<int32_t> _ints;
  // A raw pointer that the field fills when the holder is created and gives back when it goes, so
  // the tests never release it themselves.
  Plain* _made;
};

}  // namespace

KW_REGISTER_CLASS(Leaf, KW_NO_FIELDS, kwInstancePool{"Level"})
KW_REGISTER_CLASS(Plain, KW_NO_FIELDS)
KW_REGISTER_CLASS(Holder, KW_FIELDS_Holder)

namespace {

// A heap pool bound to id 44 under the name "Level" in a frame of its own.
class NamedPoolFrame {
 public:
  // The order matters: the pool needs its memory before it is activated, and the name is bound
  // after the push so that it belongs to the new frame and disappears with it.
  NamedPoolFrame() {
    pool.setMemory(words.get(), kBytes);
    EXPECT_EQ(pool.activate(), 0);
    kwMemoryContext* context = kwMemoryContext::get();
    kwMemoryPoolFrame* frame = nullptr;
    EXPECT_EQ(context->createMemoryPoolFrame(&frame, ObjectSystemEnvironment::pool, 0), 0);
    EXPECT_EQ(context->pushMemoryPoolFrame(frame), 0);
    // Drops the creation reference only; the pushed frame stays in use until the destructor pops
    // it.
    kwObjectRelease(frame);
    EXPECT_EQ(context->bindPoolInCurrentThread(44, &pool, "Level", -1), 0);
  }
  ~NamedPoolFrame() {
    // The name goes first, so nothing can look up the pool once it is deactivated.
    kwMemoryContext::get()->popMemoryPoolFrame();
    pool.deactivate();
  }

  static constexpr size_t kBytes = 64 * 1024;
  // Declared before the pool and therefore destroyed after it, so the pool's memory outlasts the
  // pool. 64 * 1024 / 8 gives 8192 zeroed words, which also keeps the block aligned for 64-bit
  // values.
  std::unique_ptr<uint64_t[]> words{new uint64_t[kBytes / 8]()};
  kwHeapMemoryPool pool;
};

kwMemoryPool* defaultPool() { return kwGetMemoryPool(kwPoolIdDefault); }

}  // namespace

TEST(PoolNames, ClassPoolNameChoosesThePoolOfInstances) {
  NamedPoolFrame level;
  EXPECT_EQ(kwFindMemoryPoolByName("Level"), &level.pool);
  EXPECT_EQ(kwFindMemoryPoolByName("Default"), defaultPool());
  EXPECT_EQ(kwFindMemoryPoolByName("NoSuchPool"), nullptr);

  // A null pool leaves the choice to the class's pool name.
  kwObject* plain = Leaf::getClassMetaSafe()->createInstance(nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->getMemoryPool(), &level.pool);

  kwSmartPointer<kwObject> named, byDefault, byName, byNameDefault, none;
  Leaf::getClassMetaSafe()->createInstanceRef(named, nullptr);
  Leaf::getClassMetaSafe()->createInstanceRefDefault(byDefault);
  kwCreateObjectByName(byName, "Leaf", nullptr);
  kwCreateObjectByNameDefault(byNameDefault, "Leaf");
  // Fills the pointer so that the failed creation below has something to reset; an empty result
  // then shows that an unknown class clears the target instead of leaving the old object in it.
  none = plain;
  kwCreateObjectByName(none, "NoSuchClass", nullptr);
  ASSERT_TRUE(named && byDefault && byName && byNameDefault);
  EXPECT_EQ(named->getMemoryPool(), &level.pool);
  EXPECT_EQ(byName->getMemoryPool(), &level.pool);
  EXPECT_EQ(byDefault->getMemoryPool(), defaultPool());  // the pool name is not consulted
  EXPECT_EQ(byNameDefault->getMemoryPool(), defaultPool());
  EXPECT_EQ(named->getRefCount(), 1u);  // the creation reference went to the smart pointer
  EXPECT_FALSE(none);

  // Copies: a null pool takes the class's pool name, the same-pool form the
  // source's pool.
  kwSmartPointer<kwObject> copy, samePool;
  byDefault->cloneIntoRef(copy, nullptr, 1);
  byDefault->cloneIntoRefSamePool(samePool, 1);
  ASSERT_TRUE(copy && samePool);
  EXPECT_EQ(copy->getMemoryPool(), &level.pool);
  EXPECT_EQ(samePool->getMemoryPool(), defaultPool());
  EXPECT_EQ(copy->getRefCount(), 1u);
  // Gives back the raw creation reference while the frame still stands. The smart pointers are
  // declared after it, so they too let go before it ends.
  plain->release();
}

TEST(PoolNames, FieldPoolNamesChooseThePoolOfValues) {
  NamedPoolFrame level;
  // The holder gets an explicit pool other than "Level", which separates where the object lives
  // from where its field values go.
  auto* holder = static_cast<Holder*>(Holder::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->getMemoryPool(), ObjectSystemEnvironment::pool);
  ASSERT_NE(holder->_made, nullptr);
  EXPECT_EQ(holder->_made->getMemoryPool(), &level.pool);
  EXPECT_EQ(holder->_block.getMemoryPool(), &level.pool);
  ASSERT_EQ(holder->_block.allocate(64, holder->_block.getMemoryPool()), 0);
  // Looks at the address itself, so it proves where the bytes lie and not just which pool the
  // block reports.
  EXPECT_TRUE(level.pool.contains(holder->_block.getData()));
  holder->_ints.append(7);
  ASSERT_EQ(holder->_ints.getCount(), 1);
  EXPECT_TRUE(level.pool.contains(holder->_ints.getData()));
  holder->release();
  // The made object, the block and the vector's storage all came from this pool, so zero means
  // that the holder's release returned all three.
  EXPECT_EQ(level.pool._blocksAllocated, 0u);
}

TEST(PoolNames, UnknownPoolNameFallsBackToTheDefaultPool) {
  // No frame names "Level" here.
  kwObject* leaf = Leaf::getClassMetaSafe()->createInstance(nullptr);
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->getMemoryPool(), defaultPool());
  leaf->release();
  auto* holder = static_cast<Holder*>(Holder::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->_made->getMemoryPool(), ObjectSystemEnvironment::pool);
  holder->release();
}
