/*
 * Tests kwVoxelSpace on a small box: how build lays out its levels, which cell a box is given, how
 * items are linked into cell lists, and what the area and ray iterators return. The fixture builds
 * the space before each test, then frees it and checks that the tracking pool is empty. Each level
 * doubles the cell size of the one before and starts its grid further below the box minimum, and
 * the expected cell ids follow from that arithmetic. Some tests put one item in each cell, so the
 * items an iterator meets reveal the cells it visited. Random queries are checked against overlap
 * and ray calculations written out here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "core/runtime/memory/pool_object.h"
#include "core/utils/voxel_space.h"
#include "tests/support/report_capture.h"
#include "tests/support/tracking_test_pool.h"

using Math::kwVec4f;
using Utils::kwMakeVoxelId;
using Utils::kwVoxelItem;
using Utils::kwVoxelSpace;
using Utils::kwVoxelSpaceParams;

namespace {

// Stands for "no cell". An item with this id is still allocated, but it is in no cell list and no
// iterator meets it.
constexpr uint32_t kInvalid = kwVoxelSpace::kInvalidVoxel;

kwVec4f point(float x, float y, float z) { return kwVec4f(x, y, z, 0.0f); }
kwVec4f cube(float v) { return point(v, v, v); }

// The example space: box 0 .. 8, dimensions 4, three levels.
kwVoxelSpaceParams exampleParams(uint32_t items = 64, bool grow = false) {
  // A box 8 wide cut into 4 gives level-0 cells 2 wide, and the next two levels have cells 4 and 8
  // wide. Unless grow is set, inserting more than the given number of items fails.
  kwVoxelSpaceParams p;
  p._min = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  p._max = Math::kwVec3f(8.0f, 8.0f, 8.0f);
  p._dimensions = Math::kwVec4i(4, 4, 4, 0);
  p._numLevels = 3;
  p._voxelItemPoolSize = items;
  p._allowVoxelItemPoolResize = grow;
  return p;
}

class VoxelSpace : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first argument is the pool the space is created in, the second goes to its constructor.
    // Using the tracking pool for both lets TearDown count whatever is left over.
    space = Core::kwCreateInPool<kwVoxelSpace>(&pool, &pool);
    ASSERT_NE(space, nullptr);
    ASSERT_EQ(space->build(exampleParams()), 0);
  }
  void TearDown() override {
    // release has to come after freeVoxels because it gives up the only reference, and the block
    // count means something only once both have run.
    space->freeVoxels();
    space->release();
    EXPECT_EQ(pool.liveBlocks(), 0u);  // the space, its cells and its item pool are gone
  }

  // Objects met by an iterator, in order.
  template <class Iterator>
  static std::vector<void*> collect(Iterator it) {
    // The iterator is taken by value, so the caller's own iterator stays where it was.
    std::vector<void*> out;
    for (; !it.atEnd(); ++it) out.push_back(it.getObject());
    return out;
  }
  // Cell ids met by an iterator (one entry per item).
  template <class Iterator>
  static std::vector<uint32_t> cells(Iterator it) {
    std::vector<uint32_t> out;
    for (; !it.atEnd(); ++it) out.push_back(it._item->_voxelId);
    return out;
  }
  // One item in every cell of every level, its object the cell id.
  void fillEveryCell() {
    // The three levels have 125, 27 and 8 cells, 160 in all, so this fixed pool holds exactly one
    // item for each. Changing the example layout means changing this number.
    ASSERT_EQ(space->build(exampleParams(160)), 0);
    for (uint32_t level = 0; level < space->_numLevels; ++level) {
      const Math::kwVec4i& d = space->_levelDimensions[level];
      for (int z = 0; z < d.z; ++z)
        for (int y = 0; y < d.y; ++y)
          for (int x = 0; x < d.x; ++x) {
            const uint32_t id = kwMakeVoxelId(x, y, z, level);
            kwVec4f lo, hi;
            space->getVoxelBounds(id, &lo, &hi);
            // Outer cells reach past the box, so their centres may lie outside it. Level-0 cell 4
            // spans 8 to 10: its centre 9 is clamped to 8, which is still in cell 4.
            const kwVec4f centre = space->clampToBounds((lo + hi) * 0.5f);
            // With equal corners the box is a single point and fits one cell at any level, so
            // giving the level as the minimum places the item exactly there. Adding 1 keeps the
            // object pointer from being null if an id is 0.
            kwVoxelItem* item = space->insertItem(reinterpret_cast<void*>(uintptr_t{id} + 1), centre, centre, level);
            ASSERT_NE(item, nullptr);
            ASSERT_EQ(item->_voxelId, id);
          }
    }
  }

  TrackingTestPool pool{"Voxels"};
  kwVoxelSpace* space = nullptr;
};

TEST_F(VoxelSpace, BuildLaysOutTheExampleLevels) {
  // The reference unit is half a level-0 cell. In these units level L has cells 2^(L+1) wide and a
  // grid that starts 2^L - 1 below the minimum, so both are whole numbers at each level.
  EXPECT_EQ(space->_referenceVoxelSize, point(1.0f, 1.0f, 1.0f));
  EXPECT_EQ(space->_voxelCount, 160u);
  // The last cell on an axis is the one that holds the maximum face. At level 1 that is floor((8 +
  // 1) / 4) = 2, which makes three cells. The starts are running totals: 125 is 5 cubed, and
  // adding 3 cubed gives 152.
  const int dims[3] = {5, 3, 2};
  const uint32_t starts[3] = {0, 125, 152};
  const float sizes[3] = {2.0f, 4.0f, 8.0f};
  for (int level = 0; level < 3; ++level) {
    EXPECT_EQ(space->_levelDimensions[level], Math::kwVec4i(dims[level], dims[level], dims[level], 0)) << level;
    EXPECT_EQ(space->_levelVoxelStart[level], starts[level]) << level;
    EXPECT_EQ(space->_levelVoxelSizes[level], cube(sizes[level])) << level;
  }
  // Level grids start at min, one unit below, three units below.
  kwVec4f lo, hi;
  space->getVoxelBounds(kwMakeVoxelId(0, 0, 0, 1), &lo, &hi);
  EXPECT_EQ(lo, cube(-1.0f));
  EXPECT_EQ(hi, cube(3.0f));
  // In x and z index 1 starts one cell of 8 above -3, at 5, while y has index 0 and stays at -3.
  space->getVoxelBounds(kwMakeVoxelId(1, 0, 1, 2), &lo, &hi);
  EXPECT_EQ(lo, point(5.0f, -3.0f, 5.0f));
  EXPECT_EQ(hi, point(13.0f, 5.0f, 13.0f));
}

// A box belongs to a level when both corners fall in the same cell there. For 3.5 to 4.5 level 0
// gives cells 1 and 2, but level 1 gives floor(4.5 / 4) = 1 and floor(5.5 / 4) = 1. The box 1 to 7
// is still split at level 2, by floor(4 / 8) = 0 and floor(10 / 8) = 1, so it gets no cell.
TEST_F(VoxelSpace, BoxesGoToTheFinestLevelThatHoldsThemWhole) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    kwVec4f lo, hi;
    int minLevel, clamp;
    uint32_t expected;
  } cases[] = {
      {cube(0.5f), cube(1.5f), 0, 1, kwMakeVoxelId(0, 0, 0, 0)},
      {cube(1.5f), cube(2.5f), 0, 1, kwMakeVoxelId(0, 0, 0, 1)},  // straddles a level-0 boundary
      {cube(3.5f), cube(4.5f), 0, 1, kwMakeVoxelId(1, 1, 1, 1)},
      {cube(7.5f), cube(8.0f), 0, 1, kwMakeVoxelId(2, 2, 2, 1)},
      {cube(1.0f), cube(7.0f), 0, 1, kInvalid},                  // a fourth level would hold it
      {cube(0.5f), cube(1.5f), 1, 1, kwMakeVoxelId(0, 0, 0, 1)},  // the minimum level
      {cube(0.5f), cube(1.5f), 3, 1, kInvalid},                  // a minimum beyond the levels
      {cube(-4.0f), cube(1.5f), 0, 0, kInvalid},                 // outside without clamping
      {cube(-4.0f), cube(1.5f), 0, 1, kwMakeVoxelId(0, 0, 0, 0)}, // clamped to the box
      {cube(9.0f), cube(12.0f), 0, 1, kwMakeVoxelId(4, 4, 4, 0)}, // clamped onto the max face
      {cube(5.0f), cube(3.0f), 0, 1, kInvalid},                  // min above max
      {point(nan, 1.0f, 1.0f), cube(1.5f), 0, 0, kInvalid},      // NaN is outside
      {point(nan, 1.0f, 1.0f), cube(1.5f), 0, 1, kwMakeVoxelId(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(space->computeVoxelId(c.lo, c.hi, c.minLevel, c.clamp), c.expected)
        << c.lo.x << " .. " << c.hi.x << " min level " << c.minLevel << " clamp " << c.clamp;
  }
  // A reference id counts reference units 1 wide, not level-0 cells 2 wide, so x 7.9 gives 7 where
  // the level-0 cell would be 3. Clamping 9 to the face at 8 gives 8.
  EXPECT_EQ(space->getReferenceId(point(7.9f, 0.2f, 3.5f), 0), kwMakeVoxelId(7, 0, 3, 0));
  EXPECT_EQ(space->getReferenceId(point(9.0f, 0.2f, 3.5f), 0), kInvalid);
  EXPECT_EQ(space->getReferenceId(point(9.0f, 0.2f, 3.5f), 1), kwMakeVoxelId(8, 0, 3, 0));
}

TEST_F(VoxelSpace, ItemsMoveBetweenCellListsAndLeaveThemIntact) {
  int a = 0, b = 0, c = 0;
  const uint32_t cell = kwMakeVoxelId(0, 0, 0, 0);
  // Three equal boxes land in the same cell, which gives a list with a head, a middle and a tail
  // to take apart below.
  kwVoxelItem* ia = space->insertItem(&a, cube(0.5f), cube(1.5f), 0);
  kwVoxelItem* ib = space->insertItem(&b, cube(0.5f), cube(1.5f), 0);
  kwVoxelItem* ic = space->insertItem(&c, cube(0.5f), cube(1.5f), 0);
  ASSERT_TRUE(ia && ib && ic);
  // Newest first.
  EXPECT_EQ(space->getFirstItem(cell), ic);
  EXPECT_EQ(ic->_next, ib);
  EXPECT_EQ(ib->_next, ia);
  EXPECT_EQ(ia->_previous, ib);

  // After this call ic no longer belongs to the test and must not be read.
  space->removeItem(ic);  // the head: its next becomes the head
  EXPECT_EQ(space->getFirstItem(cell), ib);
  EXPECT_EQ(ib->_previous, nullptr);

  space->updateItem(ia, cube(3.5f), cube(4.5f), 0);  // the tail moves to another cell
  EXPECT_EQ(ia->_voxelId, kwMakeVoxelId(1, 1, 1, 1));
  EXPECT_EQ(space->getFirstItem(ia->_voxelId), ia);
  EXPECT_EQ(ib->_next, nullptr);

  // When no level holds the new box, the item is unlinked but stays allocated. Clearing both links
  // matters, as the next update puts the item into a list again.
  space->updateItem(ib, cube(1.0f), cube(7.0f), 0);  // to no cell at all
  EXPECT_EQ(ib->_voxelId, kInvalid);
  EXPECT_EQ(space->getFirstItem(cell), nullptr);      // the only item left: the cell is empty
  EXPECT_EQ(ib->_previous, nullptr);
  EXPECT_EQ(ib->_next, nullptr);
  space->updateItem(ib, cube(0.5f), cube(1.5f), 0);  // and back
  EXPECT_EQ(space->getFirstItem(cell), ib);

  // Null items are ignored by both calls, so callers may pass on the result of a failed insert.
  space->updateItem(nullptr, cube(0.5f), cube(1.5f), 0);
  space->removeItem(nullptr);
  space->clearItems();
  EXPECT_EQ(space->getFirstItem(cell), nullptr);
  EXPECT_EQ(space->getFirstItem(kwMakeVoxelId(1, 1, 1, 1)), nullptr);
  // clearItems empties the cells and also returns the items to their pool, so ia and ib are stale
  // from here on.
  EXPECT_EQ(space->_voxelItems->getAllocatedCount(), 0);
}

// The cell array is host memory behind a raw reference: an object file
// gives it as the index of one of its objects, with counts of its own. The
// space indexes, empties and frees only the array it allocated, and hides it
// while it is written.
TEST_F(VoxelSpace, OnlyTheCellArrayTheSpaceMadeIsUsedOrFreed) {
  int a = 0;
  // preWrite and postWrite go in pairs: the first takes the cell array out of the object, the
  // second puts the same array back, and the space is usable again afterwards.
  space->preWrite();
  EXPECT_EQ(space->_voxels, nullptr);
  space->postWrite();
  ASSERT_NE(space->_voxels, nullptr);
  ASSERT_NE(space->insertItem(&a, cube(0.5f), cube(1.5f), 0), nullptr);
  EXPECT_NE(space->getFirstItem(kwMakeVoxelId(0, 0, 0, 0)), nullptr);

  // What a damaged file's record gives.
  kwVoxelItem* foreign[4] = {reinterpret_cast<kwVoxelItem*>(&a), nullptr, nullptr, nullptr};
  // The replacement array has four entries, and its first one points at an int. Cell (3,3,3) of
  // level 0 has index 3 + 15 + 75 = 93, past those four but below the false count, and level 150
  // is below the false 200. Comparing with the stored counts alone would therefore let both
  // through.
  space->_voxels = foreign;
  space->_voxelCount = 1u << 30;
  space->_numLevels = 200;
  for (uint32_t id : {kwMakeVoxelId(0, 0, 0, 0), kwMakeVoxelId(3, 3, 3, 0), kwMakeVoxelId(0, 0, 0, 150)}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(space->getFirstItem(id), nullptr);
    EXPECT_FALSE(space->isValidVoxel(id));
  }
  EXPECT_EQ(space->computeVoxelId(cube(0.5f), cube(1.5f), 0, 1), kInvalid);
  EXPECT_TRUE(collect(kwVoxelSpace::AreaIterator(space, cube(0.0f), cube(8.0f))).empty());
  EXPECT_TRUE(collect(kwVoxelSpace::RayIterator(space, cube(0.1f), cube(7.9f))).empty());
  // Inserting still hands out an item, because the item pool was not replaced, but the item is
  // listed in no cell.
  kwVoxelItem* lone = space->insertItem(&a, cube(0.5f), cube(1.5f), 0);
  ASSERT_NE(lone, nullptr);
  EXPECT_EQ(lone->_voxelId, kInvalid);
  space->removeItem(lone);
  space->clearItems();
  space->freeVoxels();  // frees the space's own array, leaves the other alone
  EXPECT_EQ(foreign[0], reinterpret_cast<kwVoxelItem*>(&a));
  EXPECT_EQ(space->_voxels, nullptr);

  ASSERT_EQ(space->build(exampleParams()), 0);  // a new build starts clean
  ASSERT_NE(space->insertItem(&a, cube(0.5f), cube(1.5f), 0), nullptr);
  EXPECT_NE(space->getFirstItem(kwMakeVoxelId(0, 0, 0, 0)), nullptr);
}

TEST_F(VoxelSpace, AFixedItemPoolRunsOutAndAGrowingOneGrows) {
  ASSERT_EQ(space->build(exampleParams(2, false)), 0);
  int o = 0;
  EXPECT_NE(space->insertItem(&o, cube(1.0f), cube(1.0f), 0), nullptr);
  EXPECT_NE(space->insertItem(&o, cube(1.0f), cube(1.0f), 0), nullptr);
  EXPECT_EQ(space->insertItem(&o, cube(1.0f), cube(1.0f), 0), nullptr);
  // The failed third insert must leave the list as it was, with exactly two items.
  EXPECT_EQ(space->getFirstItem(kwMakeVoxelId(0, 0, 0, 0))->_next->_next, nullptr);  // nothing else changed

  ASSERT_EQ(space->build(exampleParams(2, true)), 0);  // rebuilding frees the old cells and items
  for (int i = 0; i < 5; ++i) EXPECT_NE(space->insertItem(&o, cube(1.0f), cube(1.0f), 0), nullptr);
  // The pool grows by its initial size, not by doubling: five items take it from 2 to 4 to 6.
  EXPECT_EQ(space->_voxelItems->getCapacity(), 6);
}

TEST_F(VoxelSpace, BuildRefusesLayoutsOutsideTheIdFormat) {
  Core::kwReportCapture capture;
  struct Case {
    const char* what;
    // Each edit spoils one member of a fresh, valid example, so a refusal has a single cause.
    void (*edit)(kwVoxelSpaceParams&);
  } cases[] = {
      {"nine levels", [](kwVoxelSpaceParams& p) { p._numLevels = 9; }},
      {"dimension 0", [](kwVoxelSpaceParams& p) { p._dimensions.y = 0; }},
      {"dimension 128", [](kwVoxelSpaceParams& p) { p._dimensions.z = 128; }},
      {"negative dimension", [](kwVoxelSpaceParams& p) { p._dimensions.x = -3; }},
      {"empty box", [](kwVoxelSpaceParams& p) { p._max.x = p._min.x; }},
      {"infinite box", [](kwVoxelSpaceParams& p) { p._max.y = std::numeric_limits<float>::infinity(); }},
  };
  for (const Case& c : cases) {
    kwVoxelSpaceParams p = exampleParams();
    c.edit(p);
    // Clearing before each build makes the count below belong to this case alone: one error report
    // per refusal.
    capture.clear();
    EXPECT_EQ(space->build(p), 1) << c.what;
    EXPECT_EQ(capture.count(Core::kError), 1) << c.what;
    // The space is left empty and safe to use.
    EXPECT_EQ(space->_voxels, nullptr);
    // A refused build also drops the layout that was there before, so an insert gives no item at
    // all, not even an unlisted one.
    EXPECT_EQ(space->insertItem(nullptr, cube(1.0f), cube(1.0f), 0), nullptr);
    EXPECT_TRUE(kwVoxelSpace::AreaIterator(space, cube(0.0f), cube(8.0f)).atEnd());
  }
  // The largest layout builds: 127 per axis, 8 levels.
  kwVoxelSpaceParams big = exampleParams();
  // With 127 cells the maximum face is at 254 reference units, which gives 128 cells at level 0.
  // At level 7 cells are 256 units wide and the grid starts 127 below, so x gets floor(381 / 256)
  // + 1 = 2 cells and y, with its face at 2, gets floor(129 / 256) + 1 = 1.
  big._dimensions = Math::kwVec4i(127, 1, 127, 0);
  big._numLevels = 8;
  EXPECT_EQ(space->build(big), 0);
  EXPECT_EQ(space->_levelDimensions[0], Math::kwVec4i(128, 2, 128, 0));
  EXPECT_EQ(space->_levelDimensions[7], Math::kwVec4i(2, 1, 2, 0));
  EXPECT_TRUE(space->isValidVoxel(kwMakeVoxelId(127, 1, 127, 0)));
  EXPECT_FALSE(space->isValidVoxel(kwMakeVoxelId(128, 0, 0, 0)));
}

TEST_F(VoxelSpace, AreaQueryOverTheWholeBoxVisitsEveryCellOnceCoarsestFirst) {
  fillEveryCell();
  // The corners lie outside the box and are clamped to 0 and 8, which touches the first and the
  // last cell on each axis.
  const std::vector<uint32_t> met = cells(kwVoxelSpace::AreaIterator(space, cube(-1.0f), cube(9.0f)));
  ASSERT_EQ(met.size(), 160u);
  EXPECT_EQ(std::set<uint32_t>(met.begin(), met.end()).size(), 160u);
  for (size_t i = 1; i < met.size(); ++i) EXPECT_GE(Utils::kwVoxelIdLevel(met[i - 1]), Utils::kwVoxelIdLevel(met[i]));
  EXPECT_EQ(met.front(), kwMakeVoxelId(0, 0, 0, 2));
  EXPECT_EQ(met[1], kwMakeVoxelId(1, 0, 0, 2));  // x first, then y, then z
  EXPECT_EQ(met[2], kwMakeVoxelId(0, 1, 0, 2));

  // Equal corners: nothing at all.
  EXPECT_TRUE(kwVoxelSpace::AreaIterator(space, cube(3.0f), cube(3.0f)).atEnd());
  EXPECT_TRUE(kwVoxelSpace::AreaIterator(space, cube(12.0f), cube(15.0f)).atEnd());  // both clamp to the max corner
}

TEST_F(VoxelSpace, AreaQueriesReturnEveryOverlappingItem) {
  ASSERT_EQ(space->build(exampleParams(512, true)), 0);
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> at(-1.0f, 9.0f), size(0.0f, 2.5f);
  struct Box {
    kwVec4f lo, hi;
  };
  // The vector gets its full size here and must not grow later, since each item keeps the address
  // of its box as its object.
  std::vector<Box> boxes(300);
  for (Box& b : boxes) {
    b.lo = point(at(rng), at(rng), at(rng));
    b.hi = b.lo + point(size(rng), size(rng), size(rng));
    kwVoxelItem* item = space->insertItem(&b, b.lo, b.hi, 0);
    ASSERT_NE(item, nullptr);
    // A hi below lo makes the first comparison in overlaps false for this box.
    if (item->_voxelId == kInvalid) b.hi = b.lo - cube(100.0f);  // listed nowhere: never expected
  }
  // Boxes are clamped before comparing, as they are when cells are chosen. A box from 8.5 to 8.9
  // counts as lying on the face at 8, so a query that reaches 8 must return it.
  auto overlaps = [&](const Box& b, const kwVec4f& lo, const kwVec4f& hi) {
    const kwVec4f a = space->clampToBounds(b.lo), z = space->clampToBounds(b.hi);
    return b.hi.x >= b.lo.x && a.x <= hi.x && z.x >= lo.x && a.y <= hi.y && z.y >= lo.y && a.z <= hi.z && z.z >= lo.z;
  };
  for (int q = 0; q < 200; ++q) {
    const kwVec4f lo = point(at(rng), at(rng), at(rng));
    const kwVec4f hi = lo + point(size(rng) * 2.0f, size(rng) * 2.0f, size(rng) * 2.0f);
    const std::vector<void*> found = collect(kwVoxelSpace::AreaIterator(space, lo, hi));
    const std::set<void*> unique(found.begin(), found.end());
    EXPECT_EQ(unique.size(), found.size()) << "query " << q << " met an item twice";
    const kwVec4f clo = space->clampToBounds(lo), chi = space->clampToBounds(hi);
    // A query whose clamped corners coincide returns nothing by rule, even if boxes lie at that
    // point, so it is left out of the comparison.
    if (std::fabs(chi.x - clo.x) <= 5e-7f && std::fabs(chi.y - clo.y) <= 5e-7f && std::fabs(chi.z - clo.z) <= 5e-7f) continue;
    for (const Box& b : boxes) {
      // The check runs one way only. The iterator works by cells and may also return items near
      // the query that do not overlap it; a missing overlap is the failure.
      if (overlaps(b, clo, chi)) {
        EXPECT_TRUE(unique.count(const_cast<Box*>(&b))) << "query " << q;
      }
    }
  }
}

TEST_F(VoxelSpace, RaysThatMissOrStartInsideBeginWhereTheyShould) {
  fillEveryCell();
  // A segment that misses the box, and one that stops short of it.
  EXPECT_TRUE(kwVoxelSpace::RayIterator(space, point(-1.0f, 10.0f, 0.0f), point(10.0f, 10.0f, 0.0f)).atEnd());
  // The line through these points would enter the box at x 0, but the segment ends at -3, so its
  // length counts when deciding whether it enters.
  EXPECT_TRUE(kwVoxelSpace::RayIterator(space, point(-5.0f, 1.0f, 1.0f), point(-3.0f, 1.0f, 1.0f)).atEnd());

  // Starting inside: each level begins at the start point's cell.
  const std::vector<uint32_t> met = cells(kwVoxelSpace::RayIterator(space, point(4.5f, 4.5f, 1.0f), point(8.0f, 4.5f, 1.0f)));
  ASSERT_FALSE(met.empty());
  EXPECT_EQ(met.front(), kwMakeVoxelId(0, 0, 0, 2));  // level 2 cells span -3 .. 5
  EXPECT_NE(std::find(met.begin(), met.end(), kwMakeVoxelId(2, 2, 0, 0)), met.end());
  // Along +x with y and z 0: only x changes, each level to its grid's edge.
  std::map<uint32_t, std::vector<uint32_t>> xs;
  for (uint32_t id : met) {
    const uint32_t level = Utils::kwVoxelIdLevel(id);
    // A point used as both corners gives its own cell at the requested level.
    const uint32_t startCell = space->computeVoxelId(point(4.5f, 4.5f, 1.0f), point(4.5f, 4.5f, 1.0f), static_cast<int>(level), 1);
    EXPECT_EQ(Utils::kwVoxelIdY(id), Utils::kwVoxelIdY(startCell));
    EXPECT_EQ(Utils::kwVoxelIdZ(id), Utils::kwVoxelIdZ(startCell));
    xs[level].push_back(Utils::kwVoxelIdX(id));
  }
  // The start x of 4.5 gives floor(7.5 / 8) = 0 at level 2, floor(5.5 / 4) = 1 at level 1 and
  // floor(4.5 / 2) = 2 at level 0. From there each walk runs to the last cell of its level.
  EXPECT_EQ(xs[2], (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(xs[1], (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(xs[0], (std::vector<uint32_t>{2, 3, 4}));
}

// The cell of a world point at a level, by floor (also below the box).
int cellOf(const kwVoxelSpace& space, const kwVec4f& p, int axis, uint32_t level) {
  const kwVec4f r = space.worldToReference(p);
  const float v = axis == 0 ? r.x : (axis == 1 ? r.y : r.z);
  // Shifting by 2^level - 1 moves the start of the level's grid to 0, and dividing by the cell
  // width gives the index. floor is needed below the grid: -0.5 at level 0 gives -1, where a plain
  // cast would give 0 and look like a valid cell.
  return static_cast<int>(std::floor((v + static_cast<float>((1 << level) - 1)) / static_cast<float>(1 << (level + 1))));
}

TEST_F(VoxelSpace, RaysMeetTheCellsTheyCrossInParameterOrder) {
  fillEveryCell();
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> at(-3.0f, 11.0f);
  int walked = 0;
  for (int q = 0; q < 200; ++q) {
    const kwVec4f start = point(at(rng), at(rng), at(rng));
    const kwVec4f end = point(at(rng), at(rng), at(rng));
    kwVoxelSpace::RayIterator it(space, start, end);
    kwVec4f entry;
    // clipSegment decides independently whether the segment touches the box, and the iterator has
    // to agree. entry is used only when it returns true.
    if (!space->clipSegment(start, end, &entry)) {
      EXPECT_TRUE(it.atEnd());
      continue;
    }
    ++walked;
    const std::vector<uint32_t> met = cells(it);
    const kwVec4f d = end - entry;
    const float len = std::sqrt(d.dot3(d));
    // When the segment ends almost where it enters, its direction is mostly rounding error, so the
    // geometric checks are skipped.
    if (len < 1e-3f) continue;
    // With a unit direction the parameter t is the distance from the entry point.
    const kwVec4f n = d * (1.0f / len);

    std::map<uint32_t, std::vector<uint32_t>> byLevel;
    for (size_t i = 0; i < met.size(); ++i) {
      if (i > 0) {
        EXPECT_GE(Utils::kwVoxelIdLevel(met[i - 1]), Utils::kwVoxelIdLevel(met[i])) << "coarsest level first";
      }
      byLevel[Utils::kwVoxelIdLevel(met[i])].push_back(met[i]);
    }
    for (uint32_t level = 0; level < 3; ++level) {
      const std::vector<uint32_t>& walk = byLevel[level];
      // As each cell holds an item, a level without any cell met means that the walk went wrong,
      // not that the cells were empty.
      ASSERT_FALSE(walk.empty()) << "query " << q << " level " << level;
      // Neighbours by one face, and entered at growing parameters.
      float lastEntry = -1e-3f;
      for (size_t i = 0; i < walk.size(); ++i) {
        kwVec4f lo, hi;
        space->getVoxelBounds(walk[i], &lo, &hi);
        // The ray is inside the cell where its spans between the two faces of each axis overlap:
        // tIn is the latest entry, tOut the earliest exit. From x 4.5 along +x, a cell from 4 to 6
        // gives -0.5 and 1.5.
        float tIn = -1e30f, tOut = 1e30f;
        for (int axis = 0; axis < 3; ++axis) {
          const float s = axis == 0 ? entry.x : (axis == 1 ? entry.y : entry.z);
          const float dir = axis == 0 ? n.x : (axis == 1 ? n.y : n.z);
          const float a = axis == 0 ? lo.x : (axis == 1 ? lo.y : lo.z);
          const float b = axis == 0 ? hi.x : (axis == 1 ? hi.y : hi.z);
          // A ray almost parallel to these faces would divide by nearly zero, so the axis sets no
          // limit.
          if (std::fabs(dir) < 1e-7f) continue;
          const float t1 = (a - s) / dir, t2 = (b - s) / dir;
          // With a negative direction the upper face is met first, hence the min and max of the
          // two.
          tIn = std::max(tIn, std::min(t1, t2));
          tOut = std::min(tOut, std::max(t1, t2));
        }
        EXPECT_LE(tIn, tOut + 1e-3f) << "query " << q << ": the ray does not cross cell " << std::hex << walk[i];
        // The first cell contains the entry point and so has a negative tIn, which is raised to 0
        // before the order is compared.
        EXPECT_GE(std::max(tIn, 0.0f), lastEntry - 1e-3f) << "query " << q << ": cell " << std::hex << walk[i] << " out of order";
        lastEntry = std::max(tIn, 0.0f);
        if (i > 0) {
          const uint32_t a = walk[i - 1], b = walk[i];
          // Each comparison adds 1 for an axis whose index changed, so a diagonal step would give
          // 2 or 3 and a repeated cell 0.
          const int moved = (Utils::kwVoxelIdX(a) != Utils::kwVoxelIdX(b)) + (Utils::kwVoxelIdY(a) != Utils::kwVoxelIdY(b)) +
                            (Utils::kwVoxelIdZ(a) != Utils::kwVoxelIdZ(b));
          EXPECT_EQ(moved, 1) << "query " << q;
        }
      }
      // Every cell that sampled points of the ray fall in (inside the grid) is met.
      const Math::kwVec4i& dim = space->_levelDimensions[level];
      const std::set<uint32_t> metSet(walk.begin(), walk.end());
      // The samples run past the segment's end on purpose: the end decides whether the box is
      // reached, but the walk goes on to the edge of the grid. From inside the box that edge is at
      // most 13 away on an axis, about 22.5 diagonally, so 40 is enough.
      for (float t = 0.0f; t < 40.0f; t += 0.01f) {
        const kwVec4f p = entry + n * t;
        const int c[3] = {cellOf(*space, p, 0, level), cellOf(*space, p, 1, level), cellOf(*space, p, 2, level)};
        // A straight ray that has left the grid cannot come back into it, so sampling can stop
        // here.
        if (c[0] < 0 || c[1] < 0 || c[2] < 0 || c[0] >= dim.x || c[1] >= dim.y || c[2] >= dim.z) break;
        EXPECT_TRUE(metSet.count(kwMakeVoxelId(c[0], c[1], c[2], level))) << "query " << q << " t " << t;
      }
    }
  }
  // Guards the test itself: if nearly all random segments missed the box, the checks above would
  // pass without having tested much.
  EXPECT_GT(walked, 40);
}

}  // namespace
