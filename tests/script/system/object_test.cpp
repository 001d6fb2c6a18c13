/*
 * Checks the natives behind Object, Type and MemberInfo, together with the C++ functions that turn
 * a value into text. The earlier tests call each native directly through callNative or callText,
 * which need no script library; the last two assemble a small script program, load it and let it
 * take part. Expected names and hashes are computed next to the call where they depend on run-time
 * state. The runtime, the class registry and the generated-name counter are shared by the whole
 * process, so tests read the counter instead of assuming its value, and each program has its own
 * name prefix.
 */
#include <string>
#include <vector>

#include "core/object/handles/handle.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/text/hash.h"
#include "script/system/object_text.h"
#include "script/system/system_classes.h"
#include "script/vm/script_meta_object.h"
#include "tests/script/system/system_support.h"

namespace kwtest {
namespace {

using DotNet::DotNetData;
using Hgl::Op;
using Hgl::Writer;

// The new object arrives with a reference of its own. The smart pointer takes a second one before
// release() gives back the first, so the count never touches zero and the caller ends up as the
// only owner. Releasing first would destroy the object before it could be returned.
Core::kwSmartPointer<kwtestWaiter> makeObject() {
  kwtestWaiter* made = kwtestWaiter::instantiateFromPool(nullptr);
  Core::kwSmartPointer<kwtestWaiter> held(made);
  made->release();
  return held;
}

// Builds a Type value by hand, with the address of the meta as its payload. A null meta gives a
// Type with payload 0, which is also what a failed type lookup returns.
DotNetData typeValue(Core::kwBaseMeta* meta) {
  DotNetData value;
  value.setValue(DotNet::DotNetType(nullptr, DotNet::kElementTypeSystemType | DotNet::kIsSimple),
                 reinterpret_cast<uintptr_t>(meta));
  return value;
}

// Objects are named by their handles; one without a handle is bound to the
// next generated name once and keeps it.
TEST(SystemObject, ObjectNamesComeFromHandlesOrAreGeneratedOnce) {
  // The handle is declared after the object, so it is destroyed first, while the object it names
  // still exists.
  Core::kwSmartPointer<kwtestWaiter> door = makeObject();
  Core::kwHandle handle;
  Core::kwObjectHandleManager::getInstance()->add(handle, door.get(), Core::kwHandleName("level.door1"), false);
  EXPECT_EQ(callText("Object", "ToString", {object(door.get())}), "level.door1");

  Core::kwSmartPointer<kwtestWaiter> first = makeObject();
  Core::kwSmartPointer<kwtestWaiter> second = makeObject();
  // The counter is read after both objects exist, and the first still gets this number: naming
  // happens when a name is first asked for, not at creation. If the count is 7 here, the names are
  // temp.object7 and temp.object8, in the order of the ToString calls below.
  const unsigned next = DotNet::getGeneratedNameCount();
  const std::string firstName = "temp.object" + std::to_string(next);
  EXPECT_EQ(callText("Object", "ToString", {object(first.get())}), firstName);
  EXPECT_TRUE(first->hasHandle());
  // Asking again must return the bound name and use up no number, or the second object's text
  // below would end in next + 2.
  EXPECT_EQ(callText("Object", "FindName_Internal", {object(first.get())}), firstName);
  EXPECT_EQ(callText("Object", "ToString", {object(second.get())}), "temp.object" + std::to_string(next + 1));
  EXPECT_EQ(DotNet::objectName(first.get()).get(), firstName);
  EXPECT_EQ(DotNet::objectName(nullptr).get(), std::string("(null)"));
}

TEST(SystemObject, ObjectNativesOnValues) {
  EXPECT_EQ(callText("Object", "ToString", {i4(-42)}), "-42");
  EXPECT_EQ(callText("Object", "ToString", {object(nullptr)}), "(null)");
  // A value without a type reads "(valuetype)" from this native, while valueToText gives
  // "(unknown)" for the same value in ValueTexts.
  EXPECT_EQ(callText("Object", "ToString", {DotNetData()}), "(valuetype)");
  EXPECT_EQ(callText("Object", "ToString", {str("abc")}), "abc");

  // GetHashCode: FNV-1a over the four bytes of a number's word.
  const uint8_t zero[4] = {0, 0, 0, 0};
  // The number 1 as it lies in little-endian memory, low byte first.
  const uint8_t one[4] = {1, 0, 0, 0};
  EXPECT_EQ(callNative("Object", "GetHashCode", {i4(0)}).getUInt(), Core::kwHashMemory(zero, 4, 0x811C9DC5u));
  EXPECT_EQ(callNative("Object", "GetHashCode", {i4(1)}).getUInt(), Core::kwHashMemory(one, 4, 0x811C9DC5u));
  // The hash is tagged as unsigned even though the argument was a signed number.
  EXPECT_EQ(callNative("Object", "GetHashCode", {i4(1)}).getType()._flags, DotNet::kElementTypeU4 | DotNet::kIsSimple);
  Core::kwSmartPointer<kwtestWaiter> thing = makeObject();
  // The hash of an object can't be written down in advance, so the test asks only that two calls
  // on the same object agree.
  EXPECT_EQ(callNative("Object", "GetHashCode", {object(thing.get())}).getUInt(),
            callNative("Object", "GetHashCode", {object(thing.get())}).getUInt());

  // Equals compares the payloads whatever the types.
  EXPECT_TRUE(callNative("Object", "Equals", {i4(1), boolean(true)}).getBool());
  EXPECT_FALSE(callNative("Object", "Equals", {i4(1), i4(2)}).getBool());
  EXPECT_TRUE(callNative("Object", "Equals", {object(thing.get()), object(thing.get())}).getBool());
  // All eight bytes: payloads with equal low words differ.
  EXPECT_FALSE(callNative("Object", "Equals", {typed(DotNet::kElementTypeObject, 0), [] {
                                                 // typed() takes only a 32-bit payload, so this value
                                                 // is built with setValue. Its low word is 0 and its
                                                 // high word 0x7F00; a comparison of the low four
                                                 // bytes would see 0 against 0 and wrongly call the
                                                 // two equal.
                                                 DotNetData far;
                                                 far.setValue(DotNet::DotNetType(nullptr, DotNet::kElementTypeObject),
                                                              0x7F0000000000ull);
                                                 return far;
                                               }()}).getBool());

  // GetType gives the value's meta as a Type.
  const DotNetData type = callNative("Object", "GetType", {object(thing.get())});
  EXPECT_EQ(type.getType()._flags, 0x40000050u);
  // The expected meta is read from the type that object() gave the value, so the native has to
  // hand on that same pointer.
  EXPECT_EQ(type.getPayload(), reinterpret_cast<uintptr_t>(object(thing.get()).getType()._meta));
  // A plain number carries no meta, so its Type has payload 0.
  EXPECT_EQ(callNative("Object", "GetType", {i4(3)}).getPayload(), 0u);
}

TEST(SystemObject, ValueTexts) {
  struct Case {
    DotNetData value;
    const char* expected;
  };
  // A char is written as its number, so 'A' gives 65. The -3 enters as the word 0xFFFFFFFD and
  // must be read back as signed, while 200 and 4000000000 must stay unsigned. Floats get six
  // decimals.
  const Case cases[] = {
      {typed(DotNet::kElementTypeChar, 'A'), "65"},
      {typed(DotNet::kElementTypeU1, 200), "200"},
      {typed(DotNet::kElementTypeU2, 65535), "65535"},
      {u4(4000000000u), "4000000000"},
      {typed(DotNet::kElementTypeI1, static_cast<uint32_t>(-3)), "-3"},
      {i4(-42), "-42"},
      {boolean(true), "true"},
      {boolean(false), "false"},
      {r4(0.5f), "0.500000"},
      {str("text"), "text"},
      {object(nullptr), "(null)"},
      {typeValue(nullptr), "(unknown)"},
      {DotNetData(), "(unknown)"},
  };
  // None of these values is a scripted object, so no ToString has to run and a null thread is
  // enough. The std::string makes EXPECT_EQ compare characters instead of two pointers.
  for (const Case& c : cases) EXPECT_EQ(DotNet::valueToText(nullptr, c.value).c_str(), std::string(c.expected));
  EXPECT_EQ(callText("Object", "ConvertToString_Internal", {boolean(true)}), "true");
}

TEST(SystemObject, TypeAndMemberInfoNatives) {
  // A failed lookup still returns a value tagged as a Type; only the payload of 0 tells it from a
  // hit. A null name ends the same way.
  const DotNetData none = callNative("Type", "GetType_Internal", {str("kwtestNoSuchClass")});
  EXPECT_EQ(none.getType()._flags, 0x40000050u);
  EXPECT_EQ(none.getPayload(), 0u);
  EXPECT_EQ(callNative("Type", "GetType_Internal", {str(nullptr)}).getPayload(), 0u);
  const DotNetData waiter = callNative("Type", "GetType_Internal", {str("kwtestWaiter")});
  EXPECT_EQ(waiter.getPayload(), reinterpret_cast<uintptr_t>(kwtestWaiter::getClassMetaSafe()));
  EXPECT_EQ(callText("MemberInfo", "get_Name_Internal", {waiter}), "kwtestWaiter");
  // A Type without a meta is named System.Object, whereas a value that is no Type at all is named
  // "Unknown". The meta passed as an ordinary object is accepted as well and gives its class name.
  EXPECT_EQ(callText("MemberInfo", "get_Name_Internal", {typeValue(nullptr)}), "System.Object");
  EXPECT_EQ(callText("MemberInfo", "get_Name_Internal", {i4(3)}), "Unknown");
  EXPECT_EQ(callText("MemberInfo", "get_Name_Internal", {object(kwtestWaiter::getClassMetaSafe())}), "kwtestWaiter");

  EXPECT_TRUE(callNative("Type", "op_Equality_Internal", {typeValue(nullptr), typeValue(nullptr)}).getBool());
  EXPECT_FALSE(callNative("Type", "op_Inequality_Internal", {typeValue(nullptr), typeValue(nullptr)}).getBool());
  EXPECT_FALSE(callNative("Type", "op_Equality_Internal", {waiter, typeValue(nullptr)}).getBool());
  EXPECT_TRUE(callNative("Type", "op_Inequality_Internal", {waiter, typeValue(nullptr)}).getBool());
  // The native gives its argument back as it came, so payload and type are both compared.
  const DotNetData same = callNative("Type", "GetTypeFromHandle_Internal", {waiter});
  EXPECT_EQ(same.getPayload(), waiter.getPayload());
  EXPECT_EQ(same.getType(), waiter.getType());

  // A null array has length 0 instead of being an error. The natives after it return nothing,
  // which shows as the element type void.
  EXPECT_EQ(callNative("Array", "get_Length_Internal", {object(nullptr)}).getInt(), 0);
  EXPECT_EQ(callNative("RuntimeHelpers", "InitializeArray_Internal", {object(nullptr), i4(0)}).getElementType(),
            DotNet::kElementTypeVoid);
  EXPECT_EQ(callNative("IDisposable", "Dispose_Internal", {object(nullptr)}).getElementType(), DotNet::kElementTypeVoid);
  EXPECT_EQ(callNative("AttributeUsageAttribute", "Ctor_Internal", {i4(4)}).getElementType(), DotNet::kElementTypeVoid);
}

// A script class's ToString is what an object's text is; one that suspends
// is ended with its frames and the text is the object's name.
TEST(SystemObject, ScriptToStringGivesTheTextOfItsObjects) {
  Program p("kwtestToString");
  const std::string named = p.addClass("Named");
  const std::string waiting = p.addClass("Waiting");
  const std::string plain = p.addClass("Plain");
  Hgl::Method toString;
  toString.declaringType = named;
  toString.name = "ToString";
  toString.parameters = {p.w.classType(named)};
  toString.returnType = t(Hgl::kString);
  Hgl::IlBuilder text;
  text.op(Op::Ldstr, static_cast<int32_t>(p.w.stringToken("the door"))).ret();
  p.addMethod(toString, text);
  const int wait = p.addRef("kwtestWaiter", "Wait", {}, t(Hgl::kVoid));
  // addMethod took toString by value, so this copy has no body yet. The object is spelled out as
  // the first parameter, which is why the parameter list has to change along with the declaring
  // type.
  Hgl::Method waitingToString = toString;
  waitingToString.declaringType = waiting;
  waitingToString.parameters = {p.w.classType(waiting)};
  Hgl::IlBuilder suspend;
  // Wait suspends the thread on its first run, so "late" could become the text only if somebody
  // resumed the method.
  suspend.call(Op::Call, Writer::refToken(wait), 0, false)
      .op(Op::Ldstr, static_cast<int32_t>(p.w.stringToken("late")))
      .ret();
  p.addMethod(waitingToString, suspend);
  // Loading comes after the last addMethod and before the first classMeta, which looks the classes
  // up in the runtime.
  ASSERT_NE(p.load(), nullptr);

  DotNetData namedObject, waitingObject, plainObject;
  ASSERT_NE(namedObject.createInstance(p.classMeta("Named")), nullptr);
  ASSERT_NE(waitingObject.createInstance(p.classMeta("Waiting")), nullptr);
  ASSERT_NE(plainObject.createInstance(p.classMeta("Plain")), nullptr);
  DotNet::DotNetThread* thread = runtime()->createThread(p.library());
  EXPECT_EQ(DotNet::valueToText(thread, namedObject).c_str(), std::string("the door"));
  // Either side may be evaluated first: whichever asks first binds the generated name, and the
  // other gets the same one back.
  EXPECT_EQ(DotNet::valueToText(thread, plainObject).c_str(), DotNet::objectName(plainObject.getObject()).c_str());
  EXPECT_EQ(DotNet::valueToText(thread, waitingObject).c_str(), DotNet::objectName(waitingObject.getObject()).c_str());
  // Zero frames show that the suspended ToString was removed from the thread and not left to be
  // resumed.
  EXPECT_EQ(thread->getFrameCount(), 0);
  // The Object native never runs a script method.
  EXPECT_EQ(callText("Object", "ToString", {namedObject}), DotNet::objectName(namedObject.getObject()).c_str());
  runtime()->destroyThread(thread);
}

// The Object natives carry plain names, so script code that names
// Object.ToString and Object.GetHashCode reaches them.
TEST(SystemObject, ScriptCodeReachesTheObjectNativesByTheirPlainNames) {
  Program p("kwtestObjectCalls");
  const int toString = p.addRef("System.Object", "ToString", {t(Hgl::kObject)}, t(Hgl::kString));
  const int hash = p.addRef("System.Object", "GetHashCode", {t(Hgl::kObject)}, t(Hgl::kU4));
  Hgl::IlBuilder text;
  // The argument is passed on without a boxing step, so the native sees a number with its own type
  // and gives "-42".
  text.op(Op::Ldarg0).call(Op::Call, Writer::refToken(toString), 1, true).ret();
  const int run = p.addStatic("Text", {t(Hgl::kI4)}, t(Hgl::kString), text);
  Hgl::IlBuilder hashing;
  hashing.op(Op::Ldarg0).call(Op::Call, Writer::refToken(hash), 1, true).ret();
  const int runHash = p.addStatic("Hash", {t(Hgl::kI4)}, t(Hgl::kU4), hashing);
  ASSERT_NE(p.load(), nullptr);
  EXPECT_EQ(textOf(p.run(run, {i4(-42)})), "-42");
  const uint8_t one[4] = {1, 0, 0, 0};
  // This is the same expected value as for the direct call in ObjectNativesOnValues, so both
  // routes must hash the same four bytes.
  EXPECT_EQ(p.run(runHash, {i4(1)}).getUInt(), Core::kwHashMemory(one, 4, 0x811C9DC5u));
}

}  // namespace
}  // namespace kwtest
