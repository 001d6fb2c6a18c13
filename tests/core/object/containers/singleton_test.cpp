/*
 * Checks when singletons are created, published and destroyed, with a tracking pool that sees
 * their allocations. The character argument makes each Manager a singleton type of its own, so a
 * test can publish several side by side. Each test ends with a shutdown call and no live blocks,
 * which means both the instances and the list that records them must be gone.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/object/containers/object_list.h"
#include "core/object/containers/singleton.h"
#include "tests/support/tracking_test_pool.h"

using namespace Core;

namespace {

// Shared by the Manager types and appended to by any test that releases one, so a test that reads
// it must clear it first.
std::string gReleased;

template <char kName>
struct Manager : kwTSingleton<Manager<kName>> {
  explicit Manager(kwMemoryPool* pool) : kwTSingleton<Manager<kName>>(pool) {}
  void userRelease() override {
    gReleased += kName;
    kwTSingleton<Manager<kName>>::userRelease();
  }
};

TEST(Singleton, CreatedOnceInTheStaticPoolAndRecreatedAfterRelease) {
  TrackingTestPool pool;  // answers "Static" here
  Manager<'a'>* first = Manager<'a'>::getInstance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Manager<'a'>::getInstance(), first);
  EXPECT_EQ(pool.liveBlocks(), 2u);  // the instance and the live list's block
  EXPECT_TRUE(pool.contains(first));

  first->release();  // its owner lets go: unpublished and destroyed
  EXPECT_EQ(Manager<'a'>::findInstance(), nullptr);
  EXPECT_EQ(kwSingleton::getLiveInstances()->getCount(), 0);
  Manager<'a'>* second = Manager<'a'>::getInstance();
  ASSERT_NE(second, nullptr);
  kwReleaseAutoInstances();
  EXPECT_EQ(Manager<'a'>::findInstance(), nullptr);
  EXPECT_EQ(pool.liveBlocks(), 0u);
}

TEST(Singleton, ShutDownReleasesInReverseOrderOfPublication) {
  TrackingTestPool pool;
  gReleased.clear();
  Manager<'x'>::getInstance();
  Manager<'y'>::getInstance();
  Manager<'z'>::getInstance();
  Manager<'y'>::getInstance();  // already published: no new entry
  EXPECT_EQ(kwSingleton::getLiveInstances()->getCount(), 3);
  kwReleaseAutoInstances();
  // The second request for y neither adds an entry nor moves the old one; publication order stays
  // x, y, z.
  EXPECT_EQ(gReleased, "zyx");
  EXPECT_EQ(pool.liveBlocks(), 0u);
}

TEST(Singleton, AnUnpublishedInstanceBlocksCreation) {
  TrackingTestPool pool;
  // Built by hand and not yet through userInstantiate: not published.
  auto* manual = new (pool.allocateSized(sizeof(Manager<'m'>), alignof(Manager<'m'>))) Manager<'m'>(&pool);
  EXPECT_EQ(Manager<'m'>::getInstance(), nullptr);
  // Once the hand-built object is gone, getInstance can create and publish again.
  manual->release();
  EXPECT_NE(Manager<'m'>::getInstance(), nullptr);
  kwReleaseAutoInstances();
  EXPECT_EQ(pool.liveBlocks(), 0u);
}

}  // namespace
