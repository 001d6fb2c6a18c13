#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/object/containers/smart_pointer.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"
#include "script/system/system_object.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/library.h"
#include "script/vm/runtime.h"
#include "script/vm/script_memory.h"
#include "script/vm/thread.h"
#include "tools/hglwriter/hgl_writer.h"
#include "tools/hglwriter/il_builder.h"

// Shared pieces of the interpreter tests. The program runs with the Core
// started once, the runtime's classes and enums registered, a "Runtime"
// library declaring System.Object, and an engine class with natives:
//
//   kwtestCounter (engine class: _count int, _name string, _next object)
//     bound to kwtestCounterBindings, whose natives (by name, in order):
//       "Add_Internal"    static int Add(int a, int b)
//       "Pause_Internal"  static void Pause(): suspends its thread once,
//                         then returns (counts its runs in pauses())
//       "Twice_Internal"  static int Twice(int a): suspends once, then
//                         returns 2a
//       "Probe_Internal"  static int Probe(): records what its thread and
//                         the run loop hold (probe()), returns the frame
//                         count
//
// Each test builds a library of its own with a Program: script classes
// named after the test, static and instance methods assembled with the IL
// builder, then loads it and runs methods on persistent script threads.

namespace kwtest {

#define KW_FIELDS_kwtestCounter(F)        \
  F(_count, ::Core::kwIntMetaField)       \
  F(_name, ::Core::kwStringMetaField)     \
  F(_next, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwObject>())

class kwtestCounter : public Core::kwObject {
  KW_CLASS(kwtestCounter, Core::kwObject, KW_FIELDS_kwtestCounter)
  kwtestCounter() = default;

  int32_t _count = 0;
  Core::kwStringRef _name;
  Core::kwObject* _next = nullptr;
};

class kwtestCounterBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(kwtestCounterBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
  kwtestCounterBindings() = default;
};

// Runs of the pausing natives so far.
int& pauses();

// What the last Probe() saw.
struct ProbeRecord {
  int frames = 0;              // of its thread, its own included
  int callDepth = 0;           // getCallDepth()
  size_t loopArenaUsed = 0;    // bytes of loop frames
  int runs = 0;
};
ProbeRecord& probe();

// Typed values for arguments and expectations.
DotNet::DotNetData i4(int32_t value);
DotNet::DotNetData u4(uint32_t value);
DotNet::DotNetData r4(float value);
DotNet::DotNetData r4Bits(uint32_t bits);
DotNet::DotNetData boolean(bool value);
uint32_t bitsOf(float value);

// The outcome of one run.
struct RunResult {
  DotNet::DotNetData value;  // the result slot
  int runs = 0;              // runThread calls until the thread ended
  const char* fault = nullptr;
  int framesLeft = 0;
};

class Program {
 public:
  // A program whose classes are named "<prefix>.<name>".
  explicit Program(const std::string& prefix);

  Hgl::Writer w;
  const std::string prefix;

  // The script class "<prefix>.<name>" (base System.Object unless given).
  std::string addClass(const std::string& name, const std::string& base = "System.Object",
                       std::vector<Hgl::Field> fields = {});
  // A method of the program's main class (created on first use), static
  // unless flags say otherwise; returns its definition index.
  int addStatic(const std::string& name, std::vector<Hgl::TypeTriple> parameters, Hgl::TypeTriple result,
                const Hgl::IlBuilder& body, std::vector<Hgl::TypeTriple> locals = {});
  int addMethod(Hgl::Method method, const Hgl::IlBuilder& body);
  // A method reference to a native of kwtestCounter.
  int nativeRef(const std::string& name, std::vector<Hgl::TypeTriple> parameters, Hgl::TypeTriple result);
  const std::string& mainClass();

  // Loads the program (a failed load fails the test); the library.
  DotNet::DotNetLibrary* load();
  DotNet::DotNetLibrary* library() const { return _library.get(); }
  DotNet::DotNetMethodDefinition* definition(int index) const;

  // Runs definition index on a persistent thread until it ends.
  RunResult run(int index, const std::vector<DotNet::DotNetData>& arguments = {});

 private:
  std::string _mainClass;
  Core::kwSmartPointer<DotNet::DotNetLibrary> _library;
};

// The program's runtime (prefix "").
DotNet::DotNetRuntime* runtime();

// Element types as writer triples.
inline Hgl::TypeTriple t(uint32_t elementType) { return Hgl::Writer::simple(elementType); }

// The typed-operand code of a 32-bit integer.
constexpr uint32_t kI4 = 0x40000008u;

// A counted engine object held by the test (its count left as made, or set,
// and its name when given).
inline Core::kwSmartPointer<kwtestCounter> makeCounter() {
  kwtestCounter* counter = kwtestCounter::instantiateFromPool(DotNet::getScriptPool());
  Core::kwSmartPointer<kwtestCounter> held(counter);
  counter->release();
  return held;
}
inline Core::kwSmartPointer<kwtestCounter> makeCounter(int count, const char* name = nullptr) {
  kwtestCounter* counter = kwtestCounter::instantiateFromPool(DotNet::getScriptPool());
  counter->_count = count;
  if (name != nullptr) counter->_name = Core::kwStringRef(name);
  Core::kwSmartPointer<kwtestCounter> held(counter);
  counter->release();
  return held;
}

// An object argument, counted.
inline DotNet::DotNetData objectValue(Core::kwObject* object) {
  DotNet::DotNetData d;
  d.setObject(object, true);
  return d;
}

}  // namespace kwtest
