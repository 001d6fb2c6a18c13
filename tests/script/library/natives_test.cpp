/*
 * Checks which run function the loader gives to script methods: a native, the shared no-op, the
 * interpreter or none. Each test writes a library with Hgl::Writer, loads it into a new runtime
 * and looks at the resulting definitions or references by their position in the library. runOf
 * then calls the chosen native, which pushes its own name onto the shared calls() log, so a wrong
 * choice shows up as a wrong name. The loader's callbacks are tested the same way, through the
 * lists fallbackCalls() and importCalls(), which outlive a test and must be cleared before a load
 * that is to be counted.
 */
#include <cstring>
#include <string>
#include <vector>

#include "script/system/delegate.h"
#include "script/vm/interpreter.h"
#include "script/vm/library_loader.h"
#include "script/vm/method_meta.h"
#include "script/vm/method_tables.h"
#include "script/vm/native_binding.h"
#include "script/vm/script_meta_kinds.h"
#include "tests/script/library/library_support.h"

namespace kwtest {
namespace {

using DotNet::DotNetMethodDefinition;

// What a run function does: the native's recorded name, "noop" for the
// no-op native, "interpreter" for the interpreter, "none" for null.
std::string runOf(const DotNetMethodDefinition* method) {
  // The interpreter and the no-op are recognised by address and not called. What remains is called
  // with three null arguments, which works because the recording natives ignore their parameters;
  // a native that read its call data could not be probed this way.
  if (method == nullptr) return "(no method)";
  if (method->_method == nullptr) return "none";
  if (method->_method == &DotNet::runInterpreter) return "interpreter";
  if (method->_method == &DotNet::nativeNoOp) return "noop";
  // Without this, a function that records nothing would be reported under the name left by the
  // previous call instead of "?".
  calls().clear();
  method->_method(nullptr, nullptr, nullptr);
  return calls().empty() ? "?" : calls().back();
}

// The index is the order of the addMethod calls (addMethodRef for ref), so moving one of those
// calls in a test changes what its numbers mean.
DotNetMethodDefinition* def(const DotNet::DotNetLibrary* library, int i) { return library->_methodDefs->getAt(i); }
DotNetMethodDefinition* ref(const DotNet::DotNetLibrary* library, int i) { return library->_methodRefs->getAt(i); }

// Methods without a body bind to the native at their index in the
// declaring binding class's table; a constructor without an index runs the
// no-op native; flag 0x20, a body, or an index beyond the table leave the
// interpreter.
TEST(ScriptNatives, DefinitionsBindByTheirIndex) {
  Hgl::Writer w;
  w.addType(nativeType(w, "kwtestWidget"));
  const Hgl::TypeTriple i4 = Hgl::Writer::simple(Hgl::kI4);
  // The expected result sits next to the method that must give it; stack is the expected
  // _stackHeight.
  struct Case {
    Hgl::Method method;
    const char* run;
    int stack;
  };
  // A body keeps the method in the interpreter even though index 0 names an existing native, and
  // its own maxStack of 5 becomes the stack height, where the natives in this table get 1.
  Hgl::Method withBody = method(w, "kwtestWidget", "Body", {}, 0, 0);
  withBody.body = {0x2A};
  withBody.maxStack = 5;
  // The widget's native table holds Turn_Internal at 0, Stop_Internal at 1 and Spin at 2, so index
  // 9 lies beyond it. Stop and the second constructor lack kBindByIndex and still bind, which
  // shows that an index is enough. Abstract has the valid index 0, so only its flag can keep it
  // from Turn_Internal.
  const Case cases[] = {
      {method(w, "kwtestWidget", "Turn", {}, Hgl::kBindByIndex, 0), "Widget.Turn_Internal", 1},
      {method(w, "kwtestWidget", "Stop", {}, 0, 1), "Widget.Stop_Internal", 1},
      {method(w, "kwtestWidget", "Far", {}, Hgl::kBindByIndex, 9), "interpreter", 0},
      {method(w, "kwtestWidget", "Abstract", {}, Hgl::kBindNoNative, 0), "interpreter", 0},
      {method(w, "kwtestWidget", ".ctor", {}, Hgl::kConstructor), "noop", 1},
      {method(w, "kwtestWidget", ".ctor", {i4}, Hgl::kConstructor, 2), "Widget.Spin", 1},
      {method(w, "kwtestWidget", "Unindexed", {}, 0, -1), "interpreter", 0},
      {withBody, "interpreter", 5},
  };
  // Added in table order, so that cases[i] is definition i in the loop below.
  for (const Case& c : cases) w.addMethod(c.method);
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime = makeRuntime();
  Core::kwSmartPointer<DotNet::DotNetLibrary> library = loadWriter(w, runtime.get());
  ASSERT_TRUE(library);
  for (size_t i = 0; i < std::size(cases); ++i) {
    DotNetMethodDefinition* m = def(library.get(), static_cast<int>(i));
    SCOPED_TRACE(cases[i].method.name + " #" + std::to_string(i));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(runOf(m), cases[i].run);
    EXPECT_EQ(m->_stackHeight, cases[i].stack);
    EXPECT_EQ(m->_owner, library.get());
    // The library declares the methods on "kwtestWidget", but the definitions belong to the
    // binding class that was paired with it when the tests started.
    EXPECT_EQ(m->_declaringType, DotNet::DotNetType(kwtestWidgetBindings::getClassMetaSafe(), DotNet::kElementTypeObject));
  }
  // The two constructors share one chain in the binding class, the later first.
  DotNetMethodDefinition* head = DotNet::findMethod(DotNet::asScriptMeta(kwtestWidgetBindings::_classMeta), ".ctor", nullptr);
  // With a null signature findMethod returns the head of the chain. Definitions 4 and 5 are the
  // two constructors, and 5 was added last.
  EXPECT_EQ(head, def(library.get(), 5));
  EXPECT_EQ(head->_next, def(library.get(), 4));
}

int recordDelegate(const char* name) {
  calls().push_back(name);
  return DotNet::kDotNetExitReturnVoid;
}
int delegateInvoke(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) { return recordDelegate("MD.Invoke"); }
int delegateCtor(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) { return recordDelegate("MD.Ctor_Internal"); }
int delegateOther(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) { return recordDelegate("MD.Other"); }

// The body-less methods of a delegate type run the MulticastDelegate
// method of the same name, the constructor chosen by signature, with 8
// stack slots; MulticastDelegate's own methods bind by their index.
TEST(ScriptNatives, DelegateTypesRunMulticastDelegateMethodsChosenBySignature) {
  Core::kwMetaObject* multicast = DotNet::MulticastDelegate::getClassMetaSafe();
  // The class outlives this test, so when the test runs again in the same process the natives are
  // already there and must not be added twice.
  if (multicast->getMetaFunctionCount() == 0) {
    // Records and names run in parallel: position 0 is Invoke, 1 is Other and 2 is Ctor_Internal,
    // and a null ends the names. Only the first word of a record is set; the other three are zero.
    static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&delegateInvoke)},
                                           {reinterpret_cast<uintptr_t>(&delegateOther)},
                                           {reinterpret_cast<uintptr_t>(&delegateCtor)}};
    static const char* const names[] = {"Invoke", "Other", "Ctor_Internal", nullptr};
    multicast->addMetaFunctions(records, names);
  }
  const Hgl::TypeTriple i4 = Hgl::Writer::simple(Hgl::kI4);
  const Hgl::TypeTriple text = Hgl::Writer::simple(Hgl::kString);
  Hgl::Writer runtimeLibrary;
  runtimeLibrary.addType(nativeType(runtimeLibrary, "System.MulticastDelegate"));
  const Hgl::TypeTriple object = runtimeLibrary.classType("System.Object");
  // The two constructors differ in signature and in native: the one taking a string has index 1
  // and would record "MD.Other", the one taking an object and an integer has index 2 and records
  // "MD.Ctor_Internal". Handler's constructor below must end at the second.
  runtimeLibrary.addMethod(method(runtimeLibrary, "System.MulticastDelegate", ".ctor", {text}, Hgl::kBindByIndex, 1));
  runtimeLibrary.addMethod(method(runtimeLibrary, "System.MulticastDelegate", ".ctor", {object, i4}, Hgl::kBindByIndex, 2));
  runtimeLibrary.addMethod(method(runtimeLibrary, "System.MulticastDelegate", "Invoke", {}, Hgl::kBindByIndex, 0));
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime = makeRuntime();
  // This library must be loaded before Handler's, whose methods take their natives from the
  // definitions made here. Both share one runtime.
  Core::kwSmartPointer<DotNet::DotNetLibrary> first = loadWriter(runtimeLibrary, runtime.get());
  ASSERT_TRUE(first);
  // Definition 1 is the second constructor. Bound directly by its index it gets 1 stack slot,
  // against the 8 that Handler's methods get for the same native.
  EXPECT_EQ(runOf(def(first.get(), 1)), "MD.Ctor_Internal");
  EXPECT_EQ(def(first.get(), 1)->_stackHeight, 1);

  Hgl::Writer w;
  w.addType(classType(w, "NatLib.Handler", "System.MulticastDelegate"));
  // No index is passed for Handler's three methods, so a native can only reach them by way of
  // MulticastDelegate.
  w.addMethod(method(w, "NatLib.Handler", ".ctor", {w.classType("System.Object"), i4}, Hgl::kBindByIndex));
  // Takes two integers where MulticastDelegate's Invoke takes none: the signature counts for
  // constructors, not here.
  w.addMethod(method(w, "NatLib.Handler", "Invoke", {i4, i4}, Hgl::kBindByIndex));
  // MulticastDelegate has no method of this name, so the interpreter stays.
  w.addMethod(method(w, "NatLib.Handler", "Missing", {}, Hgl::kBindByIndex));
  Core::kwSmartPointer<DotNet::DotNetLibrary> library = loadWriter(w, runtime.get());
  ASSERT_TRUE(library);
  EXPECT_EQ(runOf(def(library.get(), 0)), "MD.Ctor_Internal");
  EXPECT_EQ(def(library.get(), 0)->_stackHeight, 8);
  EXPECT_EQ(runOf(def(library.get(), 1)), "MD.Invoke") << "the first of that name, whatever its signature";
  EXPECT_EQ(def(library.get(), 1)->_stackHeight, 8);
  EXPECT_EQ(runOf(def(library.get(), 2)), "interpreter");
}

