#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "core/object/meta/meta_object.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/text/string_pool.h"
#include "core/runtime/text/string_ref.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_definition.h"
#include "script/vm/runtime_enums.h"
#include "script/vm/runtime_registration.h"
#include "script/vm/script_memory.h"
#include "tests/support/object_system_environment.h"

// Shared fixtures of the script VM tests: the runtime's classes and enums
// registered, small reflected objects to count references on, and method
// definitions built by hand with natives as their run functions.

namespace kwtest {

// A plain reflected object: its count is what the ownership tests watch.
class Counted : public Core::kwObject {
  KW_CLASS(Counted, Core::kwObject, KW_NO_FIELDS)
  Counted() = default;
};

inline Counted* makeCounted() { return Counted::instantiateFromPool(ObjectSystemEnvironment::pool); }

inline uint32_t countOf(const Core::kwObject* object) { return object->getRefCount(); }
inline uint32_t countOf(const char* text) { return Core::kwStringPool::getRefCount(text); }

// Registers the runtime once per test.
class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(DotNet::registerRuntimeTypes(), nullptr);
    ASSERT_NE(DotNet::registerRuntimeEnums(), nullptr);
    Counted::getClassMetaSafe();
  }
};

// A method definition in the script pool: flags, return type, parameter
// types and run function; locals optional.
inline DotNet::DotNetMethodDefinition* makeMethod(const char* name, DotNet::DotNetNativeFunction run,
                                                 std::initializer_list<DotNet::DotNetType> parameters,
                                                 DotNet::DotNetType returnType = DotNet::kVoidType,
                                                 uint32_t flags = DotNet::StaticMethod, int stackHeight = 1,
                                                 std::initializer_list<DotNet::DotNetType> locals = {}) {
  auto* method = DotNet::DotNetMethodDefinition::instantiateFromPool(DotNet::getScriptPool());
  method->_name = Core::kwStringRef(name);
  method->_method = run;
  method->_flags = flags;
  method->_retType = returnType;
  method->_stackHeight = stackHeight;
  for (const DotNet::DotNetType& type : parameters) method->_parameters->append(type);
  if (locals.size() > 0) {
    method->_locals = DotNet::DotNetTypeList::instantiateFromPool(DotNet::getScriptPool());
    for (const DotNet::DotNetType& type : locals) method->_locals->append(type);
  }
  return method;
}

constexpr DotNet::DotNetType simpleType(uint32_t element) { return DotNet::DotNetType(nullptr, element | DotNet::kIsSimple); }
inline constexpr DotNet::DotNetType kI4 = simpleType(DotNet::kElementTypeI4);
inline constexpr DotNet::DotNetType kObjectType{nullptr, DotNet::kElementTypeObject};

inline DotNet::DotNetData intValue(int32_t value) {
  DotNet::DotNetData v;
  v.setInt(value);
  return v;
}

}  // namespace kwtest
