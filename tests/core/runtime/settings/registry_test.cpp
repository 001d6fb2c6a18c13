#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/object/containers/string_ref_list.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/string_buf.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_string_pool.h"
#include "tests/support/tracking_test_pool.h"

using namespace Core;

namespace {

class RegistryTest : public testing::Test {
 protected:
  // The tree as text, for checks of what was created.
  std::string printed() const {
    char buffer[4096];
    registry.getDocument()->print(buffer, sizeof buffer);
    return buffer;
  }
  std::string value(const char* path) {
    kwStackStringBuf<1024> text;
    return registry.getValue(path, text) == 0 ? std::string(text.c_str()) : std::string("<missing>");
  }

  // Every pool id is bound to this pool: the documents live in it.
  TrackingTestPool pool;
  kwTestStringPoolScope strings;
  kwRegistry registry;
};

TEST_F(RegistryTest, MissingSettingLeavesTheDefaultAndWriteBackCreatesIt) {
  ASSERT_EQ(registry.load("<registry><Gfx showFrameRate='1'/></registry>"), 0);
  bool breakOnError = true;
  EXPECT_EQ(registry.getBool("Core/@breakOnError", breakOnError), 1);
  EXPECT_TRUE(breakOnError);
  EXPECT_EQ(printed().find("Core"), std::string::npos);

  EXPECT_EQ(registry.getBool("Core/@breakOnError", breakOnError, 1), 1);
  EXPECT_EQ(value("Core/@breakOnError"), "true");
  breakOnError = false;
  EXPECT_EQ(registry.getBool("Core", "breakOnError", breakOnError), 0);
  EXPECT_TRUE(breakOnError);

  // Every typed getter writes back its own printed form.
  int mask = 3;
  float scale = 1.5f;
  kwStringRef name("symbols.map");
  registry.getInt("Core/@jobqueueProcessorMask", mask, 1);
  registry.getFloat("Gfx/@scale", scale, 1);
  registry.getString("Core", "symbolsFileName", name, 1);
  EXPECT_EQ(value("Core/@jobqueueProcessorMask"), "3");
  EXPECT_EQ(value("Gfx/@scale"), "1.50000000");
  EXPECT_EQ(value("Core/@symbolsFileName"), "symbols.map");
  EXPECT_EQ(value("Gfx/@showFrameRate"), "1");
}

TEST_F(RegistryTest, EmptyDocumentGainsARootNamedAfterTheLastLoad) {
  EXPECT_EQ(registry.setInt("Core/@x", 1), 0);
  EXPECT_EQ(std::string(kwXmlGetName(registry.getDocument()->getFirstNode())), "registry");
  // A loaded root name is kept for a tree rebuilt after clear.
  kwRegistry other;
  ASSERT_EQ(other.load("<settings><A/></settings>"), 0);
  EXPECT_STREQ(other.getRootElementName().c_str(), "settings");
  other.clear();
  other.setInt("B/@y", 2);
  EXPECT_STREQ(kwXmlGetName(other.getDocument()->getFirstNode()), "settings");
}

TEST_F(RegistryTest, PathStepsIndicesWildcardsAndElementValues) {
  ASSERT_EQ(registry.load("<registry>"
                          "<Gfx><Shader name='a'/><Shader name='b'/><Other name='c'/>"
                          "<Title>Main menu</Title></Gfx>"
                          "<Sg traversalBlockSize='64'/>"
                          "</registry>"),
            0);
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"Gfx/Shader/@name", "a"},
      {"Gfx/Shader[2]/@name", "b"},
      {"Gfx/Shader[3]/@name", "<missing>"},
      {"Gfx/Shader[0]/@name", "<missing>"},
      {"Gfx/Shader[-1]/@name", "<missing>"},
      {"Gfx/*[3]/@name", "c"},
      {"*/@traversalBlockSize", "<missing>"},  // the first child of the root is Gfx
      {"*[2]/@traversalBlockSize", "64"},
      {"//Gfx//Shader[2]/@name", "b"},
      {"Gfx/Shader]2[/@name", "<missing>"},  // brackets out of order: a literal name
      {"Gfx/Title", "Main menu"},
      {"Gfx/Title/", "Main menu"},
      {"Gfx/Shader/@missing", "<missing>"},
      {"Gfx/@name/Shader", "<missing>"},
      {"Nothing/@name", "<missing>"},
  };
  for (const auto& c : cases) EXPECT_EQ(value(c.path), c.expected) << c.path;
}

