/*
 * Runs one script runtime for the whole test binary and lets tests assemble, load and execute
 * small script libraries in memory. The global environment starts the core, registers the runtime
 * types and loads a minimal library holding System.Object, which a Program's types name as their
 * base. A Program gathers types and methods in its writer, load() turns what was gathered into a
 * library, and run() drives one method on a thread of its own. Native functions bound to
 * kwtestCounter report back through pauses() and probe(), whose values persist from one test to
 * the next.
 */
#include <cstring>

#include "core/io/core_storage_services.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/core_startup.h"
#include "script/vm/call_path.h"
#include "script/vm/library_loader.h"
#include "script/vm/method_definition.h"
#include "script/vm/runtime_enums.h"
#include "script/vm/runtime_registration.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_object.h"
#include "tests/script/interpreter/interpreter_support.h"

namespace kwtest {

namespace {

int nativeAdd(DotNet::DotNetMethodCall* call, DotNet::DotNetThread*, DotNet::DotNetData* result) {
  result->setInt(call->_parameters[0].getInt() + call->_parameters[1].getInt());
  return DotNet::kDotNetExitReturnValue;
}

// Suspends once per call: the first run marks the thread, the run after
// the resume finishes.
bool resumed(DotNet::DotNetThread* thread) {
  // Counts both passes, so one completed call adds two.
  ++pauses();
  if (thread->_userData == nullptr) {
    // The thread's own address serves only as a non-null mark; clearing it below lets the next
    // call suspend again.
    thread->_userData = thread;
    return false;
  }
  thread->_userData = nullptr;
  return true;
}

int nativePause(DotNet::DotNetMethodCall*, DotNet::DotNetThread* thread, DotNet::DotNetData*) {
  return resumed(thread) ? DotNet::kDotNetExitReturnVoid : DotNet::kDotNetExitYield;
}

// Reads its argument and writes the result only on the second pass, so a right answer also shows
// that the parameters survived the suspension.
int nativeTwice(DotNet::DotNetMethodCall* call, DotNet::DotNetThread* thread, DotNet::DotNetData* result) {
  if (!resumed(thread)) return DotNet::kDotNetExitYield;
  result->setInt(2 * call->_parameters[0].getInt());
  return DotNet::kDotNetExitReturnValue;
}

// Records the interpreter's state as seen from inside a native call. Each call overwrites the
// earlier readings, while runs keeps adding up.
int nativeProbe(DotNet::DotNetMethodCall*, DotNet::DotNetThread* thread, DotNet::DotNetData* result) {
  ProbeRecord& seen = probe();
  seen.frames = thread->getFrameCount();
  seen.callDepth = DotNet::getCallDepth();
  seen.loopArenaUsed = DotNet::gLoopArenaUsed;
  ++seen.runs;
  result->setInt(seen.frames);
  return DotNet::kDotNetExitReturnValue;
}

uintptr_t word(DotNet::DotNetNativeFunction f) { return reinterpret_cast<uintptr_t>(f); }

void addCounterNatives(Core::kwMetaObject* meta) {
  // Rows and names pair up by position, so a new function needs the same place in both tables.
  // Only the first word of each row is set; the other three are zero.
  static const uintptr_t records[][4] = {{word(&nativeAdd)}, {word(&nativePause)}, {word(&nativeTwice)},
                                         {word(&nativeProbe)}};
  static const char* const names[] = {"Add_Internal", "Pause_Internal", "Twice_Internal", "Probe_Internal", nullptr};
  meta->addMetaFunctions(records, names);
}

Core::kwSmartPointer<DotNet::DotNetRuntime>& runtimeHolder() {
  static Core::kwSmartPointer<DotNet::DotNetRuntime> held;
  return held;
}

class InterpreterEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    ASSERT_NE(DotNet::registerRuntimeTypes(), nullptr);
    ASSERT_NE(DotNet::registerRuntimeEnums(), nullptr);
    DotNet::bindNativeMeta(kwtestCounter::getClassMetaSafe(), kwtestCounterBindings::getClassMetaSafe());
    DotNet::DotNetRuntime* made = DotNet::DotNetRuntime::instantiateFromPool(DotNet::getScriptPool());
    // The holder takes its reference before the local one is released; in the other order the
    // runtime could be destroyed in between.
    runtimeHolder() = made;
    made->release();
    Hgl::Writer w;
    Hgl::Type object;
    object.name = "System.Object";
    object.base = w.classType("System.Object");
    object.native = true;
    w.addType(object);
    const Hgl::Image image = w.build();
    DotNet::loadLibraryFromMemory(system, image.bytes.data(), image.bytes.size(), "Runtime.hgl", runtime(), nullptr,
                                  nullptr);
    ASSERT_TRUE(system);
  }
  // Undoes SetUp in reverse: the library goes before its runtime, and both go before the core
  // shuts down.
  void TearDown() override {
    system = nullptr;
    runtimeHolder() = nullptr;
    Core::kwCoreShutdown();
  }
  Core::kwSmartPointer<DotNet::DotNetLibrary> system;
};