// Holds copies of the names, so the checks don't depend on the loader's text after the load has
// ended.
struct FallbackCall {
  std::string typeName;
  std::string methodName;
};
std::vector<FallbackCall>& fallbackCalls() {
  static std::vector<FallbackCall> list;
  return list;
}
void fallback(DotNet::kwDotNetLoadResolver*, DotNetMethodDefinition*, const char* typeName, const char* methodName, int) {
  // A std::string can't be built from a null pointer, so a missing name is recorded as empty text.
  fallbackCalls().push_back({typeName != nullptr ? typeName : "", methodName != nullptr ? methodName : ""});
}

// References to a class without a script method of their name bind by
// name: "<name>_Internal" before "<name>", in the class or its parents; a
// constructor becomes a synthetic definition; what finds nothing goes to
// the fallback.
TEST(ScriptNatives, ReferencesBindByNameInternalFirst) {
  // The library has references only and declares no method itself, so the names have to be found
  // among the natives of the binding classes.
  Hgl::Writer w;
  // Spin is the telling case. The widget has a plain Spin, and its parent has both Spin and
  // Spin_Internal. The search tries "Spin_Internal" through the whole parent chain before it tries
  // "Spin" at all, so the parent's native wins.
  w.addMethodRef(method(w, "kwtestWidget", "Spin"));
  w.addMethodRef(method(w, "kwtestWidget", "Turn"));
  w.addMethodRef(method(w, "kwtestWidget", "Base"));
  w.addMethodRef(method(w, "kwtestWidget", "Nothing"));
  w.addMethodRef(method(w, "kwtestWidget", ".ctor", {}, Hgl::kConstructor));
  w.addMethodRef(method(w, "NatLib.NoSuchClass", "Spin"));
  const Hgl::Image image = w.build();
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime = makeRuntime();
  Core::kwSmartPointer<DotNet::DotNetLibrary> library;
  // Has to come before the load, because the loader calls the fallback while it loads.
  fallbackCalls().clear();
  DotNet::loadLibraryFromMemory(library, image.bytes.data(), image.bytes.size(), "refs.hgl", runtime.get(), &fallback,
                                nullptr);
  ASSERT_TRUE(library);
  EXPECT_EQ(runOf(ref(library.get(), 0)), "Base.Spin_Internal") << "the parent's _Internal beats the class's plain name";
  EXPECT_EQ(ref(library.get(), 0)->_stackHeight, 1);
  EXPECT_EQ(runOf(ref(library.get(), 1)), "Widget.Turn_Internal");
  EXPECT_EQ(runOf(ref(library.get(), 2)), "Base.Base_Internal");
  EXPECT_EQ(runOf(ref(library.get(), 3)), "interpreter");
  // Six references give one call: the constructor is synthesised and the unknown class yields no
  // method, and neither of them reaches the fallback.
  ASSERT_EQ(fallbackCalls().size(), 1u);
  EXPECT_EQ(fallbackCalls()[0].typeName, "kwtestWidget");
  EXPECT_EQ(fallbackCalls()[0].methodName, "Nothing");
  DotNetMethodDefinition* constructor = ref(library.get(), 4);
  ASSERT_NE(constructor, nullptr);
  EXPECT_EQ(runOf(constructor), "none") << "the interpreter makes the instance without a call";
  const DotNet::DotNetType widget(kwtestWidgetBindings::getClassMetaSafe(), DotNet::kElementTypeObject);
  EXPECT_EQ(constructor->_retType, widget);
  EXPECT_EQ(constructor->_declaringType, widget);
  // The one parameter is the instance itself, given as the shared _thisPointer type and not as the
  // widget's type.
  ASSERT_EQ(constructor->getParameterCount(), 1);
  EXPECT_EQ((*constructor->_parameters)[0], DotNet::kwDotNetMetaObject::_thisPointer);
  EXPECT_EQ(constructor->_flags, 0u);
  EXPECT_EQ(ref(library.get(), 5), nullptr) << "an unknown declaring type gives no method";
}

