/*
 * Checks one string buffer interface over three kinds of storage: an inline array with a guard
 * byte, an array owned by the caller, and blocks from a memory pool. Fixed storage cuts text at
 * capacity - 1 to leave room for the terminator, while pool storage grows in steps of 256 and
 * falls back to the same cut when the pool refuses. The edit tests cover clamped positions, a
 * source inside the buffer itself and replacement without rescanning. The last test feeds in a
 * text longer than an int can count.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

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
  // The buffer is already full, so each of these appends is dropped whole; the length stays 3 and
  // the guard unchanged.
  buf.appendInt(INT_MIN);
  EXPECT_EQ(buf.length(), 3);
  EXPECT_EQ(buf.guard(), 0xFD);

  // "level-12345" has 11 characters, and capacity 8 keeps 7 of them.
  kwStackStringBuf<8> formatted("%s-%d", "level", 12345);
  EXPECT_STREQ(formatted.c_str(), "level-1");
  EXPECT_EQ(formatted.guard(), 0xFD);
  EXPECT_EQ(formatted.format("%d", 42), 2);  // a fixed buffer formats in place
  EXPECT_STREQ(formatted.c_str(), "42");
}

TEST(StringBuf, CallerArrayIsBoundedAndNeverWrittenPastItsEnd) {
  char array[10];
  std::memset(array, 'x', sizeof array);
  // The buffer is told of 6 of the 10 bytes. Five characters and the terminator fill indexes 0 to
  // 5, so the 'x' at index 6 shows up any write past the end.
  kwStringBuf buf(array, 6, "abcdefgh");
  EXPECT_STREQ(buf.c_str(), "abcde");
  EXPECT_EQ(array[6], 'x');
  // The insertion keeps its place and the old tail pays for it: "aZZbcde" is cut to "aZZbc".
  buf.insert(1, "ZZ");
  EXPECT_STREQ(buf.c_str(), "aZZbc");
  buf.resize(20, '.');
  EXPECT_EQ(buf.length(), 5);
  // reserve() returns the usable length, capacity - 1, even when it cannot grow.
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
    // 956 rounds down to 768, and one byte is kept for the terminator.
    EXPECT_EQ(buf.reserve(700), 767);  // (700 + 256) rounded down to 256
    buf.resize(10, 0);                 // truncates and shrinks to fit
    EXPECT_EQ(buf.length(), 10);
    EXPECT_EQ(buf.capacity(), 256);
    // A fill of 0 does not lengthen the text, it only makes room: 600 + 256 = 856 rounds down to
    // 768.
    buf.resize(600, 0);                // reserves, keeps the text
    EXPECT_EQ(buf.length(), 10);
    EXPECT_EQ(buf.capacity(), 768);

    kwStringBuf empty(&pool, 0);
    // Without any block, c_str() still gives a valid empty string.
    EXPECT_EQ(empty.capacity(), 0);
    EXPECT_STREQ(empty.c_str(), "");
    empty.append("x");
    EXPECT_EQ(empty.capacity(), 256);

    kwStringBuf formatted(&pool, 0);
    const std::string longText(1000, 'q');
    // 1000 characters plus the two brackets; with the terminator 1003 bytes are needed, which
    // rounds up to 1024.
    EXPECT_EQ(formatted.formatNew(&pool, "<%s>", longText.c_str()), 1002);
    EXPECT_EQ(formatted.capacity(), 1024);
    EXPECT_EQ(std::string(formatted.c_str()), "<" + longText + ">");
  }
  // The inner block has destroyed the buffers by now, so every pool block must have been returned.
  EXPECT_EQ(pool.liveBlocks(), 0u);
}

TEST(StringBuf, FailedGrowthCutsLikeAFixedBuffer) {
  kwTestMemoryPool pool;
  pool._reportOnFailure = false;
  kwStringBuf buf(&pool, 1);
  buf.set("abc");
  // Refusal starts only after the first block of 256 was obtained. The append needs 304 bytes,
  // keeps the old block instead and fits 252 of the 300 'z'.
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
  // INT_MIN has no positive counterpart in an int, so a conversion that simply negates it would
  // overflow.
  buf.appendInt(INT_MIN);
  buf.appendChar(' ');
  buf.appendInt(0);
  buf.appendChar(' ');
  buf.appendUnsigned(4294967295u);
  EXPECT_STREQ(buf.c_str(), "-2147483648 0 4294967295");

  buf.set("Sg::kwModelNode");
  buf.erase(0, 4);
  EXPECT_STREQ(buf.c_str(), "kwModelNode");
  // A count of -1 erases to the end, and a count that is too large, as below, is clipped there.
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
  // 500 characters don't fit in 256 bytes, so the block is replaced while the source still points
  // into the old one.
  buf.append(buf.c_str());
  EXPECT_EQ(buf.length(), 500);
  buf.set(buf.c_str() + 490);
  EXPECT_EQ(buf.length(), 10);

  char direct[8] = "";
  kwStringBuf over(direct, sizeof direct);
  // This writes behind the buffer's back, terminator included; updateLength() then measures the
  // text again.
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
  // In the first case a rescan would find the inserted "a" again and never finish. In the range
  // case, start 1 and count 2 cover only the two middle characters.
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
  // The full result "a::b::c" has 7 characters and 5 fit; the cut does not change the return
  // value.
  EXPECT_TRUE(fixed.replace(".", "::"));
  EXPECT_STREQ(fixed.c_str(), "a::b:");
}

}  // namespace

namespace {

// A text of more than 2 GiB that costs little memory: one 1 MiB page set of
// 'a' mapped again and again, then a short tail and the terminator.
class HugeText {
 public:
  static constexpr size_t kChunk = size_t{1} << 20;
  static constexpr size_t kChunks = 2048;  // 2 GiB of 'a'
  static constexpr size_t kTail = 16;      // then 16 more and the NUL
  HugeText() {
    const size_t span = (kChunks + 1) * kChunk;
    // Reserves one contiguous address range without access or memory. The MAP_FIXED mappings below
    // then replace only pages inside it.
    void* base = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return;
    // Set before the steps that can still fail, so the destructor unmaps the range even if
    // `_ready` stays false.
    _base = static_cast<char*>(base);
    _span = span;
    const int fill = memfd_create("huge-text", 0);
    const int tail = memfd_create("huge-text-tail", 0);
    if (fill < 0 || tail < 0 || ftruncate(fill, kChunk) != 0 || ftruncate(tail, kChunk) != 0) return;
    void* page = mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_SHARED, fill, 0);
    void* end = mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_SHARED, tail, 0);
    if (page == MAP_FAILED || end == MAP_FAILED) return;
    std::memset(page, 'a', kChunk);
    // ftruncate extends the file with zeros, and the first of them after the tail ends the string.
    std::memset(end, 'a', kTail);  // the rest stays 0
    munmap(page, kChunk);
    munmap(end, kChunk);
    // Runs to kChunks inclusive: 2048 views of the same fill pages, then the tail chunk once.
    for (size_t i = 0; i <= kChunks; ++i) {
      void* at = mmap(_base + i * kChunk, kChunk, PROT_READ, MAP_SHARED | MAP_FIXED, i < kChunks ? fill : tail, 0);
      if (at == MAP_FAILED) return;
    }
    // The mappings keep the memory alive after the descriptors are closed.
    close(fill);
    close(tail);
    _ready = true;
  }
  ~HugeText() {
    if (_base != nullptr) munmap(_base, _span);
  }
  bool ready() const { return _ready; }
  const char* text() const { return _base; }

 private:
  char* _base = nullptr;
  size_t _span = 0;
  bool _ready = false;
};

// Texts of 2 GiB and more do not fit an int length: they are cut like any
// text that is too long, never copied by a wrapped length.
TEST(StringBuf, TextsOfTwoGigabytesAndMoreAreCut) {
  HugeText huge;
  if (!huge.ready()) GTEST_SKIP() << "no room to map the text";
  // The length is 2^31 + 16, which would wrap to a negative number in a 32-bit int.
  ASSERT_GT(std::strlen(huge.text()), size_t{INT_MAX});
  char array[32];
  kwStringBuf buf(array, sizeof array);
  buf.set(huge.text());
  EXPECT_EQ(buf.length(), 31);
  EXPECT_EQ(std::string(buf.c_str()), std::string(31, 'a'));
  buf.set("x");
  buf.append(huge.text());
  EXPECT_EQ(buf.length(), 31);
  EXPECT_EQ(buf.c_str()[0], 'x');
  buf.set("yz");
  // 'y' stays, 30 'a' fill the rest and the 'z' is pushed out.
  buf.insert(1, huge.text());
  EXPECT_EQ(buf.length(), 31);
  EXPECT_EQ(buf.c_str()[0], 'y');
  EXPECT_EQ(buf.c_str()[1], 'a');
  buf.set("bbb");
  // A pattern longer than the text cannot match, whereas a huge replacement is used and cut to 31
  // characters.
  EXPECT_FALSE(buf.replace(huge.text(), "c"));
  EXPECT_TRUE(buf.replace("b", huge.text()));
  EXPECT_EQ(buf.length(), 31);
}

}  // namespace