TEST_F(RegistryTest, CreatingAnIndexedStepAppendsUpToTheNthElement) {
  ASSERT_EQ(registry.load("<registry><Gfx><Shader name='a'/></Gfx></registry>"), 0);
  EXPECT_EQ(registry.setString("Gfx/Shader[2]/@name", "b"), 0);
  EXPECT_EQ(value("Gfx/Shader/@name"), "a");
  EXPECT_EQ(value("Gfx/Shader[2]/@name"), "b");
  EXPECT_EQ(registry.setString("Gfx/Shader[4]/@name", "d"), 0);
  EXPECT_EQ(value("Gfx/Shader[3]/@name"), "<missing>");
  EXPECT_EQ(value("Gfx/Shader[4]/@name"), "d");
  // Names that could not be written as elements are refused.
  EXPECT_EQ(registry.setString("Gfx/*/@name", "x"), 0);  // "*" finds the first child
  EXPECT_EQ(registry.setString("Sound/*/@name", "x"), 1);
  EXPECT_EQ(registry.setString("Gfx/Shader[0]/@name", "x"), 1);
  // An element path sets the element's text.
  EXPECT_EQ(registry.setString("Gfx/Title", "Intro"), 0);
  EXPECT_EQ(value("Gfx/Title"), "Intro");
}

// An index past the limit, or one that no int holds, is refused with a
// report before anything is created; the limit itself still works.
TEST_F(RegistryTest, IndicesPastTheLimitAreRefused) {
  ASSERT_EQ(registry.load("<registry><Gfx/></registry>"), 0);
  const std::string before = printed();
  for (const char* path : {"Gfx/Shader[3000000]/@name", "Gfx/Shader[4294967297]/@name",
                           "Gfx/Shader[99999999999999999999999]/@name", "Gfx/Shader[1025]/@name"}) {
    SCOPED_TRACE(path);
    kwReportCapture capture;
    EXPECT_EQ(registry.setString(path, "x"), 1);
    EXPECT_EQ(value(path), "<missing>");
    EXPECT_EQ(capture.count(kError), 2);  // the write and the read
  }
  EXPECT_EQ(printed(), before);
  EXPECT_EQ(registry.setString("Gfx/Shader[1024]/@name", "last"), 0);
  EXPECT_EQ(value("Gfx/Shader[1024]/@name"), "last");
  EXPECT_EQ(value("Gfx/Shader[1023]/@name"), "<missing>");
}

TEST_F(RegistryTest, TypedGettersParseWithTheValueTextForms) {
  ASSERT_EQ(registry.load("<registry><Core a=' 12x' b='many' c='yes' d='  no' e='7' f='' g='maybe' "
                          "h='0.25'/></registry>"),
            0);
  int i = -1;
  EXPECT_EQ(registry.getInt("Core/@a", i), 0);
  EXPECT_EQ(i, 12);
  // A value that does not parse is found but leaves the output alone.
  EXPECT_EQ(registry.getInt("Core/@b", i), 0);
  EXPECT_EQ(i, 12);

  const struct {
    const char* key;
    bool before;
    bool after;
  } bools[] = {{"c", false, true}, {"d", true, false}, {"e", false, true}, {"f", true, false}, {"g", true, true}, {"g", false, false}};
  for (const auto& c : bools) {
    bool b = c.before;
    EXPECT_EQ(registry.getBool("Core", c.key, b), 0) << c.key;
    EXPECT_EQ(b, c.after) << c.key;
  }
  float f = 0.0f;
  EXPECT_EQ(registry.getFloat("Core/@h", f), 0);
  EXPECT_FLOAT_EQ(f, 0.25f);
}

TEST_F(RegistryTest, ValuesLongerThanTheTextLimitAreCut) {
  const std::string longValue(3000, 'v');
  const std::string text = "<registry><Core path='" + longValue + "'/></registry>";
  ASSERT_EQ(registry.load(text.c_str()), 0);
  kwStringRef out;
  EXPECT_EQ(registry.getString("Core/@path", out), 0);
  EXPECT_EQ(std::strlen(out.c_str()), static_cast<size_t>(kwRegistry::kMaxTextLength));
  // A caller's smaller buffer cuts further.
  kwStackStringBuf<8> small;
  EXPECT_EQ(registry.getValue("Core/@path", small), 0);
  EXPECT_STREQ(small.c_str(), "vvvvvvv");
  // A long value written back is stored cut, and a long path step is cut.
  EXPECT_EQ(registry.setString("Core/@other", longValue.c_str()), 0);
  EXPECT_EQ(value("Core/@other").size(), static_cast<size_t>(kwRegistry::kMaxTextLength));
  const std::string longPath = "Core/" + std::string(2000, 'x') + "/@k";
  EXPECT_EQ(registry.setString(longPath.c_str(), "1"), 0);
}

