/*
 * Builds a small script library in memory whose classes derive from the native online bases, then
 * calls the C++ getters on instances of them. SetUp registers the native classes, writes each
 * script class with its IL bodies and loads the result. The tests create objects by script class
 * name and compare sizes, bytes and capacities with either the script's constants or the native
 * fields. The rewritten notification travels the other way: the script calls a static native,
 * which appends the object to a list shared by the process.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/object/containers/smart_pointer.h"
#include "core/object/registration/class_registration.h"
#include "online/services/loamfast/loamfast_values.h"
#include "script/vm/method_call.h"
#include "tests/framework/game_center/script_callback_library.h"

namespace {

// The metadata scripts report their rewritten notification through the
// static native kwtestMetadataNotes.Rewritten(metadata).
class kwtestMetadataNotes : public DotNet::Object {
  KW_CLASS_MEMBERS(kwtestMetadataNotes, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

// The list outlives each test, so SetUp clears it. It stores plain pointers without taking
// references, which suits comparing addresses but not using the objects later.
std::vector<Core::kwObject*>& rewritten() {
  static std::vector<Core::kwObject*> list;
  return list;
}

// The script method is static, so there is no receiver and parameter 0 is the metadata object
// itself.
int nativeRewritten(DotNet::DotNetMethodCall* call, DotNet::DotNetThread*, DotNet::DotNetData*) {
  rewritten().push_back(call->_parameters[0].getObject());
  return DotNet::kDotNetExitReturnVoid;
}

void addRewrittenNative(Core::kwMetaObject* meta) {
  // Both tables are static and so stay valid after the function returns. Just the first word of
  // the record is set, the other three being zero, and the name list ends with a null pointer.
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&nativeRewritten)}};
  static const char* const names[] = {"Rewritten_Internal", nullptr};
  meta->addMetaFunctions(records, names);
}

}  // namespace

// The class step passes addRewrittenNative to the registration, which ties the native to this
// class's meta object.
KW_REGISTER_CLASS(kwtestMetadataNotes, KW_NO_FIELDS, ::Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{},
                  ::Core::kwOwnMetaField{}, ::Core::kwClassStep{&addRewrittenNative})

namespace {

using Hgl::Op;

// A library of script subclasses of the online bases:
//   Lf.Item     : LoamfastCommerceBase           size 3, bytes {7, 8, 9}
//   Lf.Profile  : LoamfastCustomProfileDataBase  size 2, bytes {1, 2}
//   Lf.Message  : LoamfastMessageBase            size 2, bytes {5, 6}
//   Lf.Plain*   : each base                      overrides nothing
//   Lf.BadItem  : LoamfastCommerceBase           size 999, bytes: the int 5
//   Lf.Long     : LoamfastCommerceBase           size -1, bytes: 300 zeros
//   Lf.Meta     : SaveMetadataBase               capacity 4, rewritten -> notes
//   Lf.BigMeta  : SaveMetadataBase               capacity 500
//   Lf.PlainMeta: SaveMetadataBase               overrides nothing
class OnlineBasesOverrideTest : public ScriptCallbackLibrary {
 protected:
  void SetUp() override {
    startScripts();
    // The results are dropped: these calls are made so that the native classes have their meta
    // objects before the library that declares them as native is loaded.
    LoamfastCommerceBase::getClassMetaSafe();
    LoamfastCustomProfileDataBase::getClassMetaSafe();
    LoamfastMessageBase::getClassMetaSafe();
    SaveMetadataBase::getClassMetaSafe();
    kwtestMetadataNotes::getClassMetaSafe();
    rewritten().clear();
    Hgl::Writer w;
    for (const char* name : {"System.Object", "LoamfastCommerceBase", "LoamfastCustomProfileDataBase",
                             "LoamfastMessageBase", "SaveMetadataBase", "kwtestMetadataNotes"}) {
      native(w, name);
    }
    // Must be set before the first bytesMethod call, which uses it as the element type of newarr.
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
    // Returns an int where the base expects a byte array, so the answer has the wrong type as well
    // as the wrong size.
    intMethod(w, "Lf.BadItem", "getSerializedData", 5);
    script(w, "Lf.Long", "LoamfastCommerceBase");
    sizeMethod(w, "Lf.Long", -1);
    // The array is longer than the script byte buffer. As its elements are all zero, bytesMethod
    // writes no stores and the body merely allocates and returns it.
    bytesMethod(w, "Lf.Long", std::vector<int>(300, 0));
    script(w, "Lf.Meta", "SaveMetadataBase");
    intMethod(w, "Lf.Meta", "getCapacity", 4);
    const int notes = staticRef(w, "kwtestMetadataNotes", "Rewritten", {w.classType("SaveMetadataBase")});
    Hgl::Method m = method(w, "Lf.Meta", "onBytesRewritten", simple(Hgl::kVoid));
    Hgl::IlBuilder body;
    // Loads the receiver and passes it as the one argument of the static native, which returns
    // nothing. The recorded pointer should therefore equal the object whose bytes were rewritten.
    body.op(Op::Ldarg0).call(Op::Call, Hgl::Writer::refToken(notes), 1, false).ret();
    finish(w, m, body);
    script(w, "Lf.BigMeta", "SaveMetadataBase");
    intMethod(w, "Lf.BigMeta", "getCapacity", 500);
    script(w, "Lf.PlainMeta", "SaveMetadataBase");
    load(w, "OnlineBases.hgl");
  }

  // Completes a method begun by method(). A failed assertion leaves just this helper, so SetUp
  // carries on without the method, but GoogleTest then skips the test body.
  static void finish(Hgl::Writer& w, Hgl::Method& m, Hgl::IlBuilder& body) {
    ASSERT_TRUE(body.error().empty()) << body.error();
    m.body = body.bytes();
    m.maxStack = static_cast<uint32_t>(body.maxStack());
    w.addMethod(m);
  }
  // Parameter 0 is the receiver, typed as the declaring class. The result has no body yet and must
  // go through finish to reach the writer.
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
  // Each store consumes an array reference, an index and a value, so dup keeps one reference back
  // for the next store and finally for ret. For {7, 8, 9} this gives newarr of length 3 followed
  // by three stores.
  void bytesMethod(Hgl::Writer& w, const char* type, const std::vector<int>& bytes) const {
    Hgl::Method m = method(w, type, "getSerializedData", Hgl::Writer::arrayOf(simple(Hgl::kU1)));
    Hgl::IlBuilder body;
    body.ldcI4(static_cast<int>(bytes.size())).op(Op::Newarr, byteType);
    for (size_t i = 0; i < bytes.size(); ++i) {
      // newarr already zeroes the elements, so a zero needs no store.
      if (bytes[i] == 0) continue;
      body.op(Op::Dup).ldcI4(static_cast<int>(i)).ldcI4(bytes[i]).op(Op::StelemI1);
    }
    body.ret();
    finish(w, m, body);
  }

  int byteType = 0;
};

// A null pointer gives an empty vector, so it shows up as a failed comparison instead of a crash.
std::vector<int> bytesOf(const uint8_t* data, int32_t size) {
  std::vector<int> out;
  for (int32_t i = 0; data != nullptr && i < size; ++i) out.push_back(data[i]);
  return out;
}

// The overriding subclasses' sizes and bytes are what the natives read;
// those that override nothing read their native fields.
TEST_F(OnlineBasesOverrideTest, ScriptSizesAndBytesReplaceTheFields) {
  // These values differ from every byte the scripts return, so a result shows which source it came
  // from.
  static uint8_t field[] = {40, 41, 42, 43};
  auto item = make<LoamfastCommerceBase>("Lf.Item");
  auto profile = make<LoamfastCustomProfileDataBase>("Lf.Profile");
  auto message = make<LoamfastMessageBase>("Lf.Message");
  ASSERT_TRUE(item && profile && message);
  // The native answer would be 4 bytes starting at 40. Getting 3 and {7, 8, 9} shows that the
  // override wins over fields that are set.
  item->_serializedData = field;
  item->_metaDataSize = 4;
  EXPECT_EQ(item->getSerializedSize(), 3);
  EXPECT_EQ(bytesOf(item->getSerializedData(), 3), (std::vector<int>{7, 8, 9}));
  EXPECT_EQ(profile->getSerializedSize(), 2);
  EXPECT_EQ(bytesOf(profile->getSerializedData(), 2), (std::vector<int>{1, 2}));
  message->_messageType = 0x11223344;
  EXPECT_EQ(message->getSerializedSize(), 2);
  EXPECT_EQ(bytesOf(message->getSerializedData(), 2), (std::vector<int>{5, 6}));
  // The message also keeps the script's size in its own count, 2 in place of the 4 bytes of the
  // native message type.
  EXPECT_EQ(message->_byteCount, 2u);

  auto plainItem = make<LoamfastCommerceBase>("Lf.PlainItem");
  auto plainProfile = make<LoamfastCustomProfileDataBase>("Lf.PlainProfile");
  auto plainMessage = make<LoamfastMessageBase>("Lf.PlainMessage");
  ASSERT_TRUE(plainItem && plainProfile && plainMessage);
  plainItem->_serializedData = field;
  plainItem->_metaDataSize = 4;
  EXPECT_EQ(plainItem->getSerializedSize(), 4);
  // Compares addresses: without an override the field pointer itself is returned, not a copy.
  EXPECT_EQ(plainItem->getSerializedData(), field);
  plainProfile->_serializedData = field;
  plainProfile->_customDataSize = 2;
  EXPECT_EQ(plainProfile->getSerializedSize(), 2);
  EXPECT_EQ(plainProfile->getSerializedData(), field);
  plainMessage->_messageType = 0x01020304;
  EXPECT_EQ(plainMessage->getSerializedSize(), 4);
  // The message type is read in memory order, low byte first, so 0x01020304 becomes 4, 3, 2, 1.
  EXPECT_EQ(bytesOf(plainMessage->getSerializedData(), 4), (std::vector<int>{4, 3, 2, 1}));
}

// A size outside the buffer, bytes of another type and an array longer
// than the buffer are refused: the native answers stand, and the bytes read
// stay within the object's buffer.
TEST_F(OnlineBasesOverrideTest, BadAnswersGiveTheNativeAnswer) {
  // Nonzero, so the zeros expected below cannot have come from this field.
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
  // The script answers -1, which is refused for being too small just as 999 is for being too
  // large.
  EXPECT_EQ(longer->getSerializedSize(), 2);
  EXPECT_EQ(bytesOf(longer->getSerializedData(), 2), (std::vector<int>{0, 0}));
  // A field larger than the buffer that script bytes are read from is cut.
  static uint8_t big[400] = {};
  longer->_serializedData = big;
  longer->_metaDataSize = 400;
  // The -1 is refused again, so it is the native answer of 400 that gets limited to the constant.
  EXPECT_EQ(longer->getSerializedSize(), static_cast<int32_t>(kMaxScriptSerializedBytes));
}

// A script subclass of the metadata base answers its capacity and hears
// the rewritten notification; a capacity beyond the object's bytes is
// refused; a subclass without overrides and the native class keep the
// native answers.
TEST_F(OnlineBasesOverrideTest, MetadataSubclassesAnswerTheirCapacityAndHearTheRewrite) {
  // Byte i holds i + 1, so the values run from 1 to 200. Each one tells its position, and a zero
  // marks a byte that was not written.
  std::vector<uint8_t> bytes(200);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i + 1);
  auto meta = make<SaveMetadataBase>("Lf.Meta");
  auto big = make<SaveMetadataBase>("Lf.BigMeta");
  auto plain = make<SaveMetadataBase>("Lf.PlainMeta");
  ASSERT_TRUE(meta && big && plain);
  // The C++ type is SaveMetadataBase, but the object carries the meta object of its script class,
  // which in turn derives from the native one.
  EXPECT_STREQ(meta->getMeta()->getName().c_str(), "Lf.Meta");
  EXPECT_TRUE(meta->getMeta()->isOfType(SaveMetadataBase::getClassMetaSafe()));

  EXPECT_EQ(meta->getCapacity(), 4u);
  EXPECT_EQ(copyIntoMetadata(meta.get(), bytes.data(), 10), 4u);
  // Reads one byte past the capacity of 4. The zero there shows that the copy of 10 bytes stopped
  // in time.
  EXPECT_EQ(bytesOf(meta->getWritableBytes(), 5), (std::vector<int>{1, 2, 3, 4, 0}));
  EXPECT_EQ(meta->_rewriteCount, 1);
  EXPECT_EQ(rewritten(), (std::vector<Core::kwObject*>{meta.get()}));

  EXPECT_EQ(big->getCapacity(), SaveMetadataBase::kCapacity);
  EXPECT_EQ(copyIntoMetadata(big.get(), bytes.data(), 200), SaveMetadataBase::kCapacity);
  // The last byte copied sits at index kCapacity - 1 and holds kCapacity, so this also fixes the
  // capacity at 120.
  EXPECT_EQ(big->getWritableBytes()[SaveMetadataBase::kCapacity - 1], 120);
  // Here the source is shorter than the capacity, so its length of 10 decides the count.
  EXPECT_EQ(copyIntoMetadata(plain.get(), bytes.data(), 10), 10u);
  EXPECT_EQ(plain->_rewriteCount, 1);

  Core::kwSmartPointer<SaveMetadataBase> native(
      static_cast<SaveMetadataBase*>(SaveMetadataBase::getClassMetaSafe()->createInstance(nullptr)));
  ASSERT_TRUE(native);
  native->release();  // the smart pointer holds the one reference
  EXPECT_EQ(native->getMeta(), SaveMetadataBase::getClassMetaSafe());
  EXPECT_EQ(copyIntoMetadata(native.get(), bytes.data(), 10), 10u);
  EXPECT_EQ(rewritten().size(), 1u);  // only Lf.Meta's script ran
}

}  // namespace
