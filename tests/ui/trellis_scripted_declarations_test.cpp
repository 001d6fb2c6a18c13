/*
 * Compares two independent lists of native names: one gathered from the metadata of the built
 * script assembly, the other from the table attached to each widget's meta object. The assembly is
 * parsed as data and none of its code runs. The whole check is compiled only when the build
 * defines the assembly's directory.
 */
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "script/system/native_tables.h"
#include "tests/ui/ui_fixture.h"
#include "tools/cilimport/cli_metadata.h"
#include "ui/scripted/trellis_scripted_button.h"
#include "ui/scripted/trellis_scripted_common.h"
#include "ui/scripted/trellis_scripted_list.h"

// The game library's C# declarations of the scripted widgets against their
// native tables: each extern method names a native of its class (the
// second and later overloads of a name numbered in declaration order), and
// every native has its declaration.

#ifdef KW_SCRIPT_ASSEMBLY_DIR

namespace {

// Keys are bare type names, so types of one name in different namespaces share an entry, and a
// type without externs gets none. Metadata rows count from 1.
std::map<std::string, std::vector<std::string>> externNatives(const Cil::Metadata& md) {
  std::map<std::string, std::vector<std::string>> out;
  for (uint32_t t = 1; t <= md.rows(Cil::kTypeDef); ++t) {
    const std::string type = md.string(md.cell(Cil::kTypeDef, t, Cil::Col::kTypeDefName));
    uint32_t first = 0, end = 0;
    md.childRange(Cil::kTypeDef, t, Cil::Col::kTypeDefMethods, Cil::kMethodDef, &first, &end);
    std::map<std::string, int> seen;
    for (uint32_t m = first; m < end; ++m) {
      // A nonzero RVA means the method has a body in the assembly, so it is not extern.
      if (md.cell(Cil::kMethodDef, m, Cil::Col::kMethodRva) != 0) continue;
      const std::string name = md.string(md.cell(Cil::kMethodDef, m, Cil::Col::kMethodName));
      if (name == ".ctor") continue;
      // The count restarts for each type: three overloads of Foo give Foo_Internal, Foo1_Internal
      // and Foo2_Internal.
      const int n = seen[name]++;
      out[type].push_back(name + (n == 0 ? "" : std::to_string(n)) + "_Internal");
    }
  }
  return out;
}

TEST_F(UITest, TheScriptDeclarationsOfTheScriptedWidgetsNameTheirNatives) {
  std::ifstream in(KW_SCRIPT_ASSEMBLY_DIR "/pyrewell.dll", std::ios::binary);
  // The extra parentheses keep this from parsing as a function declaration. A file that fails to
  // open yields no bytes.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  Cil::Metadata md;
  ASSERT_TRUE(md.read(bytes.data(), bytes.size())) << md.error();
  const auto declared = externNatives(md);
  for (Core::kwMetaObject* meta : {TrellisScriptedCommon::getClassMetaSafe(), TrellisScriptedButton::getClassMetaSafe(),
                                   TrellisScriptedList::getClassMetaSafe()}) {
    const std::string name = meta->getName().c_str();
    SCOPED_TRACE(name);
    const DotNet::NativeTable* table = DotNet::attachedNativeTable(meta);
    ASSERT_NE(table, nullptr);
    auto found = declared.find(name);
    ASSERT_NE(found, declared.end());
    std::set<std::string> natives;
    for (int i = 0; i < table->count; ++i) natives.insert(table->entries[i].name);
    std::set<std::string> bound;
    for (const std::string& native : found->second) {
      EXPECT_EQ(natives.count(native), 1u) << native << " is no native of the class";
      // A method named Foo1 beside two overloads of Foo would produce Foo1_Internal twice.
      EXPECT_TRUE(bound.insert(native).second) << native << " is declared twice";
    }
    for (const std::string& native : natives) EXPECT_EQ(bound.count(native), 1u) << native << " has no declaration";
  }
}

}  // namespace

#endif  // KW_SCRIPT_ASSEMBLY_DIR
