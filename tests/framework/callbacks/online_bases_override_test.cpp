#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/object/containers/smart_pointer.h"
#include "online/services/loamfast/loamfast_values.h"
#include "tests/framework/game_center/script_callback_library.h"

namespace {

using Hgl::Op;

// A library of script subclasses of the online bases:
//   Lf.Item     : LoamfastCommerceBase           size 3, bytes {7, 8, 9}
//   Lf.Profile  : LoamfastCustomProfileDataBase  size 2, bytes {1, 2}
//   Lf.Message  : LoamfastMessageBase            size 2, bytes {5, 6}
//   Lf.Plain*   : each base                      overrides nothing
//   Lf.BadItem  : LoamfastCommerceBase           size 999, bytes: the int 5
//   Lf.Long     : LoamfastCommerceBase           size -1, bytes: 300 zeros
class OnlineBasesOverrideTest : public ScriptCallbackLibrary {
 protected:
  void SetUp() override {
    startScripts();
    LoamfastCommerceBase::getClassMetaSafe();
    LoamfastCustomProfileDataBase::getClassMetaSafe();
    LoamfastMessageBase::getClassMetaSafe();
    Hgl::Writer w;
    for (const char* name : {"System.Object", "LoamfastCommerceBase", "LoamfastCustomProfileDataBase",
                             "LoamfastMessageBase"}) {
      native(w, name);
    }
    byteType = w.referencedType(simple(Hgl::kU1));
    script(w, "Lf.Item", "LoamfastCommerceBase");
    sizeMethod(w, "Lf.Item", 3);
    bytesMethod(w, "Lf.Item", {7, 8, 9});
    script(w, "Lf.Profile", "LoamfastCustomProfileDataBase");
    sizeMethod(w, "Lf.Profile", 2);
    bytesMethod(w, "Lf.Profile", {1, 2});
    script(w, "Lf.Message", "LoamfastMessageBase");
    sizeMethod(w, "Lf.Message", 2);
    bytesMethod(w, "Lf.Message", {5, 6});
    script(w, "Lf.PlainItem", "LoamfastCommerceBase");
    script(w, "Lf.PlainProfile", "LoamfastCustomProfileDataBase");
    script(w, "Lf.PlainMessage", "LoamfastMessageBase");
    script(w, "Lf.BadItem", "LoamfastCommerceBase");
    sizeMethod(w, "Lf.BadItem", 999);
    intMethod(w, "Lf.BadItem", "getSerializedData", 5);
    script(w, "Lf.Long", "LoamfastCommerceBase");
    sizeMethod(w, "Lf.Long", -1);
    bytesMethod(w, "Lf.Long", std::vector<int>(300, 0));
    load(w, "OnlineBases.hgl");
  }

  static void finish(Hgl::Writer& w, Hgl::Method& m, Hgl::IlBuilder& body) {
    ASSERT_TRUE(body.error().empty()) << body.error();
    m.body = body.bytes();
    m.maxStack = static_cast<uint32_t>(body.maxStack());
    w.addMethod(m);
  }
  static Hgl::Method method(Hgl::Writer& w, const char* type, const char* name, Hgl::TypeTriple result) {
    Hgl::Method m;
    m.declaringType = type;
    m.name = name;
    m.parameters = {w.classType(type)};
    m.returnType = result;
    return m;
  }
  static void intMethod(Hgl::Writer& w, const char* type, const char* name, int value) {
    Hgl::Method m = method(w, type, name, simple(Hgl::kI4));
    Hgl::IlBuilder body;
    body.ldcI4(value).ret();
    finish(w, m, body);
  }
  static void sizeMethod(Hgl::Writer& w, const char* type, int value) {
    intMethod(w, type, "getSerializedSize", value);
  }
  void bytesMethod(Hgl::Writer& w, const char* type, const std::vector<int>& bytes) const {
    Hgl::Method m = method(w, type, "getSerializedData", Hgl::Writer::arrayOf(simple(Hgl::kU1)));
    Hgl::IlBuilder body;
    body.ldcI4(static_cast<int>(bytes.size())).op(Op::Newarr, byteType);
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == 0) continue;
      body.op(Op::Dup).ldcI4(static_cast<int>(i)).ldcI4(bytes[i]).op(Op::StelemI1);
    }
    body.ret();
    finish(w, m, body);
  }

  int byteType = 0;
};

