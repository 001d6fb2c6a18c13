/*
 * Checks how script arrays size, type, fill and release their items. The tests hand
 * DotNetArray::create a DotNetData that receives the new array, then look at the members through
 * the returned raw pointer. That DotNetData holds the creation reference, so an inner scope ends
 * the array's life and the items' counts can be compared afterwards. Ownership depends on the item
 * kind: object items are value slots that take references of their own, while raw string items are
 * taken over together with the reference the caller passes in.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/runtime/text/string_ref.h"
#include "script/vm/dotnet_array.h"
#include "script/vm/dotnet_data.h"
#include "tests/script/vm/script_test_support.h"

namespace {

using namespace DotNet;
using kwtest::countOf;

class ScriptArray : public kwtest::ScriptTest {};

TEST_F(ScriptArray, ItemSizesFollowTheItemType) {
  struct Row {
    uint32_t item;
    int size;
  };
  // A char item is four bytes wide, like an int, while I2 and U2 items take two. Items that are
  // arrays themselves are kept in whole DotNetData slots, as objects are.
  const Row rows[] = {{kElementTypeBoolean, 1},
                      {kElementTypeI1, 1},
                      {kElementTypeU1, 1},
                      {kElementTypeI2, 2},
                      {kElementTypeU2, 2},
                      {kElementTypeChar, 4},
                      {kElementTypeI4, 4},
                      {kElementTypeR4, 4},
                      {kElementTypeString, static_cast<int>(sizeof(const char*))},
                      {kElementTypeObject, static_cast<int>(sizeof(DotNetData))},
                      {kElementTypeI4 | kIsSimple | kIsArray, static_cast<int>(sizeof(DotNetData))}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.item);
    EXPECT_EQ(DotNetArray::itemSizeOf(row.item), row.size);
    DotNetData out;
    // Object items are passed without kIsSimple; the other rows get the flag, which changes
    // nothing for the last one since its word already has it.
    DotNetArray* array = DotNetArray::create(out, 2, nullptr, row.item | (row.item == kElementTypeObject ? 0 : kIsSimple), nullptr);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->_itemSize, row.size);
    EXPECT_EQ(array->_count, 2);
    EXPECT_TRUE(array->_cleanup);
  }
}

TEST_F(ScriptArray, CreateTypesTheValueAndHoldsTheCreationReference) {
  const int32_t initial[3] = {4, 5, 6};
  DotNetData out;
  DotNetArray* array = DotNetArray::create(out, 3, nullptr, kElementTypeI4 | kIsSimple, initial);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(out.getType()._meta, nullptr);
  EXPECT_EQ(out.getType()._flags, kElementTypeI4 | kIsSimple | kIsArray);
  EXPECT_EQ(out.getRepresentation(), kCountedObject);
  EXPECT_EQ(out.getObject(), array);
  // The count is one although both out and array point at the object: the returned pointer is
  // borrowed and must not be released.
  EXPECT_EQ(countOf(array), 1u);
  EXPECT_EQ(std::memcmp(array->_data, initial, sizeof(initial)), 0);

  DotNetData zeros;
  DotNetArray* zeroed = DotNetArray::create(zeros, 2, nullptr, kElementTypeU2 | kIsSimple, nullptr);
  EXPECT_EQ(static_cast<uint16_t*>(zeroed->_data)[1], 0);

  // Count 0: no items, still a valid array.
  DotNetData empty;
  DotNetArray* none = DotNetArray::create(empty, 0, nullptr, kElementTypeI4 | kIsSimple, nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->_count, 0);
  EXPECT_EQ(none->_data, nullptr);
  EXPECT_EQ(empty.getObject(), none);

  // A negative count gives no array but a usable null value.
  DotNetData refused;
  EXPECT_EQ(DotNetArray::create(refused, -1, nullptr, kElementTypeI4 | kIsSimple, nullptr), nullptr);
  EXPECT_EQ(refused.getObject(), nullptr);
  EXPECT_EQ(refused.getElementType(), kElementTypeObject);
}

TEST_F(ScriptArray, ObjectItemsAreValueSlotsAssignedFromTheInitialValues) {
  kwtest::Counted* object = kwtest::makeCounted();
  DotNetData initial[2];
  initial[0].setObject(object, true);
  initial[1].setString("item text");
  const char* text = initial[1].getString();
  {
    DotNetData out;
    DotNetArray* array = DotNetArray::create(out, 2, nullptr, kElementTypeObject, initial);
    EXPECT_EQ(out.getType()._flags, kElementTypeObject | kIsArray);
    auto* items = static_cast<DotNetData*>(array->_data);
    EXPECT_EQ(items[0].getObject(), object);
    // Three references: the creation one, initial[0] and items[0]. The text has two, from
    // initial[1] and items[1].
    EXPECT_EQ(countOf(object), 3u);
    EXPECT_EQ(countOf(text), 2u);
    DotNetData empty;
    DotNetArray* nulls = DotNetArray::create(empty, 1, nullptr, kElementTypeObject, nullptr);
    const DotNetData& item = static_cast<DotNetData*>(nulls->_data)[0];
    EXPECT_EQ(item.getType()._meta, Core::kwObject::_classMeta);
    EXPECT_EQ(item.getType()._flags, kObjectTypeWord);
    EXPECT_EQ(item.getRepresentation(), Normal);
    EXPECT_EQ(item.getPayload(), 0u);
  }
  // Releasing the array released every item once.
  EXPECT_EQ(countOf(object), 2u);
  // The pointer in text can still be followed here because initial[1] holds the remaining
  // reference.
  EXPECT_EQ(countOf(text), 1u);
  initial[0].setVoid();
  object->release();
}

TEST_F(ScriptArray, OwningStringArraysDropOneReferencePerItem) {
  const Core::kwStringRef first("first item");
  const Core::kwStringRef second("second item");
  // String items are handed over with one reference each (interning takes
  // one for the caller).
  Core::kwStringPool* strings = Core::kwStringPool::getDefaultPool();
  const char* items[3] = {strings->findOrAdd("first item"), nullptr, strings->findOrAdd("second item")};
  // One reference belongs to first, the other came with findOrAdd and now sits in items[0].
  EXPECT_EQ(countOf(first.get()), 2u);
  {
    DotNetData out;
    DotNetArray::create(out, 3, nullptr, kStringTypeWord, items);
    // Still two: create took over the reference in items[0] instead of adding its own. The null in
    // the middle must pass through both creation and cleanup.
    EXPECT_EQ(countOf(first.get()), 2u);
  }
  EXPECT_EQ(countOf(first.get()), 1u);
  EXPECT_EQ(countOf(second.get()), 1u);
}

}  // namespace
