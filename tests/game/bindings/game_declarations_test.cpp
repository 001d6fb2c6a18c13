/*
 * Reads the compiled script assemblies and checks that their extern method declarations and the
 * native tables of seven game classes agree in both directions. declaredExterns() collects the
 * bodiless methods of an assembly by type name. Scripts.dll supplies the declarations under test,
 * and pyrewell.dll supplies the Component methods that are exempt. The code is built when
 * KW_SCRIPT_ASSEMBLY_DIR is defined.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "game/bindings/game_bindings.h"
#include "game/module/device_settings.h"
#include "game/module/save_data.h"
#include "game/ui/wyl3_trellis_scripted_list.h"
#include "tests/game/module/game_module_fixture.h"
#include "tools/cilimport/cli_metadata.h"

// The game scripts' C# declarations of the module's classes against the
// natives that serve them: each extern method names a native by its own
// name, and every native has its declaration, except the lifecycle calls
// that the script class Component declares for every component.

#ifdef KW_SCRIPT_ASSEMBLY_DIR

namespace {

// An extern method is recognised by an RVA of 0, meaning it has no IL body. Metadata rows count
// from 1, and the method range excludes end. Types are keyed by simple name without their
// namespace. Names are kept in a vector so that a repeated declaration stays visible to the
// caller.
std::map<std::string, std::vector<std::string>> declaredExterns(const Cil::Metadata& md) {
  std::map<std::string, std::vector<std::string>> out;
  for (uint32_t t = 1; t <= md.rows(Cil::kTypeDef); ++t) {
    const std::string type = md.string(md.cell(Cil::kTypeDef, t, Cil::Col::kTypeDefName));
    uint32_t first = 0, end = 0;
    md.childRange(Cil::kTypeDef, t, Cil::Col::kTypeDefMethods, Cil::kMethodDef, &first, &end);
    for (uint32_t m = first; m < end; ++m) {
      if (md.cell(Cil::kMethodDef, m, Cil::Col::kMethodRva) != 0) continue;
      const std::string name = md.string(md.cell(Cil::kMethodDef, m, Cil::Col::kMethodName));
      if (name != ".ctor") out[type].push_back(name);
    }
  }
  return out;
}

// A file that cannot be opened yields an empty vector, which the caller's assertions turn into a
// failure. Binary mode keeps the bytes unchanged.
std::vector<uint8_t> readAssembly(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(GameModuleTest, TheScriptsDeclareEveryNativeOfTheGameModule) {
  const std::vector<uint8_t> scripts = readAssembly(KW_SCRIPT_ASSEMBLY_DIR "/Scripts.dll");
  const std::vector<uint8_t> framework = readAssembly(KW_SCRIPT_ASSEMBLY_DIR "/pyrewell.dll");
  ASSERT_FALSE(scripts.empty());
  ASSERT_FALSE(framework.empty());
  Cil::Metadata md;
  ASSERT_TRUE(md.read(scripts.data(), scripts.size())) << md.error();
  const auto declared = declaredExterns(md);
  Cil::Metadata base;
  ASSERT_TRUE(base.read(framework.data(), framework.size())) << base.error();
  const auto baseDeclared = declaredExterns(base);
  // at() throws if the framework assembly has no externs under Component, so a lost exemption list
  // cannot pass unnoticed.
  const std::set<std::string> lifecycle(baseDeclared.at("Component").begin(), baseDeclared.at("Component").end());
  // The left name is the C# type and the right one the meta holding its natives. For the three
  // component classes that meta belongs to a separate Bindings class, not to the component itself.
  const std::pair<const char*, Core::kwMetaObject*> classes[] = {
      {"SaveData", SaveData::getClassMetaSafe()},
      {"Wyl3DeviceSettings", Wyl3DeviceSettings::getClassMetaSafe()},
      {"Wyl3GameData", Wyl3GameData::getClassMetaSafe()},
      {"Wyl3TrellisScriptedList", Wyl3TrellisScriptedList::getClassMetaSafe()},
      {"WindManagerComponent", WindManagerComponentBindings::getClassMetaSafe()},
      {"RendererSettingsComponent", RendererSettingsComponentBindings::getClassMetaSafe()},
      {"AnimationViewerComponent", AnimationViewerComponentBindings::getClassMetaSafe()},
  };
  for (const auto& [name, natives] : classes) {
    SCOPED_TRACE(name);
    auto found = declared.find(name);
    ASSERT_NE(found, declared.end());
    std::set<std::string> names;
    for (const std::string& method : found->second) {
      const std::string native = method + "_Internal";
      EXPECT_NE(natives->getMetaFunction(native.c_str()), nullptr) << method << " names no native";
      // insert() reports false for a name already present. C# overloads sharing one name would
      // both map to the same native, so they count as a duplicate here.
      EXPECT_TRUE(names.insert(native).second) << method << " is declared twice";
    }
    for (int i = 0; i < natives->getMetaFunctionCount(); ++i) {
      const std::string native = natives->getMetaFunctionByIndex(i)->_functionName.c_str();
      // Cuts the suffix to get back the C# name: initialize_Internal becomes initialize. The
      // lifecycle set holds names without the suffix, while names holds them with it.
      const std::string method = native.substr(0, native.size() - std::string("_Internal").size());
      if (lifecycle.count(method) != 0) continue;
      EXPECT_EQ(names.count(native), 1u) << native << " has no declaration";
    }
  }
}

}  // namespace

#endif  // KW_SCRIPT_ASSEMBLY_DIR