std::vector<int> bytesOf(const uint8_t* data, int32_t size) {
  std::vector<int> out;
  for (int32_t i = 0; data != nullptr && i < size; ++i) out.push_back(data[i]);
  return out;
}

// The overriding subclasses' sizes and bytes are what the natives read;
// those that override nothing read their native fields.
TEST_F(OnlineBasesOverrideTest, ScriptSizesAndBytesReplaceTheFields) {
  static uint8_t field[] = {40, 41, 42, 43};
  auto item = make<LoamfastCommerceBase>("Lf.Item");
  auto profile = make<LoamfastCustomProfileDataBase>("Lf.Profile");
  auto message = make<LoamfastMessageBase>("Lf.Message");
  ASSERT_TRUE(item && profile && message);
  item->_serializedData = field;
  item->_metaDataSize = 4;
  EXPECT_EQ(item->getSerializedSize(), 3);
  EXPECT_EQ(bytesOf(item->getSerializedData(), 3), (std::vector<int>{7, 8, 9}));
  EXPECT_EQ(profile->getSerializedSize(), 2);
  EXPECT_EQ(bytesOf(profile->getSerializedData(), 2), (std::vector<int>{1, 2}));
  message->_messageType = 0x11223344;
  EXPECT_EQ(message->getSerializedSize(), 2);
  EXPECT_EQ(bytesOf(message->getSerializedData(), 2), (std::vector<int>{5, 6}));
  EXPECT_EQ(message->_byteCount, 2u);

  auto plainItem = make<LoamfastCommerceBase>("Lf.PlainItem");
  auto plainProfile = make<LoamfastCustomProfileDataBase>("Lf.PlainProfile");
  auto plainMessage = make<LoamfastMessageBase>("Lf.PlainMessage");
  ASSERT_TRUE(plainItem && plainProfile && plainMessage);
  plainItem->_serializedData = field;
  plainItem->_metaDataSize = 4;
  EXPECT_EQ(plainItem->getSerializedSize(), 4);
  EXPECT_EQ(plainItem->getSerializedData(), field);
  plainProfile->_serializedData = field;
  plainProfile->_customDataSize = 2;
  EXPECT_EQ(plainProfile->getSerializedSize(), 2);
  EXPECT_EQ(plainProfile->getSerializedData(), field);
  plainMessage->_messageType = 0x01020304;
  EXPECT_EQ(plainMessage->getSerializedSize(), 4);
  EXPECT_EQ(bytesOf(plainMessage->getSerializedData(), 4), (std::vector<int>{4, 3, 2, 1}));
}

// A size outside the buffer, bytes of another type and an array longer
// than the buffer are refused: the native answers stand, and the bytes read
// stay within the object's buffer.
TEST_F(OnlineBasesOverrideTest, BadAnswersGiveTheNativeAnswer) {
  static uint8_t field[] = {40, 41};
  auto bad = make<LoamfastCommerceBase>("Lf.BadItem");
  auto longer = make<LoamfastCommerceBase>("Lf.Long");
  ASSERT_TRUE(bad && longer);
  bad->_serializedData = field;
  bad->_metaDataSize = 2;
  // The data override answers no bytes, so the buffer (cleared) is read.
  EXPECT_EQ(bad->getSerializedSize(), 2);
  EXPECT_EQ(bytesOf(bad->getSerializedData(), 2), (std::vector<int>{0, 0}));
  longer->_serializedData = field;
  longer->_metaDataSize = 2;
  EXPECT_EQ(longer->getSerializedSize(), 2);
  EXPECT_EQ(bytesOf(longer->getSerializedData(), 2), (std::vector<int>{0, 0}));
  // A field larger than the buffer that script bytes are read from is cut.
  static uint8_t big[400] = {};
  longer->_serializedData = big;
  longer->_metaDataSize = 400;
  EXPECT_EQ(longer->getSerializedSize(), static_cast<int32_t>(kMaxScriptSerializedBytes));
}

}  // namespace
