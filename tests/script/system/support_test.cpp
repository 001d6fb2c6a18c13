/*
 * Prepares the process in which the script system tests run and defines the helpers they share. A
 * global test environment starts the core, registers the runtime's types, creates one runtime and
 * loads a small system library before the first test; at the end it drops the library, then the
 * runtime, then the core. On this rest helpers that build values, helpers that call a registered
 * native by class and method name, and Program, which assembles a library in memory, loads it and
 * runs its methods to their end. The class kwtestWaiter supplies natives that suspend a thread or
 * record a number.
 */
#include <cstring>
#include <functional>

#include "core/io/core_storage_services.h"
#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/core_startup.h"
#include "script/vm/library_loader.h"
#include "script/vm/load_resolver.h"
#include "script/vm/method_definition.h"
#include "script/vm/runtime_enums.h"
#include "script/vm/runtime_registration.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_object.h"
#include "tests/script/system/system_support.h"

namespace kwtest {

// Declared ahead because nativeNote uses it, and outside the unnamed namespace because a
// declaration inside would name a different function.
std::vector<int>& notes();

// A function-local static exists from its first use, so code in other source files may add entries
// even during static initialisation. The entries run in the order they were added, while the
// runtime is still up.
std::vector<std::function<void()>>& tearDowns() {
  static std::vector<std::function<void()>> list;
  return list;
}

namespace {

// Suspends once: the first run marks the thread, the run after the resume
// returns.
int nativeWait(DotNet::DotNetMethodCall*, DotNet::DotNetThread* thread, DotNet::DotNetData*) {
  // Any non-null pointer would do as the mark; the thread's own address is simply at hand.
  if (thread->_userData == nullptr) {
    thread->_userData = thread;
    return DotNet::kDotNetExitYield;
  }
  // Clearing the mark lets the next Wait on the same thread suspend again instead of returning at
  // once.
  thread->_userData = nullptr;
  return DotNet::kDotNetExitReturnVoid;
}

int nativeNote(DotNet::DotNetMethodCall* call, DotNet::DotNetThread*, DotNet::DotNetData*) {
  notes().push_back(call->_parameters[0].getInt());
  return DotNet::kDotNetExitReturnVoid;
}

void addWaiterNatives(Core::kwMetaObject* meta) {
  // Record i belongs to name i, and the null ends the names, so a new native needs an entry at the
  // same position in both. Only the first word of a record is filled, and that is the word
  // callNative reads; the other three are zero.
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&nativeWait)},
                                         {reinterpret_cast<uintptr_t>(&nativeNote)}};
  static const char* const names[] = {"Wait_Internal", "Note_Internal", nullptr};
  meta->addMetaFunctions(records, names);
}

Core::kwSmartPointer<DotNet::DotNetRuntime>& runtimeHolder() {
  static Core::kwSmartPointer<DotNet::DotNetRuntime> held;
  return held;
}

class SystemEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The order matters: the core comes up before any type is registered, and the types are
    // registered before the runtime is created.
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    ASSERT_NE(DotNet::registerRuntimeTypes(), nullptr);
    ASSERT_NE(DotNet::registerRuntimeEnums(), nullptr);
    // The result is dropped; the call is there so that the class's meta exists before a test looks
    // it up by name.
    kwtestWaiter::getClassMetaSafe();
    DotNet::DotNetRuntime* made = DotNet::DotNetRuntime::instantiateFromPool(DotNet::getScriptPool());
    // The holder takes its reference before release() gives back the one from creation, so the
    // runtime is never without an owner.
    runtimeHolder() = made;
    made->release();
    Hgl::Writer w;
    for (const char* name : {"System.Object", "System.String", "System.MulticastDelegate"}) {
      Hgl::Type type;
      type.name = name;
      type.base = w.classType("System.Object");
      type.native = true;
      w.addType(type);
    }
    // The delegate types' body-less methods run these (by name).
    Hgl::Method invoke;
    invoke.declaringType = "System.MulticastDelegate";
    invoke.name = "Invoke";
    invoke.parameters = {w.classType("System.MulticastDelegate")};
    invoke.returnType = Hgl::Writer::simple(Hgl::kVoid);
    invoke.flags = Hgl::kBindByIndex;
    invoke.methodIndex = 0;
    w.addMethod(invoke);
    const Hgl::Image image = w.build();
    DotNet::loadLibraryFromMemory(system, image.bytes.data(), image.bytes.size(), "Runtime.hgl", runtime(), nullptr,
                                  nullptr);
    ASSERT_TRUE(system);
  }
  void TearDown() override {
    // The hooks run first because they may still need the library and the runtime. Clearing the
    // list then destroys whatever the functions captured, before the runtime goes.
    for (auto& release : tearDowns()) release();
    tearDowns().clear();
    system = nullptr;
    runtimeHolder() = nullptr;
    Core::kwCoreShutdown();
  }
  // Held for the whole run, so that the System types stay loaded while the tests load libraries
  // that name them.
  Core::kwSmartPointer<DotNet::DotNetLibrary> system;
};

