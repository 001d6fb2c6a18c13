#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/object/containers/smart_pointer.h"
#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/library.h"
#include "script/vm/runtime.h"
#include "script/vm/thread.h"
#include "tools/hglwriter/hgl_writer.h"
#include "tools/hglwriter/il_builder.h"

// Shared pieces of the System library tests. The program runs with the Core
// started once, the runtime's classes and enums registered and a "Runtime"
// library that declares System.Object and System.String over the
// registered classes, and one engine binding class:
//
//   kwtestWaiter (binding class): "Wait_Internal", static void Wait(),
//     suspends its thread once (it returns when the thread resumes);
//     "Note_Internal", static void Note(int), appends to notes().
//
// Natives are called directly through their class's meta functions (the
// tables the binder reads), or from script methods assembled per test.

namespace kwtest {

class kwtestWaiter : public DotNet::Object {
  KW_CLASS_MEMBERS(kwtestWaiter, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
  kwtestWaiter() = default;
};

DotNet::DotNetRuntime* runtime();
std::vector<int>& notes();
// What runs before the Core shuts down (programs kept for a whole test
// program release their libraries there).
std::vector<std::function<void()>>& tearDowns();

// Typed values.
DotNet::DotNetData i4(int32_t value);
DotNet::DotNetData u4(uint32_t value);
DotNet::DotNetData r4(float value);
DotNet::DotNetData r4Bits(uint32_t bits);
DotNet::DotNetData boolean(bool value);
DotNet::DotNetData str(const char* text);  // null gives a null string
DotNet::DotNetData typed(uint32_t elementType, uint32_t payload);
DotNet::DotNetData object(Core::kwObject* object);
uint32_t bitsOf(float value);

// Calls the native named name of the registered class className with the
// arguments as parameter slots; the result slot (void when the native
// stores none). Fails the test when the class has no such native.
DotNet::DotNetData callNative(const char* className, const char* name, std::vector<DotNet::DotNetData> arguments,
                              DotNet::DotNetThread* thread = nullptr);
// The same, giving the result's text ("<null>" for a null string).
std::string callText(const char* className, const char* name, std::vector<DotNet::DotNetData> arguments);
std::string textOf(const DotNet::DotNetData& value);

// A library of the test's own: script classes named "<prefix>.<name>",
// methods assembled with the IL builder.
class Program {
 public:
  explicit Program(const std::string& prefix);

  Hgl::Writer w;
  const std::string prefix;

  std::string addClass(const std::string& name, const std::string& base = "System.Object");
  int addMethod(Hgl::Method method, const Hgl::IlBuilder& body);
  // A static method of the main class; its definition index.
  int addStatic(const std::string& name, std::vector<Hgl::TypeTriple> parameters, Hgl::TypeTriple result,
                const Hgl::IlBuilder& body, std::vector<Hgl::TypeTriple> locals = {});
  // A static method reference (bound to a native by name).
  int addRef(const std::string& type, const std::string& name, std::vector<Hgl::TypeTriple> parameters,
             Hgl::TypeTriple result);
  const std::string& mainClass();

  DotNet::DotNetLibrary* load();
  DotNet::DotNetLibrary* library() const { return _library.get(); }
  DotNet::DotNetMethodDefinition* definition(int index) const;
  // The script class meta of "<prefix>.<name>".
  Core::kwMetaObject* classMeta(const std::string& name) const;

  // Runs definition index on a persistent thread until it ends; the
  // result slot.
  DotNet::DotNetData run(int index, const std::vector<DotNet::DotNetData>& arguments = {});

 private:
  std::string _mainClass;
  Core::kwSmartPointer<DotNet::DotNetLibrary> _library;
};

inline Hgl::TypeTriple t(uint32_t elementType) { return Hgl::Writer::simple(elementType); }

}  // namespace kwtest
