#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/object/containers/smart_pointer.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/library.h"
#include "script/vm/runtime.h"
#include "script/vm/thread.h"
#include "tools/hglwriter/hgl_writer.h"
#include "tools/hglwriter/il_builder.h"

// Shared pieces of the engine binding tests. The program runs with the
// Core started once, every script class and enum registered through the
// framework's registration step, and a "Runtime" library that declares
// System.Object and System.String over the registered classes. "host:" and
// "netdb:" are the folder "bundle" of a temporary folder (folder()); their
// writes land in its folder "tmp".
//
// Natives are called directly through their class's meta functions (the
// tables the binder reads), or from script methods assembled per test.

namespace kwtest {

DotNet::DotNetRuntime* runtime();
// The temporary folder around "host:".
std::string& folder();
// What runs before the Core shuts down.
std::vector<std::function<void()>>& tearDowns();

// Typed values.
DotNet::DotNetData i4(int32_t value);
DotNet::DotNetData u4(uint32_t value);
DotNet::DotNetData r4(float value);
DotNet::DotNetData boolean(bool value);
DotNet::DotNetData str(const char* text);  // null gives a string value without text
DotNet::DotNetData typed(uint32_t elementType, uint32_t payload);
DotNet::DotNetData object(Core::kwObject* object);  // counted
// A by-reference value to target.
DotNet::DotNetData byRef(DotNet::DotNetData* target);
uint32_t bitsOf(float value);

// Calls the native at index of the registered class className with the
// arguments as parameter slots; the result slot (void when the native
// stores none). Fails the test when the class has no native there.
DotNet::DotNetData callIndex(const char* className, int index, std::vector<DotNet::DotNetData> arguments);
// The same by the native's name.
DotNet::DotNetData callNative(const char* className, const char* name, std::vector<DotNet::DotNetData> arguments);
// A result's text ("<null>" for a string value without text).
std::string textOf(const DotNet::DotNetData& value);

// A library of the test's own: script classes named "<prefix>.<name>",
// methods assembled with the IL builder.
class Program {
 public:
  explicit Program(const std::string& prefix);

  Hgl::Writer w;
  const std::string prefix;

  // Declares an engine (native) class of the registered name.
  void addNative(const std::string& name, const std::string& base = "System.Object");
  std::string addClass(const std::string& name, const std::string& base = "System.Object");
  int addMethod(Hgl::Method method, const Hgl::IlBuilder& body);
  // A static method of the main class; its definition index.
  int addStatic(const std::string& name, std::vector<Hgl::TypeTriple> parameters, Hgl::TypeTriple result,
                const Hgl::IlBuilder& body, std::vector<Hgl::TypeTriple> locals = {});
  // A body-less method of type bound to the native at index; its
  // definition index.
  int addNativeMethod(const std::string& type, const std::string& name, std::vector<Hgl::TypeTriple> parameters,
                      Hgl::TypeTriple result, uint32_t index, bool isStatic);
  // A method reference (bound to a native by name); its token index.
  int addRef(const std::string& type, const std::string& name, std::vector<Hgl::TypeTriple> parameters,
             Hgl::TypeTriple result, bool isStatic = true);
  const std::string& mainClass();

  DotNet::DotNetLibrary* load();
  DotNet::DotNetLibrary* library() const { return _library.get(); }
  DotNet::DotNetMethodDefinition* definition(int index) const;
  // The script class meta of "<prefix>.<name>".
  Core::kwMetaObject* classMeta(const std::string& name) const;

  // Runs definition index on a thread until it ends; the result slot.
  DotNet::DotNetData run(int index, const std::vector<DotNet::DotNetData>& arguments = {});

 private:
  std::string _mainClass;
  Core::kwSmartPointer<DotNet::DotNetLibrary> _library;
};

inline Hgl::TypeTriple t(uint32_t elementType) { return Hgl::Writer::simple(elementType); }

}  // namespace kwtest
