#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "core/io/core_storage_services.h"
#include "core/io/darwin/platform_paths.h"
#include "core/io/file_context.h"
#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/core_startup.h"
#include "script/vm/library_loader.h"
#include "script/vm/load_resolver.h"
#include "script/vm/method_definition.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_object.h"
#include "script/values/register_all_types.h"
#include "tests/script/bindings/bindings_support.h"

namespace kwtest {

std::vector<std::function<void()>>& tearDowns() {
  static std::vector<std::function<void()>> list;
  return list;
}

namespace {

Core::kwSmartPointer<DotNet::DotNetRuntime>& runtimeHolder() {
  static Core::kwSmartPointer<DotNet::DotNetRuntime> held;
  return held;
}

class BindingsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // "host:" and "netdb:" are the folder "bundle" of a temporary folder;
    // their writes land in the folder "tmp" next to it.
    char pattern[] = "/tmp/kwbindingsXXXXXX";
    const char* temporary = mkdtemp(pattern);
    ASSERT_NE(temporary, nullptr);
    folder() = temporary;
    std::filesystem::create_directories(folder() + "/bundle");
    std::filesystem::create_directories(folder() + "/tmp");
    ASSERT_EQ(Core::kwSetProgramFolder((folder() + "/bundle").c_str()), 0);
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    Core::kwFileContext* files = Core::kwFileContext::getInstance();
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->addVirtualDevice("host:/", "netdb"), 0);
    DotNet::registerAllTypes();
    DotNet::DotNetRuntime* made = DotNet::DotNetRuntime::instantiateFromPool(DotNet::getScriptPool());
    runtimeHolder() = made;
    made->release();
    Hgl::Writer w;
    for (const char* name : {"System.Object", "System.String", "System.Collections.IEnumerator"}) {
      Hgl::Type type;
      type.name = name;
      type.base = w.classType("System.Object");
      type.native = true;
      w.addType(type);
    }
    const Hgl::Image image = w.build();
    DotNet::loadLibraryFromMemory(system, image.bytes.data(), image.bytes.size(), "Runtime.hgl", runtime(), nullptr,
                                  nullptr);
    ASSERT_TRUE(system);
  }
  void TearDown() override {
    for (auto& release : tearDowns()) release();
    tearDowns().clear();
    system = nullptr;
    runtimeHolder() = nullptr;
    Core::kwCoreShutdown();
    std::error_code ignored;
    std::filesystem::remove_all(folder(), ignored);
  }
  Core::kwSmartPointer<DotNet::DotNetLibrary> system;
};

::testing::Environment* const kEnvironment [[maybe_unused]] =
    ::testing::AddGlobalTestEnvironment(new BindingsEnvironment);

DotNet::DotNetData callFunction(const char* className, Core::kwMetaFunction* function,
                                std::vector<DotNet::DotNetData>& arguments) {
  DotNet::DotNetData result;
  DotNet::DotNetMethodCall call{};
  call._parameters = arguments.data();
  auto native = reinterpret_cast<DotNet::DotNetNativeFunction>(function->_functionPointer.words[0]);
  const int code = native(&call, nullptr, &result);
  EXPECT_TRUE(code == DotNet::kDotNetExitReturnValue || code == DotNet::kDotNetExitReturnVoid)
      << className << "." << function->_functionName.c_str() << " gave " << code;
  return result;
}

}  // namespace

std::string& folder() {
  static std::string path;
  return path;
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
DotNet::DotNetData byRef(DotNet::DotNetData* target) {
  DotNet::DotNetData d;
  d.setReference(target, target->getType());
  return d;
}
uint32_t bitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

DotNet::DotNetData callIndex(const char* className, int index, std::vector<DotNet::DotNetData> arguments) {
  Core::kwMetaObject* meta = Core::kwFindMetaObject(className);
  EXPECT_NE(meta, nullptr) << className;
  if (meta == nullptr || index < 0 || index >= meta->getMetaFunctionCount()) {
    ADD_FAILURE() << className << " has no native " << index;
    return DotNet::DotNetData();
  }
  return callFunction(className, meta->getMetaFunctionByIndex(index), arguments);
}

DotNet::DotNetData callNative(const char* className, const char* name, std::vector<DotNet::DotNetData> arguments) {
  Core::kwMetaObject* meta = Core::kwFindMetaObject(className);
  EXPECT_NE(meta, nullptr) << className;
  if (meta == nullptr) return DotNet::DotNetData();
  for (int i = 0; i < meta->getMetaFunctionCount(); ++i) {
    Core::kwMetaFunction* function = meta->getMetaFunctionByIndex(i);
    if (std::strcmp(function->_functionName.c_str(), name) == 0) return callFunction(className, function, arguments);
  }
  ADD_FAILURE() << className << " has no native " << name;
  return DotNet::DotNetData();
}

std::string textOf(const DotNet::DotNetData& value) {
  const char* text = value.getString();
  return text != nullptr ? std::string(text) : std::string("<null>");
}

Program::Program(const std::string& name) : prefix(name) {
  Hgl::Type string;
  string.name = "System.String";
  string.base = w.classType("System.Object");
  string.native = true;
  w.addType(string);
}

void Program::addNative(const std::string& name, const std::string& base) {
  Hgl::Type type;
  type.name = name;
  type.base = w.classType(base);
  type.native = true;
  w.addType(type);
}

std::string Program::addClass(const std::string& name, const std::string& base) {
  Hgl::Type type;
  type.name = prefix + "." + name;
  type.base = w.classType(base);
  w.addType(type);
  return type.name;
}

const std::string& Program::mainClass() {
  if (_mainClass.empty()) _mainClass = addClass("Main");
  return _mainClass;
}

int Program::addMethod(Hgl::Method method, const Hgl::IlBuilder& body) {
  method.body = body.bytes();
  EXPECT_TRUE(body.error().empty()) << body.error();
  const int height = body.maxStack();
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

int Program::addNativeMethod(const std::string& type, const std::string& name, std::vector<Hgl::TypeTriple> parameters,
                             Hgl::TypeTriple result, uint32_t index, bool isStatic) {
  Hgl::Method m;
  m.declaringType = type;
  m.name = name;
  m.parameters = std::move(parameters);
  m.returnType = result;
  m.flags = static_cast<uint16_t>(Hgl::kBindByIndex | (isStatic ? Hgl::kStatic : 0));
  m.methodIndex = static_cast<int16_t>(index);
  return w.addMethod(m);
}

int Program::addRef(const std::string& type, const std::string& name, std::vector<Hgl::TypeTriple> parameters,
                    Hgl::TypeTriple result, bool isStatic) {
  Hgl::Method m;
  m.declaringType = type;
  m.name = name;
  m.parameters = std::move(parameters);
  m.returnType = result;
  m.flags = isStatic ? Hgl::kStatic : 0;
  return w.addMethodRef(m);
}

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
  for (size_t i = 0; i < arguments.size(); ++i) frame->_parameters[i] = arguments[i];
  int runs = 0;
  while (DotNet::runThread(thread, &out) != 0 && ++runs < 100) {
  }
  EXPECT_LT(runs, 100) << "the method ends";
  runtime()->destroyThread(thread);
  return out;
}

}  // namespace kwtest
