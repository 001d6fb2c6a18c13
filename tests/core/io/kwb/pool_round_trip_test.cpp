#include <gtest/gtest.h>

#include <vector>

#include "core/object/containers/element_pool.h"
#include "tests/core/io/kwb/kwb_file_fixture.h"

namespace Core {
namespace {

std::vector<unsigned> bucketCounts(const kwPool& pool) {
  std::vector<unsigned> counts;
  for (const kwPoolBucket* bucket = pool._bucket; bucket != nullptr; bucket = bucket->_next) {
    counts.push_back(bucket->_count);
  }
  return counts;
}

// A pool's fields are real: its settings, its bucket chain, the elements'
// bytes and the allocation bitmap come back from the file, and the loaded
// pool goes on handing out elements where the saved one stopped.
TEST_F(KWBFileTest, IntPoolRoundTripsWithItsBucketsAndBitmap) {
  kwReportCapture capture;
  kwObjectDirectory* out = newDirectory();
  auto* pool = make<kwIntPool>();
  ASSERT_NE(pool, nullptr);
  pool->_resetMode = true;
  for (int i = 0; i < 6; ++i) *pool->allocate() = 100 + i;
  pool->deallocate(pool->get(2));
  ASSERT_EQ(bucketCounts(*pool), (std::vector<unsigned>{4, 4}));
  out->addObject(pool, nullptr, "pool");
  kwObjectRelease(pool);
  ASSERT_EQ(save(out, "host:/pool.kwb"), 0);
  kwObjectRelease(out);

  kwObjectDirectory* in = load("host:/pool.kwb");
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(in->getObjectCount(), 1);
  ASSERT_TRUE(in->getObject(0)->isOfType(kwIntPool::getClassMetaSafe()));
  auto* loaded = static_cast<kwIntPool*>(in->getObject(0));
  EXPECT_TRUE(loaded->_resetMode);
  EXPECT_FALSE(loaded->_fixed);
  EXPECT_EQ(loaded->_capacity, 8u);
  EXPECT_EQ(loaded->_peakAllocatedCount, 6u);
  EXPECT_EQ(loaded->_elementSize, sizeof(int));
  EXPECT_EQ(bucketCounts(*loaded), (std::vector<unsigned>{4, 4}));
  EXPECT_EQ(loaded->getAllocatedCount(), 5u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(*loaded->get(i), 100 + i) << i;
    EXPECT_EQ(loaded->isElementAllocated(i), i != 2) << i;
  }
  // Bit 5 (the count) is taken, so the freed element comes first; then the
  // rest of the second bucket, then the pool grows.
  EXPECT_EQ(loaded->allocate(), loaded->get(2));
  EXPECT_EQ(loaded->allocate(), loaded->get(6));
  EXPECT_EQ(loaded->allocate(), loaded->get(7));
  EXPECT_NE(loaded->allocate(), nullptr);
  EXPECT_EQ(loaded->_capacity, 16u);
  kwObjectRelease(in);
  EXPECT_EQ(capture.count(kError), 0);
}

}  // namespace
}  // namespace Core