TEST_F(RegistryTest, SecondLoadMergesIntoTheExistingRoot) {
  ASSERT_EQ(registry.load("<registry version='1'><Core errorReportLevel='kError' breakOnError='false'/>"
                          "<Gfx><Shader name='a'/></Gfx></registry>"),
            0);
  const size_t blocksBefore = pool.blocks.size();
  ASSERT_EQ(registry.load("<other version='2'><Core notifyReportLevel='kInfo' breakOnError='true'/>"
                          "<Sound volume='3'/></other>"),
            0);
  EXPECT_EQ(pool.blocks.size(), blocksBefore);  // the temporary document is gone
  EXPECT_EQ(value("@version"), "2");
  EXPECT_EQ(value("Core/@errorReportLevel"), "kError");
  EXPECT_EQ(value("Core/@notifyReportLevel"), "kInfo");
  EXPECT_EQ(value("Core/@breakOnError"), "true");
  EXPECT_EQ(value("Sound/@volume"), "3");
  EXPECT_EQ(value("Gfx/Shader/@name"), "a");
  // The root keeps its element; its name is the document's root.
  EXPECT_STREQ(registry.getRootElementName().c_str(), "registry");

  // A failed read leaves everything as it was.
  EXPECT_NE(registry.load("<broken><Core"), 0);
  EXPECT_EQ(value("Core/@breakOnError"), "true");
  kwRegistry fresh;
  EXPECT_NE(fresh.load("<broken"), 0);
  EXPECT_EQ(fresh.getDocument()->getFirstNode(), nullptr);
}

TEST_F(RegistryTest, LoadThroughAReadCallback) {
  struct Source {
    const char* text;
    size_t at;
  } source{"<registry><Core a='5'/></registry>", 0};
  auto read = [](void* user, void* buffer, size_t size) -> size_t {
    auto* s = static_cast<Source*>(user);
    const size_t n = std::min(size, std::strlen(s->text + s->at));
    std::memcpy(buffer, s->text + s->at, n);
    s->at += n;
    return n;
  };
  ASSERT_EQ(registry.load(read, &source), 0);
  EXPECT_EQ(value("Core/@a"), "5");
}

TEST_F(RegistryTest, ProfileElementsMergeIntoTheSectionTheySitIn) {
  ASSERT_EQ(registry.load("<registry>"
                          "<Gfx showFrameRate='0' width='640'><Shader name='a'/>"
                          "<Debug showFrameRate='1'><Shader name='debug'/><Overlay on='1'/></Debug></Gfx>"
                          "<Core><Deep><Debug level='9'/></Deep></Core>"
                          "<Debug top='1'/>"
                          "</registry>"),
            0);
  EXPECT_EQ(registry.applyProfile("Debug"), 3);
  EXPECT_EQ(value("Gfx/@showFrameRate"), "1");
  EXPECT_EQ(value("Gfx/@width"), "640");
  EXPECT_EQ(value("Gfx/Shader/@name"), "debug");
  EXPECT_EQ(value("Gfx/Overlay/@on"), "1");
  EXPECT_EQ(value("Core/Deep/@level"), "9");
  EXPECT_EQ(value("@top"), "1");
  EXPECT_EQ(registry.applyProfile("Release"), 0);
}

TEST_F(RegistryTest, AttributeNamesOfASection) {
  ASSERT_EQ(registry.load("<registry><Core><VirtualDevices data='host:/d' save='hdd:/s'/></Core></registry>"), 0);
  kwStringRefList names(&pool);
  EXPECT_EQ(registry.getAttributeNames("Core/VirtualDevices", &names), 2);
  ASSERT_EQ(names.getCount(), 2);
  EXPECT_STREQ(names[0].c_str(), "data");
  EXPECT_STREQ(names[1].c_str(), "save");
  EXPECT_EQ(registry.getAttributeNames("Core/Missing", &names), 0);
}

// Found by fuzzing: a path step that is no XML name made an element or
// attribute that printed as text the registry could not load again. Such a
// setting is refused; the others of the tree still save and load.
TEST_F(RegistryTest, SettingsWhoseNamesWouldNotReadBackAreRefused) {
  ASSERT_EQ(registry.load("<registry><Core a='1'/></registry>"), 0);
  for (const char* path : {" ", "Core/bad name", "Core/@x y", "Gfx/1st", "Core/@a\"b"}) {
    EXPECT_EQ(registry.setString(path, "v"), 1) << path;
    EXPECT_EQ(value(path), "<missing>") << path;
  }
  EXPECT_EQ(registry.setInt("Core/Good_name/@b-2", 3), 0);
  kwRegistry again;
  ASSERT_EQ(again.load(printed().c_str()), 0);
  int number = 0;
  EXPECT_EQ(again.getInt("Core/Good_name/@b-2", number), 0);
  EXPECT_EQ(number, 3);
}

}  // namespace
