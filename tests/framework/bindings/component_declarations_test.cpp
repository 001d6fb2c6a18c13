/*
 * Reads the compiled script assembly from disk and compares its bodiless methods, class by class,
 * with the natives that the engine's binding classes register. The metadata is first turned into a
 * map from class name to method names, then each class is checked in both directions, with a short
 * list of natives that may go undeclared. All of it is compiled only where KW_SCRIPT_ASSEMBLY_DIR
 * is defined.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/object/meta/meta_function.h"
#include "components/animation/animation_component_bindings.h"
#include "components/camera/camera_component_bindings.h"
#include "framework/bindings/component_bindings.h"
#include "framework/systems_level/camera_system.h"
#include "tests/framework/bindings/bindings_fixture.h"
#include "tools/cilimport/cli_metadata.h"

// The game's C# declarations of Component, TransformComponent,
// PropertiesComponent, the camera and animation components, the camera
// shake message and the camera style against their binding classes: each extern method
// names a native of its binding by its own name, and every native has its
// declaration.

#ifdef KW_SCRIPT_ASSEMBLY_DIR

namespace {

// The extern methods of each class of the assembly (constructors aside).
std::map<std::string, std::vector<std::string>> externMethods(const Cil::Metadata& md) {
  // Keyed by the type's name without its namespace, so types of the same name share one entry. A
  // type that has no such method gets no entry.
  std::map<std::string, std::vector<std::string>> out;
  // Metadata rows are numbered from 1, so the last row is included in the loop.
  for (uint32_t t = 1; t <= md.rows(Cil::kTypeDef); ++t) {
    const std::string type = md.string(md.cell(Cil::kTypeDef, t, Cil::Col::kTypeDefName));
    uint32_t first = 0, end = 0;
    md.childRange(Cil::kTypeDef, t, Cil::Col::kTypeDefMethods, Cil::kMethodDef, &first, &end);
    for (uint32_t m = first; m < end; ++m) {
      // A method whose code address is 0 has no body in the assembly, which is how an extern
      // method is recognised. Abstract methods have none either and would be counted too.
      if (md.cell(Cil::kMethodDef, m, Cil::Col::kMethodRva) != 0) continue;
      const std::string name = md.string(md.cell(Cil::kMethodDef, m, Cil::Col::kMethodName));
      if (name != ".ctor") out[type].push_back(name);
    }
  }
  return out;
}

TEST_F(BindingsTest, ComponentDeclarationsNameEveryBindingNative) {
  std::ifstream in(KW_SCRIPT_ASSEMBLY_DIR "/pyrewell.dll", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as empty and stops the test here, before the metadata
  // reader sees it.
  ASSERT_FALSE(bytes.empty());
  Cil::Metadata md;
  ASSERT_TRUE(md.read(bytes.data(), bytes.size())) << md.error();
  const auto declared = externMethods(md);
  // The first name is the class in the assembly, the second the meta object holding its natives.
  // The message and the style register theirs on the class itself.
  const std::pair<const char*, Core::kwMetaObject*> classes[] = {
      {"Component", ComponentBindings::getClassMetaSafe()},
      {"TransformComponent", TransformComponentBindings::getClassMetaSafe()},
      {"PropertiesComponent", PropertiesComponentBindings::getClassMetaSafe()},
      {"CameraComponent", CameraComponentBindings::getClassMetaSafe()},
      {"CameraShakeMessage", CameraShakeMessage::getClassMetaSafe()},
      {"CameraStyle", CameraStyle::getClassMetaSafe()},
      {"AnimationComponent", AnimationComponentBindings::getClassMetaSafe()},
  };
  // The components' own lifecycle natives are reached through the
  // component's, which call the concrete class's operation.
  std::set<std::string> inherited = {"TransformComponent.onInitializeWrapped_Internal"};
  // Entries have the form "CameraComponent.onUpdateWrapped_Internal". They excuse a missing
  // declaration only; one that does exist is still checked.
  for (const char* step : {"onInitializeWrapped", "onPostInitializeWrapped", "onDeinitializeWrapped", "onEnabledWrapped",
                           "onDisabledWrapped", "onUpdateWrapped", "onSystemUpdateWrapped"}) {
    inherited.insert(std::string("CameraComponent.") + step + "_Internal");
  }
  for (const char* step : {"onPostInitializeWrapped", "onDeinitializeWrapped", "onUpdateWrapped",
                           "onComponentAddedWrapped", "onComponentRemovedWrapped"}) {
    inherited.insert(std::string("AnimationComponent.") + step + "_Internal");
  }
  for (const auto& [name, binding] : classes) {
    SCOPED_TRACE(name);
    ASSERT_NE(binding, nullptr);
    auto found = declared.find(name);
    ASSERT_NE(found, declared.end());
    std::set<std::string> names;
    for (const std::string& method : found->second) {
      // The declaration setPositionWrapped, for example, must find the native
      // setPositionWrapped_Internal.
      const std::string native = method + "_Internal";
      EXPECT_NE(binding->getMetaFunction(native.c_str()), nullptr) << method << " names no native";
      // The set drops a repeated name, and insert then reports false. Overloads would collide this
      // way, so each needs a name of its own.
      EXPECT_TRUE(names.insert(native).second) << method << " is declared twice";
    }
    // The other direction: natives left over without a declaration, apart from the excused ones.
    for (int i = 0; i < binding->getMetaFunctionCount(); ++i) {
      const std::string native = binding->getMetaFunctionByIndex(i)->_functionName.c_str();
      if (inherited.count(std::string(name) + "." + native) != 0) continue;
      EXPECT_EQ(names.count(native), 1u) << native << " has no declaration";
    }
  }
}

}  // namespace

#endif  // KW_SCRIPT_ASSEMBLY_DIR
