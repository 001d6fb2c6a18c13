/*
 * Exercises the field kind whose values are kwMemory blocks: resizing, filling, aligning, copying,
 * comparing, and passing through text, raw bytes and the directory. Each test gets a new Blocks
 * object, but the field objects belong to the class and outlive it, so a test that changes the
 * element kind or alignment of _plain must put it back. In text and raw form a block is one
 * number: an entry index from 0 up, -1 for nothing, and -2 or lower for an empty block that
 * remembers its pool.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "tests/core/object/fields/fake_directory.h"
#include "tests/support/object_system_environment.h"
#include "tests/core/object/fields/test_pool.h"

using namespace Core;

namespace {

#define KW_FIELDS_Counter(F) F(_value, kwIntMetaField)
// A minimal counted object for blocks of references; its count shows who holds it, and _value
// shows whether a deep copy took the contents along.
class Counter : public kwObject {
  KW_CLASS(Counter, kwObject, KW_FIELDS_Counter)
  int32_t _value;
};
KW_REGISTER_CLASS(Counter, KW_FIELDS_Counter)

#define KW_FIELDS_Blocks(F)                                                \
  F(_ints, kwMemoryRefMetaField, kwElementsOf<kwIntMetaField>(), kwDestruct()) \
  F(_objects, kwMemoryRefMetaField, kwElementsOf<kwObjectRefMetaField>(), kwDestruct()) \
  F(_plain, kwMemoryRefMetaField, kwDestruct())
class Blocks : public kwObject {
  // The first two fields have a fixed element kind, while _plain has none until a test sets one.
  // The shrinking test relies on a dying Blocks giving up the references in _objects.
  KW_CLASS(Blocks, kwObject, KW_FIELDS_Blocks)
  kwMemory _ints;
  kwMemory _objects;
  kwMemory _plain;
};
KW_REGISTER_CLASS(Blocks, KW_FIELDS_Blocks)

kwMemoryRefMetaField* field(kwMetaField* cell) { return static_cast<kwMemoryRefMetaField*>(cell); }
// Fetches the pointer anew on each call, because a resize may move the block.
int32_t* ints(Blocks* b) { return static_cast<int32_t*>(b->_ints.getData()); }

class MemoryRefKind : public ::testing::Test {
 protected:
  void SetUp() override {
    Blocks::getClassMetaSafe();
    blocks = Blocks::instantiateFromPool(pool());
    ASSERT_NE(blocks, nullptr);
  }
  // Releases whatever blocks points to at the end, so a test that releases it early has to put a
  // new object in its place.
  void TearDown() override { blocks->release(); }
  Blocks* blocks = nullptr;
};

TEST_F(MemoryRefKind, ResizeKeepsContentsAndZeroesNewElements) {
  kwMemoryRefMetaField* f = field(Blocks::_intsMetaField);
  // The size is given in elements, not bytes, and 0 means success: four ints make 16 bytes.
  ASSERT_EQ(f->resizeMemory(blocks, 4, pool()), 0);
  EXPECT_EQ(blocks->_ints.getSize(), 16u);
  EXPECT_EQ(blocks->_ints.getAlignment(), 4u);
  for (int i = 0; i < 4; ++i) ints(blocks)[i] = i + 1;

  // Growing from 4 to 10 elements keeps the values 1 to 4 and must clear the other six, which
  // fresh pool memory need not be.
  ASSERT_EQ(f->resizeMemory(blocks, 10, pool()), 0);
  EXPECT_EQ(blocks->_ints.getSize(), 40u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ints(blocks)[i], i + 1);
  for (int i = 4; i < 10; ++i) EXPECT_EQ(ints(blocks)[i], 0);

  ASSERT_EQ(f->resizeMemory(blocks, 2, pool()), 0);
  EXPECT_EQ(blocks->_ints.getSize(), 8u);
  EXPECT_EQ(ints(blocks)[1], 2);
  // Asking for the count the block already has must leave it where it is, so pointers into it stay
  // good.
  void* data = blocks->_ints.getData();
  EXPECT_EQ(f->resizeMemory(blocks, 2, pool()), 0);
  EXPECT_EQ(blocks->_ints.getData(), data);

  // fillMemory writes no further than the block holds.
  const int32_t seven = 7;
  // A hundred elements are asked for, but the block holds 8 bytes, so two ints are written.
  EXPECT_EQ(f->fillMemory(blocks, &seven, 100), 0);
  EXPECT_EQ(ints(blocks)[0], 7);
  EXPECT_EQ(ints(blocks)[1], 7);
  EXPECT_EQ(field(Blocks::_plainMetaField)->fillMemory(blocks, &seven, 1), 1);  // no element kind
}

TEST_F(MemoryRefKind, GrowthTakesTheElementDefaultExceptForReferences) {
  kwMemoryRefMetaField* f = field(Blocks::_plainMetaField);
  // A separate kind instance carries the default, since setting it on the generic prototype would
  // change an object shared with other fields.
  auto* oneAndAHalf = static_cast<kwFloatMetaField*>(kwFloatMetaField::getClassMetaSafe()->createInstance(pool()));
  oneAndAHalf->setDefault(1.5f);
  f->setElementKind(oneAndAHalf);
  ASSERT_EQ(f->resizeMemory(blocks, 3, pool()), 0);
  const auto* floats = static_cast<const float*>(blocks->_plain.getData());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(floats[i], 1.5f);
  // The floats have to go before the element kind changes, or their bits would be taken for object
  // pointers.
  blocks->_plain.release();

  // A reference kind grows with zeros even with a default.
  auto* refs = static_cast<kwObjectRefMetaField*>(kwObjectRefMetaField::getClassMetaSafe()->createInstance(pool()));
  Counter* fallback = Counter::instantiateFromPool(pool());
  refs->setDefault(static_cast<kwObject*>(fallback));
  f->setElementKind(refs);
  f->_refCounted = false;
  ASSERT_EQ(f->resizeMemory(blocks, 2, pool()), 0);
  const auto* pointers = static_cast<kwObject* const*>(blocks->_plain.getData());
  EXPECT_EQ(pointers[0], nullptr);
  EXPECT_EQ(pointers[1], nullptr);
  blocks->_plain.release();
  // The field is shared by all Blocks objects, so the borrowed kind is taken out of it before that
  // kind is released.
  f->setElementKind(nullptr);
  f->_refCounted = true;
  refs->release();
  fallback->release();
  oneAndAHalf->release();
}

// Every counter starts with the test's own reference and gets a second one for the block.
// Shrinking from 8 to 3 must leave counters 0 to 2 at two references and bring 3 to 7 down to one.
TEST_F(MemoryRefKind, ShrinkingReleasesExactlyTheDroppedReferences) {
  kwMemoryRefMetaField* f = field(Blocks::_objectsMetaField);
  ASSERT_EQ(f->resizeMemory(blocks, 8, pool()), 0);
  Counter* counters[8];
  auto** slots = static_cast<kwObject**>(blocks->_objects.getData());
  for (int i = 0; i < 8; ++i) {
    counters[i] = Counter::instantiateFromPool(pool());
    // Storing a raw pointer in a slot counts nothing, so the reference is added by hand. Without
    // it the shrink would take the test's own reference and destroy the counters before they are
    // checked.
    kwObjectAddRef(counters[i]);  // the block's reference
    slots[i] = counters[i];
  }
  ASSERT_EQ(f->resizeMemory(blocks, 3, pool()), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(counters[i]->getRefCount(), i < 3 ? 2u : 1u) << i;

  // Destruction gives up the remaining three.
  blocks->release();
  // Gives TearDown an object to release; the checks below then find only the test's own reference
  // on each counter.
  blocks = Blocks::instantiateFromPool(pool());
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(counters[i]->getRefCount(), 1u) << i;
    counters[i]->release();
  }
}

TEST_F(MemoryRefKind, AlignmentFromTheFieldOrTheElementKind) {
  kwMemoryRefMetaField* f = field(Blocks::_plainMetaField);
  f->setElementKind(kwIntMetaField::getGenericMetaFieldSafe());
  // An alignment set on the field wins over the 4 that the int kind would ask for.
  f->_memTypeAlignment = 16;
  ASSERT_EQ(f->resizeMemory(blocks, 3, pool()), 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks->_plain.getData()) % 16, 0u);
  EXPECT_EQ(blocks->_plain.getAlignment(), 16u);
  blocks->_plain.release();
  // Here -1 means not set: resolveAlignment then takes the alignment of the element kind, 4 for
  // ints, and stores it in the field.
  f->_memTypeAlignment = -1;
  EXPECT_EQ(f->resolveAlignment(), 4);
  EXPECT_EQ(f->_memTypeAlignment, 4);
  // The stored 4 has to be cleared again, or later tests would find an alignment already set on
  // _plain.
  f->_memTypeAlignment = -1;
  f->setElementKind(nullptr);
}

// A clone gets its own block with the same pointers, each counted once more, while a deep copy
// also duplicates the objects. The three comparisons differ to match: isEqual1 tells the clone
// from its source, isEqual3 accepts equal pointers in separate blocks, and isEqual2 accepts
// separate objects with equal contents.
TEST_F(MemoryRefKind, CopiesMakeOwnBlocksAndDeepCopyTheElements) {
  kwMemoryRefMetaField* f = field(Blocks::_objectsMetaField);
  ASSERT_EQ(f->resizeMemory(blocks, 2, pool()), 0);
  Counter* counter = Counter::instantiateFromPool(pool());
  counter->_value = 42;
  // The second slot stays null from the resize, so the copies also have to cope with an empty
  // reference.
  static_cast<kwObject**>(blocks->_objects.getData())[0] = counter;  // the block takes the creation reference

  Blocks* clone = Blocks::instantiateFromPool(pool());
  f->copyValueClone(clone, blocks);
  ASSERT_NE(clone->_objects.getData(), blocks->_objects.getData());
  EXPECT_EQ(static_cast<kwObject**>(clone->_objects.getData())[0], counter);
  EXPECT_EQ(counter->getRefCount(), 2u);
  EXPECT_TRUE(f->isEqual1(blocks, blocks));
  EXPECT_FALSE(f->isEqual1(clone, blocks));
  EXPECT_TRUE(f->isEqual3(clone, blocks));

  Blocks* deep = Blocks::instantiateFromPool(pool());
  f->copyValueDeep(deep, blocks);
  auto* copied = static_cast<Counter*>(static_cast<kwObject**>(deep->_objects.getData())[0]);
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, counter);
  EXPECT_EQ(copied->_value, 42);
  // Still two, for the source and the clone: the deep copy holds a new Counter and adds nothing to
  // this one.
  EXPECT_EQ(counter->getRefCount(), 2u);
  EXPECT_TRUE(f->isEqual2(deep, blocks));  // elements compare as objects
  deep->release();
  clone->release();
  // The last reference belongs to the block in blocks and goes in TearDown, so the test must not
  // release counter itself.
  EXPECT_EQ(counter->getRefCount(), 1u);
}

TEST_F(MemoryRefKind, TextFormLinesAndParsingWithTheDirectory) {
  kwtest::FakeDirectory directory;
  // The storage is aligned to 16 because the first entry claims that alignment and the block read
  // back takes it over.
  alignas(16) static int32_t first[2] = {1, 2};
  alignas(16) static int32_t second[3] = {3, 4, 5};
  kwMemory entered[3];
  entered[0].setRaw(8, first);
  // The third block is left empty and without a pool, which prints as -1.
  entered[1].setRaw(12, second);
  ASSERT_EQ(directory.addMemoryEntry(nullptr, nullptr, &entered[0], kwIntMetaField::getGenericMetaFieldSafe(), 16,
                                     nullptr, true), 0);
  ASSERT_EQ(directory.addMemoryEntry(nullptr, nullptr, &entered[1], kwIntMetaField::getGenericMetaFieldSafe(), 4,
                                     nullptr, true), 1);
  kwMetaField* kind = kwMemoryRefMetaField::getGenericMetaFieldSafe();

  kwStringRef text;
  // With -1 the label is padded to nine characters, whereas the later call with 1 prints "p" with
  // no padding. Several blocks share an outer pair of braces that a single block does not get.
  kind->arrayToString(text, entered, 3, directory.handle(), "data", -1);
  EXPECT_STREQ(text.c_str(),
               "data     {{ Reference[ 0 ] }\n"
               "data     { Reference[ 1 ] }\n"
               "data     { Reference[ -1 ] }}\n");
  kwStringRef one;
  kind->arrayToString(one, &entered[1], 1, directory.handle(), "data", -1);
  EXPECT_STREQ(one.c_str(), "data     { Reference[ 1 ] }\n");

  kwMemory back[3];
  // Parsing stops right after the last number, and the remaining " ] }}" with its line break makes
  // the 6 characters.
  EXPECT_EQ(kind->parseArray(text.c_str(), back, 3, directory.handle()), static_cast<int>(std::strlen(text.c_str())) - 6);  // up to the last number
  EXPECT_EQ(back[0].getData(), first);
  EXPECT_EQ(back[0].getSize(), 8u);
  EXPECT_EQ(back[0].getAlignment(), 16u);
  EXPECT_EQ(back[1].getData(), second);
  EXPECT_EQ(back[1].getSize(), 12u);
  EXPECT_FALSE(back[2].hasData());
  EXPECT_EQ(back[2].getMemoryPool(), nullptr);

  // An empty block of a pool prints and parses as -2 - the pool's position.
  const kwMemory bound(pool(), 4);
  kwStringRef pooled;
  // Printing asks the directory for the pool's position, which enters the pool at 0, and -2 - 0 is
  // -2. Parsing finds the pool again only because the same directory is used.
  kind->arrayToString(pooled, &bound, 1, directory.handle(), "p", 1);
  EXPECT_STREQ(pooled.c_str(), "p{ Reference[ -2 ] }\n");
  kwMemory parsed;
  kind->parseArray(pooled.c_str(), &parsed, 1, directory.handle());
  EXPECT_FALSE(parsed.hasData());
  EXPECT_EQ(parsed.getMemoryPool(), pool());

  // An index that names an object entry (a damaged file) gives no block.
  static int32_t object[4];
  const int objectEntry = directory.addObject(object);
  kwMemory damaged;
  // The index, 2 after two memory entries, can be passed by address because an unswapped raw value
  // is simply a 32-bit integer.
  kind->readRawFieldMem(&damaged, &objectEntry, directory.handle(), 0);
  EXPECT_FALSE(damaged.hasData());

  // Without a directory every value is an empty block without pool.
  kwMemory none[3];
  // Starting with a pool shows that parsing clears the old value and does not merely leave it
  // alone.
  none[0] = bound;
  kind->parseArray(text.c_str(), none, 3, nullptr);
  EXPECT_EQ(none[0].getMemoryPool(), nullptr);
}

TEST_F(MemoryRefKind, BlocksEnterTheDirectoryAsMemoryEntries) {
  kwtest::FakeDirectory directory;
  kwMemoryRefMetaField* f = field(Blocks::_intsMetaField);
  ASSERT_EQ(f->resizeMemory(blocks, 3, pool()), 0);
  // The result is the new entry's index. Three ints give 12 bytes, and the element kind and
  // alignment come from the field.
  EXPECT_EQ(f->addValueToDirectory(&blocks->_ints, directory.handle()), 0);
  ASSERT_EQ(directory.entries.size(), 1u);
  EXPECT_EQ(directory.entries[0].ref, blocks->_ints.getData());
  EXPECT_EQ(directory.entries[0].size, 12);
  EXPECT_EQ(directory.entries[0].elementKind, kwIntMetaField::getGenericMetaFieldSafe());
  EXPECT_EQ(directory.entries[0].alignment, 4);
  EXPECT_EQ(f->addValueToDirectory(&blocks->_ints, directory.handle()), -1);  // already there

  // The raw form then names the entry, and reading it back gives the block
  // (a file never changes the field's element kind).
  uint8_t raw[4];
  EXPECT_EQ(f->writeRawFieldMem(&blocks->_ints, raw, directory.handle(), 0), 4);
  int32_t n;
  std::memcpy(&n, raw, 4);
  EXPECT_EQ(n, 0);
  kwMemoryRefMetaField* plain = field(Blocks::_plainMetaField);
  kwMemory read;
  // Reads through a field without an element kind, although the entry itself is recorded as ints.
  plain->readRawFieldMem(&read, raw, directory.handle(), 0);
  EXPECT_EQ(read.getData(), blocks->_ints.getData());
  EXPECT_EQ(plain->_memType, nullptr);

  // A block of blocks: the outer block, then each element's own block.
  kwMemoryRefMetaField* kind = static_cast<kwMemoryRefMetaField*>(kwMemoryRefMetaField::getGenericMetaFieldSafe());
  static int32_t inner[4];
  // The second element stays empty and so adds no entry.
  kwMemory elements[2];
  elements[0].setRaw(16, inner);
  kwMemory outer;
  outer.setRaw(sizeof(elements), elements);
  // Entry 0 is already the ints block, so the outer block becomes 1, which is the result, and the
  // inner one becomes 2.
  EXPECT_EQ(kind->addMemoryToDirectory(directory.handle(), f, &outer, &outer, 4, true), 1);
  ASSERT_EQ(directory.entries.size(), 3u);
  EXPECT_EQ(directory.entries[2].ref, inner);
}

// Each size is the size of one block times _num: 2 × 16 = 32 in the first check, and 2 × 4 = 8 for
// the raw form, one number per block.
TEST(MemoryRefArrayKind, SizesCoverEveryBlock) {
  auto* pair = static_cast<kwMemoryRefArrayMetaField*>(kwMemoryRefArrayMetaField::getClassMetaSafe()->createInstance(pool()));
  ASSERT_NE(pair, nullptr);
  pair->_num = 2;
  EXPECT_EQ(pair->getPlatformTypeSize(3), 32);  // pointer size 8
  EXPECT_EQ(pair->getPlatformElementSize(3), 16);
  EXPECT_EQ(pair->getPlatformTypeSize(4), 16);
  EXPECT_EQ(pair->getTypeSize(), static_cast<int>(2 * sizeof(kwMemory)));
  EXPECT_EQ(pair->getRawSize(), 8);
  pair->release();
}

}  // namespace
