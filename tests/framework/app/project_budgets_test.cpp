#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/app/framework.h"
#include "framework/app/project_budgets.h"
#include "gfx/device/base_visual_context.h"
#include "render/scene/traversal.h"

namespace {

using namespace ProjectBudgets;

// Every budget is one setting of its own, in a unit, with what grows with
// it; the built-in configuration carries the later subsystems' defaults,
// which are the figures the program always ran with.
TEST(ProjectBudgets, EachRowIsOneSettingAndTheBuiltInTextCarriesTheLaterSubsystemsDefaults) {
  std::set<std::string> paths;
  for (int i = 0; i < kCount; ++i) {
    const Row& r = row(static_cast<Id>(i));
    EXPECT_EQ(std::string(r.path), std::string(r.section) + "/@" + r.attribute);
    EXPECT_TRUE(paths.insert(r.path).second) << r.path;
    EXPECT_GT(std::string(r.unit).size(), 0u) << r.path;
    EXPECT_GT(std::string(r.growsWith).size(), 10u) << r.path;
    EXPECT_GE(r.defaultValue, 0) << r.path;
  }
  const std::string text = Framework::getBuiltInConfiguration();
  for (const char* element :
       {"<Core jobqueueBatchDataHeapSize=\"16\"/>", "<Sg traversalBlockSize=\"4096\" maxLightStateCount=\"256\"",
        "<Gfx dynamicVertexBufferSize=\"2097152\" shaderCacheSize=\"40\" blendVectorPoolSize=\"0\"",
        "<Anim enbayaPoolAutoExpand=\"true\"", "<Pyrewell isRunning=\"true\"/>"}) {
    EXPECT_NE(text.find(element), std::string::npos) << element;
  }
  // The memory budgets are read with their defaults, not written there;
  // nor are the pools sized from the scene, whose readers tell a setting
  // given from none.
  EXPECT_EQ(text.find("Memory"), std::string::npos);
  for (int i = 0; i < kCount; ++i) {
    const Row& r = row(static_cast<Id>(i));
    if (r.kind == kFits) {
      EXPECT_EQ(text.find(std::string(" ") + r.attribute + "="), std::string::npos) << r.path;
    }
  }
  // Their readers start where the table says.
  EXPECT_EQ(row(kVertexArrayPool).defaultValue, Gfx::kwBaseVisualContext::kDefaultLoadedArrays);
  EXPECT_EQ(row(kIndexArrayPool).defaultValue, Gfx::kwBaseVisualContext::kDefaultLoadedArrays);
  EXPECT_EQ(row(kTraversalBlockCount).defaultValue, Sg::kwTraversal::kDefaultHeapBlockCount);
  EXPECT_EQ(row(kTraversalBlockSize).defaultValue, Sg::kwTraversal::kDefaultHeapBlockSize);
  EXPECT_EQ(row(kTraversalBlockCount).kind, kFits);
  EXPECT_EQ(settingPath(kPersistentPool), std::string("Memory/@persistentPoolMiB"));
  EXPECT_EQ(bytes(kPersistentPool), size_t{512} << 20);
}

// The start-up budgets come from the settings file's text: the attribute
// on the first element of the row's section, a whole number in quotes,
// outside comments; anything else leaves the default.
TEST(ProjectBudgets, StartUpBudgetsAreReadFromTheSettingsFilesText) {
  struct Case {
    const char* text;
    long long string;
  };
  const Case cases[] = {
      {"<Kilnworks><Memory stringPoolMiB=\"16\"/></Kilnworks>", 16},
      {"<Kilnworks>\n  <Memory\n    persistentPoolMiB=\"900\"\tstringPoolMiB=\"7\">\n  </Memory></Kilnworks>", 7},
      {"<Kilnworks><!-- <Memory stringPoolMiB=\"99\"/> --><Memory stringPoolMiB=\"5\"/></Kilnworks>", 5},
      {"<Kilnworks><!-- <Memory stringPoolMiB=\"99\"/> --></Kilnworks>", 3},
      {"<Kilnworks><MemoryMore stringPoolMiB=\"99\"/></Kilnworks>", 3},
      {"<Kilnworks><Memory xstringPoolMiB=\"99\"/></Kilnworks>", 3},
      {"<Kilnworks><Memory stringPoolMiB=\"-4\"/></Kilnworks>", 3},
      {"<Kilnworks><Memory stringPoolMiB=\"12abc\"/></Kilnworks>", 3},
      {"<Kilnworks><Memory stringPoolMiB=\"99999999999999999\"/></Kilnworks>", 3},
      {"<Kilnworks><Memory stringPoolMiB=\"4\"", 4},
      {"", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    readStartUpSettings(c.text);
    EXPECT_EQ(value(kStringPool), c.string);
    EXPECT_EQ(bytes(kStringPool), static_cast<size_t>(c.string) << 20);
  }
  // Only start-up rows: the others are the Core's to read from the file.
  readStartUpSettings("<Kilnworks><Memory persistentPoolMiB=\"64\"/><Storage fileWorkItems=\"4096\"/></Kilnworks>");
  EXPECT_EQ(value(kPersistentPool), 512);
  EXPECT_EQ(value(kFileWorkItems), 4096);
  readStartUpSettings("");
  EXPECT_EQ(value(kFileWorkItems), 2048);
}

}  // namespace
