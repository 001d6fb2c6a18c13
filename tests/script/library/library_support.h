#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/object/containers/smart_pointer.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"
#include "script/system/system_object.h"
#include "script/vm/library.h"
#include "script/vm/runtime.h"
#include "tools/hglwriter/hgl_writer.h"
#include "tools/hglwriter/il_builder.h"

// Shared pieces of the script library tests. The program runs with the Core
// started once (files go through "ram:/"), the runtime's classes and enums
// registered, and a small engine class with binding classes that carry
// natives:
//
//   kwtestWidget (engine class: _speed int, _scale float, _label string)
//     bound to kwtestWidgetBindings, whose parent kwtestBaseBindings
//     carries "Spin_Internal", "Spin", "Base_Internal" (indices 0-2) and
//     kwtestWidgetBindings itself "Turn_Internal", "Stop_Internal",
//     "Spin" (indices 0-2)
//   kwtestMarkedAttribute (carries the runtime-attribute marker: _label
//     string, _enabled bool, _count int) and kwtestPlainAttribute (no
//     marker: _label string)
//
// Each native records its name in calls() and returns 3 (void).
//
// Tests give their libraries and classes names of their own, so that the
// program's tests also pass in one process.

namespace kwtest {

#define KW_FIELDS_kwtestWidget(F)         \
  F(_speed, ::Core::kwIntMetaField)       \
  F(_scale, ::Core::kwFloatMetaField)     \
  F(_label, ::Core::kwStringMetaField)

class kwtestWidget : public Core::kwObject {
  KW_CLASS(kwtestWidget, Core::kwObject, KW_FIELDS_kwtestWidget)
  kwtestWidget() = default;

  int32_t _speed = 0;
  float _scale = 0.0f;
  Core::kwStringRef _label;
};

class kwtestBaseBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(kwtestBaseBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

class kwtestWidgetBindings : public kwtestBaseBindings {
  KW_CLASS_MEMBERS(kwtestWidgetBindings, kwtestBaseBindings, kwtestBaseBindings, KW_NO_FIELDS)
};

#define KW_FIELDS_kwtestMarkedAttribute(F) \
  F(_label, ::Core::kwStringMetaField)     \
  F(_enabled, ::Core::kwBoolMetaField)     \
  F(_count, ::Core::kwIntMetaField)

class kwtestMarkedAttribute : public Core::kwObject {
  KW_CLASS(kwtestMarkedAttribute, Core::kwObject, KW_FIELDS_kwtestMarkedAttribute)
  kwtestMarkedAttribute() = default;

  Core::kwStringRef _label;
  bool _enabled = false;
  int32_t _count = 0;
};

#define KW_FIELDS_kwtestPlainAttribute(F) F(_label, ::Core::kwStringMetaField)

class kwtestPlainAttribute : public Core::kwObject {
  KW_CLASS(kwtestPlainAttribute, Core::kwObject, KW_FIELDS_kwtestPlainAttribute)
  kwtestPlainAttribute() = default;

  Core::kwStringRef _label;
};

// The names of the natives called so far.
std::vector<std::string>& calls();

// A runtime in the script pool with a name prefix (counted).
Core::kwSmartPointer<DotNet::DotNetRuntime> makeRuntime(const char* prefix = "");

// Loads a built image from memory; null when refused.
Core::kwSmartPointer<DotNet::DotNetLibrary> loadImage(const Hgl::Image& image, DotNet::DotNetRuntime* runtime,
                                                     const char* name = "test.hgl");
inline Core::kwSmartPointer<DotNet::DotNetLibrary> loadWriter(const Hgl::Writer& writer, DotNet::DotNetRuntime* runtime,
                                                             const char* name = "test.hgl") {
  return loadImage(writer.build(), runtime, name);
}
// Writes bytes as a file (through the engine's file object).
void writeFile(const char* path, const std::vector<uint8_t>& bytes);
// The script manager's loadScriptLibrary: "ram:/" + name + ".hgl", no
// callbacks.
Core::kwSmartPointer<DotNet::DotNetLibrary> loadScriptLibrary(const char* name, DotNet::DotNetRuntime* runtime);

// Writer shorthands.
inline Hgl::Type classType(Hgl::Writer& w, const std::string& name, const std::string& base = "System.Object") {
  Hgl::Type type;
  type.name = name;
  type.base = w.classType(base);
  return type;
}
inline Hgl::Type nativeType(Hgl::Writer& w, const std::string& name) {
  Hgl::Type type = classType(w, name);
  type.native = true;
  return type;
}
// A method of declaringType with `this` (unless static) and the given
// parameter types, no body.
Hgl::Method method(Hgl::Writer& w, const std::string& declaringType, const std::string& name,
                   std::vector<Hgl::TypeTriple> parameters = {}, uint16_t flags = 0, int16_t index = -1);

// The meta of a loaded class or enum by name.
DotNet::kwDotNetMetaObject* scriptClass(const char* name);
// The definition of name in a class's method table (the chain head).
DotNet::DotNetMethodDefinition* chainHead(const char* className, const char* methodName);

// Engine state a refused load must leave unchanged.
struct EngineState {
  int metaCount = 0;
  int enumCount = 0;
  int typeNames = 0;
  int widgetAttributes = 0;

  static EngineState now();
  bool operator==(const EngineState& o) const {
    return metaCount == o.metaCount && enumCount == o.enumCount && typeNames == o.typeNames &&
           widgetAttributes == o.widgetAttributes;
  }
};

}  // namespace kwtest
