/*
 * Tests the vector field kinds on a small reflected class holding a vector of ints, a vector of
 * counted object references and an array of two vectors. The fixture makes two such objects, and
 * data moves between them as text, by shared or deep copy, and by comparison. The raw tests go
 * through a fake directory: a vector's block is entered there first, the write then stores a
 * reference to that entry with the element count, and the read turns the reference back into the
 * block. Entering the block must therefore come before writing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/object/containers/vector.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "tests/core/object/fields/fake_directory.h"
#include "tests/support/object_system_environment.h"
#include "tests/core/object/fields/test_pool.h"

using namespace Core;

namespace {

// The same list goes to KW_CLASS and to KW_REGISTER_CLASS, so a field is added in one place. Its
// names must match the members declared in the class.
#define KW_FIELDS_Item(F) F(_value, kwIntMetaField)
class Item : public kwObject {
  KW_CLASS(Item, kwObject, KW_FIELDS_Item)
  int32_t _value;
};
KW_REGISTER_CLASS(Item, KW_FIELDS_Item)

#define KW_FIELDS_Vectors(F)                          \
  F(_ints, kwVectorMetaField, kwVectorOf<kwIntMetaField>()) \
  F(_items, kwVectorMetaField, kwVectorOfRefsTo<Item>())    \
  F(_pair, kwVectorArrayMetaField, kwNum{2}, kwVectorOf<kwIntMetaField>())
class Vectors : public kwObject {
  KW_CLASS(Vectors, kwObject, KW_FIELDS_Vectors)
  kwVector<int32_t> _ints;
  // The member itself does not know its element type; only the field settings say that it holds
  // Item references. Tests that touch the elements cast it to kwVector<Item*> first.
  kwVectorBase _items;
  kwVectorBase _pair[2];
};
KW_REGISTER_CLASS(Vectors, KW_FIELDS_Vectors)

kwVectorMetaField* intsField() { return static_cast<kwVectorMetaField*>(Vectors::_intsMetaField); }
// The cast relies on the field list naming kwVectorMetaField for this member.
kwVectorMetaField* itemsField() { return static_cast<kwVectorMetaField*>(Vectors::_itemsMetaField); }

class VectorKind : public ::testing::Test {
 protected:
  void SetUp() override {
    Vectors::getClassMetaSafe();
    a = Vectors::instantiateFromPool(pool());
    b = Vectors::instantiateFromPool(pool());
  }
  void TearDown() override {
    a->release();
    b->release();
  }
  Vectors* a = nullptr;
  Vectors* b = nullptr;
};

TEST_F(VectorKind, TextIsSemicolonSeparatedAndParsesWithBlanks) {
  a->_ints.append(1);
  a->_ints.append(2);
  a->_ints.append(3);
  kwStringRef text;
  intsField()->getFieldString(text, a, nullptr);
  EXPECT_STREQ(text.c_str(), "1;2;3");

  const char* spaced = "  1 ;  2;3  ";
  // The blanks at both ends count as consumed, so the result is the full length of the text.
  EXPECT_EQ(intsField()->setFieldFromString(b, spaced, nullptr), static_cast<int>(std::strlen(spaced)));
  ASSERT_EQ(b->_ints.getCount(), 3);
  EXPECT_EQ(b->_ints[0], 1);
  EXPECT_EQ(b->_ints[2], 3);

  // Empty text is a valid empty vector: it consumes nothing but removes the three elements parsed
  // before.
  EXPECT_EQ(intsField()->setFieldFromString(b, "", nullptr), 0);
  EXPECT_EQ(b->_ints.getCount(), 0);
  // A failed element stops the parse and is dropped.
  intsField()->setFieldFromString(b, "4;x;5", nullptr);
  ASSERT_EQ(b->_ints.getCount(), 1);
  EXPECT_EQ(b->_ints[0], 4);
}

TEST_F(VectorKind, RawFormIsTheBlockReferenceThenTheCount) {
  kwtest::FakeDirectory directory;
  for (int i = 1; i <= 3; ++i) a->_ints.append(i * 10);
  // Has to run before the block is entered in the directory, so that the entry describes the
  // trimmed block of 3 * 4 = 12 bytes and no spare capacity.
  intsField()->preWrite(a);
  EXPECT_EQ(a->_ints.getMemory().getSize(), 12u);  // trimmed to the used elements
  EXPECT_EQ(intsField()->getRawSize(), 8);
  EXPECT_EQ(intsField()->addValueToDirectory(&a->_ints, directory.handle()), 0);
  ASSERT_EQ(directory.entries.size(), 1u);
  EXPECT_EQ(directory.entries[0].elementKind, kwIntMetaField::getGenericMetaFieldSafe());
  EXPECT_TRUE(directory.entries[0].counted);

  for (int swap : {0, 1}) {
    SCOPED_TRACE(swap);
    uint8_t raw[8];
    EXPECT_EQ(intsField()->writeRawFieldMem(&a->_ints, raw, directory.handle(), swap), 8);
    uint32_t words[2];
    std::memcpy(words, raw, 8);
    EXPECT_EQ(words[0], 0u);  // entry 0 in either byte order
    EXPECT_EQ(words[1], swap ? 0x03000000u : 3u);
    kwVectorBase back;
    EXPECT_EQ(intsField()->readRawFieldMem(&back, raw, directory.handle(), swap), 8);
    EXPECT_EQ(back.getCount(), 3);
    // The vector read back points at the block the directory holds; the elements are not copied.
    EXPECT_EQ(back.getMemory().getData(), a->_ints.getMemory().getData());
  }

  // A count beyond the block read keeps only what the block holds.
  uint8_t bad[8];
  // Refers to entry 0 but claims 1000 elements. The block has 12 bytes, so the count is cut to 12
  // / 4 = 3.
  const int32_t words[2] = {0, 1000};
  std::memcpy(bad, words, 8);
  kwVectorBase clipped;
  intsField()->readRawFieldMem(&clipped, bad, directory.handle(), 0);
  EXPECT_EQ(clipped.getCount(), 3);
}

TEST_F(VectorKind, CompareCopiesAndCountedElements) {
  a->_ints.append(1);
  a->_ints.append(2);
  for (int i = 0; i < 5; ++i) b->_ints.append(i);
  // The difference in counts decides, 2 - 5 = -3, before elements are looked at; the first
  // elements, 1 and 0, would have ordered the vectors the other way.
  EXPECT_EQ(intsField()->compare(a, b), -3);

  auto* items = reinterpret_cast<kwVector<Item*>*>(&a->_items);
  Item* one = Item::instantiateFromPool(pool());
  one->_value = 9;
  items->append(one);  // the vector counts its elements: it takes the reference
  itemsField()->copyValueShared(b, a);
  // One reference is held by the vector of a and one by the vector of b; this test keeps none of
  // its own.
  EXPECT_EQ(one->getRefCount(), 2u);
  EXPECT_TRUE(itemsField()->isEqual3(b, a));  // the same objects in an own block

  Vectors* deep = Vectors::instantiateFromPool(pool());
  itemsField()->copyValueDeep(deep, a);
  auto* copied = reinterpret_cast<kwVector<Item*>*>(&deep->_items);
  ASSERT_EQ(copied->getCount(), 1);
  // The deep copy clones the element, so the vectors hold different objects with equal contents.
  // isEqual2 accepts that and isEqual1 does not.
  EXPECT_NE((*copied)[0], one);
  EXPECT_EQ((*copied)[0]->_value, 9);
  EXPECT_TRUE(itemsField()->isEqual2(deep, a));
  EXPECT_FALSE(itemsField()->isEqual1(deep, a));
  deep->release();
  // Releasing the deep copy drops only its clone; the original is still held by a and b until
  // TearDown.
  EXPECT_EQ(one->getRefCount(), 2u);
}

TEST_F(VectorKind, ArrayKindWorksOnEveryVector) {
  auto* pair = static_cast<kwVectorMetaField*>(Vectors::_pairMetaField);
  EXPECT_EQ(pair->getTypeSize(), static_cast<int>(2 * sizeof(kwVectorBase)));
  // Two vectors of 12 bytes on this platform; the raw form below needs only a reference and a
  // count for each, 2 * 8 = 16.
  EXPECT_EQ(pair->getPlatformTypeSize(4), 24);
  EXPECT_EQ(pair->getRawSize(), 16);
  // Only the second vector gets an element, so the output shows an empty and a filled one side by
  // side.
  auto* second = reinterpret_cast<kwVector<int32_t>*>(&a->_pair[1]);
  second->append(5);
  kwtest::FakeDirectory directory;
  pair->addValueToDirectory(a->_pair, directory.handle());
  uint8_t raw[16];
  EXPECT_EQ(pair->writeRawFieldMem(a->_pair, raw, directory.handle(), 0), 16);
  int32_t words[4];
  std::memcpy(words, raw, 16);
  EXPECT_EQ(words[0], -2);  // an empty block of the first pool of the list
  EXPECT_EQ(words[1], 0);
  // The filled vector is entry 0, since the empty one made no entry; its count of 1 follows.
  EXPECT_EQ(words[2], 0);
  EXPECT_EQ(words[3], 1);
}

}  // namespace
