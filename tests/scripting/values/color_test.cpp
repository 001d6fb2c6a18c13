/*
 * Checks the native functions behind the two script colour classes by calling them by name through
 * their tables, with arguments laid out in slots as a script call would pass them. The fixture
 * builds colours from the shared pools, keeps a reference to each and releases them after the
 * test. Results are compared as lists of four numbers, either the stored channels or the bytes of
 * a packed word from lowest to highest. Null objects, wrong classes and numbers out of range are
 * part of the expected behaviour.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/object/meta/meta_function.h"
#include "core/runtime/memory/core_startup.h"
#include "script/values/color_natives.h"
#include "script/values/dotnet_pools.h"
#include "tests/scripting/values/value_call.h"
#include "tests/support/core_environment.h"

namespace {

const DotNet::NativeTable& ct() { return DotNet::kColorNatives; }
const DotNet::NativeTable& cct() { return DotNet::kColorConstNatives; }

class ColorNatives : public ::testing::Test {
 protected:
  void TearDown() override {
    // The pool objects made by the helpers are released here and not in the tests, so they are
    // given back even when a fatal assertion ends a test early.
    for (Core::kwObject* o : held_) o->release();
  }
  template <class T>
  T* hold(T* o) {
    held_.push_back(o);
    return o;
  }
  Color* color(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Color* c = hold(DotNetPools::getInstance()->allocateColor());
    c->_storage = Math::kwVec4uc(r, g, b, a);
    return c;
  }
  ColorConst* colorConst(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    ColorConst* c = hold(DotNetPools::getInstance()->allocateColorConst());
    c->_storage = Math::kwVec4uc(r, g, b, a);
    return c;
  }
  static std::vector<int> channels(const Math::kwVec4uc& c) { return {c.r, c.g, c.b, c.a}; }
  static std::vector<int> bytes(uint32_t w) {
    // The lowest byte comes first, so 0x04030201 reads as {1, 2, 3, 4}. The last shift needs no
    // mask because the word is unsigned and 32 bits wide.
    return {int(w & 0xFF), int((w >> 8) & 0xFF), int((w >> 16) & 0xFF), int(w >> 24)};
  }
  uint32_t packed(Core::kwObject* c, const DotNet::NativeTable& table, uint32_t format) {
    ValueCall call;
    call.object(c).integer(static_cast<int32_t>(format)).run(table, "packColorWrapped1_Internal");
    return call.result.getUInt();
  }

 private:
  std::vector<Core::kwObject*> held_;
};

TEST_F(ColorNatives, RegistersBothTablesInOrder) {
  Core::kwMetaObject* meta = Color::getClassMetaSafe();
  ASSERT_EQ(meta->getMetaFunctionCount(), ct().count);
  // The fixed counts make an added or removed native show up here, and the comparison by index
  // makes the order of the table part of the check.
  EXPECT_EQ(ct().count, 23);
  for (int i = 0; i < ct().count; ++i) {
    EXPECT_STREQ(meta->getMetaFunctionByIndex(i)->_functionName.c_str(), ct().entries[i].name);
  }
  Core::kwMetaObject* constMeta = ColorConst::getClassMetaSafe();
  ASSERT_EQ(constMeta->getMetaFunctionCount(), 11);
  EXPECT_STREQ(constMeta->getMetaFunctionByIndex(5)->_functionName.c_str(), "op_Implicit_Internal");
}

TEST_F(ColorNatives, ChannelsKeepTheirLowEightBits) {
  Color* c = color(0, 0, 0, 0);
  // 300 is 256 + 44, so 44 is left, and -1 has all its bits set, so it becomes 255. The values
  // wrap here, while the vector setter clamps them.
  ValueCall().object(c).integer(300).integer(-1).integer(0).integer(255).run(ct(), "constructor_Internal");
  EXPECT_EQ(channels(c->_storage), (std::vector<int>{44, 255, 0, 255}));
  ValueCall().object(c).integer(257).run(ct(), "set_B_Internal");
  ValueCall get;
  get.object(c).run(ct(), "get_B_Internal");
  EXPECT_EQ(get.result.getInt(), 1);
  // In the same way -2 becomes 254, and 512 has no low bits set, so it becomes 0.
  ValueCall().object(c).integer(-2).integer(7).integer(8).integer(512).run(ct(), "setWrapped_Internal");
  EXPECT_EQ(channels(c->_storage), (std::vector<int>{254, 7, 8, 0}));
  // A null colour: setters do nothing, getters answer 0, text is null.
  ValueCall().object(nullptr).integer(5).run(ct(), "set_R_Internal");
  ValueCall nullGet;
  nullGet.object(nullptr).run(ct(), "get_A_Internal");
  EXPECT_EQ(nullGet.result.getInt(), 0);
  ValueCall nullText;
  nullText.object(nullptr).run(ct(), "ToString_Internal");
  EXPECT_EQ(nullText.result.getString(), nullptr);
}

TEST_F(ColorNatives, FromAVectorSaturatesEachComponent) {
  Color* c = color(9, 9, 9, 9);
  Vector4* v = hold(makeVector4(0.5f, 1.5f, -0.2f, 1.0f));
  ValueCall().object(c).object(v).run(ct(), "setWrapped1_Internal");
  // The scaled value is cut and not rounded: 0.5 * 255 is 127.5 and gives 127. Values above 1 stop
  // at 255 and negative ones at 0.
  EXPECT_EQ(channels(c->_storage), (std::vector<int>{127, 255, 0, 255}));
  v->_storage = Math::kwVec4f(__builtin_nanf(""), 1e30f, 0.999f, 0.0f);
  ValueCall().object(c).object(v).run(ct(), "setWrapped1_Internal");
  // NaN counts as 0, and 0.999 * 255 is about 254.7, which is cut to 254.
  EXPECT_EQ(channels(c->_storage), (std::vector<int>{0, 255, 254, 0}));
  // A null or wrong-class vector changes nothing.
  ValueCall().object(c).object(nullptr).run(ct(), "setWrapped1_Internal");
  // A colour stands in for the vector here. Its class has to be checked before its storage is read
  // as four floats.
  ValueCall().object(c).object(color(1, 1, 1, 1)).run(ct(), "setWrapped1_Internal");
  EXPECT_EQ(channels(c->_storage), (std::vector<int>{0, 255, 254, 0}));
}

// The packing table over the seven formats (and one beyond), on both
// classes; unpacking then packing a four-channel format gives the word back.
TEST_F(ColorNatives, PackingTableOverTheFormats) {
  // The row number is the format and the entries are the packed bytes from the lowest up. With
  // channels 1, 2, 3, 4, format 0 puts alpha lowest and gives 0x01020304, while format 1 gives
  // 0x04030201. Formats 3 and 4 leave the top byte at 0, and format 5 and the one beyond the range
  // pack to 0.
  const std::vector<std::vector<int>> expected = {
      {4, 3, 2, 1}, {1, 2, 3, 4}, {4, 1, 2, 3}, {3, 2, 1, 0}, {1, 2, 3, 0}, {0, 0, 0, 0}, {3, 2, 1, 4}, {0, 0, 0, 0}};
  Color* c = color(1, 2, 3, 4);
  ColorConst* k = colorConst(1, 2, 3, 4);
  for (uint32_t format = 0; format < expected.size(); ++format) {
    EXPECT_EQ(bytes(packed(c, ct(), format)), expected[format]) << format;
    EXPECT_EQ(bytes(packed(k, cct(), format)), expected[format]) << format;
  }
  ValueCall abgr;
  abgr.object(c).run(ct(), "packColorWrapped_Internal");
  EXPECT_EQ(abgr.result.getUInt(), packed(c, ct(), 0));
  ValueCall platform;
  platform.object(k).run(cct(), "platformPackColorWrapped_Internal");
  // The platform's packing gives the same word as format 1 in the table.
  EXPECT_EQ(platform.result.getUInt(), 0x04030201u);

  for (uint32_t format : {0u, 1u, 2u, 6u}) {
    Color* u = color(0, 0, 0, 0);
    ValueCall().object(u).integer(static_cast<int32_t>(format)).integer(int32_t(0xA1B2C3D4u)).run(ct(), "unpackColorWrapped_Internal");
    // The round trip alone would also pass if both directions mixed up the channels in the same
    // way. The table above fixes the packing side, so the two checks together fix the unpacking as
    // well.
    EXPECT_EQ(packed(u, ct(), format), 0xA1B2C3D4u) << format;
  }
  // Three-channel formats, HSV and values beyond: the first unpack leaves the
  // colour alone; the second reads BGR and RGB with the alpha given.
  for (uint32_t format : {3u, 4u, 5u, 9u}) {
    Color* u = color(5, 6, 7, 8);
    ValueCall().object(u).integer(static_cast<int32_t>(format)).integer(0x00030201).run(ct(), "unpackColorWrapped_Internal");
    EXPECT_EQ(channels(u->_storage), (std::vector<int>{5, 6, 7, 8})) << format;
  }
  Color* rgb = color(0, 0, 0, 0);
  // The bytes of the word are 1, 2, 3 from the lowest, and format 3 reads them as blue, green,
  // red, which gives red 3, green 2 and blue 1. The alpha of 0x1FF keeps its low eight bits, 255.
  ValueCall().object(rgb).integer(3).integer(0x00030201).integer(0x1FF).run(ct(), "unpackColorWrapped1_Internal");
  EXPECT_EQ(channels(rgb->_storage), (std::vector<int>{3, 2, 1, 255}));
  // Format 5 cannot be unpacked, and then the alpha given is not applied either.
  ValueCall().object(rgb).integer(5).integer(-1).integer(0).run(ct(), "unpackColorWrapped1_Internal");
  EXPECT_EQ(channels(rgb->_storage), (std::vector<int>{3, 2, 1, 255}));
}

TEST_F(ColorNatives, ConvertReordersTheStoredBytes) {
  Color* c = color(1, 2, 3, 4);
  // The four stored bytes are taken as a word packed in the first format and are packed again in
  // the second. The channels themselves therefore change places.
  ValueCall().object(c).integer(1).integer(0).run(ct(), "convertColorWrapped_Internal");
  EXPECT_EQ(channels(c->_storage), (std::vector<int>{4, 3, 2, 1}));  // RGBA to ABGR reverses
  ValueCall().object(c).integer(0).integer(1).run(ct(), "convertColorWrapped_Internal");
  EXPECT_EQ(channels(c->_storage), (std::vector<int>{1, 2, 3, 4}));  // and back
  ValueCall().object(c).integer(1).integer(4).run(ct(), "convertColorWrapped_Internal");
  EXPECT_EQ(channels(c->_storage), (std::vector<int>{1, 2, 3, 0}));  // to RGB clears the last byte
  // An unsupported target clears the colour, while an unpack from an unsupported format leaves it
  // alone.
  ValueCall().object(c).integer(1).integer(5).run(ct(), "convertColorWrapped_Internal");
  EXPECT_EQ(channels(c->_storage), (std::vector<int>{0, 0, 0, 0}));  // HSV gives 0
}

TEST_F(ColorNatives, ModulateTextEqualityAndCopies) {
  Color* c = color(255, 128, 10, 0);
  ValueCall().object(c).object(color(128, 128, 255, 255)).run(ct(), "modulateWrapped_Internal");
  // Each pair is multiplied and divided by 255, with the fraction cut: 255 * 128 / 255 is 128, and
  // 128 * 128 / 255 is about 64.3 and gives 64. A factor of 255 therefore leaves a channel as it
  // was, as the 10 shows.
  EXPECT_EQ(channels(c->_storage), (std::vector<int>{128, 64, 10, 0}));
  ValueCall().object(c).object(nullptr).run(ct(), "modulateWrapped_Internal");
  EXPECT_EQ(channels(c->_storage), (std::vector<int>{128, 64, 10, 0}));

  ValueCall text;
  text.object(color(255, 128, 0, 255)).run(ct(), "ToString_Internal");
  EXPECT_STREQ(text.result.getString(), "Color(255, 128, 0, 255)");

  Color* a = color(1, 2, 3, 4);
  struct Case {
    Core::kwObject* left;
    Core::kwObject* right;
    bool equal;
  };
  // Equality goes by the channels and not by the object: a second colour with the same values is
  // equal, and a difference in alpha alone is enough to make it unequal. Null equals only null.
  const Case cases[] = {{a, a, true}, {a, color(1, 2, 3, 4), true}, {a, color(1, 2, 3, 5), false},
                        {a, nullptr, false}, {nullptr, a, false}, {nullptr, nullptr, true}};
  for (const Case& e : cases) {
    ValueCall eq;
    eq.object(e.left).object(e.right).run(ct(), "op_Equality_Internal");
    EXPECT_EQ(eq.result.getBool(), e.equal);
  }

  // Conversions and copies are fresh objects; a ColorConst's copy is a Color.
  ValueCall toConst;
  toConst.object(a).run(ct(), "op_Implicit_Internal");
  Core::kwObject* made = toConst.result.getObject();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getMeta(), ColorConst::getClassMetaSafe());
  EXPECT_EQ(channels(static_cast<ColorConst*>(made)->_storage), (std::vector<int>{1, 2, 3, 4}));
  ValueCall constCopy;
  constCopy.object(made).run(cct(), "copy_Internal");
  ASSERT_NE(constCopy.result.getObject(), nullptr);
  EXPECT_EQ(constCopy.result.getObject()->getMeta(), Color::getClassMetaSafe());
  ValueCall back;
  // Converting a null ColorConst still makes a colour, with all channels 0, whereas copying a null
  // Color below answers null.
  back.object(nullptr).run(cct(), "op_Implicit_Internal");
  ASSERT_NE(back.result.getObject(), nullptr);
  EXPECT_EQ(back.result.getObject()->getMeta(), Color::getClassMetaSafe());
  EXPECT_EQ(channels(static_cast<Color*>(back.result.getObject())->_storage), (std::vector<int>{0, 0, 0, 0}));
  ValueCall nullCopy;
  nullCopy.object(nullptr).run(ct(), "copy_Internal");
  EXPECT_EQ(nullCopy.result.getObject(), nullptr);
  ValueCall selfCopy;
  selfCopy.object(a).run(ct(), "copy_Internal");
  EXPECT_NE(selfCopy.result.getObject(), a);

  // The copy constructor counts a null other colour as all zeros.
  Color* d = color(9, 9, 9, 9);
  ValueCall().object(d).object(a).run(ct(), "copyConstructor_Internal");
  EXPECT_EQ(channels(d->_storage), (std::vector<int>{1, 2, 3, 4}));
  ValueCall().object(d).object(nullptr).run(ct(), "copyConstructor_Internal");
  EXPECT_EQ(channels(d->_storage), (std::vector<int>{0, 0, 0, 0}));
}

}  // namespace
