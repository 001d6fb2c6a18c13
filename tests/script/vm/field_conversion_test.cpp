/*
 * Checks the conversion between native object fields and script values in both directions.
 * holderFields() builds meta fields over the members and properties of FieldHolder; the tests pass
 * them with a holder to DotNetData::readField and writeField, then compare type words, payloads,
 * representations and reference counts. The field table and the class id of TinyKind are shared by
 * the whole program, while the holder is new for each test, so a member still at zero was not
 * written. The object system has to be running before the first holderFields() call, since the
 * fields are created from class metas in its pool.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/object/fields/bit_field_kind.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/property_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/registration/class_registration.h"
#include "math/meta/math_meta_fields.h"
#include "script/system/system_object.h"
#include "script/vm/dotnet_array.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/field_type.h"
#include "tests/script/vm/field_holder.h"
#include "tests/script/vm/script_test_support.h"

namespace kwtest {

// A one-byte kind whose class carries no field-kind code.
class TinyKind : public Core::kwCharMetaField {
  KW_FIELD_KIND(TinyKind, Core::kwCharMetaField, KW_NO_FIELDS)
  TinyKind() = default;
};

KW_REGISTER_CLASS(TinyKind, KW_NO_FIELDS)
KW_REGISTER_CLASS(FieldHolder, KW_NO_FIELDS)

namespace {

// Builds a meta field of kind K by hand and aims it at a byte offset inside the holder. The count
// matters only to kinds with a _num member; for the others that branch is not compiled. It is
// stored before getTypeSize is asked, so the size is taken from a field that already knows its
// length. Offset and size are kept in 16 bits, so they must stay below 65536.
template <class K>
K* makeField(size_t offset, int count = 0) {
  K* field = static_cast<K*>(K::getClassMetaSafe()->createInstance(ObjectSystemEnvironment::pool));
  if constexpr (requires { field->_num; }) {
    if (count > 0) field->_num = count;
  }
  field->_offset = static_cast<uint16_t>(offset);
  field->_size = static_cast<uint16_t>(field->getTypeSize());
  return field;
}

// Drops const so that getters and setters can share it. The cast is unchecked: the object has to
// be a FieldHolder.
FieldHolder* holderOf(const Core::kwObject* object) { return static_cast<FieldHolder*>(const_cast<Core::kwObject*>(object)); }

// The numeric callbacks copy exactly the native width (2, 4 or 1 bytes) and leave the rest of the
// buffer alone. A reader therefore has to clear its payload first, or old bytes would remain above
// a short or a bool.
void getShort(const Core::kwObject* o, void* v) { std::memcpy(v, &holderOf(o)->propertyShort, 2); }
void setShort(Core::kwObject* o, const void* v) { std::memcpy(&holderOf(o)->propertyShort, v, 2); }
void getInt(const Core::kwObject* o, void* v) { std::memcpy(v, &holderOf(o)->propertyInt, 4); }
void setInt(Core::kwObject* o, const void* v) { std::memcpy(&holderOf(o)->propertyInt, v, 4); }
void getBool(const Core::kwObject* o, void* v) { std::memcpy(v, &holderOf(o)->propertyBool, 1); }
void setBool(Core::kwObject* o, const void* v) { std::memcpy(&holderOf(o)->propertyBool, v, 1); }
// The text callbacks assign through kwStringRef, which keeps the counts right but needs v to point
// at a constructed kwStringRef, not at raw bytes.
void getText(const Core::kwObject* o, void* v) { *static_cast<Core::kwStringRef*>(v) = holderOf(o)->propertyText; }
void setText(Core::kwObject* o, const void* v) { holderOf(o)->propertyText = *static_cast<const Core::kwStringRef*>(v); }
// Reaching this getter is itself a failure: readField has to see that the inner kind has no
// conversion before it calls back.
void getVector(const Core::kwObject*, void*) { ADD_FAILURE() << "a vector property is not read"; }
// The text has no storage in the holder, so the reference written to v is what the getter hands
// out to keep it alive.
void getComputed(const Core::kwObject*, void* v) { *static_cast<Core::kwStringRef*>(v) = Core::kwStringRef("text made by the getter"); }

// Builds a property whose value travels through callbacks, so its own offset stays 0 and the inner
// field only tells the type. The inner fields passed in are shared generic ones, hence the added
// reference before the pointer is stored. A property without a setter passes null for set.
Core::kwPropertyFieldMetaField* makeProperty(Core::kwMetaField* inner, Core::kwPropertyGetFunction get,
                                             Core::kwPropertySetFunction set) {
  auto* field = makeField<Core::kwPropertyFieldMetaField>(0);
  field->_getCallbackFunction = get;
  field->_setCallbackFunction = set;
  Core::kwObjectAddRef(inner);
  field->_innerMetaField = inner;
  return field;
}

}  // namespace

const HolderFields& holderFields() {
  // Built on the first call and then kept for the rest of the program; the tests share these
  // fields and must not change them.
  static const HolderFields fields = [] {
    HolderFields f{};
    f.i = makeField<Core::kwIntMetaField>(offsetof(FieldHolder, i));
    f.s = makeField<Core::kwShortMetaField>(offsetof(FieldHolder, s));
    f.c = makeField<Core::kwCharMetaField>(offsetof(FieldHolder, c));
    f.u = makeField<Core::kwUnsignedIntMetaField>(offsetof(FieldHolder, u));
    f.us = makeField<Core::kwUnsignedShortMetaField>(offsetof(FieldHolder, us));
    f.uc = makeField<Core::kwUnsignedCharMetaField>(offsetof(FieldHolder, uc));
    f.f = makeField<Core::kwFloatMetaField>(offsetof(FieldHolder, f));
    f.b = makeField<Core::kwBoolMetaField>(offsetof(FieldHolder, b));
    f.counted = makeField<Core::kwStringMetaField>(offsetof(FieldHolder, counted));
    auto* uncounted = makeField<Core::kwStringMetaField>(offsetof(FieldHolder, uncounted));
    // This field keeps a bare text pointer and no reference, in contrast to the one for counted;
    // the string tests depend on the difference.
    uncounted->_refCounted = false;
    f.uncounted = uncounted;
    f.object = makeField<Core::kwObjectRefMetaField>(offsetof(FieldHolder, object));
    f.handle = makeField<Core::kwHandleMetaField>(offsetof(FieldHolder, handle));
    // The group's place in the holder comes from its storage field, so its own offset is 0. Shift
    // 8 and width 4 select the mask 0xF00: for 0xF00A50F the group reads 5.
    auto* bits = makeField<Core::kwBitFieldMetaField>(0);
    bits->bindStorage(makeField<Core::kwUnsignedIntMetaField>(offsetof(FieldHolder, bits)));
    bits->setAssignmentMetaField(Core::kwUnsignedIntMetaField::getGenericMetaFieldSafe());
    bits->_shift = 8;
    bits->_bits = 4;
    f.bits = bits;
    f.e = makeField<Core::kwEnumMetaField>(offsetof(FieldHolder, e));
    f.v3 = makeField<Math::kwVec3fMetaField>(offsetof(FieldHolder, v3));
    f.wide = makeField<Core::kwLongMetaField>(offsetof(FieldHolder, wide));
    f.tiny = makeField<TinyKind>(offsetof(FieldHolder, tiny));
    // Clears the kind code on the class, not on this one field, so that getKind has to report the
    // kind as unsupported although it derives from the char kind.
    TinyKind::_classMeta->_id = 0;
    // From here the last argument is the item count; the array test expects the same 3 as the
    // length of each wrapped array.
    f.bools = makeField<Core::kwBoolArrayMetaField>(offsetof(FieldHolder, bools), 3);
    f.chars = makeField<Core::kwCharArrayMetaField>(offsetof(FieldHolder, chars), 3);
    f.uchars = makeField<Core::kwUnsignedCharArrayMetaField>(offsetof(FieldHolder, uchars), 3);
    f.shorts = makeField<Core::kwShortArrayMetaField>(offsetof(FieldHolder, shorts), 3);
    f.ushorts = makeField<Core::kwUnsignedShortArrayMetaField>(offsetof(FieldHolder, ushorts), 3);
    f.ints = makeField<Core::kwIntArrayMetaField>(offsetof(FieldHolder, ints), 3);
    f.uints = makeField<Core::kwUnsignedIntArrayMetaField>(offsetof(FieldHolder, uints), 3);
    f.floats = makeField<Core::kwFloatArrayMetaField>(offsetof(FieldHolder, floats), 3);
    f.enums = makeField<Core::kwEnumArrayMetaField>(offsetof(FieldHolder, enums), 3);
    f.strings = makeField<Core::kwStringArrayMetaField>(offsetof(FieldHolder, strings), 3);
    f.propertyShort = makeProperty(Core::kwShortMetaField::getGenericMetaFieldSafe(), &getShort, &setShort);
    f.propertyInt = makeProperty(Core::kwIntMetaField::getGenericMetaFieldSafe(), &getInt, &setInt);
    f.propertyBool = makeProperty(Core::kwBoolMetaField::getGenericMetaFieldSafe(), &getBool, &setBool);
    f.propertyText = makeProperty(Core::kwStringMetaField::getGenericMetaFieldSafe(), &getText, &setText);
    // A vector inner kind has no script conversion, so reads of this property must end before the
    // getter runs.
    f.propertyVector = makeProperty(Math::kwVec3fMetaField::getGenericMetaFieldSafe(), &getVector, nullptr);
    f.propertyComputed = makeProperty(Core::kwStringMetaField::getGenericMetaFieldSafe(), &getComputed, nullptr);
    return f;
  }();
  return fields;
}

// The caller owns the creation reference; the fixture gives it back in TearDown.
FieldHolder* makeHolder() { return FieldHolder::instantiateFromPool(ObjectSystemEnvironment::pool); }

}  // namespace kwtest

namespace {

using namespace DotNet;
using kwtest::countOf;
using kwtest::FieldHolder;
using kwtest::holderFields;
using kwtest::HolderFields;

// Copies the bits instead of converting the number: 1.5f gives 0x3FC00000, which is how a float
// sits in a payload.
uint32_t bitsOf(float value) {
  uint32_t word;
  std::memcpy(&word, &value, 4);
  return word;
}

// Gives each test a new holder. The object handle manager must exist as well, because writing a
// handle field gives the object a handle.
class FieldConversion : public kwtest::ScriptTest {
 protected:
  void SetUp() override {
    kwtest::ScriptTest::SetUp();
    ASSERT_NE(Core::kwObjectHandleManager::getInstance(), nullptr);
    holder = kwtest::makeHolder();
  }
  void TearDown() override { holder->release(); }
  FieldHolder* holder = nullptr;
};

TEST_F(FieldConversion, KindsAreStampedIntoTheFieldClasses) {
  EXPECT_EQ(static_cast<uint32_t>(Core::kwUnsignedShortMetaField::_classMeta->_id), 0x00070704u);
  EXPECT_EQ(static_cast<uint32_t>(Core::kwEnumArrayMetaField::_classMeta->_id), 0x00551418u);
  // A long has no conversion, TinyKind has no kind code and null has no class, yet all three give
  // kUnsupported. getKind thus accepts null.
  EXPECT_EQ(DotNetFieldType::getKind(holderFields().wide), DotNetFieldType::kUnsupported);
  EXPECT_EQ(DotNetFieldType::getKind(holderFields().tiny), DotNetFieldType::kUnsupported);
  EXPECT_EQ(DotNetFieldType::getKind(nullptr), DotNetFieldType::kUnsupported);
  EXPECT_EQ(DotNetFieldType::getKind(holderFields().propertyShort), DotNetFieldType::kProperty);
}

TEST_F(FieldConversion, NumbersReadTypedAndExtendedByKind) {
  const HolderFields& f = holderFields();
  // The values expose a wrong extension: the signed members are negative, while 65534 and 250 have
  // the top bit of their width set and would turn negative if sign-extended. 4000000000 does not
  // fit a signed int, so u must keep an unsigned type.
  holder->i = -5;
  holder->s = -2;
  holder->c = -3;
  holder->u = 4000000000u;
  holder->us = 65534;
  holder->uc = 250;
  holder->f = 1.5f;
  holder->b = true;
  holder->e = 3;
  holder->bits = 0xF00A50Fu;  // group (4 bits at 8) = 5
  holder->propertyShort = -2;
  holder->propertyInt = 9;
  holder->propertyBool = true;
  struct Row {
    Core::kwMetaField* field;
    uint32_t typeWord;
    uint64_t payload;
  };
  // Plain small fields widen to I4: -2 in s becomes 0xFFFFFFFE. The property holding the same -2
  // keeps the inner type I2, and since its getter fills only two bytes the payload is 0xFFFE.
  const Row rows[] = {
      {f.i, kElementTypeI4 | kIsSimple, 0xFFFFFFFBu},
      {f.s, kElementTypeI4 | kIsSimple, 0xFFFFFFFEu},
      {f.c, kElementTypeI4 | kIsSimple, 0xFFFFFFFDu},
      {f.u, kElementTypeU4 | kIsSimple, 4000000000u},
      {f.us, kElementTypeI4 | kIsSimple, 65534},
      {f.uc, kElementTypeI4 | kIsSimple, 250},
      {f.f, kElementTypeR4 | kIsSimple, bitsOf(1.5f)},
      {f.b, kElementTypeBoolean | kIsSimple, 1},
      {f.e, kElementTypeI4 | kIsSimple, 3},
      {f.bits, kElementTypeU4 | kIsSimple, 5},
      // A property's getter writes its native value into a zeroed payload.
      {f.propertyShort, kElementTypeI2 | kIsSimple, 0xFFFE},
      {f.propertyInt, kElementTypeI4 | kIsSimple, 9},
      {f.propertyBool, kElementTypeBoolean | kIsSimple, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field->getTypeName());
    DotNetData out;
    // The value starts out owning a string, so each read must also let go of the old content and
    // leave a plain number, with no leftover ownership.
    out.setString("something owned before");
    DotNetData::readField(out, holder, row.field, false);
    EXPECT_EQ(out.getType()._flags, row.typeWord);
    EXPECT_EQ(out.getType()._meta, nullptr);
    EXPECT_EQ(out.getPayload(), row.payload);
    EXPECT_EQ(out.getRepresentation(), Normal);
  }
}

TEST_F(FieldConversion, NumbersWriteTheirWidthOnly) {
  const HolderFields& f = holderFields();
  holder->bits = 0xF00A50Fu;
  struct Row {
    Core::kwMetaField* field;
    DotNetData value;
  };
  // The low half of 0x12345678 is 0x5678, which is what both 16-bit members should keep.
  DotNetData wideWord = kwtest::intValue(0x12345678);
  // Cut to one byte, 0x1FF becomes 0xFF: -1 in the signed char, 255 in the unsigned one.
  DotNetData twoFiveFive = kwtest::intValue(0x1FF);
  DotNetData two = kwtest::intValue(2);
  DotNetData half;
  half.setFloat(0.5f);
  // 0x1F is wider than the four-bit group, so only 0xF may be stored and 0xF00A50F becomes
  // 0xF00AF0F; a missing mask would spill into bit 12. The final entries, from v3 on, are kinds
  // that writeField has to leave untouched.
  const Row rows[] = {{f.i, kwtest::intValue(-7)}, {f.s, wideWord},   {f.c, twoFiveFive},      {f.u, kwtest::intValue(-1)},
                      {f.us, wideWord},            {f.uc, twoFiveFive}, {f.f, half},            {f.b, two},
                      {f.e, two},                  {f.bits, kwtest::intValue(0x1F)}, {f.propertyShort, kwtest::intValue(-9)},
                      {f.propertyInt, wideWord},   {f.propertyBool, two}, {f.v3, wideWord},     {f.wide, wideWord},
                      {f.tiny, wideWord},          {f.ints, wideWord}};
  // All writes come before the checks, so one that runs past its field can also show up as a wrong
  // neighbour.
  for (const Row& row : rows) DotNetData::writeField(holder, row.field, row.value);
  EXPECT_EQ(holder->i, -7);
  EXPECT_EQ(holder->s, 0x5678);
  EXPECT_EQ(holder->c, -1);
  EXPECT_EQ(holder->u, 0xFFFFFFFFu);
  EXPECT_EQ(holder->us, 0x5678);
  EXPECT_EQ(holder->uc, 0xFF);
  EXPECT_EQ(holder->f, 0.5f);
  // Looked at as a byte because a bool comparison could not reliably tell a stored 2 from a stored
  // 1.
  EXPECT_EQ(reinterpret_cast<const uint8_t&>(holder->b), 1);  // any non-zero word stores 1
  EXPECT_EQ(holder->e, 2);
  EXPECT_EQ(holder->bits, 0xF00AF0Fu);  // only the group changed
  EXPECT_EQ(holder->propertyShort, -9);
  EXPECT_EQ(holder->propertyInt, 0x12345678);
  EXPECT_TRUE(holder->propertyBool);
  // Kinds without a conversion are left alone: no bytes beyond a field.
  EXPECT_EQ(holder->v3.x, 0.0f);
  EXPECT_EQ(holder->wide, 0);
  for (int8_t byte : holder->tiny) EXPECT_EQ(byte, 0);
  for (int32_t item : holder->ints) EXPECT_EQ(item, 0);
  // A null object ignores writes.
  DotNetData::writeField(nullptr, f.i, wideWord);
}

TEST_F(FieldConversion, UnconvertedKindsReadAsTheLiteralOrVoid) {
  const HolderFields& f = holderFields();
  // propertyVector is in the list to prove that the unsupported inner kind is noticed without
  // calling getVector.
  for (Core::kwMetaField* field : {f.v3, f.wide, f.tiny, f.propertyVector}) {
    SCOPED_TRACE(field->getTypeName());
    DotNetData described;
    // With true as the last argument an unconverted kind reads as a text to display; with false,
    // as below, it reads as void.
    DotNetData::readField(described, holder, field, true);
    EXPECT_STREQ(described.getString(), "???");
    // Normal means the value owns nothing: the text is a literal that must not be released.
    EXPECT_EQ(described.getRepresentation(), Normal);
    DotNetData plain;
    // Starting from an int shows that the read resets the value to void instead of leaving it as
    // it was.
    plain.setInt(1);
    DotNetData::readField(plain, holder, field, false);
    EXPECT_EQ(plain.getType()._flags, kVoidTypeWord);
  }
}

TEST_F(FieldConversion, NullObjectsReadTheKindsDefault) {
  const HolderFields& f = holderFields();
  struct Row {
    Core::kwMetaField* field;
    uint32_t typeWord;
  };
  // With no object the type follows from the kind alone. propertyShort therefore reads as I4 here,
  // although a live object gives I2, and the unconverted and array kinds become null objects.
  const Row rows[] = {{f.i, kElementTypeI4 | kIsSimple},        {f.s, kElementTypeI4 | kIsSimple},
                      {f.u, kElementTypeU4 | kIsSimple},        {f.f, kElementTypeR4 | kIsSimple},
                      {f.b, kElementTypeBoolean | kIsSimple},   {f.counted, kStringTypeWord},
                      {f.object, kObjectTypeWord},              {f.handle, kObjectTypeWord},
                      {f.v3, kObjectTypeWord},                  {f.ints, kObjectTypeWord},
                      {f.wide, kObjectTypeWord},                {f.propertyShort, kElementTypeI4 | kIsSimple},
                      {f.propertyText, kStringTypeWord},        {f.propertyBool, kElementTypeBoolean | kIsSimple}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field->getTypeName());
    DotNetData out;
    DotNetData::readField(out, nullptr, row.field, true);
    EXPECT_EQ(out.getType()._flags, row.typeWord);
    EXPECT_EQ(out.getPayload(), 0u);
    if (row.typeWord == kObjectTypeWord) {
      // A null object still carries a class and the counted representation; with a payload of zero
      // there is no object behind it to release.
      EXPECT_EQ(out.getType()._meta, Object::_classMeta);
      EXPECT_EQ(out.getRepresentation(), kCountedObject);
    }
  }
}

TEST_F(FieldConversion, StringReadsOwnTheirTextAfterTheFieldChanges) {
  const HolderFields& f = holderFields();
  holder->counted = Core::kwStringRef("first text");
  DotNetData read;
  DotNetData::readField(read, holder, f.counted, false);
  EXPECT_EQ(read.getRepresentation(), Complex);
  EXPECT_EQ(read.getString(), holder->counted.get());
  // The field holds one reference and the value the other; the temporary string reference above is
  // already gone.
  EXPECT_EQ(countOf(read.getString()), 2u);
  // The field moves on; the value still holds the old text.
  holder->counted = Core::kwStringRef("second text");
  EXPECT_STREQ(read.getString(), "first text");
  // The field dropped its reference on assignment, so the value alone keeps the old text alive.
  EXPECT_EQ(countOf(read.getString()), 1u);

  // An uncounted field may hold any text (here not interned at all).
  static const char kLiteral[] = "a literal kept by its owner";
  holder->uncounted = kLiteral;
  // Reading into the same value again also gives up its reference to "first text".
  DotNetData::readField(read, holder, f.uncounted, false);
  EXPECT_STREQ(read.getString(), kLiteral);
  EXPECT_NE(read.getString(), kLiteral);  // an interned copy of its own
  EXPECT_EQ(read.getRepresentation(), Complex);
}

TEST_F(FieldConversion, StringWritesKeepTheStoredTextAlive) {
  const HolderFields& f = holderFields();
  {
    DotNetData text;
    text.setString("counted write");
    DotNetData::writeField(holder, f.counted, text);
    // The count is taken while text is in scope; once the block ends, only the field's reference
    // is left.
    EXPECT_EQ(countOf(holder->counted.get()), 2u);  // the value and the field
  }
  EXPECT_STREQ(holder->counted.c_str(), "counted write");
  EXPECT_EQ(countOf(holder->counted.get()), 1u);
  {
    DotNetData text;
    text.setString("uncounted write");
    // The field itself counts nothing, so the write has to leave a reference behind; without it
    // the pointer would dangle as soon as text goes out of scope at the end of this block.
    DotNetData::writeField(holder, f.uncounted, text);
  }
  // No value holds the text any more; the field still points at live text.
  ASSERT_NE(holder->uncounted, nullptr);
  EXPECT_STREQ(holder->uncounted, "uncounted write");
  // At least one rather than exactly one: how many references keep the text alive is left open.
  EXPECT_GE(countOf(holder->uncounted), 1u);
  // A property of string type gets an interned reference.
  DotNetData text;
  text.setString("property text");
  DotNetData::writeField(holder, f.propertyText, text);
  EXPECT_STREQ(holder->propertyText.c_str(), "property text");
  DotNetData read;
  DotNetData::readField(read, holder, f.propertyText, false);
  // The same pointer comes back, so the text passed through setter and getter as a shared
  // reference and was not duplicated.
  EXPECT_EQ(read.getString(), holder->propertyText.get());
  EXPECT_EQ(read.getRepresentation(), Complex);
}

TEST_F(FieldConversion, ObjectsAndHandlesReadCountedAndWriteThroughTheirKinds) {
  const HolderFields& f = holderFields();
  kwtest::Counted* first = kwtest::makeCounted();
  kwtest::Counted* second = kwtest::makeCounted();
  DotNetData value;
  value.setObject(first, true);
  DotNetData::writeField(holder, f.object, value);
  EXPECT_EQ(holder->object, first);
  EXPECT_EQ(countOf(first), 3u);  // creation, value, field
  DotNetData read;
  DotNetData::readField(read, holder, f.object, false);
  EXPECT_EQ(read.getObject(), first);
  EXPECT_EQ(read.getRepresentation(), kCountedObject);
  // The three references from before plus the one in read, which the next line gives back.
  EXPECT_EQ(countOf(first), 4u);
  read.setVoid();
  // A number is not an object: the field keeps its object.
  DotNetData::writeField(holder, f.object, kwtest::intValue(0x1234));
  EXPECT_EQ(holder->object, first);
  value.setObject(second, true);
  DotNetData::writeField(holder, f.object, value);
  EXPECT_EQ(holder->object, second);
  // setObject(second) released the value's reference and the write released the field's, taking
  // the count from 3 to 1, the creation reference.
  EXPECT_EQ(countOf(first), 1u);  // the value and the field let go

  // Handles: writing gives the object a handle of its own.
  DotNetData::writeField(holder, f.handle, value);
  EXPECT_EQ(holder->handle.getObject(), second);
  EXPECT_TRUE(second->hasHandle());
  DotNetData::readField(read, holder, f.handle, false);
  EXPECT_EQ(read.getObject(), second);
  read.setVoid();
  DotNetData none;
  none.setObject(nullptr, true);
  // A null object is a real write: it clears the handle, and further down the object field too,
  // whereas the number above was ignored.
  DotNetData::writeField(holder, f.handle, none);
  EXPECT_TRUE(holder->handle.isNull());
  // Drops the value's reference to second, so that the field's goes with the next write.
  value.setVoid();
  DotNetData::writeField(holder, f.object, none);
  EXPECT_EQ(holder->object, nullptr);
  first->release();
  // second received a handle in this test, so it is taken out of the manager before the release
  // below gives up the creation reference.
  Core::kwObjectHandleManager::getInstance()->removeObject(second);
  second->release();
}

// Array fields are read as views: the array points straight into the holder, does not own the
// items and keeps the holder alive with a reference. Changing an item therefore changes the field.
TEST_F(FieldConversion, ArrayKindsWrapTheObjectsStorage) {
  const HolderFields& f = holderFields();
  struct Row {
    Core::kwMetaField* field;
    uint32_t item;
    int itemSize;
  };
  // The item type follows the storage: bools are I1 items, not Boolean ones, and enums are I4.
  // String items are pointer-sized, so a string reference can be viewed as a plain text pointer.
  const Row rows[] = {{f.bools, kElementTypeI1, 1},  {f.chars, kElementTypeI1, 1},   {f.uchars, kElementTypeU1, 1},
                      {f.shorts, kElementTypeI2, 2}, {f.ushorts, kElementTypeU2, 2}, {f.ints, kElementTypeI4, 4},
                      {f.uints, kElementTypeU4, 4},  {f.floats, kElementTypeR4, 4},  {f.enums, kElementTypeI4, 4},
                      {f.strings, kElementTypeString, static_cast<int>(sizeof(void*))}};
  const uint32_t holderCount = countOf(holder);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field->getTypeName());
    DotNetData out;
    DotNetData::readField(out, holder, row.field, false);
    EXPECT_EQ(out.getType()._flags, row.item | kIsSimple | kIsArray);
    EXPECT_EQ(out.getRepresentation(), kCountedObject);
    auto* array = static_cast<DotNetArray*>(out.getObject());
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->_count, 3);
    EXPECT_EQ(array->_itemSize, row.itemSize);
    // Arrays made by create have this flag set. Here it must be off, or ending the array would
    // release storage and strings that belong to the holder.
    EXPECT_FALSE(array->_cleanup);
    EXPECT_EQ(array->_data, row.field->valueIn(holder));
    // out goes out of scope at the end of each round and returns its reference, so the base count
    // holds for the next row and for the check after the loop.
    EXPECT_EQ(countOf(holder), holderCount + 1);  // the array keeps the object alive
  }
  EXPECT_EQ(countOf(holder), holderCount);

  // Writing an item through the array writes the object's field.
  DotNetData bools;
  DotNetData::readField(bools, holder, f.bools, false);
  auto* array = static_cast<DotNetArray*>(bools.getObject());
  DotNetData item;
  // The reference is typed Boolean although the array's items are I1, so 7 is stored as a truth
  // value into the single byte of item 1; item 0 shows that the neighbour is not touched.
  item.setRawReference(array->getItem(1), DotNetType(nullptr, kElementTypeBoolean | kIsSimple));
  item.storeIndirect(kwtest::intValue(7));
  EXPECT_TRUE(holder->bools[1]);
  EXPECT_FALSE(holder->bools[0]);

  // An array over a string field releases nothing.
  holder->strings[0] = Core::kwStringRef("kept");
  // The base count is taken before the array exists; the same number afterwards shows that the
  // view's end left the field's reference in place.
  const uint32_t textCount = countOf(holder->strings[0].get());
  {
    DotNetData strings;
    DotNetData::readField(strings, holder, f.strings, false);
    auto* items = static_cast<const char**>(static_cast<DotNetArray*>(strings.getObject())->_data);
    // The item is the field's own pointer, seen without taking a reference.
    EXPECT_EQ(items[0], holder->strings[0].get());
  }
  EXPECT_EQ(countOf(holder->strings[0].get()), textCount);
  EXPECT_STREQ(holder->strings[0].c_str(), "kept");
}

}  // namespace