// A reference to a type-spec method that another library bound to a
// native is bound again, by name, for this library.
TEST(ScriptNatives, TypeSpecNativesOfAnotherLibraryAreBoundAgain) {
  Hgl::Writer a;
  a.addType(nativeType(a, "kwtestWidget"));
  // Index 2 is the widget's plain Spin, while a search by name gives the parent's Spin_Internal.
  // The two results tell a reused definition from one that was bound again.
  a.addMethod(method(a, "kwtestWidget", "Spin", {}, Hgl::kBindByIndex, 2));
  a.addTypeSpec({"NatLib.WidgetSpec", a.classType("kwtestWidget"), {}});
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime = makeRuntime();
  Core::kwSmartPointer<DotNet::DotNetLibrary> first = loadWriter(a, runtime.get());
  ASSERT_TRUE(first);
  DotNet::kwDotNetMetaObject* spec = scriptClass("NatLib.WidgetSpec");
  ASSERT_NE(dynamic_cast<DotNet::kwDotNetTypeSpecMetaObject*>(spec), nullptr);
  // The type spec has no methods of its own in the library; the lookup reaches the Spin declared
  // on kwtestWidget, which the first library owns.
  DotNetMethodDefinition* specSpin = DotNet::findMethod(spec, "Spin", nullptr);
  EXPECT_EQ(runOf(specSpin), "Widget.Spin");
  EXPECT_EQ(specSpin->_owner, first.get());

  Hgl::Writer b;
  b.addTypeSpec({"NatLib.WidgetSpec", b.classType("kwtestWidget"), {}});
  b.addMethodRef(method(b, "NatLib.WidgetSpec", "Spin"));
  Core::kwSmartPointer<DotNet::DotNetLibrary> second = loadWriter(b, runtime.get());
  ASSERT_TRUE(second);
  DotNetMethodDefinition* rebound = ref(second.get(), 0);
  ASSERT_NE(rebound, nullptr);
  EXPECT_NE(rebound, specSpin);
  EXPECT_EQ(rebound->_owner, second.get());
  EXPECT_EQ(runOf(rebound), "Base.Spin_Internal");
  // Both libraries name the spec, so its name is checked only after the two have been let go; the
  // runtime is still held at that point.
  second = nullptr;
  first = nullptr;
  EXPECT_EQ(Core::kwFindMetaObject("NatLib.WidgetSpec"), nullptr);
}

}  // namespace
}  // namespace kwtest

