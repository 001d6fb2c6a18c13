/*
 * Pins down the basics of a variant: its default, its text forms, and what copying does to the
 * strings and handles it holds. Values are read through the raw storage, so each cast has to match
 * the variant's kind and must change with it. Handles are checked through the count in a record
 * that the test itself owns.
 */
#include <gtest/gtest.h>

#include "core/object/meta/meta_field.h"
#include "core/runtime/text/string_ref.h"
#include "core/utils/variant.h"
#include "tests/support/object_system_environment.h"

namespace {

using Utils::kwVariant;
using Utils::kwVariantMetaField;

TEST(VariantTest, DefaultIsIntegerZeroAndPrintsWithClassName) {
  kwVariant zero;
  ASSERT_NE(zero.getType(), nullptr);
  EXPECT_STREQ(zero.getType()->getTypeName(), "kwIntMetaField");
  const int five = 5;
  kwVariant v(&five, zero.getType());
  Core::kwStringRef text;
  kwVariantMetaField::valueToString(text, &v);
  EXPECT_STREQ(text.c_str(), "kwIntMetaField:5");
}

TEST(VariantTest, NoTypePrintsZero) {
  kwVariant v(nullptr, nullptr);
  Core::kwStringRef text;
  kwVariantMetaField::valueToString(text, &v);
  EXPECT_STREQ(text.c_str(), "0");
  kwVariantMetaField::valueToString(text, nullptr);
  EXPECT_STREQ(text.c_str(), "0");
}

TEST(VariantTest, BothTextFormsParseAndPrintedFormRoundTrips) {
  for (const char* text : {"kwInt:5", "kwIntMetaField:5"}) {
    // With no type at the start, the int kind has to come from the prefix, short or full.
    kwVariant v(nullptr, nullptr);
    ASSERT_NE(kwVariantMetaField::valueFromString(&v, text), 0) << text;
    EXPECT_STREQ(v.getType()->getTypeName(), "kwIntMetaField");
    EXPECT_EQ(*static_cast<const int*>(v.storage()), 5);
    Core::kwStringRef printed;
    kwVariantMetaField::valueToString(printed, &v);
    kwVariant again(nullptr, nullptr);
    ASSERT_NE(kwVariantMetaField::valueFromString(&again, printed.c_str()), 0);
    EXPECT_EQ(*static_cast<const int*>(again.storage()), 5);
  }
}

TEST(VariantTest, MalformedTextFailsAndLeavesVariant) {
  // Covers empty text, an empty value, an empty kind, no colon, an unknown kind and a value that
  // is no number. The variant starts as the default int, so finding that kind afterwards shows
  // that a failed parse did not clear or retype it.
  for (const char* text : {"", "k:", ":5", "kwInt5", "kwNoSuchKind:5", "kwInt:abc"}) {
    kwVariant v;
    EXPECT_EQ(kwVariantMetaField::valueFromString(&v, text), 0) << text;
    EXPECT_STREQ(v.getType()->getTypeName(), "kwIntMetaField");
  }
  // A kind name of 600 characters must be refused like any other unknown name, however long it is.
  std::string longKind(600, 'a');
  kwVariant v;
  EXPECT_EQ(kwVariantMetaField::valueFromString(&v, (longKind + ":5").c_str()), 0);
}

TEST(VariantTest, StringsAreSharedAndSelfAssignmentKeepsValue) {
  Core::kwMetaField* stringKind = Utils::kwGenericField("kwStringMetaField");
  ASSERT_NE(stringKind, nullptr);
  Core::kwStringRef hello("hello");
  kwVariant a(&hello, stringKind);
  kwVariant b;
  b = a;
  // The name same refers to a itself, so the next line is a self-assignment: it must not lose the
  // string it is about to take.
  kwVariant& same = a;
  a = same;
  EXPECT_STREQ(static_cast<const Core::kwStringRef*>(a.storage())->c_str(), "hello");
  EXPECT_STREQ(static_cast<const Core::kwStringRef*>(b.storage())->c_str(), "hello");
}

}  // namespace

#include "core/object/fields/handle_kind.h"
#include "core/object/handles/handle.h"

namespace {

// A variant holding a handle holds a counted reference on its record, as
// copies and clears of it do.
TEST(VariantTest, AHeldHandleIsCounted) {
  // Declared before the handle, so the record still exists when the handle is destroyed at the end
  // of the test.
  Core::kwHandle::Data record;
  record._countWord = 10;  // others hold it too: no release rule runs here
  // Adopting adds no reference: the count is still 10 here, which is why the first variant brings
  // it to 11.
  Core::kwHandle handle = Core::kwHandle::adopt(&record);
  Core::kwMetaField* kind = Core::kwHandleMetaField::getGenericMetaFieldSafe();
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(Utils::kwVariantStorageOf(kind), Utils::kwVariantStorage::Handle);
  {
    kwVariant v(&handle, kind);
    EXPECT_EQ(record.getCount(), 11u);
    kwVariant copy(v);
    EXPECT_EQ(record.getCount(), 12u);
    kwVariant assigned;
    assigned = copy;
    EXPECT_EQ(record.getCount(), 13u);
    assigned.clear();
    EXPECT_EQ(record.getCount(), 12u);
  }
  // The ends of v and copy take the count from 12 to 10. The cleared variant ends here too and
  // must not count down a second time.
  EXPECT_EQ(record.getCount(), 10u);
}

}  // namespace
