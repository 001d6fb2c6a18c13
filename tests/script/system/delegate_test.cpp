/*
 * Loads one small script library with a delegate type and methods that record integers through
 * kwtestWaiter's Note, then checks the delegate natives against it. The tests share that library,
 * build one-entry delegates from method indexes and join or split them through the Combine and
 * Remove natives. Results are compared as joined method names, such as "AB", or by object pointer
 * where the very same object must come back. The last test runs script code that calls Invoke and
 * reads the recorded integers from notes().
 */
#include <string>
#include <vector>

#include "script/system/delegate.h"
#include "script/vm/method_definition.h"
#include "tests/script/system/system_support.h"

namespace kwtest {
namespace {

using DotNet::DotNetData;
using Hgl::Op;
using Hgl::Writer;

// A delegate type Handler(int) and methods that note what they were given:
// A notes x, B notes x + 100 after suspending its thread once, C notes
// x + 1000, Count (an instance method of Counter) notes x + 10000, Wide has
// eight parameters and notes -1.
struct DelegateProgram {
  Program p{"kwtestDelegates"};
  int a = -1, b = -1, c = -1, count = -1, wide = -1, invoke = -1, fire = -1;

  DelegateProgram() {
    const std::string handler = p.addClass("Handler", "MulticastDelegate");
    const std::string counter = p.addClass("Counter");
    const Hgl::TypeTriple i4 = t(Hgl::kI4);
    const int note = p.addRef("kwtestWaiter", "Note", {i4}, t(Hgl::kVoid));
    const int wait = p.addRef("kwtestWaiter", "Wait", {}, t(Hgl::kVoid));
    // The builder adds a fixed offset to argument 0 and passes the sum to Note, so each number
    // tells which method ran: C given 5 notes 1005.
    auto noting = [&](int add) {
      Hgl::IlBuilder il;
      il.op(Op::Ldarg0).ldcI4(add).op(Op::Add).call(Op::Call, Writer::refToken(note), 1, false).ret();
      return il;
    };
    a = p.addStatic("A", {i4}, t(Hgl::kVoid), noting(0));
    Hgl::IlBuilder waiting;
    // Wait is called before anything is noted, so x + 100 shows up only if the thread resumes
    // inside B past this call.
    waiting.call(Op::Call, Writer::refToken(wait), 0, false)
        .op(Op::Ldarg0)
        .ldcI4(100)
        .op(Op::Add)
        .call(Op::Call, Writer::refToken(note), 1, false)
        .ret();
    b = p.addStatic("B", {i4}, t(Hgl::kVoid), waiting);
    c = p.addStatic("C", {i4}, t(Hgl::kVoid), noting(1000));
    Hgl::Method instance;
    instance.declaringType = counter;
    instance.name = "Count";
    // The receiver is listed as the first parameter, which is why the body reads its int with
    // Ldarg1.
    instance.parameters = {p.w.classType(counter), i4};
    instance.returnType = t(Hgl::kVoid);
    Hgl::IlBuilder counting;
    counting.op(Op::Ldarg1).ldcI4(10000).op(Op::Add).call(Op::Call, Writer::refToken(note), 1, false).ret();
    count = p.addMethod(instance, counting);
    Hgl::IlBuilder minus;
    minus.ldcI4(-1).call(Op::Call, Writer::refToken(note), 1, false).ret();
    wide = p.addStatic("Wide", std::vector<Hgl::TypeTriple>(8, i4), t(Hgl::kVoid), minus);
    Hgl::Method invokeMethod;
    invokeMethod.declaringType = handler;
    invokeMethod.name = "Invoke";
    invokeMethod.parameters = {p.w.classType(handler), i4};
    invokeMethod.returnType = i4;  // a value is declared; Invoke gives none
    invokeMethod.flags = Hgl::kBindByIndex;
    invoke = p.w.addMethod(invokeMethod);
    Hgl::IlBuilder firing;
    // Invoke declares an int result, so the call is marked as returning a value and Pop must take
    // it off the stack before ret.
    firing.op(Op::Ldarg0).op(Op::Ldarg1).call(Op::Call, Writer::defToken(invoke), 2, true).op(Op::Pop).ret();
    fire = p.addStatic("Fire", {p.w.classType(handler), i4}, t(Hgl::kVoid), firing);
    // Loading comes after every class and method has been added. A fatal assertion cannot be used
    // in a constructor, hence EXPECT.
    EXPECT_NE(p.load(), nullptr);
  }

