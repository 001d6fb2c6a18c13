/*
 * Checks how a script value gains, keeps and drops references to the strings and objects it refers
 * to. Values of different representations are built over a holder that keeps a reference of its
 * own, and reference counts are read before and after copies, assignments and scope ends. The
 * later tests pin the type, payload and representation that the setters leave behind, and one uses
 * a bare memory page to tell the full payload from its low word.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sys/mman.h>

#include "core/object/handles/handle.h"
#include "core/runtime/text/string_ref.h"
#include "script/system/system_object.h"
#include "script/vm/dotnet_array.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/script_meta_object.h"
#include "tests/script/vm/script_test_support.h"

namespace kwtest {
// The counted test class of this test program.
KW_REGISTER_CLASS(Counted, KW_NO_FIELDS)
}  // namespace kwtest

namespace {

using namespace DotNet;
using kwtest::countOf;
using kwtest::makeCounted;

class ValueOwnership : public kwtest::ScriptTest {};

// What a value of each representation holds, built from a fresh object or
// text.
enum class Kind { kPlainNumber, kOwnedString, kBorrowedString, kCountedObject, kUncountedObject, kHandleObject };

// Keeps the object or text behind a value alive on its own account, so counts can still be read
// after the value is gone. At most one member is filled; both stay empty for a plain number.
struct Holder {
  kwtest::Counted* object = nullptr;
  Core::kwStringRef text;
};

DotNetData make(Kind kind, Holder& held) {
  DotNetData v;
  switch (kind) {
    case Kind::kPlainNumber:
      v.setInt(42);
      break;
    case Kind::kOwnedString:
      held.text = Core::kwStringRef("owned text");
      v = DotNetData(held.text);
      break;
    case Kind::kBorrowedString:
      held.text = Core::kwStringRef("borrowed text");
      // The raw text pointer goes in without a reference, so held.text must outlive the value.
      v.setValue(DotNetType(nullptr, kStringTypeWord), reinterpret_cast<uintptr_t>(held.text.get()));
      break;
    case Kind::kCountedObject:
      held.object = makeCounted();
      v.setObject(held.object, true);
      break;
    case Kind::kUncountedObject:
      held.object = makeCounted();
      v.setObject(held.object, false);
      break;
    case Kind::kHandleObject:
      held.object = makeCounted();
      v.setObject(held.object, false);
      // Set after the uncounted setObject, so the value is marked as a handle without having taken
      // a reference.
      v._representation = Complex | KwHandle;
      break;
  }
  return v;
}

// Count of the thing a value refers to (beyond the holder's own reference).
uint32_t heldCount(const Holder& held) {
  // A plain number fills neither member and counts as 0, which lets its row run through the same
  // checks: 0 before, 0 after.
  if (held.object != nullptr) return countOf(held.object);
  if (held.text.get() != nullptr) return countOf(held.text.get());
  return 0;
}

void releaseHolder(Holder& held) {
  if (held.object != nullptr) held.object->release();
  held.object = nullptr;
  held.text.clear();
}

TEST_F(ValueOwnership, AssignmentGainsAndDropsExactlyOneReferenceOnlyForOwnedValues) {
  struct Case {
    Kind kind;
    uint32_t gained;  // references a copy adds
  };
  const Case cases[] = {{Kind::kPlainNumber, 0},     {Kind::kOwnedString, 1},     {Kind::kBorrowedString, 0},
                        {Kind::kCountedObject, 1},   {Kind::kUncountedObject, 0}, {Kind::kHandleObject, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    Holder held;
    {
      DotNetData source = make(c.kind, held);
      // Taken with the source alive, so it includes the source's reference. For kCountedObject: 2
      // here, 3 with the copy, 2 once the copy is a number, 3 with the constructed value and 1
      // after the block.
      const uint32_t before = heldCount(held);
      DotNetData copy;
      copy = source;
      EXPECT_EQ(heldCount(held), before + c.gained);
      EXPECT_EQ(copy.getPayload(), source.getPayload());
      EXPECT_EQ(copy.getType(), source.getType());
      EXPECT_EQ(copy.getRepresentation(), source.getRepresentation());
      // Self-assignment changes nothing.
      copy = *&copy;
      EXPECT_EQ(heldCount(held), before + c.gained);
      // Assigning a number over the copy drops what it held.
      copy = kwtest::intValue(7);
      EXPECT_EQ(heldCount(held), before);
      EXPECT_EQ(copy.getRepresentation(), Normal);
      // Copy construction follows the same rule.
      const DotNetData constructed(source);
      EXPECT_EQ(heldCount(held), before + c.gained);
    }
    // Destroying the source dropped its own reference.
    if (c.kind == Kind::kCountedObject) {
      EXPECT_EQ(heldCount(held), 1u);
    }
    releaseHolder(held);
  }
}

TEST_F(ValueOwnership, ObjectsWithCountZeroAreNeverCounted) {
  kwtest::Counted* object = makeCounted();
  DotNetData v;
  v.setObject(object, true);
  EXPECT_EQ(countOf(object), 2u);
  // An object under construction or being destroyed: count 0.
  const uint32_t word = object->getCountWord();
  // Only the count bits are cleared, while v still believes it holds a reference; the saved word
  // brings the count back further down.
  object->clearCountBits(Core::kwObjectCountMask);
  ASSERT_EQ(object->getRefCount(), 0u);
  {
    // Neither way of taking the object may add to a zero count, and the end of this block may not
    // subtract from it either.
    DotNetData copy = v;
    DotNetData other;
    other.setObject(object, true);
    EXPECT_EQ(object->getRefCount(), 0u);
  }
  EXPECT_EQ(object->getRefCount(), 0u);
  object->setCountBits(word & Core::kwObjectCountMask);
  EXPECT_EQ(countOf(object), 2u);
  v.setVoid();
  EXPECT_EQ(countOf(object), 1u);
  object->release();
}

TEST_F(ValueOwnership, StringConstructorOnNullAndOnTheEmptyText) {
  // A null reference still gives a string-typed value, but with nothing owned. The empty text
  // below is a real text with its own pointer and is counted like any other.
  const DotNetData none{Core::kwStringRef()};
  EXPECT_EQ(none.getType()._flags, 0x4000000eu);
  EXPECT_EQ(none.getType()._meta, nullptr);
  EXPECT_EQ(none.getPayload(), 0u);
  EXPECT_EQ(none.getRepresentation(), Normal);
  EXPECT_EQ(none.getString(), nullptr);

  const Core::kwStringRef empty("");
  const uint32_t before = countOf(empty.get());
  {
    const DotNetData owned(empty);
    EXPECT_EQ(owned.getRepresentation(), Complex);
    EXPECT_EQ(owned.getString(), empty.get());
    EXPECT_EQ(countOf(empty.get()), before + 1);
  }
  EXPECT_EQ(countOf(empty.get()), before);
}

// The value's own text is passed back in at one point: were the old text released before the new
// one is taken, the argument would point to freed memory.
TEST_F(ValueOwnership, SetStringOwnsAnInternedCopyAndSurvivesItsOwnText) {
  DotNetData v;
  v.setString("copied");
  const char* text = v.getString();
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "copied");
  EXPECT_EQ(v.getRepresentation(), Complex);
  EXPECT_EQ(countOf(text), 1u);
  // Setting the value's own text again keeps it alive throughout.
  v.setString(v.getString());
  EXPECT_STREQ(v.getString(), "copied");
  EXPECT_EQ(countOf(v.getString()), 1u);
  v.setString(nullptr);
  EXPECT_EQ(v.getString(), nullptr);
  EXPECT_EQ(v.getRepresentation(), Normal);
}

TEST_F(ValueOwnership, SetObjectTypesNullObjectsArraysAndBoundClasses) {
  DotNetData v;
  v.setObject(nullptr, true);
  EXPECT_EQ(v.getType()._meta, Object::_classMeta);
  EXPECT_EQ(v.getType()._flags, 28u);
  EXPECT_EQ(v.getRepresentation(), 0x10001u);

  DotNetData ints;
  // The new array is left in ints, which keeps it alive while v refers to it uncounted.
  DotNetArray* array = DotNetArray::create(ints, 3, nullptr, kwtest::kI4._flags, nullptr);
  v.setObject(array, false);
  EXPECT_EQ(v.getType()._meta, nullptr);
  EXPECT_EQ(v.getType()._flags, kElementTypeI4 | kIsSimple | kIsArray);
  EXPECT_EQ(v.getRepresentation(), 0x40001u);

  DotNetData objects;
  DotNetArray* objectArray = DotNetArray::create(objects, 2, nullptr, kElementTypeObject, nullptr);
  v.setObject(objectArray, true);
  EXPECT_EQ(v.getType()._flags, kElementTypeObject | kIsArray);
  // One reference is held by objects, the other by v.
  EXPECT_EQ(countOf(objectArray), 2u);

  // A class bound to a binding class is typed with the binding.
  kwtest::Counted* object = makeCounted();
  bindNativeMeta(kwtest::Counted::_classMeta, Type::_classMeta);
  v.setObject(object, true);
  EXPECT_EQ(v.getType()._meta, Type::_classMeta);
  EXPECT_EQ(getScriptMeta(kwtest::Counted::_classMeta), Type::_classMeta);
  EXPECT_EQ(getScriptMeta(Type::_classMeta), Type::_classMeta);
  EXPECT_EQ(getNativeMeta(Type::_classMeta), kwtest::Counted::_classMeta);
  EXPECT_EQ(getScriptMeta(nullptr), nullptr);
  // The type-name table keeps the first meta registered under a name.
  EXPECT_EQ(registerTypeName("OwnershipTestName", MemberInfo::_classMeta).get(), Core::kwStringRef("OwnershipTestName").get());
  registerTypeName("OwnershipTestName", Type::_classMeta);
  EXPECT_EQ(findTypeName("OwnershipTestName"), MemberInfo::_classMeta);
  EXPECT_EQ(findTypeName("NoSuchTypeName"), nullptr);
  v.setVoid();
  object->release();
}

TEST_F(ValueOwnership, CreateInstanceHoldsTheOnlyReference) {
  DotNetData v;
  // The returned pointer carries no reference of its own; the object goes away with v and must not
  // be released here.
  Core::kwObject* object = v.createInstance(kwtest::Counted::_classMeta);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(countOf(object), 1u);
  EXPECT_EQ(v.getObject(), object);
  EXPECT_EQ(v.getRepresentation(), kCountedObject);
  EXPECT_TRUE(ObjectSystemEnvironment::pool->contains(object));
}

TEST_F(ValueOwnership, ObjectWithZeroLowWordStillReadsAsNonNull) {
  // A page at an address whose low 32 bits are zero: an "object" that is
  // never dereferenced, only tested and compared. The first free one of a
  // few such addresses (sanitizers keep some ranges for themselves).
  void* page = MAP_FAILED;
  for (uintptr_t high : {uintptr_t{0x7f00}, uintptr_t{0x5f00}, uintptr_t{0x3f00}}) {
    void* wanted = reinterpret_cast<void*>(high << 32);
    // MAP_FIXED_NOREPLACE refuses a range already in use. A kernel that does not know the flag
    // treats the address as a hint and may map elsewhere, which is why the result is compared and
    // a stray page unmapped.
    page = mmap(wanted, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (page == wanted) break;
    if (page != MAP_FAILED) munmap(page, 4096);
    page = MAP_FAILED;
  }
  ASSERT_NE(page, MAP_FAILED) << "no address with a zero low word is free";
  DotNetData v;
  // setValue stores the address as it is; setObject would read the object to find its type and
  // fault on a PROT_NONE page.
  v.setValue(kwtest::kObjectType, reinterpret_cast<uintptr_t>(page));
  // For 0x7f0000000000 the low 32 bits are 0, so a null test on the word alone would take this
  // object for null.
  EXPECT_EQ(v.getWord(), 0u);
  EXPECT_TRUE(v.getBool());
  EXPECT_EQ(v.getObject(), page);
  DotNetData null;
  null.setValue(kwtest::kObjectType, 0);
  EXPECT_NE(v.equals(null, false), 0);
  EXPECT_EQ(v.equals(v, false), 0);
  DotNetData reference;
  reference.setReference(&v, v.getType());
  EXPECT_TRUE(reference.getBool());
  munmap(page, 4096);
}

}  // namespace
