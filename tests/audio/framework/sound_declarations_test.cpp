/*
 * Reads the compiled script assembly and compares its body-less methods with the natives
 * registered in C++, in both directions. externMethods collects the names by type; the test adds
 * the suffix "_Internal" and looks each one up, then walks the natives to find those without a
 * declaration. It is compiled only when the assembly directory is defined.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "audio/framework/sound_bindings.h"
#include "audio/framework/sound_system.h"
#include "audio/sound/sound_system.h"
#include "components/media/media_components.h"
#include "core/object/meta/meta_function.h"
#include "tests/audio/audio_fixture.h"
#include "tools/cilimport/cli_metadata.h"

// The game's C# declarations of SoundSystem, CSound, CSoundInstance and the
// media components against their natives: each extern method names a
// native by its own name, and every native has its declaration.

#ifdef KW_SCRIPT_ASSEMBLY_DIR

namespace {

std::map<std::string, std::vector<std::string>> externMethods(const Cil::Metadata& md) {
  std::map<std::string, std::vector<std::string>> out;
  // Metadata rows count from 1, so the loop includes the last row.
  for (uint32_t t = 1; t <= md.rows(Cil::kTypeDef); ++t) {
    const std::string type = md.string(md.cell(Cil::kTypeDef, t, Cil::Col::kTypeDefName));
    uint32_t first = 0, end = 0;
    // Fills a half-open range: end is one past the type's last method, and a type without methods
    // gives an empty loop.
    md.childRange(Cil::kTypeDef, t, Cil::Col::kTypeDefMethods, Cil::kMethodDef, &first, &end);
    for (uint32_t m = first; m < end; ++m) {
      // A method with a code address has a body in the assembly, so it is not extern and needs no
      // native.
      if (md.cell(Cil::kMethodDef, m, Cil::Col::kMethodRva) != 0) continue;
      const std::string name = md.string(md.cell(Cil::kMethodDef, m, Cil::Col::kMethodName));
      // Names are kept as often as they occur, which lets the test notice a repeated one.
      if (name != ".ctor") out[type].push_back(name);
    }
  }
  return out;
}

class SoundDeclarations : public Audio::AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    // Without registration the meta objects would have no natives to compare.
    registerSoundRuntimeClasses();
    registerFrameworkSoundClasses();
    registerMediaComponentClasses();
  }
};

TEST_F(SoundDeclarations, TheDeclarationsNameEveryNative) {
  std::ifstream in(KW_SCRIPT_ASSEMBLY_DIR "/pyrewell.dll", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as no bytes and stops the test here.
  ASSERT_FALSE(bytes.empty());
  Cil::Metadata md;
  ASSERT_TRUE(md.read(bytes.data(), bytes.size())) << md.error();
  const auto declared = externMethods(md);
  const std::pair<const char*, Core::kwMetaObject*> classes[] = {
      {"SoundSystem", SoundSystem::getClassMetaSafe()},
      {"CSound", CSoundBindings::getClassMetaSafe()},
      {"CSoundInstance", CSoundInstanceBindings::getClassMetaSafe()},
      {"MovieComponent", MovieComponent::getClassMetaSafe()},
      {"TrellisDomainLoaderComponent", TrellisDomainLoaderComponentBindings::getClassMetaSafe()},
  };
  for (const auto& [name, natives] : classes) {
    // Adds the class name to every failure message inside this pass.
    SCOPED_TRACE(name);
    ASSERT_NE(natives, nullptr);
    auto found = declared.find(name);
    ASSERT_NE(found, declared.end());
    std::set<std::string> names;
    for (const std::string& method : found->second) {
      const std::string native = method + "_Internal";
      EXPECT_NE(natives->getMetaFunction(native.c_str()), nullptr) << method << " names no native";
      // insert reports false for a name already present; natives are found by name alone, so two
      // declarations of one name would share a native.
      EXPECT_TRUE(names.insert(native).second) << method << " is declared twice";
    }
    // The reverse direction catches a native that was added or renamed in C++ only.
    for (int i = 0; i < natives->getMetaFunctionCount(); ++i) {
      const std::string native = natives->getMetaFunctionByIndex(i)->_functionName.c_str();
      EXPECT_EQ(names.count(native), 1u) << native << " has no declaration";
    }
  }
}

}  // namespace

#endif  // KW_SCRIPT_ASSEMBLY_DIR
