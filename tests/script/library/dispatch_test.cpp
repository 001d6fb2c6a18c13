#include <string>

#include "script/vm/dotnet_data.h"
#include "script/vm/interpreter.h"
#include "script/vm/method_tables.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_kinds.h"
#include "script/vm/thread.h"
#include "tests/script/library/library_support.h"

namespace kwtest {
namespace {

using DotNet::DotNetMethodDefinition;

// Each method of the dispatch library runs a native that records which
// definition ran.
template <int N>
int recorder(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) {
  calls().push_back(std::to_string(N));
  return DotNet::kDotNetExitReturnVoid;
}
constexpr DotNet::DotNetNativeFunction kRecorders[] = {&recorder<0>, &recorder<1>, &recorder<2>, &recorder<3>,
                                                       &recorder<4>, &recorder<5>, &recorder<6>, &recorder<7>,
                                                       &recorder<8>, &recorder<9>, &recorder<10>, &recorder<11>};

Hgl::Method body(Hgl::Method m) {
  m.body = {0x2A};
  return m;
}

// A library of classes with overrides, inheritance, interfaces, overloads
// and a generic instantiation; each definition's run function is recorder
// N, N its index.
class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    Hgl::Writer w;
    const Hgl::TypeTriple i4 = Hgl::Writer::simple(Hgl::kI4);
    const Hgl::TypeTriple text = Hgl::Writer::simple(Hgl::kString);
    w.addType(classType(w, "Disp.Animal"));
    w.addType(classType(w, "Disp.Dog", "Disp.Animal"));
    w.addType(classType(w, "Disp.Puppy", "Disp.Dog"));
    w.addType(classType(w, "Disp.IGreeter"));
    Hgl::Type greeter = classType(w, "Disp.Greeter");
    greeter.interfaces = {w.classType("Disp.IGreeter")};
    w.addType(greeter);
    Hgl::Type derived = classType(w, "Disp.IDerived");
    derived.interfaces = {w.classType("Disp.IGreeter")};
    w.addType(derived);
    // Reaches IGreeter twice: directly and through IDerived.
    Hgl::Type both = classType(w, "Disp.Both");
    both.interfaces = {w.classType("Disp.IGreeter"), w.classType("Disp.IDerived")};
    w.addType(both);
    w.addType(classType(w, "Disp.Box`1"));
    w.addTypeSpec({"Disp.Box`1[System.Int32]", w.classType("Disp.Box`1"), {i4}});
    w.addMethod(body(method(w, "Disp.Animal", "Speak")));                          // 0
    w.addMethod(body(method(w, "Disp.Animal", "Name")));                           // 1
    w.addMethod(body(method(w, "Disp.Animal", "Eat", {i4})));                      // 2
    w.addMethod(body(method(w, "Disp.Animal", "Eat", {text})));                    // 3
    w.addMethod(body(method(w, "Disp.Dog", "Speak")));                             // 4
    w.addMethod(method(w, "Disp.IGreeter", "Greet", {}, Hgl::kBindNoNative));      // 5
    w.addMethod(body(method(w, "Disp.Greeter", "Greet")));                         // 6
    w.addMethod(method(w, "Disp.IDerived", "Greet", {i4}, Hgl::kBindNoNative));   // 7
    w.addMethod(body(method(w, "Disp.Box`1", "Get")));                             // 8
    w.addMethodRef(method(w, "Disp.Animal", "Eat", {text}));                        // 0
    w.addMethodRef(method(w, "Disp.Animal", "Eat", {i4}));                          // 1
    w.addMethodRef(method(w, "Disp.Animal", "Eat", {i4, i4}));                      // 2
    w.addMethodRef(method(w, "Disp.Puppy", "Speak"));                               // 3
    runtime = makeRuntime();
    library = loadWriter(w, runtime.get());
    ASSERT_TRUE(library);
    for (int i = 0; i < library->_methodDefs->getCount(); ++i) library->_methodDefs->getAt(i)->_method = kRecorders[i];
  }
  DotNetMethodDefinition* def(int i) const { return library->_methodDefs->getAt(i); }
  DotNetMethodDefinition* ref(int i) const { return library->_methodRefs->getAt(i); }

