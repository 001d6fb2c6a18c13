/*
 * Checks the SDK's string, array and hash map through their public calls, with the expected
 * capacities, reference counts and bucket counts written out as numbers. The three suite names are
 * aliases of one fixture, SdkTest, and one further array test runs without it. String tests
 * compare buffer pointers to see when text is shared, kept in place or moved. Array tests count
 * live elements to show that growing, trimming and assigning destroy what they replace. Map tests
 * start with the hash arithmetic, then cover growth, duplicate keys and removal during a walk.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "online/sdk/nhContainers/nh_array.h"
#include "online/sdk/nhContainers/nh_hash_map.h"
#include "online/sdk/nhContainers/nh_string.h"
#include "sdk_test_support.h"

using sdktest::SdkTest;

namespace {

using NhString = SdkTest;

// Capacity includes the terminator: it is the smallest multiple of 64 that holds length + 1 bytes.
// 63 characters need 64 bytes and fit, while 64 characters need 65 and go up to 128.
TEST_F(NhString, CapacityGrowsInStepsOf64Bytes) {
  struct Case {
    size_t length;
    uint32_t capacity;
  } cases[] = {{1, 64}, {63, 64}, {64, 128}, {65, 128}, {127, 128}, {128, 192}};
  for (const Case& c : cases) {
    std::string text(c.length, 'x');
    nhString s(text.c_str());
    EXPECT_EQ(s.getCapacity(), c.capacity) << c.length;
    EXPECT_EQ(s.getLength(), c.length);
    EXPECT_EQ(std::string(s.getBuffer()), text);
  }
}

TEST_F(NhString, EmptyTextsShareOneBufferUntilAssigned) {
  nhString a;
  nhString b("");
  nhString c(nullptr);
  EXPECT_TRUE(a.isSharedEmpty());
  EXPECT_TRUE(b.isSharedEmpty());
  EXPECT_TRUE(c.isSharedEmpty());
  EXPECT_EQ(a.getBuffer(), b.getBuffer());
  EXPECT_EQ(a.getCapacity(), 0u);
  a = "";  // assignment of an empty text makes a 64-byte buffer of its own
  EXPECT_FALSE(a.isSharedEmpty());
  EXPECT_EQ(a.getCapacity(), 64u);
  EXPECT_EQ(a.getLength(), 0u);
  EXPECT_EQ(a, "");
  nhString joined = b + c;  // two empty operands: the shared empty string
  EXPECT_TRUE(joined.isSharedEmpty());
  nhString d = b + "";
  EXPECT_TRUE(d.isSharedEmpty());
}

TEST_F(NhString, CopiesShareAndAnAppendToACopyLeavesTheOriginal) {
  nhString a("hello");
  nhString b(a);
  EXPECT_EQ(a.getBuffer(), b.getBuffer());
  EXPECT_EQ(a.getReferenceCount(), 2);
  // The buffer has two owners here, so the append must give b a buffer of its own; writing in
  // place would change a as well.
  b += " world";
  EXPECT_EQ(a, "hello");
  EXPECT_EQ(b, "hello world");
  EXPECT_NE(a.getBuffer(), b.getBuffer());
  EXPECT_EQ(a.getReferenceCount(), 1);

  // Unshared with room: the buffer stays.
  const char* before = b.getBuffer();
  b += "!";
  EXPECT_EQ(b.getBuffer(), before);
  b += nhString("");  // appending nothing
  EXPECT_EQ(b.getBuffer(), before);
  EXPECT_EQ(b, "hello world!");

  // Past the capacity: a new buffer, old text kept.
  std::string big(70, 'y');
  // 12 characters plus 70 make 82, or 83 bytes with the terminator, which no longer fit in 64.
  b += big.c_str();
  EXPECT_EQ(b.getCapacity(), 128u);
  EXPECT_EQ(std::string(b.getBuffer()), "hello world!" + big);

  nhString c;
  c = a;
  EXPECT_EQ(c.getBuffer(), a.getBuffer());
  auto& same = c;
  c = same;  // its own string: nothing happens
  EXPECT_EQ(c.getReferenceCount(), 2);
}

TEST_F(NhString, ItsOwnTextAssignedOrAppended) {
  nhString a("abcdef");
  // The source lies inside the destination, two bytes further on, so the copy has to cope with
  // overlapping ranges.
  a = a.getBuffer() + 2;  // in place, overlapping
  EXPECT_EQ(a, "cdef");
  EXPECT_EQ(a.getLength(), 4u);

  nhString shared("xyz");
  nhString copy(shared);
  shared = shared.getBuffer() + 1;  // shared: a new buffer, text copied first
  EXPECT_EQ(shared, "yz");
  EXPECT_EQ(copy, "xyz");

  nhString s("12345678");
  // The length to append must be fixed before copying, since the first copied byte overwrites the
  // terminator that ends the source.
  s += s;
  EXPECT_EQ(s, "1234567812345678");
  s += s.getBuffer();
  EXPECT_EQ(s, "12345678123456781234567812345678");
  std::string long60(60, 'q');
  nhString t(long60.c_str());
  // 120 characters need 121 bytes, so the 64-byte buffer gives way to one of 128. The old buffer
  // is also the source and must live until its text has been copied twice.
  t += t;  // past the capacity while appending itself
  EXPECT_EQ(std::string(t.getBuffer()), long60 + long60);
}

TEST_F(NhString, JoiningAndComparing) {
  nhString a("foo");
  nhString b("bar");
  nhString ab = a + b;
  EXPECT_EQ(ab, "foobar");
  EXPECT_EQ(ab.getCapacity(), 64u);
  EXPECT_EQ(a + "baz", "foobaz");
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(a == nhString("foo"));
  EXPECT_STREQ(static_cast<const char*>(a), "foo");
}

// An element that counts its live copies.
struct Tracked {
  // Shared by the tests that use Tracked, so each of them sets it to 0 before building its first
  // array.
  static inline int live = 0;
  int value;
  Tracked(int v = 0) : value(v) { ++live; }  // NOLINT
  Tracked(const Tracked& o) : value(o.value) { ++live; }
  // Assigning leaves the count alone, because the target was already counted when it was
  // constructed.
  Tracked& operator=(const Tracked& o) {
    value = o.value;
    return *this;
  }
  ~Tracked() { --live; }
};

using NhArray = SdkTest;

TEST_F(NhArray, GrowsByDoublingAndCopiesTheElements) {
  Tracked::live = 0;
  {
    nhArray<Tracked> a;
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 9; ++i) {
      ASSERT_TRUE(a.pushBack(Tracked(i)));
      capacities.push_back(a.getCapacity());
    }
    // A full array grows by max(capacity, 1): 0 becomes 1, then 2, 4 and 8, and the ninth push
    // finds 8 of 8 used and makes 16.
    EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    // One live object per element: the pushed temporaries are gone, and so are the copies in the
    // outgrown blocks.
    EXPECT_EQ(Tracked::live, 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(a[uint32_t(i)].value, i);
    EXPECT_TRUE(a.increaseCapacity(3));
    EXPECT_EQ(a.getCapacity(), 32u);  // capacity + max(capacity, n)
    EXPECT_EQ(Tracked::live, 9);
  }
  EXPECT_EQ(Tracked::live, 0);
}

TEST_F(NhArray, PushBackOfItsOwnElementCopiesBeforeTheStorageMoves) {
  nhArray<nhString> a;
  a.pushBack(nhString("first"));
  // Count and capacity are both 1, which forces the next push to grow. Its argument then sits in
  // the block being replaced.
  ASSERT_EQ(a.getCount(), a.getCapacity());
  a.pushBack(a[0]);  // the storage moves during this call
  a.pushBack(a[1]);
  EXPECT_EQ(a[1], "first");
  EXPECT_EQ(a[2], "first");
}

TEST_F(NhArray, DecreaseCapacityOnlyWhenAQuarterFull) {
  nhArray<int> a;
  a.increaseCapacity(32);
  for (int i = 0; i < 4; ++i) a.pushBack(i);
  ASSERT_EQ(a.getCapacity(), 32u);
  // Shrinking needs four times the count to be below the capacity: 4 x 4 = 16 is below 32, so it
  // halves to 16.
  a.decreaseCapacity(0);
  EXPECT_EQ(a.getCapacity(), 16u);
  a.decreaseCapacity(0);  // 4 x 4 is not below 16
  EXPECT_EQ(a.getCapacity(), 16u);
  EXPECT_EQ(a[3], 3);
  nhArray<int> empty;
  empty.increaseCapacity(1);
  empty.decreaseCapacity(5);  // shrinks to 0 and frees the storage
  EXPECT_EQ(empty.getCapacity(), 0u);
  EXPECT_EQ(empty.getItems(), nullptr);
}

TEST_F(NhArray, AssignmentCoversItsThreeCases) {
  Tracked::live = 0;
  {
    nhArray<Tracked> source;
    for (int i = 0; i < 5; ++i) source.pushBack(Tracked(10 + i));  // capacity 8

    // 1. The source holds more than this array can: a new block of the
    //    source's capacity.
    nhArray<Tracked> small;
    small.pushBack(Tracked(1));
    small = source;
    EXPECT_EQ(small.getCount(), 5u);
    EXPECT_EQ(small.getCapacity(), 8u);
    EXPECT_EQ(small[4].value, 14);
    // Five in source and five in small; the element small held before was destroyed.
    EXPECT_EQ(Tracked::live, 10);

    // 2. This array holds at least as many: the surplus goes, then the
    //    capacity is trimmed.
    nhArray<Tracked> big;
    big.increaseCapacity(64);
    for (int i = 0; i < 20; ++i) big.pushBack(Tracked(i));
    nhArray<Tracked> two;
    two.pushBack(Tracked(7));
    two.pushBack(Tracked(8));
    big = two;
    EXPECT_EQ(big.getCount(), 2u);
    // One assignment halves the capacity once: 64 becomes 32, although 2 x 4 = 8 is below 32 too.
    EXPECT_EQ(big.getCapacity(), 32u);
    EXPECT_EQ(big[1].value, 8);
    EXPECT_EQ(Tracked::live, 14);

    // 3. Room enough but fewer elements: assigned, the rest constructed.
    nhArray<Tracked> roomy;
    roomy.increaseCapacity(16);
    roomy.pushBack(Tracked(0));
    roomy = source;
    EXPECT_EQ(roomy.getCount(), 5u);
    EXPECT_EQ(roomy.getCapacity(), 16u);
    EXPECT_EQ(roomy[0].value, 10);
    // The 14 from before plus 5 in roomy, of which one was assigned over and four were
    // constructed.
    EXPECT_EQ(Tracked::live, 19);

    auto& same = roomy;
    roomy = same;
    EXPECT_EQ(roomy.getCount(), 5u);
  }
  EXPECT_EQ(Tracked::live, 0);
}

// Plain TEST, so no SdkTest object is set up around it. The failed push must show in the return
// value and leave the count at 0.
TEST(NhArrayWithoutAllocator, PushBackFailsAndLeavesTheArray) {
  nhArray<int> a;
  EXPECT_FALSE(a.pushBack(1));
  EXPECT_EQ(a.getCount(), 0u);
}

using NhHashMap = SdkTest;

// The hash starts at 0 and, for each byte, multiplies by 16777619 and then XORs the byte in. Zero
// bytes therefore keep it at 0, as the eight bytes of uint64_t(0) show.
TEST_F(NhHashMap, HashesMatchTheirDefinition) {
  EXPECT_EQ(nhHashingClass::hash(nhString("abc")), 0x84F09160u);
  EXPECT_EQ(nhHashingClass::hash(uint64_t(0)), 0u);
  // A byte of 0x80 or more XORs its sign-extended value.
  uint32_t expected = (0u * 16777619u) ^ 0xFFFFFF80u;
  expected = (expected * 16777619u) ^ uint32_t('a');
  EXPECT_EQ(nhHashingClass::hash(nhString("\x80" "a")), expected);
  // Integers by their little-endian bytes.
  uint32_t h = 0;
  for (uint8_t b : {0x04, 0x03, 0x02, 0x01}) h = (h * 16777619u) ^ b;
  EXPECT_EQ(nhHashingClass::hash(uint32_t(0x01020304)), h);
  EXPECT_EQ(nhNextPowerOfTwo(0), 0u);
  EXPECT_EQ(nhNextPowerOfTwo(1), 1u);
  EXPECT_EQ(nhNextPowerOfTwo(5), 8u);
  EXPECT_EQ(nhNextPowerOfTwo(8), 8u);
}

// The threshold is buckets x load factor, 4 x 0.75 = 3. Three entries may reach it; the fourth put
// doubles the buckets to 8 and the threshold to 6.
TEST_F(NhHashMap, GrowsAtTheFourthPutAndNeverReplaces) {
  nhHashMap<uint64_t, nhString> map(4, 0.75f);
  EXPECT_EQ(map.getBucketCount(), 4u);
  EXPECT_EQ(map.getThreshold(), 3u);
  for (uint64_t k = 1; k <= 3; ++k) EXPECT_TRUE(map.put(k, nhString("v")));
  EXPECT_EQ(map.getBucketCount(), 4u);
  // For a key already present put returns false and keeps the first value.
  EXPECT_FALSE(map.put(2, nhString("other")));
  nhString value;
  EXPECT_TRUE(map.get(2, value));
  EXPECT_EQ(value, "v");
  EXPECT_TRUE(map.put(4, nhString("four")));
  EXPECT_EQ(map.getBucketCount(), 8u);
  EXPECT_EQ(map.getThreshold(), 6u);
  EXPECT_EQ(map.getSize(), 4u);
  for (uint64_t k = 1; k <= 4; ++k) EXPECT_TRUE(map.contains(k));
  EXPECT_TRUE(map.remove(4, value));
  EXPECT_EQ(value, "four");
  EXPECT_FALSE(map.remove(4));
  EXPECT_FALSE(map.get(4, value));
  map.clear();
  EXPECT_EQ(map.getSize(), 0u);
  EXPECT_EQ(map.getBucketCount(), 8u);
}

TEST_F(NhHashMap, EntriesCanBeRemovedWhileIterating) {
  nhHashMap<nhString, int> map(4, 0.75f);
  std::vector<std::string> keys;
  for (int i = 0; i < 40; ++i) {
    keys.push_back("key" + std::to_string(i));
    ASSERT_TRUE(map.put(nhString(keys.back().c_str()), i));
  }
  int visited = 0;
  int sum = 0;
  for (auto it = map.begin(); it.isValid();) {
    // A copy of the key, which outlives both the step to the next entry and the removal of this
    // one.
    nhString key = it.getKey();
    sum += it.getValue();
    ++visited;
    it.next();  // the successor is taken first
    // Odd visits remove their entry: 1, 3, ... 39, which is 20 of the 40. The walk must still meet
    // each key once, hence the sum of 0 to 39.
    if (visited % 2) map.remove(key);
  }
  EXPECT_EQ(visited, 40);
  EXPECT_EQ(sum, 40 * 39 / 2);
  EXPECT_EQ(map.getSize(), 20u);
  int left = 0;
  for (auto it = map.begin(); it.isValid(); it.next()) ++left;
  EXPECT_EQ(left, 20);
}

}  // namespace
