/*
 * Compares the extern methods found in the metadata of the script assembly pyrewell.dll with the
 * native functions on six meta objects, in both directions. externMethods gathers the declared
 * names by type. The test then looks up each name with _Internal appended, keeps it in a set, and
 * checks the native list against that set. Nothing here is compiled unless KW_SCRIPT_ASSEMBLY_DIR
 * is defined as a string literal.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "components/navigation/navigation_mesh_component.h"
#include "core/object/meta/meta_function.h"
#include "framework/bindings/console_bindings.h"
#include "framework/memory/memory_script.h"
#include "script/values/file_path_bindings.h"
#include "script/values/volume_bindings.h"
#include "tests/framework/bindings/bindings_fixture.h"
#include "tools/cilimport/cli_metadata.h"

// The game's C# declarations of the volume, box and file path bindings and
// of the console, helper and memory classes: each extern method names a
// native of its class by its own name, and every native has its
// declaration.

#ifdef KW_SCRIPT_ASSEMBLY_DIR

namespace {

// Metadata rows count from 1, so the loop bound is inclusive. The key is the type name without its
// namespace, and a type with no matching method gets no entry.
std::map<std::string, std::vector<std::string>> externMethods(const Cil::Metadata& md) {
  std::map<std::string, std::vector<std::string>> out;
  for (uint32_t t = 1; t <= md.rows(Cil::kTypeDef); ++t) {
    const std::string type = md.string(md.cell(Cil::kTypeDef, t, Cil::Col::kTypeDefName));
    uint32_t first = 0, end = 0;
    md.childRange(Cil::kTypeDef, t, Cil::Col::kTypeDefMethods, Cil::kMethodDef, &first, &end);
    for (uint32_t m = first; m < end; ++m) {
      // An address of 0 means the method has no IL body, which is how extern methods are
      // recognised. An abstract method would pass this test too.
      if (md.cell(Cil::kMethodDef, m, Cil::Col::kMethodRva) != 0) continue;
      const std::string name = md.string(md.cell(Cil::kMethodDef, m, Cil::Col::kMethodName));
      if (name != ".ctor") out[type].push_back(name);
    }
  }
  return out;
}

TEST_F(BindingsTest, VolumeFilePathAndHousekeepingDeclarationsNameEveryNative) {
  std::ifstream in(KW_SCRIPT_ASSEMBLY_DIR "/pyrewell.dll", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened yields an empty vector and fails here, before the parser runs.
  ASSERT_FALSE(bytes.empty());
  Cil::Metadata md;
  ASSERT_TRUE(md.read(bytes.data(), bytes.size())) << md.error();
  const auto declared = externMethods(md);
  const std::pair<const char*, Core::kwMetaObject*> classes[] = {
      {"kwVolume", kwVolumeBindings::getClassMetaSafe()},
      {"kwAABox", kwAABoxBindings::getClassMetaSafe()},
      {"kwFilePath", kwFilePathBindings::getClassMetaSafe()},
      {"Console", Console::getClassMetaSafe()},
      {"DotNetHelper", DotNetHelper::getClassMetaSafe()},
      {"Memory", Memory::getClassMetaSafe()},
  };
  // The box's virtual operations are reached through the volume's
  // declarations (the same operations); the importer takes no generic
  // method, so GetMeta<T> has none.
  const std::set<std::string> elsewhere = {
      "kwAABox.emptyWrapped_Internal", "kwAABox.isEmptyWrapped_Internal", "kwAABox.hasNonzeroVolumeWrapped_Internal",
      "kwAABox.getCenterWrapped_Internal", "kwAABox.transformWrapped_Internal", "DotNetHelper.GetMeta1_Internal"};
  for (const auto& [name, meta] : classes) {
    SCOPED_TRACE(name);
    ASSERT_NE(meta, nullptr);
    auto found = declared.find(name);
    ASSERT_NE(found, declared.end());
    // Holds the native names, suffix included. A failed insert reveals a second declaration, such
    // as an overload, and the loop below reads the finished set.
    std::set<std::string> names;
    for (const std::string& method : found->second) {
      const std::string native = method + "_Internal";
      EXPECT_NE(meta->getMetaFunction(native.c_str()), nullptr) << method << " names no native";
      EXPECT_TRUE(names.insert(native).second) << method << " is declared twice";
    }
    for (int i = 0; i < meta->getMetaFunctionCount(); ++i) {
      const std::string native = meta->getMetaFunctionByIndex(i)->_functionName.c_str();
      if (elsewhere.count(std::string(name) + "." + native) != 0) continue;
      EXPECT_EQ(names.count(native), 1u) << native << " has no declaration";
    }
  }
  // Searches the type table itself, because a type without extern methods would not appear in
  // declared.
  bool component = false;
  for (uint32_t t = 1; t <= md.rows(Cil::kTypeDef); ++t) {
    component = component || md.string(md.cell(Cil::kTypeDef, t, Cil::Col::kTypeDefName)) == std::string("NavigationMeshComponent");
  }
  EXPECT_TRUE(component);
}

}  // namespace

#endif  // KW_SCRIPT_ASSEMBLY_DIR
