/*
 * Parses the compiled script assembly into a map from type name to expected native names, then
 * compares that map in both directions with the meta functions of each listed binding class. The
 * names come from the metadata alone, so no script code runs. The class list in the test is
 * written by hand, so a binding class left out of it goes unchecked. Without
 * KW_SCRIPT_ASSEMBLY_DIR nothing here is compiled.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/object/meta/meta_function.h"
#include "devtools/gui/gui_bindings.h"
#include "tests/devtools/gui/gui_fixture.h"
#include "tools/cilimport/cli_metadata.h"

// The framework script library's C# declarations of the debug GUI against
// the binding classes: each extern method names a native of its class (a
// second overload of a name numbered 1), and every native has its
// declaration.

#ifdef KW_SCRIPT_ASSEMBLY_DIR

namespace Gui {
namespace {

// The key is the bare type name without its namespace, so equally named types share one list. A
// type without externs is absent from the map, since an entry appears only when a name is pushed.
std::map<std::string, std::vector<std::string>> externNatives(const Cil::Metadata& md) {
  std::map<std::string, std::vector<std::string>> out;
  for (uint32_t t = 1; t <= md.rows(Cil::kTypeDef); ++t) {
    const std::string type = md.string(md.cell(Cil::kTypeDef, t, Cil::Col::kTypeDefName));
    uint32_t first = 0, end = 0;
    md.childRange(Cil::kTypeDef, t, Cil::Col::kTypeDefMethods, Cil::kMethodDef, &first, &end);
    std::map<std::string, int> seen;
    for (uint32_t m = first; m < end; ++m) {
      // A zero RVA means no IL body, which is how an extern method appears. Skipping the others
      // here also keeps C# wrappers out of the overload count.
      if (md.cell(Cil::kMethodDef, m, Cil::Col::kMethodRva) != 0) continue;
      const std::string name = md.string(md.cell(Cil::kMethodDef, m, Cil::Col::kMethodName));
      if (name == ".ctor") continue;
      // The counter restarts for each type and follows row order: three externs named Foo give
      // Foo_Internal, Foo1_Internal and Foo2_Internal.
      const int n = seen[name]++;
      out[type].push_back(name + (n == 0 ? "" : std::to_string(n)) + "_Internal");
    }
  }
  return out;
}

using GuiDeclarations = GuiTest;

TEST_F(GuiDeclarations, TheDeclarationsNameEveryNative) {
  std::ifstream in(KW_SCRIPT_ASSEMBLY_DIR "/pyrewell.dll", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  Cil::Metadata md;
  ASSERT_TRUE(md.read(bytes.data(), bytes.size())) << md.error();
  const auto declared = externNatives(md);
  const std::pair<const char*, Core::kwMetaObject*> classes[] = {
      {"kwGuiContext", kwGuiContextBinding::getClassMetaSafe()},
      {"kwGuiButtonWidget", kwGuiButtonWidgetBinding::getClassMetaSafe()},
      {"kwGuiMenuOptionWidget", kwGuiMenuOptionWidgetBinding::getClassMetaSafe()},
      {"kwGuiMenuCheckboxWidget", kwGuiMenuCheckboxWidgetBinding::getClassMetaSafe()},
      {"kwGuiMenuRadioWidget", kwGuiMenuRadioWidgetBinding::getClassMetaSafe()},
      {"kwGuiMenuSliderWidget", kwGuiMenuSliderWidgetBinding::getClassMetaSafe()},
      {"kwGuiBoxWidget", kwGuiBoxWidgetBinding::getClassMetaSafe()},
      {"kwGuiPopupWidget", kwGuiPopupWidgetBinding::getClassMetaSafe()},
      {"kwGuiSliderWidget", kwGuiSliderWidgetBinding::getClassMetaSafe()},
      {"kwGuiSpriteWidget", kwGuiSpriteWidgetBinding::getClassMetaSafe()},
      {"kwGuiTextWidget", kwGuiTextWidgetBinding::getClassMetaSafe()},
  };
  for (const auto& [name, natives] : classes) {
    SCOPED_TRACE(name);
    ASSERT_NE(natives, nullptr);
    auto found = declared.find(name);
    const std::vector<std::string> none;
    const std::vector<std::string>& methods = found != declared.end() ? found->second : none;
    if (natives->getMetaFunctionCount() > 0) {
      EXPECT_NE(found, declared.end()) << "the class is not declared";
    }
    // The set serves two checks: a failed insert exposes a duplicate, such as a second Foo beside
    // a method itself named Foo1, and the loop below looks up each native in it.
    std::set<std::string> names;
    for (const std::string& native : methods) {
      EXPECT_NE(natives->getMetaFunction(native.c_str()), nullptr) << native << " is no native of the class";
      EXPECT_TRUE(names.insert(native).second) << native << " is declared twice";
    }
    for (int i = 0; i < natives->getMetaFunctionCount(); ++i) {
      const std::string native = natives->getMetaFunctionByIndex(i)->_functionName.c_str();
      EXPECT_EQ(names.count(native), 1u) << native << " has no declaration";
    }
  }
}

}  // namespace
}  // namespace Gui

#endif  // KW_SCRIPT_ASSEMBLY_DIR