::testing::Environment* const kEnvironment [[maybe_unused]] =
    ::testing::AddGlobalTestEnvironment(new InterpreterEnvironment);

}  // namespace

// The second class has no fields and gets its functions from addCounterNatives; SetUp then binds
// it to the first.
KW_REGISTER_CLASS(kwtestCounter, KW_FIELDS_kwtestCounter)
KW_REGISTER_CLASS(kwtestCounterBindings, KW_NO_FIELDS, ::Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{},
                  ::Core::kwOwnMetaField{}, ::Core::kwClassStep{&addCounterNatives})

int& pauses() {
  static int count = 0;
  return count;
}

ProbeRecord& probe() {
  static ProbeRecord record;
  return record;
}

DotNet::DotNetRuntime* runtime() { return runtimeHolder().get(); }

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
// Stores the bits without passing through a float, so a NaN payload stays exact. For example,
// 0x3F800000 gives 1.0.
DotNet::DotNetData r4Bits(uint32_t bits) {
  DotNet::DotNetData d;
  d.setValue(DotNet::DotNetType(nullptr, DotNet::kElementTypeR4 | DotNet::kIsSimple), bits);
  return d;
}
DotNet::DotNetData boolean(bool value) {
  DotNet::DotNetData d;
  d.setBool(value);
  return d;
}
// Allows exact comparison where == falls short: 0.0f gives 0 and -0.0f gives 0x80000000, though
// the two compare equal.
uint32_t bitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

Program::Program(const std::string& name) : prefix(name) {
  Hgl::Type counter;
  counter.name = "kwtestCounter";
  counter.base = w.classType("System.Object");
  counter.native = true;
  w.addType(counter);
}

// Returns the full name, so prefix "Loop" and name "Node" give "Loop.Node". The base gets no
// prefix, so pass the returned name to derive from a class of the same program.
std::string Program::addClass(const std::string& name, const std::string& base, std::vector<Hgl::Field> fields) {
  Hgl::Type type;
  type.name = prefix + "." + name;
  type.base = w.classType(base);
  type.fields = std::move(fields);
  w.addType(type);
  return type.name;
}

// Created on first use, so a program without static methods gets no Main type.
const std::string& Program::mainClass() {
  if (_mainClass.empty()) _mainClass = addClass("Main");
  return _mainClass;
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

int Program::addMethod(Hgl::Method method, const Hgl::IlBuilder& body) {
  method.body = body.bytes();
  EXPECT_TRUE(body.error().empty()) << body.error();
  const int height = body.maxStack();
  // A negative height becomes 0 here; cast directly, -1 would turn into 4294967295.
  method.maxStack = static_cast<uint32_t>(height > 0 ? height : 0);
  return w.addMethod(method);
}

int Program::nativeRef(const std::string& name, std::vector<Hgl::TypeTriple> parameters, Hgl::TypeTriple result) {
  Hgl::Method m;
  m.declaringType = "kwtestCounter";
  m.name = name;
  m.parameters = std::move(parameters);
  m.returnType = result;
  m.flags = Hgl::kStatic;
  return w.addMethodRef(m);
}

// Failed expectations do not stop the test, so the result can be null. The Program keeps its own
// reference, and callers borrow the pointer.
DotNet::DotNetLibrary* Program::load() {
  const Hgl::Image image = w.build();
  EXPECT_TRUE(image.error.empty()) << image.error;
  DotNet::loadLibraryFromMemory(_library, image.bytes.data(), image.bytes.size(), (prefix + ".hgl").c_str(), runtime(),
                                nullptr, nullptr);
  EXPECT_TRUE(_library) << "the program's library loads";
  return _library.get();
}

DotNet::DotNetMethodDefinition* Program::definition(int index) const {
  if (!_library || _library->_methodDefs == nullptr || index >= _library->_methodDefs->getCount()) return nullptr;
  return _library->_methodDefs->getAt(index);
}

RunResult Program::run(int index, const std::vector<DotNet::DotNetData>& arguments) {
  RunResult out;
  DotNet::DotNetMethodDefinition* method = definition(index);
  EXPECT_NE(method, nullptr);
  // EXPECT_NE only records the failure, so this return is what prevents using a null method.
  if (method == nullptr) return out;
  DotNet::DotNetThread* thread = runtime()->createThread(_library.get());
  DotNet::DotNetMethodCall* frame = thread->pushCall(method, nullptr, nullptr);
  EXPECT_NE(frame, nullptr);
  for (size_t i = 0; i < arguments.size(); ++i) frame->_parameters[i] = arguments[i];
  // Calls runThread again until it returns 0. If the first call returns nonzero and the second 0,
  // runs ends at 2. After 99 calls without a 0 the loop gives up with runs at 100.
  for (out.runs = 1; out.runs < 100; ++out.runs) {
    if (DotNet::runThread(thread, &out.value) == 0) break;
  }
  // Read before destroyThread, since the thread cannot be used afterwards.
  out.fault = thread->_fault;
  out.framesLeft = thread->getFrameCount();
  runtime()->destroyThread(thread);
  return out;
}

}  // namespace kwtest
