#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "core/runtime/text/string_buf.h"
#include "tests/support/test_memory_pool.h"

using namespace Core;

namespace {

TEST(StackStringBuf, CutsAtCapacityMinusOneAndKeepsItsGuard) {
  kwStackStringBuf<4> buf;
  buf.set("sixsix");
  EXPECT_STREQ(buf.c_str(), "six");
  EXPECT_EQ(buf.length(), 3);
  EXPECT_EQ(buf.guard(), 0xFD);
  buf.append("more");
  buf.appendChar('!');
  buf.appendInt(INT_MIN);
  EXPECT_EQ(buf.length(), 3);
  EXPECT_EQ(buf.guard(), 0xFD);

  kwStackStringBuf<8> formatted("%s-%d", "level", 12345);
  EXPECT_STREQ(formatted.c_str(), "level-1");
  EXPECT_EQ(formatted.guard(), 0xFD);
  EXPECT_EQ(formatted.format("%d", 42), 2);  // a fixed buffer formats in place
  EXPECT_STREQ(formatted.c_str(), "42");
}

TEST(StringBuf, CallerArrayIsBoundedAndNeverWrittenPastItsEnd) {
  char array[10];
  std::memset(array, 'x', sizeof array);
  kwStringBuf buf(array, 6, "abcdefgh");
  EXPECT_STREQ(buf.c_str(), "abcde");
  EXPECT_EQ(array[6], 'x');
  buf.insert(1, "ZZ");
  EXPECT_STREQ(buf.c_str(), "aZZbc");
  buf.resize(20, '.');
  EXPECT_EQ(buf.length(), 5);
  EXPECT_EQ(buf.reserve(100), 5);
  EXPECT_EQ(array[6], 'x');
}

TEST(StringBuf, PoolBackedGrowsInSteps) {
  kwTestMemoryPool pool;
  {
    kwStringBuf buf(&pool, 200);
    EXPECT_EQ(buf.capacity(), 256);  // rounded up
    buf.resize(255, 'a');
    EXPECT_EQ(buf.capacity(), 256);
    buf.appendChar('b');               // length 256 needs capacity 512
    EXPECT_EQ(buf.length(), 256);
    EXPECT_EQ(buf.capacity(), 512);
    EXPECT_EQ(buf.c_str()[255], 'b');
    EXPECT_EQ(buf.reserve(700), 767);  // (700 + 256) rounded down to 256
    buf.resize(10, 0);                 // truncates and shrinks to fit
    EXPECT_EQ(buf.length(), 10);
    EXPECT_EQ(buf.capacity(), 256);
    buf.resize(600, 0);                // reserves, keeps the text
    EXPECT_EQ(buf.length(), 10);
    EXPECT_EQ(buf.capacity(), 768);

    kwStringBuf empty(&pool, 0);
    EXPECT_EQ(empty.capacity(), 0);
    EXPECT_STREQ(empty.c_str(), "");
    empty.append("x");
    EXPECT_EQ(empty.capacity(), 256);

    kwStringBuf formatted(&pool, 0);
    const std::string longText(1000, 'q');
    EXPECT_EQ(formatted.formatNew(&pool, "<%s>", longText.c_str()), 1002);
    EXPECT_EQ(formatted.capacity(), 1024);
    EXPECT_EQ(std::string(formatted.c_str()), "<" + longText + ">");
  }
  EXPECT_EQ(pool.liveBlocks(), 0u);
}

TEST(StringBuf, FailedGrowthCutsLikeAFixedBuffer) {
  kwTestMemoryPool pool;
  pool._reportOnFailure = false;
  kwStringBuf buf(&pool, 1);
  buf.set("abc");
  pool._refuseAll = true;
  const std::string longText(300, 'z');
  buf.append(longText.c_str());
  EXPECT_EQ(buf.capacity(), 256);
  EXPECT_EQ(buf.length(), 255);
  EXPECT_EQ(std::strncmp(buf.c_str(), "abczzz", 6), 0);
}

TEST(StringBuf, NumbersEditsAndSelfReference) {
  kwTestMemoryPool pool;
  kwStringBuf buf(&pool, 0);
  buf.appendInt(INT_MIN);
  buf.appendChar(' ');
  buf.appendInt(0);
  buf.appendChar(' ');
  buf.appendUnsigned(4294967295u);
  EXPECT_STREQ(buf.c_str(), "-2147483648 0 4294967295");

  buf.set("Sg::kwModelNode");
  buf.erase(0, 4);
  EXPECT_STREQ(buf.c_str(), "kwModelNode");
  buf.erase(7, -1);
  EXPECT_STREQ(buf.c_str(), "kwModel");
  buf.erase(2, 100);
  EXPECT_STREQ(buf.c_str(), "kw");
  buf.insert(99, "Node");  // clamped to the end
  buf.insert(0, "::");
  EXPECT_STREQ(buf.c_str(), "::kwNode");
  buf.toUpper(2, 2);
  EXPECT_STREQ(buf.c_str(), "::KWNode");

  // Appending or setting the buffer's own text survives the reallocation.
  buf.set(std::string(250, 'r').c_str());
  buf.append(buf.c_str());
  EXPECT_EQ(buf.length(), 500);
  buf.set(buf.c_str() + 490);
  EXPECT_EQ(buf.length(), 10);

  char direct[8] = "";
  kwStringBuf over(direct, sizeof direct);
  std::memcpy(direct, "abc", 4);
  over.updateLength();
  EXPECT_EQ(over.length(), 3);
  over.clear();
  EXPECT_STREQ(over.c_str(), "");
}

TEST(StringBuf, ReplaceNeverRescansInsertedText) {
  kwTestMemoryPool pool;
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    int start;
    int count;
    bool noCase;
    const char* expected;
    bool replaced;
  };
  const Case cases[] = {
      {"aba", "a", "aa", 0, -1, false, "aabaa", true},
      {"a\\b\\c", "\\", "/", 0, -1, false, "a/b/c", true},  // same length: in place
      {"xAxax", "a", "", 0, -1, true, "xxx", true},
      {"aaaa", "a", "b", 1, 2, false, "abba", true},        // only inside the range
      {"abc", "z", "y", 0, -1, false, "abc", false},
      {"abc", "", "y", 0, -1, false, "abc", false},          // empty pattern: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    kwStringBuf buf(c.text, &pool, 0);
    const bool replaced = c.noCase ? buf.replaceNoCase(c.from, c.to, c.start, c.count)
                                   : buf.replace(c.from, c.to, c.start, c.count);
    EXPECT_EQ(replaced, c.replaced);
    EXPECT_STREQ(buf.c_str(), c.expected);
  }
  // In a fixed buffer a growing replacement is cut at capacity - 1.
  kwStackStringBuf<6> fixed;
  fixed.set("a.b.c");
  EXPECT_TRUE(fixed.replace(".", "::"));
  EXPECT_STREQ(fixed.c_str(), "a::b:");
}

}  // namespace
