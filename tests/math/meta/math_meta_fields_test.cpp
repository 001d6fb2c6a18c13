/*
 * Checks the math field kinds that reflection uses: how each turns its value into text and back,
 * its size and alignment, endian swapping, array counts and stored defaults. Reading cases work on
 * a kind's shared generic prototype, while cases that change a field take a fresh instance from
 * the pool and release it, so the prototypes stay as they were registered. The last case sends the
 * fields of a reflected class through text from one instance into another and compares the bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/meta/math_meta_fields.h"
#include "tests/support/object_system_environment.h"

using namespace Math;

namespace {

// A reflected class holding one field of every math kind.
#define KW_FIELDS_MathHolder(F)                                           \
  F(_matrix, kwMatrix44fMetaField)                                        \
  F(_rotation, kwQuaternionfMetaField)                                    \
  F(_uv, kwVec2fMetaField)                                                \
  F(_position, kwVec3fMetaField, ::Core::kwDefault(kwVec3f(1.0f, 2.0f, 3.0f))) \
  F(_plane, kwVec4fMetaField)                                             \
  F(_counts, kwVec4iMetaField)                                            \
  F(_colour, kwVec4ucMetaField)                                           \
  F(_corners, kwVec2fArrayMetaField, ::Core::kwNum{3})

class MathHolder : public Core::kwObject {
  KW_CLASS(MathHolder, Core::kwObject, KW_FIELDS_MathHolder)
  kwMatrix44f _matrix;
  kwQuaternionf _rotation;
  kwVec2f _uv;
  kwVec3f _position;
  kwVec4f _plane;
  kwVec4i _counts;
  kwVec4uc _colour;
  // The bound matches kwNum{3} in the field list. ArrayFieldsCountElements expects 3 x 8 = 24
  // bytes from this field.
  kwVec2f _corners[3];
};

}  // namespace

KW_REGISTER_CLASS(MathHolder, KW_FIELDS_MathHolder)

namespace {

// Returns the text a field makes of a raw value. A null value asks for the kind's zero text. A
// null c_str() is replaced by a marker, because building a std::string from a null pointer is
// undefined.
std::string print(Core::kwMetaField* field, const void* value) {
  Core::kwStringRef out;
  field->valueToString(out, value, nullptr);
  return out.c_str() != nullptr ? out.c_str() : "<null>";
}

TEST(MathKinds, PrintFormatsAndZeroTexts) {
  kwMatrix44f identity;
  identity.makeIdentity();
  // A comma alone separates the values of a row, and a comma with a blank separates the rows. Each
  // value has eight decimals.
  const std::string identityText =
      "1.00000000,0.00000000,0.00000000,0.00000000, 0.00000000,1.00000000,0.00000000,0.00000000, "
      "0.00000000,0.00000000,1.00000000,0.00000000, 0.00000000,0.00000000,0.00000000,1.00000000";
  Core::kwMetaField* matrix = kwMatrix44fMetaField::getGenericMetaFieldSafe();
  EXPECT_EQ(print(matrix, &identity), identityText);
  kwMatrix44f back{};
  // parseValue returns the number of characters it used, so this also proves that no text was left
  // over.
  EXPECT_EQ(matrix->parseValue(&back, identityText.c_str(), nullptr), static_cast<int>(identityText.size()));
  EXPECT_TRUE(std::memcmp(&back, &identity, sizeof back) == 0);

  const kwVec4uc colour(255, 128, 0, 7);
  EXPECT_EQ(print(kwVec4ucMetaField::getGenericMetaFieldSafe(), &colour), "255,128,0,7");
  // INT_MIN is written as a subtraction because 2147483648 does not fit an int, and the minus sign
  // is applied only after the literal is read.
  const kwVec4i counts(-1, 0, 2147483647, -2147483647 - 1);
  EXPECT_EQ(print(kwVec4iMetaField::getGenericMetaFieldSafe(), &counts), "-1,0,2147483647,-2147483648");
  // 1e-9 lies below the eighth decimal and prints as zero, so the text form loses very small
  // values.
  const kwVec3f v(0.5f, -2.0f, 1e-9f);
  EXPECT_EQ(print(kwVec3fMetaField::getGenericMetaFieldSafe(), &v), "0.50000000,-2.00000000,0.00000000");

  // For a null value these kinds give a short fixed text, not the eight decimals that a real zero
  // component prints with.
  const struct {
    Core::kwMetaField* field;
    const char* zero;
  } zeros[] = {
      {kwQuaternionfMetaField::getGenericMetaFieldSafe(), "0.0,0.0,0.0,0.0"},
      {kwVec2fMetaField::getGenericMetaFieldSafe(), "0.0,0.0"},
      {kwVec3fMetaField::getGenericMetaFieldSafe(), "0.0,0.0,0.0"},
      {kwVec4fMetaField::getGenericMetaFieldSafe(), "0.0,0.0,0.0,0.0"},
      {kwVec4iMetaField::getGenericMetaFieldSafe(), "0,0,0,0"},
      {kwVec4ucMetaField::getGenericMetaFieldSafe(), "0,0,0,0"},
  };
  for (const auto& z : zeros) EXPECT_EQ(print(z.field, nullptr), z.zero) << z.field->getTypeName();
  // The matrix kind prints null in its full format. The 23 characters are two values of 10 with
  // their commas, plus the first digit of the third.
  EXPECT_EQ(print(matrix, nullptr).substr(0, 23), "0.00000000,0.00000000,0");
}

TEST(MathKinds, ColourComponentsKeepTheirLowByte) {
  kwVec4uc colour(1, 1, 1, 1);
  Core::kwMetaField* field = kwVec4ucMetaField::getGenericMetaFieldSafe();
  // Blanks separate the numbers as well as commas do. 300 is 256 + 44 and keeps 44, and -1 keeps
  // the byte 255. Nothing is clamped to the byte range.
  EXPECT_EQ(field->parseValue(&colour, "300 -1 128 0", nullptr), 12);
  EXPECT_EQ(colour, kwVec4uc(44, 255, 128, 0));
}

TEST(MathKinds, SizesAlignmentsAndPlatformAlignments) {
  const struct {
    Core::kwMetaField* field;
    int size;
    int alignment;
    // True for the kinds that stay at 16 on the platform asked below, where the others follow the
    // capped base rule. Size does not decide it: kwVec4f and kwVec4i both take 16 bytes, but only
    // the float vector is aligned to 16.
    bool sixteenEverywhere;
  } rows[] = {
      {kwMatrix44fMetaField::getGenericMetaFieldSafe(), 64, 16, true},
      {kwQuaternionfMetaField::getGenericMetaFieldSafe(), 16, 16, true},
      {kwVec2fMetaField::getGenericMetaFieldSafe(), 8, 4, false},
      {kwVec3fMetaField::getGenericMetaFieldSafe(), 12, 4, false},
      {kwVec4fMetaField::getGenericMetaFieldSafe(), 16, 16, true},
      {kwVec4iMetaField::getGenericMetaFieldSafe(), 16, 4, false},
      {kwVec4ucMetaField::getGenericMetaFieldSafe(), 4, 1, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.field->getTypeName());
    EXPECT_EQ(r.field->getTypeSize(), r.size);
    EXPECT_EQ(r.field->getPlatformTypeSize(Core::kwPlatformQuern), r.size);
    EXPECT_EQ(r.field->getAlignment(), r.alignment);
    EXPECT_TRUE(r.field->isAlignmentDefaulted());
    // Platforms 11 and 12 cap the base rule at 4.
    EXPECT_EQ(r.field->getPlatformAlignment(11), r.sixteenEverywhere ? 16 : (r.alignment > 4 ? 4 : r.alignment));
  }
  // An alignment set by registration code is kept.
  auto* fixed = kwVec4fMetaField::instantiateFromPool(nullptr);
  // This needs an instance of its own, since a new alignment on the shared prototype would reach
  // the other cases. The explicit 32 replaces the kind's default of 16, and the field stops
  // reporting a defaulted alignment.
  fixed->setAlignmentByte(32);
  EXPECT_EQ(fixed->getAlignment(), 32);
  EXPECT_FALSE(fixed->isAlignmentDefaulted());
  fixed->release();
}

TEST(MathKinds, EndianSwapTurnsEveryWord) {
  kwVec4f v(1.0f, 2.0f, 3.0f, 4.0f);
  kwVec4f swapped = v;
  // The last argument counts whole values, not words, so 1 turns all four floats of the vector.
  kwVec4fMetaField::getGenericMetaFieldSafe()->swapEndian(&swapped, 1);
  for (int i = 0; i < 4; ++i) {
    uint8_t a[4], b[4];
    std::memcpy(a, reinterpret_cast<const uint8_t*>(&v) + 4 * i, 4);
    std::memcpy(b, reinterpret_cast<const uint8_t*>(&swapped) + 4 * i, 4);
    // The swapped words are compared as bytes, because they no longer mean anything as floats.
    EXPECT_EQ(a[0], b[3]);
    EXPECT_EQ(a[1], b[2]);
  }
  kwVec4uc colour(1, 2, 3, 4);
  // The components are single bytes with no byte order to turn, so the colour must come back
  // unchanged.
  kwVec4ucMetaField::getGenericMetaFieldSafe()->swapEndian(&colour, 2);
  EXPECT_EQ(colour, kwVec4uc(1, 2, 3, 4));

  // An array swaps count x _num elements; a matrix's 16 words each.
  kwMatrix44f m{};
  // Only the last of the 16 words is set. A swap that stopped early would leave 1.0f there as
  // 0x3F800000 instead of the reversed 0x0000803F.
  m.m[3][3] = 1.0f;
  kwMatrix44fMetaField::getGenericMetaFieldSafe()->swapEndian(&m, 1);
  uint32_t last;
  std::memcpy(&last, &m.m[3][3], 4);
  EXPECT_EQ(last, 0x0000803Fu);
}

TEST(MathKinds, ArrayFieldsCountElements) {
  auto* plain = kwVec4fArrayMetaField::instantiateFromPool(nullptr);
  // An array field counts one element until it is given another number, so its type size starts as
  // that of a single vector.
  EXPECT_EQ(plain->_num, 1);
  EXPECT_EQ(plain->getTypeSize(), 16);
  plain->release();

  Core::kwMetaObject* meta = MathHolder::getClassMetaSafe();
  ASSERT_NE(meta, nullptr);
  Core::kwMetaField* corners = meta->getMetaFieldByName("_corners");
  ASSERT_NE(corners, nullptr);
  // The type size covers the whole array, 3 x 8 bytes, while the element size is that of one
  // kwVec2f.
  EXPECT_EQ(corners->getTypeSize(), 24);
  EXPECT_EQ(corners->getElementSize(), 8);
  EXPECT_EQ(corners->getPlatformElementSize(Core::kwPlatformQuern), 8);
  EXPECT_EQ(corners->_size, 24);
}

// Array kinds made at run time report their whole size, also past the
// 65535 bytes of a field's 16-bit size word (1024 matrices and more).
template <class Kind>
void expectArraySizes(int elementSize) {
  // The counts sit around the 16-bit limit. For matrices 1023 x 64 = 65472 still fits and 1024 x
  // 64 = 65536 does not. The 16-byte kinds cross it at 4096, and 20000 x 4 = 80000 takes even the
  // byte colours past it.
  for (int count : {1023, 1024, 4096, 20000}) {
    Kind* field = Kind::instantiateFromPool(nullptr);
    ASSERT_NE(field, nullptr);
    // The count is written after the field was made, so the sizes below have to follow the current
    // _num.
    field->_num = count;
    EXPECT_EQ(field->getArrayCount(), count) << field->getTypeName();
    EXPECT_EQ(field->getTypeSize(), elementSize * count) << field->getTypeName() << " of " << count;
    EXPECT_EQ(field->getElementSize(), elementSize) << field->getTypeName() << " of " << count;
    field->release();
  }
}

TEST(MathKinds, LargeRunTimeArraysReportTheirSize) {
  expectArraySizes<kwMatrix44fArrayMetaField>(64);
  expectArraySizes<kwVec4fArrayMetaField>(16);
  expectArraySizes<kwVec4iArrayMetaField>(16);
  expectArraySizes<kwVec2fArrayMetaField>(8);
  expectArraySizes<kwVec4ucArrayMetaField>(4);
}

TEST(MathKinds, Vec3DefaultSkipsZeroOnlyWithoutADefault) {
  auto* field = kwVec3fMetaField::instantiateFromPool(nullptr);
  // -0.0f compares equal to zero, so this counts as a zero default and getDefault() stays null.
  field->setDefault(kwVec3f(0.0f, -0.0f, 0.0f));
  EXPECT_EQ(field->getDefault(), nullptr);
  field->setDefault(kwVec3f(1.0f, 2.0f, 3.0f));
  ASSERT_NE(field->getDefault(), nullptr);
  // Once a default is stored, a zero has to replace it. Skipping it here would leave (1, 2, 3) in
  // force.
  field->setDefault(kwVec3f(0.0f, 0.0f, 0.0f));
  kwVec3f stored;
  std::memcpy(&stored, field->getDefault(), sizeof stored);
  EXPECT_EQ(stored, kwVec3f(0.0f, 0.0f, 0.0f));
  field->release();

  // NaN is not zero, so it is stored.
  auto* four = kwVec4fMetaField::instantiateFromPool(nullptr);
  four->setDefault(kwVec4f(0.0f, 0.0f, 0.0f, NAN));
  EXPECT_NE(four->getDefault(), nullptr);
  four->release();
}

TEST(MathKinds, ReflectedFieldsRoundTripThroughText) {
  Core::kwMetaObject* meta = MathHolder::getClassMetaSafe();
  auto* a = static_cast<MathHolder*>(meta->createInstance(nullptr));
  auto* b = static_cast<MathHolder*>(meta->createInstance(nullptr));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->_position, kwVec3f(1.0f, 2.0f, 3.0f));  // the registered default

  // The float values set here are binary fractions that eight decimals print exactly, -0.0625 for
  // example, which is what allows a byte comparison after the round trip. A value like 1e-9 would
  // come back as zero.
  a->_matrix.makeIdentity();
  a->_matrix.m[3][0] = -12.5f;
  a->_rotation = kwQuaternionf(0.25f, -0.5f, 0.125f, 0.8125f);
  a->_uv = kwVec2f(0.75f, -1024.0f);
  a->_position = kwVec3f(3.0f, -0.0625f, 100000.0f);
  a->_plane = kwVec4f(0.0f, 1.0f, 0.0f, -7.5f);
  a->_counts = kwVec4i(-3, 40000, 0, 17);
  a->_colour = kwVec4uc(9, 99, 199, 255);
  a->_corners[0] = kwVec2f(5.5f, 6.5f);

  for (const char* name : {"_matrix", "_rotation", "_uv", "_position", "_plane", "_counts", "_colour", "_corners"}) {
    SCOPED_TRACE(name);
    Core::kwMetaField* field = meta->getMetaFieldByName(name);
    ASSERT_NE(field, nullptr);
    Core::kwStringRef text;
    field->getFieldString(text, a, nullptr);
    EXPECT_EQ(field->setFieldFromString(b, text.c_str(), nullptr), static_cast<int>(std::strlen(text.c_str())));
    // For _corners the element size is 8 bytes, so only the first pair, the one set above, is
    // compared.
    EXPECT_EQ(std::memcmp(field->valueIn(a), field->valueIn(b), static_cast<size_t>(field->getElementSize())), 0)
        << text.c_str();
  }
  a->release();
  b->release();
}

}  // namespace