namespace kwtest {
namespace {

// A copy of what the callback saw, taken during the load.
struct ImportCall {
  std::string method;
  std::string tag;
  std::string entryPoint;
  std::vector<std::string> parameters;  // name:attribute,...
};
std::vector<ImportCall>& importCalls() {
  static std::vector<ImportCall> list;
  return list;
}
void importMethod(DotNet::kwDotNetLoadResolver*, DotNet::DotNetMethodDefinition* method, DotNet::DotNetMethodMeta* meta) {
  ImportCall call{method->_name.c_str(), meta->_importTag.c_str(), meta->_entryPoint.c_str(), {}};
  for (int i = 0; i < meta->_parameters->getCount(); ++i) {
    DotNet::DotNetParameterMeta* parameter = meta->_parameters->getAt(i);
    // Joins the parameter's name and the names of its attributes, so "angle" with two attributes
    // becomes "angle:InAttribute:OutAttribute". Attribute arguments are left out.
    std::string text = parameter->_name.c_str();
    for (int a = 0; a < parameter->_attributes->getCount(); ++a) text += std::string(":") + parameter->_attributes->getAt(a)->_name.c_str();
    call.parameters.push_back(text);
  }
  importCalls().push_back(call);
}

// With an import callback, a method whose description carries an import
// tag goes to the callback instead of native binding; the others bind as
// usual.
TEST(ScriptNatives, ImportTaggedMethodsGoToTheImportCallback) {
  Hgl::Writer w;
  w.addType(nativeType(w, "kwtestWidget"));
  // Index 0 would bind Turn_Internal if the import tag did not take precedence, so "interpreter"
  // below proves that native binding was skipped.
  Hgl::Method imported = method(w, "kwtestWidget", "Turn", {Hgl::Writer::simple(Hgl::kI4)}, Hgl::kBindByIndex, 0);
  imported.importTag = "engine";
  imported.entryPoint = "widget_turn";
  // There are two names for one listed parameter, because method() puts the instance in front of a
  // non-static method's parameters.
  imported.parameterNames = {{"self", {}}, {"angle", {{"InAttribute", {}}, {"OutAttribute", {}}}}};
  w.addMethod(imported);
  w.addMethod(method(w, "kwtestWidget", "Stop", {}, Hgl::kBindByIndex, 1));
  const Hgl::Image image = w.build();
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime = makeRuntime();
  EXPECT_EQ(runtime->_methodLookup, DotNet::kwDotNetMetaInterface::findInstance()) << "the runtime holds the type system";
  Core::kwSmartPointer<DotNet::DotNetLibrary> library;
  importCalls().clear();
  DotNet::loadLibraryFromMemory(library, image.bytes.data(), image.bytes.size(), "import.hgl", runtime.get(), nullptr,
                                &importMethod);
  ASSERT_TRUE(library);
  // Stop carries no tag, so it must not show up here; it binds to its native as usual.
  ASSERT_EQ(importCalls().size(), 1u);
  EXPECT_EQ(importCalls()[0].method, "Turn");
  EXPECT_EQ(importCalls()[0].tag, "engine");
  EXPECT_EQ(importCalls()[0].entryPoint, "widget_turn");
  EXPECT_EQ(importCalls()[0].parameters, (std::vector<std::string>{"self", "angle:InAttribute:OutAttribute"}));
  EXPECT_EQ(runOf(def(library.get(), 0)), "interpreter") << "left to the callback";
  EXPECT_EQ(runOf(def(library.get(), 1)), "Widget.Stop_Internal");
}

}  // namespace
}  // namespace kwtest