::testing::Environment* const kEnvironment [[maybe_unused]] =
    ::testing::AddGlobalTestEnvironment(new SystemEnvironment);

}  // namespace

// Passing addWaiterNatives as a class step puts both natives into the meta's function list, where
// callNative finds them.
KW_REGISTER_CLASS(kwtestWaiter, KW_NO_FIELDS, ::Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{},
                  ::Core::kwOwnMetaField{}, ::Core::kwClassStep{&addWaiterNatives})

DotNet::DotNetRuntime* runtime() { return runtimeHolder().get(); }

// The list lives as long as the process, so a test that compares its content has to clear it
// first.
std::vector<int>& notes() {
  static std::vector<int> list;
  return list;
}

DotNet::DotNetData i4(int32_t value) {
  DotNet::DotNetData d;
  d.setInt(value);
  return d;
}
DotNet::DotNetData u4(uint32_t value) {
  DotNet::DotNetData d;
  d.setUInt(value);
  return d;
}
DotNet::DotNetData r4(float value) {
  DotNet::DotNetData d;
  d.setFloat(value);
  return d;
}
// Sets a float by its exact bits, so that 0x3F800000 is 1.0f; patterns that a float literal can't
// spell can be given too.
DotNet::DotNetData r4Bits(uint32_t bits) { return typed(DotNet::kElementTypeR4, bits); }
DotNet::DotNetData boolean(bool value) {
  DotNet::DotNetData d;
  d.setBool(value);
  return d;
}
DotNet::DotNetData str(const char* text) {
  DotNet::DotNetData d;
  d.setString(text);
  return d;
}
// The type has no meta, and the 32-bit payload is widened with zeros: -3 passed as 0xFFFFFFFD
// leaves the high word 0.
DotNet::DotNetData typed(uint32_t elementType, uint32_t payload) {
  DotNet::DotNetData d;
  d.setValue(DotNet::DotNetType(nullptr, elementType | DotNet::kIsSimple), payload);
  return d;
}
DotNet::DotNetData object(Core::kwObject* object) {
  DotNet::DotNetData d;
  d.setObject(object, true);
  return d;
}
uint32_t bitsOf(float value) {
  uint32_t bits;
  // Copying the bytes is the defined way to see a float's bits; reading it through an integer
  // pointer is not.
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// Looks the native up by name and calls its function pointer directly, without a script frame.
// Failed lookups use EXPECT and return a default value, because ASSERT works only in functions
// that return void.
DotNet::DotNetData callNative(const char* className, const char* name, std::vector<DotNet::DotNetData> arguments,
                              DotNet::DotNetThread* thread) {
  DotNet::DotNetData result;
  Core::kwMetaObject* meta = Core::kwFindMetaObject(className);
  EXPECT_NE(meta, nullptr) << className;
  if (meta == nullptr) return result;
  Core::kwMetaFunction* function = nullptr;
  // The loop does not stop at a match, so if a name is registered twice, the last one is called.
  for (int i = 0; i < meta->getMetaFunctionCount(); ++i) {
    if (std::strcmp(meta->getMetaFunctionByIndex(i)->_functionName.c_str(), name) == 0) {
      function = meta->getMetaFunctionByIndex(i);
    }
  }
  EXPECT_NE(function, nullptr) << className << "." << name;
  if (function == nullptr) return result;
  // Everything but the parameters is zero, so this suits only natives that read nothing else from
  // the call. The arguments are this function's own copy and live until it returns.
  DotNet::DotNetMethodCall call{};
  call._parameters = arguments.data();
  auto native = reinterpret_cast<DotNet::DotNetNativeFunction>(function->_functionPointer.words[0]);
  const int code = native(&call, thread, &result);
  // A yield counts as a failure here, so natives that suspend have to be run through a Program.
  EXPECT_TRUE(code == DotNet::kDotNetExitReturnValue || code == DotNet::kDotNetExitReturnVoid)
      << className << "." << name << " gave " << code;
  return result;
}

std::string textOf(const DotNet::DotNetData& value) {
  const char* text = value.getString();
  return text != nullptr ? std::string(text) : std::string("<null>");
}

std::string callText(const char* className, const char* name, std::vector<DotNet::DotNetData> arguments) {
  const DotNet::DotNetData result = callNative(className, name, std::move(arguments));
  EXPECT_EQ(result.getType()._flags, DotNet::kElementTypeString | DotNet::kIsSimple) << className << "." << name;
  return textOf(result);
}

// Each program declares the native classes its scripts call into. System.Object is only named as
// their base, since the system library already declares it.
Program::Program(const std::string& name) : prefix(name) {
  Hgl::Type waiter;
  waiter.name = "kwtestWaiter";
  waiter.base = w.classType("System.Object");
  waiter.native = true;
  w.addType(waiter);
  Hgl::Type string;
  string.name = "System.String";
  string.base = w.classType("System.Object");
  string.native = true;
  w.addType(string);
}

// Returns the full name, such as "kwtestToString.Named", for use as a declaring type. classMeta
// adds the prefix itself and therefore takes the short name.
std::string Program::addClass(const std::string& name, const std::string& base) {
  Hgl::Type type;
  type.name = prefix + "." + name;
  type.base = w.classType(base);
  w.addType(type);
  return type.name;
}

const std::string& Program::mainClass() {
  // Made on first use, so a program without static methods gets no Main class.
  if (_mainClass.empty()) _mainClass = addClass("Main");
  return _mainClass;
}

int Program::addMethod(Hgl::Method method, const Hgl::IlBuilder& body) {
  method.body = body.bytes();
  EXPECT_TRUE(body.error().empty()) << body.error();
  const int height = body.maxStack();
  // A negative height would turn into a huge unsigned number, so it is raised to 0.
  method.maxStack = static_cast<uint32_t>(height > 0 ? height : 0);
  return w.addMethod(method);
}

int Program::addStatic(const std::string& name, std::vector<Hgl::TypeTriple> parameters, Hgl::TypeTriple result,
                       const Hgl::IlBuilder& body, std::vector<Hgl::TypeTriple> locals) {
  Hgl::Method m;
  m.declaringType = mainClass();
  m.name = name;
  m.parameters = std::move(parameters);
  m.returnType = result;
  m.locals = std::move(locals);
  m.flags = Hgl::kStatic;
  return addMethod(m, body);
}

int Program::addRef(const std::string& type, const std::string& name, std::vector<Hgl::TypeTriple> parameters,
                    Hgl::TypeTriple result) {
  Hgl::Method m;
  m.declaringType = type;
  m.name = name;
  m.parameters = std::move(parameters);
  m.returnType = result;
  // References are marked static, so the object of an instance method has to be listed as the
  // first parameter. The returned number goes into Writer::refToken and is no index for run().
  m.flags = Hgl::kStatic;
  return w.addMethodRef(m);
}

// The image is built here, so whatever is added afterwards is not in the loaded library. A failure
// is reported but still returns null, which callers have to check.
DotNet::DotNetLibrary* Program::load() {
  const Hgl::Image image = w.build();
  EXPECT_TRUE(image.error.empty()) << image.error;
  DotNet::loadLibraryFromMemory(_library, image.bytes.data(), image.bytes.size(), (prefix + ".hgl").c_str(), runtime(),
                                nullptr, nullptr);
  EXPECT_TRUE(_library) << "the program's library loads";
  return _library.get();
}

DotNet::DotNetMethodDefinition* Program::definition(int index) const {
  // An index past the end, or a program that is not loaded, gives null; the index must not be
  // negative.
  if (!_library || _library->_methodDefs == nullptr || index >= _library->_methodDefs->getCount()) return nullptr;
  return _library->_methodDefs->getAt(index);
}

Core::kwMetaObject* Program::classMeta(const std::string& name) const {
  return DotNet::findScriptMetaObject((prefix + "." + name).c_str(), runtime());
}

DotNet::DotNetData Program::run(int index, const std::vector<DotNet::DotNetData>& arguments) {
  DotNet::DotNetData out;
  DotNet::DotNetMethodDefinition* method = definition(index);
  EXPECT_NE(method, nullptr);
  if (method == nullptr) return out;
  DotNet::DotNetThread* thread = runtime()->createThread(_library.get());
  DotNet::DotNetMethodCall* frame = thread->pushCall(method, nullptr, nullptr);
  EXPECT_NE(frame, nullptr);
  // The arguments go into the frame after the push and before the first run. There must be no more
  // of them than the method has parameters.
  for (size_t i = 0; i < arguments.size(); ++i) frame->_parameters[i] = arguments[i];
  int runs = 0;
  // A result other than 0 means the method has not ended, and the next call resumes it. A method
  // that waits once ends on the second call with runs at 1. One that never ends is given up after
  // 100 calls, when runs reaches 100 and the check below fails.
  while (DotNet::runThread(thread, &out) != 0 && ++runs < 100) {
  }
  EXPECT_LT(runs, 100) << "the method ends";
  runtime()->destroyThread(thread);
  return out;
}

}  // namespace kwtest