  // A new Handler whose one entry is method index on target.
  DotNetData make(int index, const DotNetData& target = object(nullptr)) {
    DotNetData d;
    EXPECT_NE(d.createInstance(p.classMeta("Handler")), nullptr);
    DotNetData method;
    // The method travels as a plain word holding the address of its definition, tagged with the
    // call element type.
    method.setValue(DotNet::DotNetType(nullptr, DotNet::kElementTypeCall | DotNet::kIsSimple),
                    reinterpret_cast<uintptr_t>(p.definition(index)));
    callNative("MulticastDelegate", "Ctor_Internal", {d, target, method});
    return d;
  }
  // The method names of a delegate's entries; "null" for no delegate.
  std::string entries(const DotNetData& d) const {
    // The cast also gives null for a null object, so "null" stays distinct from the empty string
    // of a delegate without entries.
    auto* multicast = dynamic_cast<DotNet::MulticastDelegate*>(d.getObject());
    if (multicast == nullptr) return "null";
    std::string out;
    for (int i = 0; i < multicast->_invocationList->getCount(); ++i) {
      out += multicast->_invocationList->getAt(i)->_functionPtr->_name.c_str();
    }
    return out;
  }
};

DelegateProgram& program() {
  static DelegateProgram* made = [] {
    auto* d = new DelegateProgram;
    tearDowns().push_back([d] { delete d; });
    return d;
  }();
  return *made;
}

DotNetData combine(const DotNetData& x, const DotNetData& y) { return callNative("Delegate", "Combine_Internal", {x, y}); }
DotNetData remove(const DotNetData& x, const DotNetData& y) { return callNative("Delegate", "Remove_Internal", {x, y}); }

TEST(SystemDelegates, CombineAddsEntriesNotYetThere) {
  DelegateProgram& d = program();
  const DotNetData a = d.make(d.a), b = d.make(d.b);
  const DotNetData ab = combine(a, b);
  EXPECT_EQ(d.entries(ab), "AB");
  EXPECT_EQ(ab.getObject()->getMeta(), d.p.classMeta("Handler"));
  EXPECT_EQ(d.entries(combine(ab, d.make(d.a))), "AB") << "an equal entry of another construction";
  // With one null operand the other delegate itself comes back, so pointers are compared here and
  // not entry names.
  EXPECT_EQ(combine(object(nullptr), b).getObject(), b.getObject());
  EXPECT_EQ(combine(a, object(nullptr)).getObject(), a.getObject());
  EXPECT_EQ(combine(object(nullptr), object(nullptr)).getObject(), nullptr);
  EXPECT_EQ(d.entries(a), "A") << "operands do not change";
  EXPECT_EQ(d.entries(callNative("MulticastDelegate", "CombineImpl_Internal", {a, b})), "AB");
  // Unlike Combine, which returns b for a null first operand, this native answers a null receiver
  // with the null object.
  EXPECT_EQ(callNative("Delegate", "CombineImpl_Internal", {object(nullptr), b}).getObject(), nullptr);
}

TEST(SystemDelegates, RemoveTakesTheLastRun) {
  DelegateProgram& d = program();
  const DotNetData a = d.make(d.a), b = d.make(d.b), c = d.make(d.c);
  // Entries equal to ones already present are not added by Combine, so the
  // repeating lists are built by removal of a middle run.
  const DotNetData abab = [&] {
    DotNetData x = combine(a, b);
    auto* list = dynamic_cast<DotNet::MulticastDelegate*>(x.getObject())->_invocationList;
    // Appending straight to the list bypasses Combine's check for equal entries: entries 0 and 1
    // are added again, turning AB into ABAB.
    list->append(list->getAt(0));
    list->append(list->getAt(1));
    return x;
  }();
  ASSERT_EQ(d.entries(abab), "ABAB");
  EXPECT_EQ(d.entries(remove(abab, combine(a, b))), "AB");
  // This tells the last match from the first: taking B at index 3 leaves ABA, while taking the one
  // at index 1 would leave AAB.
  EXPECT_EQ(d.entries(remove(abab, b)), "ABA");
  EXPECT_EQ(d.entries(remove(remove(abab, b), b)), "AA");
  // Removing every entry gives the null object, not a delegate with an empty list.
  EXPECT_EQ(d.entries(remove(combine(a, b), combine(a, b))), "null");
  EXPECT_EQ(remove(abab, c).getObject(), abab.getObject());
  EXPECT_EQ(remove(abab, object(nullptr)).getObject(), abab.getObject()) << "removing nothing keeps the source";
  EXPECT_EQ(remove(object(nullptr), a).getObject(), nullptr);

  DotNetData abcb = combine(combine(a, b), c);
  auto* list = dynamic_cast<DotNet::MulticastDelegate*>(abcb.getObject())->_invocationList;
  list->append(list->getAt(1));
  ASSERT_EQ(d.entries(abcb), "ABCB");
  // Both Bs go although C stands between them; a single Remove would leave ABC.
  EXPECT_EQ(d.entries(callNative("Delegate", "RemoveAll_Internal", {abcb, b})), "AC");
  EXPECT_EQ(callNative("Delegate", "RemoveAll_Internal", {abcb, object(nullptr)}).getObject(), abcb.getObject());
  EXPECT_EQ(callNative("Delegate", "RemoveAll_Internal", {object(nullptr), b}).getObject(), nullptr);
}

// Invocation calls the entries in order, skips gone targets and methods of
// eight parameter slots, and resumes after the entry that suspended.
TEST(SystemDelegates, InvokeSkipsGoneTargetsAndResumesAfterAYield) {
  DelegateProgram& d = program();
  DotNetData counter;
  ASSERT_NE(counter.createInstance(d.p.classMeta("Counter")), nullptr);
  DotNetData gone;
  ASSERT_NE(gone.createInstance(d.p.classMeta("Counter")), nullptr);
  // The two Count entries differ only in their target, and both are kept, so entries are equal
  // only when target and method both match.
  DotNetData all = combine(combine(combine(d.make(d.a), d.make(d.count, counter)), d.make(d.count, gone)), d.make(d.b));
  all = combine(combine(all, d.make(d.wide)), d.make(d.c));
  ASSERT_EQ(d.entries(all), "ACountCountBWideC");
  gone.setVoid();  // the second Count's target goes

  notes().clear();
  const DotNetData result = d.p.run(d.fire, {all, i4(5)});
  // For 5, A notes 5, the first Count 10005, B 105 and C 1005. The missing second 10005 shows the
  // delegate did not keep its target alive, the missing -1 that Wide was skipped, and the final
  // 1005 that the list went on after B's suspension.
  EXPECT_EQ(notes(), (std::vector<int>{5, 10005, 105, 1005}));
  EXPECT_EQ(callNative("MulticastDelegate", "BeginInvoke", {all}).getElementType(), DotNet::kElementTypeVoid);
  EXPECT_EQ(callNative("MulticastDelegate", "EndInvoke", {all}).getElementType(), DotNet::kElementTypeVoid);
}

}  // namespace
}  // namespace kwtest
