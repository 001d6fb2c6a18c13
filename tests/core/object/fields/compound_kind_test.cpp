/*
 * Exercises compound fields, which describe a struct as a list of member fields, through text, raw
 * bytes, copying, comparing and releasing. The test kinds add their members in userInstantiate
 * with offsets inside the struct, while a class field of such a kind carries them moved to their
 * place in the object. Tests on a generic field therefore pass the address of a bare struct, and
 * tests on PairHolder's fields pass the whole object, except where the FieldMem call takes the
 * field's own address.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "core/object/fields/compound_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/runtime/text/string_pool.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

struct IntFloat {
  int32_t i;
  float f;
};

class IntFloatMetaField : public kwCompoundMetaField {
  KW_FIELD_KIND(IntFloatMetaField, kwCompoundMetaField, KW_NO_FIELDS)
  IntFloatMetaField() = default;
  int getTypeSize() const override { return static_cast<int>(sizeof(IntFloat)); }
  void userInstantiate(bool) override {
    // The order of these calls is the order of the text and raw forms, so swapping them would
    // change "{ 3 0.50000000 }". The offsets are relative to the struct; the field's place in an
    // object is not added here.
    addMember(kwIntMetaField::getClassMetaSafe(), "i", offsetof(IntFloat, i));
    addMember(kwFloatMetaField::getClassMetaSafe(), "f", offsetof(IntFloat, f));
  }
};
KW_REGISTER_CLASS(IntFloatMetaField, KW_NO_FIELDS)

struct BoolInt {
  // With a 4-byte aligned int, three bytes of padding follow the bool in memory. The raw form has
  // no such gap, which makes this struct show the difference between the two layouts.
  bool b;
  int32_t i;
};

class BoolIntMetaField : public kwCompoundMetaField {
  KW_FIELD_KIND(BoolIntMetaField, kwCompoundMetaField, KW_NO_FIELDS)
  BoolIntMetaField() = default;
  int getTypeSize() const override { return static_cast<int>(sizeof(BoolInt)); }
  void userInstantiate(bool) override {
    addMember(kwBoolMetaField::getClassMetaSafe(), "b", offsetof(BoolInt, b));
    addMember(kwIntMetaField::getClassMetaSafe(), "i", offsetof(BoolInt, i));
  }
};
KW_REGISTER_CLASS(BoolIntMetaField, KW_NO_FIELDS)

class EmptyMetaField : public kwCompoundMetaField {
  KW_FIELD_KIND(EmptyMetaField, kwCompoundMetaField, KW_NO_FIELDS)
  EmptyMetaField() = default;
  // With no members added, there is nothing to print, size or align.
  int getTypeSize() const override { return 0; }
};
KW_REGISTER_CLASS(EmptyMetaField, KW_NO_FIELDS)

#define KW_FIELDS_PairHolder(F) \
  F(_before, kwIntMetaField)    \
  F(_pair, IntFloatMetaField)   \
  F(_flagged, BoolIntMetaField)
class PairHolder : public kwObject {
  KW_CLASS(PairHolder, kwObject, KW_FIELDS_PairHolder)
  int32_t _before;
  // Lies behind the base part and _before, so a member left at its offset inside the struct would
  // point to the wrong place.
  IntFloat _pair;
  BoolInt _flagged;
};
KW_REGISTER_CLASS(PairHolder, KW_FIELDS_PairHolder)

// A number, a counted string and an object reference.
struct Holding {
  int32_t n;
  // The string and the object reference are what emptying must release; n must come through
  // unchanged.
  kwStringRef text;
  kwObject* object;
};

class HoldingMetaField : public kwCompoundMetaField {
  KW_FIELD_KIND(HoldingMetaField, kwCompoundMetaField, KW_NO_FIELDS)
  HoldingMetaField() = default;
  int getTypeSize() const override { return static_cast<int>(sizeof(Holding)); }
  void userInstantiate(bool) override {
    addMember(kwIntMetaField::getClassMetaSafe(), "n", offsetof(Holding, n));
    addMember(kwStringMetaField::getClassMetaSafe(), "text", offsetof(Holding, text));
    addMember(kwObjectRefMetaField::getClassMetaSafe(), "object", offsetof(Holding, object));
  }
};
KW_REGISTER_CLASS(HoldingMetaField, KW_NO_FIELDS)

// A string kind of the test's own: the compound cannot tell what its zero
// value holds, so every element is walked.
class OwnTextMetaField : public kwStringMetaField {
  KW_FIELD_KIND(OwnTextMetaField, kwStringMetaField, KW_NO_FIELDS)
  OwnTextMetaField() = default;
};
KW_REGISTER_CLASS(OwnTextMetaField, KW_NO_FIELDS)

class OwnHoldingMetaField : public kwCompoundMetaField {
  KW_FIELD_KIND(OwnHoldingMetaField, kwCompoundMetaField, KW_NO_FIELDS)
  OwnHoldingMetaField() = default;
  int getTypeSize() const override { return static_cast<int>(sizeof(Holding)); }
  void userInstantiate(bool) override {
    addMember(kwIntMetaField::getClassMetaSafe(), "n", offsetof(Holding, n));
    // The struct and offsets are the same as in HoldingMetaField and only this member's kind
    // differs, so one test body can run on both.
    addMember(OwnTextMetaField::getClassMetaSafe(), "text", offsetof(Holding, text));
    addMember(kwObjectRefMetaField::getClassMetaSafe(), "object", offsetof(Holding, object));
  }
};
KW_REGISTER_CLASS(OwnHoldingMetaField, KW_NO_FIELDS)

kwCompoundMetaField* generic(kwMetaField* (*get)()) { return static_cast<kwCompoundMetaField*>(get()); }

TEST(CompoundKind, TextFormRoundTripsAndToleratesMissingBlank) {
  kwCompoundMetaField* kind = generic(&IntFloatMetaField::getGenericMetaFieldSafe);
  ASSERT_EQ(kind->getMemberCount(), 2);
  IntFloat value{3, 0.5f};
  kwStringRef text;
  kind->valueToString(text, &value, nullptr);
  EXPECT_STREQ(text.c_str(), "{ 3 0.50000000 }");

  IntFloat parsed{0, 0.0f};
  // The result is the number of characters consumed, here all 16, closing brace included.
  EXPECT_EQ(kind->parseValue(&parsed, text.c_str(), nullptr), static_cast<int>(std::strlen(text.c_str())));
  EXPECT_EQ(parsed.i, 3);
  EXPECT_EQ(parsed.f, 0.5f);

  // Without the blank after the brace the '3' is skipped: the int reads 0
  // from " 0", the float reads ".5".
  IntFloat odd{9, 9.0f};
  // The missing blank does not stop the parse: all 7 characters are still consumed.
  EXPECT_EQ(kind->parseValue(&odd, "{3 0.5}", nullptr), 7);
  EXPECT_EQ(odd.i, 0);
  EXPECT_EQ(odd.f, 0.5f);
}

TEST(CompoundKind, EmptyCompound) {
  kwCompoundMetaField* kind = generic(&EmptyMetaField::getGenericMetaFieldSafe);
  kwStringRef text;
  // A null value is possible here because there is no member to read from it.
  kind->valueToString(text, nullptr, nullptr);
  EXPECT_STREQ(text.c_str(), "{ }");
  EXPECT_EQ(kind->getPlatformTypeSize(4), 0);
  EXPECT_EQ(kind->getPlatformAlignment(4), 0);
  EXPECT_EQ(kind->getAlignment(), 0);
}

TEST(CompoundKind, MembersOfAClassFieldAreMovedByItsOffset) {
  // The result is dropped; the call has the class set up before its static field pointer is read
  // below.
  PairHolder::getClassMetaSafe();
  auto* pair = static_cast<kwCompoundMetaField*>(PairHolder::_pairMetaField);
  ASSERT_EQ(pair->getMemberCount(), 2);
  EXPECT_EQ(pair->getMember(0)->_offset, offsetof(PairHolder, _pair) + offsetof(IntFloat, i));
  EXPECT_EQ(pair->getMember(1)->_offset, offsetof(PairHolder, _pair) + offsetof(IntFloat, f));
  // The generic field keeps struct offsets.
  EXPECT_EQ(generic(&IntFloatMetaField::getGenericMetaFieldSafe)->getMember(1)->_offset, offsetof(IntFloat, f));
  // Two members of 4 bytes give 8, with the alignment of 4 that both share.
  EXPECT_EQ(pair->getPlatformTypeSize(4), 8);
  EXPECT_EQ(pair->getPlatformAlignment(4), 4);
}

TEST(CompoundKind, RawFormPacksMembersAndRoundsTheField) {
  PairHolder* holder = PairHolder::instantiateFromPool(ObjectSystemEnvironment::pool);
  holder->_flagged = {true, 0x01020304};
  kwMetaField* flagged = PairHolder::_flaggedMetaField;
  // The packed members take 1 + 4 = 5 bytes, and the field rounds that up to 8.
  EXPECT_EQ(flagged->getRawSize(), 8);
  uint8_t raw[16];
  std::memset(raw, 0xEE, sizeof(raw));
  // The bool, then the int's 4 bytes right after it: 5 bytes, 8 counted.
  EXPECT_EQ(flagged->writeRawFieldMem(&holder->_flagged, raw, nullptr, 0), 5);
  EXPECT_EQ(flagged->writeRawField(holder, raw, nullptr, 0), 8);
  const uint8_t expected[5] = {1, 4, 3, 2, 1};
  // Only the 5 packed bytes are compared; the content of the 3 rounding bytes is not pinned down.
  EXPECT_EQ(std::memcmp(raw, expected, 5), 0);
  EXPECT_EQ(flagged->writeRawField(holder, raw, nullptr, 1), 8);
  // Swapping reverses bytes within a member, never across members: the bool stays first and the
  // int turns from 4 3 2 1 into 1 2 3 4.
  const uint8_t swapped[5] = {1, 1, 2, 3, 4};
  EXPECT_EQ(std::memcmp(raw, swapped, 5), 0);

  // Cleared so that the values checked below can only come from raw. That buffer still holds the
  // swapped form, which is why the read passes 1 as well.
  holder->_flagged = {false, 0};
  EXPECT_EQ(flagged->readRawField(holder, raw, nullptr, 1), 8);
  EXPECT_TRUE(holder->_flagged.b);
  EXPECT_EQ(holder->_flagged.i, 0x01020304);
  holder->release();
}

TEST(CompoundKind, CopiesAndComparesMemberByMember) {
  PairHolder* a = PairHolder::instantiateFromPool(ObjectSystemEnvironment::pool);
  PairHolder* b = PairHolder::instantiateFromPool(ObjectSystemEnvironment::pool);
  a->_pair = {7, 1.25f};
  kwMetaField* pair = PairHolder::_pairMetaField;
  EXPECT_FALSE(pair->isEqual1(a, b));
  EXPECT_EQ(pair->compare(a, b), -1);
  // The destination comes first: b takes a's members.
  pair->copyValueDeep(b, a);
  EXPECT_EQ(b->_pair.i, 7);
  EXPECT_EQ(b->_pair.f, 1.25f);
  EXPECT_TRUE(pair->isEqual1(a, b));
  EXPECT_EQ(pair->compare(a, b), 0);
  a->release();
  b->release();
}

// Emptying a block releases what each element holds, once; elements
// already emptied (all zero) hold nothing. With a member of a kind the
// compound does not know, every element is walked member by member.
TEST(CompoundKind, EmptyingABlockReleasesEachHeldValueOnce) {
  PairHolder* target = PairHolder::instantiateFromPool(ObjectSystemEnvironment::pool);
  // Both counts are taken as a baseline, so the checks below depend only on what the block adds
  // and gives back.
  const uint32_t targetBefore = target->getRefCount();
  kwStringRef text("held text");
  const uint32_t textBefore = kwStringPool::getRefCount(text.get());
  for (auto get : {HoldingMetaField::getGenericMetaFieldSafe, OwnHoldingMetaField::getGenericMetaFieldSafe}) {
    kwMetaField* kind = generic(get);
    SCOPED_TRACE(kind->getTypeName());
    Holding block[4];
    // Default construction leaves n and object unset, so the block is zeroed as a whole. Element 1
    // is never filled and stays the empty value that must be passed over.
    std::memset(static_cast<void*>(block), 0, sizeof(block));
    // Elements 0, 2 and 3 hold the text but only 0 and 2 the object, hence the expected +3 and +2.
    // Element 3 checks that a null object beside a held string is accepted.
    for (int i : {0, 2, 3}) {
      block[i].n = i;
      // Built in place over a zeroed slot, which holds no count that this could lose.
      new (&block[i].text) kwStringRef(text);
    }
    for (int i : {0, 2}) {
      // The member is a plain pointer, so the count it stands for is added by hand;
      // removeMemoryRefs has to drop it.
      kwObjectAddRef(target);
      block[i].object = target;
    }
    EXPECT_EQ(target->getRefCount(), targetBefore + 2);
    EXPECT_EQ(kwStringPool::getRefCount(text.get()), textBefore + 3);
    // The size is in bytes and covers all four elements.
    kind->removeMemoryRefs(nullptr, block, static_cast<int>(sizeof(block)));
    EXPECT_EQ(target->getRefCount(), targetBefore);
    EXPECT_EQ(kwStringPool::getRefCount(text.get()), textBefore);
    // The strings must really be null: the block's destructors run at the end of each turn and
    // would otherwise release the same text a second time.
    for (const Holding& h : block) EXPECT_EQ(h.text.get(), nullptr);
    EXPECT_EQ(block[2].n, 2);  // numbers are left as they are
  }
  target->release();
}

}  // namespace
