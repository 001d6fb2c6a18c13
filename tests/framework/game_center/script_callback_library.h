#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/core_startup.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/library.h"
#include "script/vm/library_loader.h"
#include "script/vm/load_resolver.h"
#include "script/vm/runtime.h"
#include "script/vm/script_memory.h"
#include "script/values/register_all_types.h"
#include "tools/hglwriter/hgl_writer.h"
#include "tools/hglwriter/il_builder.h"

// A tiny script library for the callback classes' override tests: the
// writer declares native types and methods and script subclasses whose
// methods pass their arguments on to a static native of the test's notes
// class; load() reads it into a runtime of its own.
class ScriptCallbackLibrary : public ::testing::Test {
 protected:
  // The Core, the script types and the classes the test names.
  void startScripts() {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    DotNet::registerAllTypes();
    DotNet::DotNetRuntime* made = DotNet::DotNetRuntime::instantiateFromPool(DotNet::getScriptPool());
    runtime = made;
    made->release();
  }
  void TearDown() override {
    library = nullptr;
    runtime = nullptr;
    Core::kwCoreShutdown();
  }

  static Hgl::TypeTriple simple(uint32_t elementType) { return Hgl::Writer::simple(elementType); }

  static void native(Hgl::Writer& w, const char* name, const char* base = "System.Object") {
    Hgl::Type type;
    type.name = name;
    type.base = w.classType(base);
    type.native = true;
    w.addType(type);
  }
  static void script(Hgl::Writer& w, const char* name, const char* base) {
    Hgl::Type type;
    type.name = name;
    type.base = w.classType(base);
    w.addType(type);
  }
  // A native instance method bound to the class's native of that index.
  static void nativeMethod(Hgl::Writer& w, const char* type, const char* name, std::vector<Hgl::TypeTriple> parameters,
                           int index) {
    Hgl::Method m;
    m.declaringType = type;
    m.name = name;
    m.parameters = std::move(parameters);
    m.returnType = simple(Hgl::kVoid);
    m.flags = Hgl::kBindByIndex;
    m.methodIndex = static_cast<int16_t>(index);
    w.addMethod(m);
  }
  // A reference to a static native method (bound by name) for script bodies.
  static int staticRef(Hgl::Writer& w, const char* type, const char* name, std::vector<Hgl::TypeTriple> parameters) {
    Hgl::Method m;
    m.declaringType = type;
    m.name = name;
    m.parameters = std::move(parameters);
    m.returnType = simple(Hgl::kVoid);
    m.flags = Hgl::kStatic;
    return w.addMethodRef(m);
  }
  // A script method whose body loads its arguments 1..count and calls the
  // static method target with them.
  static void forwarding(Hgl::Writer& w, const char* type, const char* name, std::vector<Hgl::TypeTriple> parameters,
                         int target) {
    Hgl::Method m;
    m.declaringType = type;
    m.name = name;
    const int count = static_cast<int>(parameters.size()) - 1;
    m.parameters = std::move(parameters);
    m.returnType = simple(Hgl::kVoid);
    Hgl::IlBuilder body;
    const Hgl::Op loads[] = {Hgl::Op::Ldarg1, Hgl::Op::Ldarg2, Hgl::Op::Ldarg3};
    for (int i = 0; i < count; ++i) body.op(loads[i]);
    body.call(Hgl::Op::Call, Hgl::Writer::refToken(target), count, false).ret();
    ASSERT_TRUE(body.error().empty()) << body.error();
    m.body = body.bytes();
    m.maxStack = static_cast<uint32_t>(body.maxStack());
    w.addMethod(m);
  }

  void load(Hgl::Writer& w, const char* name) {
    const Hgl::Image image = w.build();
    ASSERT_TRUE(image.error.empty()) << image.error;
    DotNet::loadLibraryFromMemory(library, image.bytes.data(), image.bytes.size(), name, runtime.get(), nullptr,
                                  nullptr);
    ASSERT_TRUE(library);
  }

  // A new object of a script class of the library, held by the test.
  template <class T>
  Core::kwSmartPointer<T> make(const char* className) {
    Core::kwMetaObject* meta = DotNet::findScriptMetaObject(className, runtime.get());
    EXPECT_NE(meta, nullptr) << className;
    DotNet::DotNetData holder;
    T* made = meta != nullptr ? dynamic_cast<T*>(holder.createInstance(meta)) : nullptr;
    EXPECT_NE(made, nullptr) << className;
    return Core::kwSmartPointer<T>(made);
  }

  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime;
  Core::kwSmartPointer<DotNet::DotNetLibrary> library;
};
