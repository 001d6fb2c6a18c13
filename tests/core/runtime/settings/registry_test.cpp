#include <gtest/gtest.h>

#include "core/runtime/settings/registry.h"
#include "core/runtime/text/string_buf.h"
#include "tests/support/test_string_pool.h"

using namespace Core;

namespace {

TEST(Registry, GettersLeaveTheOutputAloneOnAMissAndWriteBackOnRequest) {
  kwTestStringPoolScope strings;
  kwRegistry registry;
  int level = 7;
  bool flag = true;
  kwStringRef name("default");
  EXPECT_EQ(registry.getInt("Core/@jobqueueProcessorMask", level), 1);
  EXPECT_EQ(registry.getBool("Core/@breakOnError", flag), 1);
  EXPECT_EQ(registry.getString("Core", "symbolsFileName", name), 1);
  EXPECT_EQ(level, 7);
  EXPECT_TRUE(flag);
  EXPECT_STREQ(name.c_str(), "default");

  // Write-back stores the caller's default; the next read finds it.
  EXPECT_EQ(registry.getBool("Core/@breakOnError", flag, 1), 1);
  flag = false;
  EXPECT_EQ(registry.getBool("Core", "breakOnError", flag), 0);
  EXPECT_TRUE(flag);

  ASSERT_EQ(registry.setString("/Core/@jobqueueProcessorMask", " 3"), 0);
  EXPECT_EQ(registry.getInt("Core", "jobqueueProcessorMask", level), 0);
  EXPECT_EQ(level, 3);
  // An unparsable value is found (0) but leaves the output alone.
  registry.setString("Core/@jobqueueProcessorMask", "many");
  EXPECT_EQ(registry.getInt("Core/@jobqueueProcessorMask", level), 0);
  EXPECT_EQ(level, 3);

  kwStackStringBuf<8> cut;
  registry.setString("Gfx/@shader", "a-long-shader-name");
  EXPECT_EQ(registry.getValue("Gfx/@shader", cut), 0);
  EXPECT_STREQ(cut.c_str(), "a-long-");
  EXPECT_EQ(registry.remove("Gfx/@shader"), 0);
  EXPECT_EQ(registry.getValue("Gfx/@shader", cut), 1);
  EXPECT_EQ(registry.setString("", "x"), 1);
}

}  // namespace