  // Which definition a virtual call of method on a new instance of
  // className runs.
  std::string virtualCall(DotNetMethodDefinition* method, const char* className) {
    Core::kwMetaObject* meta = Core::kwFindMetaObject(className);
    DotNet::DotNetData receiver;
    Core::kwObject* object = receiver.createInstance(meta);
    EXPECT_NE(object, nullptr);
    DotNet::DotNetThread thread;
    thread._runtime = runtime.get();
    calls().clear();
    EXPECT_EQ(thread.executeVirtualCall(method, &receiver, nullptr, nullptr), DotNet::kDotNetExitReturnVoid);
    return calls().empty() ? "" : calls().back();
  }

  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime;
  Core::kwSmartPointer<DotNet::DotNetLibrary> library;
};

TEST_F(Dispatch, VirtualCallsRunTheMostDerivedOverride) {
  struct Case {
    int method;
    const char* receiver;
    const char* runs;
  };
  const Case cases[] = {
      {0, "Disp.Animal", "0"},   // the base method on a base receiver
      {0, "Disp.Dog", "4"},      // the override on a derived receiver
      {0, "Disp.Puppy", "4"},    // a class that does not override keeps its base's
      {4, "Disp.Puppy", "4"},    // naming the override itself
      {1, "Disp.Dog", "1"},      // an inherited method
      {5, "Disp.Greeter", "6"},  // an interface method reaches the implementation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.receiver) + " method " + std::to_string(c.method));
    EXPECT_EQ(virtualCall(def(c.method), c.receiver), c.runs);
  }
  // The merged chains: own methods first, then the base's.
  EXPECT_EQ(chainHead("Disp.Dog", "Speak"), def(4));
  EXPECT_EQ(def(4)->_next, def(0));
  EXPECT_EQ(chainHead("Disp.Puppy", "Speak"), def(4));
  EXPECT_EQ(ref(3), def(4)) << "a reference resolves through the merged chain";
}

TEST_F(Dispatch, OverloadsResolveBySignature) {
  EXPECT_EQ(ref(0), def(3));
  EXPECT_EQ(ref(1), def(2));
  DotNetMethodDefinition* unmatched = ref(2);
  ASSERT_NE(unmatched, nullptr);
  EXPECT_NE(unmatched, def(2));
  EXPECT_NE(unmatched, def(3));
  EXPECT_EQ(unmatched->_method, &DotNet::runInterpreter) << "no native of that name: the copy stays unbound";
  EXPECT_EQ(unmatched->getParameterCount(), 3);
}

// Two routes to one interface join its chain once: every chain ends.
TEST_F(Dispatch, AnInterfaceReachedTwiceJoinsTheChainOnce) {
  for (const char* name : {"Disp.Both", "Disp.IDerived", "Disp.Greeter"}) {
    int length = 0;
    for (DotNetMethodDefinition* m = chainHead(name, "Greet"); m != nullptr && length < 100; m = m->_next) ++length;
    EXPECT_LT(length, 100) << name;
    EXPECT_GE(length, 1) << name;
  }
  EXPECT_EQ(DotNet::findMethod(scriptClass("Disp.Both"), "Greet", def(7)), def(7));
}

// Methods found through a generic instantiation report it as their
// declaring type and lead to the generic definition's method.
TEST_F(Dispatch, TypeSpecMethodsReportTheInstantiation) {
  auto* spec = dynamic_cast<DotNet::kwDotNetTypeSpecMetaObject*>(Core::kwFindMetaObject("Disp.Box`1[System.Int32]"));
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->getParent(), Core::kwFindMetaObject("Disp.Box`1"));
  ASSERT_NE(spec->_templateParameters, nullptr);
  ASSERT_EQ(spec->_templateParameters->getCount(), 1);
  EXPECT_EQ((*spec->_templateParameters)[0], DotNet::DotNetType(nullptr, 0x40000008u));
  DotNetMethodDefinition* get = DotNet::findMethod(spec, "Get", nullptr);
  ASSERT_NE(get, nullptr);
  EXPECT_NE(get, def(8));
  EXPECT_EQ(get->_declaringType, DotNet::DotNetType(spec, DotNet::kElementTypeObject));
  EXPECT_EQ(get->_next, def(8));
  EXPECT_EQ(spec->findOverride(def(8)), get);
  ASSERT_EQ(spec->getOwnerCount(), 1);
  EXPECT_EQ(spec->_owners->getAt(0), library.get());
  // Types first, then type specs, in record order.
  ASSERT_EQ(library->_ownedTypes->getCount(), 9);
  EXPECT_EQ(library->_ownedTypes->getAt(0), Core::kwFindMetaObject("Disp.Animal"));
  EXPECT_EQ(library->_ownedTypes->getAt(8), spec);
}

}  // namespace
}  // namespace kwtest
