/*
 * Checks the spatial index of QuerySystem together with its name and tag lookups. The fixture
 * prepares a small index but leaves it uninitialized, so each test can adjust the parameters
 * before calling initialize. box() gives an entity its world bounds and enters it into the index;
 * the area, radius and ray queries then return lists, which names() turns into sorted names and
 * releases. Further tests cover ties, a full item pool, debug wireframes and a system that was
 * never made active.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "framework/entity/tags/entity_tag.h"
#include "framework/systems_level/query_system.h"
#include "game/render_layer/graphics_render_layer.h"
#include "render/context/render_context.h"
#include "tests/framework/level/game_tree_fixture.h"

namespace {

// The fourth component is 0; the box corners in these tests use just x, y and z.
Math::kwVec4f v4(float x, float y, float z) { return Math::kwVec4f(x, y, z, 0.0f); }

class QuerySystemTest : public GameTreeTest {
 protected:
  void SetUp() override {
    GameTreeTest::SetUp();
    installGraphicsRenderLayer();
    GameSystem::_trace = nullptr;
    // initialize is left to the tests, since the parameters below have to be final before it runs.
    query = QuerySystem::instantiateFromPool(nullptr);
    query->_params._min = Math::kwVec3f(-100.0f, -100.0f, -100.0f);
    query->_params._max = Math::kwVec3f(100.0f, 100.0f, 100.0f);
    query->_params._dimensions = Math::kwVec4i(8, 8, 8, 0);
    query->_params._numLevels = 4;
    // Three items without growth let the pool test run out at the fourth entity. Tests that need
    // more boxes raise this to 16 first.
    query->_params._voxelItemPoolSize = 3;
    query->_params._allowVoxelItemPoolResize = false;
  }
  void TearDown() override {
    // The index is torn down before the entities it refers to are released.
    if (query != nullptr) query->deinitialize();
    Core::kwObjectRelease(query);
    for (Entity* e : entities) Core::kwObjectRelease(e);
    for (Math::kwRay* r : rays) Core::kwObjectRelease(r);
    // The switch is static and would otherwise stay on for the tests that follow.
    QuerySystem::setShowWireframes(false);
    GameTreeTest::TearDown();
  }
  // An entity at the point whose world box is the point +- half (no box for
  // a negative half), entered into the index.
  Entity* box(const char* name, const Math::kwVec3f& at, float half) {
    Entity* e = entity(name);
    // Kept in creation order, so entities[0] is the first box a test made; TearDown releases them.
    entities.push_back(e);
    e->setPosition(at, TES_WORLD);
    if (half >= 0.0f) {
      e->_bounds = EntityBounds::instantiateFromPool(nullptr);
      e->_bounds->_worldBounds->_min = Math::kwVec3f(at.x - half, at.y - half, at.z - half);
      e->_bounds->_worldBounds->_max = Math::kwVec3f(at.x + half, at.y + half, at.z + half);
    }
    // A negative half gives an inverted box: at (1, 0, 0) with half -1 the corners are (2, 1, 1)
    // and (0, -1, -1). The result is ignored here and is null when the pool has no item left.
    query->updateEntity(e, v4(at.x - half, at.y - half, at.z - half), v4(at.x + half, at.y + half, at.z + half));
    return e;
  }
  // Takes over the caller's reference and releases the list, so a list must not be used after
  // being passed in. A null list gives an empty result. Sorting makes the comparison independent
  // of the order in which the index is walked.
  static std::vector<std::string> names(EntityList* list) {
    std::vector<std::string> out;
    for (int i = 0; list != nullptr && i < list->getCount(); ++i) out.push_back(list->getAt(i)->_name.c_str());
    std::sort(out.begin(), out.end());
    Core::kwObjectRelease(list);
    return out;
  }
  // A ray from one point to the other, released with the fixture.
  const Math::kwRay& ray(const Math::kwVec3f& from, const Math::kwVec3f& to) {
    Math::kwRay* r = Math::kwRay::instantiateFromPool(nullptr);
    r->make(from, to);
    // Keeping the ray here keeps the returned reference valid until TearDown.
    rays.push_back(r);
    return *r;
  }
  // Turns "nothing found" into a readable word, so a failed comparison prints a name instead of a
  // null pointer.
  static const char* nameOf(Entity* e) { return e != nullptr ? e->_name.c_str() : "none"; }

  QuerySystem* query = nullptr;
  std::vector<Entity*> entities;
  std::vector<Math::kwRay*> rays;
};

using Names = std::vector<std::string>;

TEST_F(QuerySystemTest, SpatialQueriesFindTheBoxesTheyMeet) {
  // Five entities follow, and the fixture's three items would leave two of them out of the index.
  query->_params._voxelItemPoolSize = 16;
  query->initialize(true);
  ASSERT_TRUE(query->isActive());
  box("a", Math::kwVec3f(0.0f, 0.0f, 0.0f), 1.0f);
  box("b", Math::kwVec3f(10.0f, 0.0f, 0.0f), 1.0f);
  box("c", Math::kwVec3f(12.0f, 0.0f, 0.0f), 1.0f);
  box("far", Math::kwVec3f(-60.0f, 50.0f, 0.0f), 2.0f);
  box("boxless", Math::kwVec3f(1.0f, 0.0f, 0.0f), -1.0f);

  // a spans -1 to 1, b 9 to 11 and c 11 to 13 along x. The area ends at 10.5, so it cuts into b
  // and stops short of c.
  EXPECT_EQ(names(query->byArea(v4(-2, -2, -2), v4(10.5f, 2, 2))), (Names{"a", "b"}));
  EXPECT_EQ(names(query->byArea(v4(-2, -2, -2), v4(11, 2, 2))), (Names{"a", "b", "c"}));  // closed: c touches at 11
  // Covers the whole index and still leaves out "boxless", which has no bounds to test against.
  EXPECT_EQ(names(query->byArea(v4(-100, -100, -100), v4(100, 100, 100))), (Names{"a", "b", "c", "far"}));
  EXPECT_EQ(names(query->byArea(v4(20, 20, 20), v4(30, 30, 30))), Names{});
  // The point lies inside a, but an area without extent finds nothing.
  EXPECT_EQ(names(query->byArea(v4(0, 0, 0), v4(0, 0, 0))), Names{});  // coinciding corners
  // 11 is where b and c touch, so a small sphere there meets both; with radius 0 the same point
  // finds neither.
  EXPECT_EQ(names(query->byRadius(Math::kwVec3f(11.0f, 0.0f, 0.0f), 0.5f)), (Names{"b", "c"}));
  EXPECT_EQ(names(query->byRadius(Math::kwVec3f(11.0f, 0.0f, 0.0f), 0.0f)), Names{});  // radius 0
  EXPECT_EQ(names(query->byRadius(entities[0], 3.0f)), (Names{"a"}));  // finds itself
  EXPECT_EQ(query->byRadius(static_cast<Entity*>(nullptr), 3.0f), nullptr);
  // The ray is a segment: it passes through a and ends at 10.5 inside b, before c begins at 11.
  EXPECT_EQ(names(query->byRay(ray(Math::kwVec3f(-20.0f, 0.0f, 0.0f), Math::kwVec3f(10.5f, 0.0f, 0.0f)))),
            (Names{"a", "b"}));
  EXPECT_EQ(names(query->byRay(ray(Math::kwVec3f(-20.0f, 5.0f, 0.0f), Math::kwVec3f(20.0f, 5.0f, 0.0f)))), Names{});

  // Distances from the centre at x = 6 are 4 to b and 6 to both a and c.
  EXPECT_STREQ(nameOf(query->closestByArea(v4(-2, -2, -2), v4(14, 2, 2))), "b");  // centre (6, 0, 0)
  EXPECT_STREQ(nameOf(query->closestByRadius(Math::kwVec3f(11.5f, 0.0f, 0.0f), 2.0f)), "c");
  // The search starts at b's own position and does not leave b out, so b wins with distance 0.
  EXPECT_STREQ(nameOf(query->closestByRadius(entities[1], 5.0f)), "b");
  EXPECT_EQ(query->closestByRadius(static_cast<Entity*>(nullptr), 5.0f), nullptr);
  // Coming from x = 30 the ray enters c at 13, after 17 units, and reaches b at 11, after 19.
  EXPECT_STREQ(nameOf(query->closestByRay(ray(Math::kwVec3f(30.0f, 0.0f, 0.0f), Math::kwVec3f(-30.0f, 0.0f, 0.0f)))),
               "c");
  EXPECT_STREQ(nameOf(query->closestByRay(ray(Math::kwVec3f(10.0f, 0.0f, 0.0f), Math::kwVec3f(-30.0f, 0.0f, 0.0f)))),
               "b");  // the origin inside b: distance 0
  EXPECT_EQ(query->closestByArea(v4(20, 20, 20), v4(30, 30, 30)), nullptr);
}

// left and right are both 2 away from the centre and middle is 3 away. The test does not assume
// which of the two is visited first: it reads the order from byArea and expects closestByArea to
// keep that same entity.
TEST_F(QuerySystemTest, ClosestByAreaKeepsTheFirstOfEqualDistances) {
  query->_params._voxelItemPoolSize = 16;
  query->initialize(true);
  box("left", Math::kwVec3f(-2.0f, 0.0f, 0.0f), 1.0f);
  box("right", Math::kwVec3f(2.0f, 0.0f, 0.0f), 1.0f);
  box("middle", Math::kwVec3f(0.0f, 3.0f, 0.0f), 1.0f);
  Entity* first = nullptr;
  EntityList* walk = query->byArea(v4(-4, -4, -4), v4(4, 4, 4));
  for (int i = 0; i < walk->getCount() && first == nullptr; ++i) {
    if (walk->getAt(i) != entities[2]) first = walk->getAt(i);  // the first of the two at distance 2
  }
  // first stays usable after this because the fixture holds its own reference to the entity.
  Core::kwObjectRelease(walk);
  EXPECT_EQ(query->closestByArea(v4(-4, -4, -4), v4(4, 4, 4)), first);
}

TEST_F(QuerySystemTest, AnExhaustedItemPoolParksEntitiesUntilAnItemIsFree) {
  query->initialize(true);  // three items, no growth
  Entity* a = box("a", Math::kwVec3f(0.0f, 0.0f, 0.0f), 1.0f);
  box("b", Math::kwVec3f(5.0f, 0.0f, 0.0f), 1.0f);
  box("c", Math::kwVec3f(10.0f, 0.0f, 0.0f), 1.0f);
  Entity* d = box("d", Math::kwVec3f(15.0f, 0.0f, 0.0f), 1.0f);
  EXPECT_EQ(query->_entityToVoxelItemTable->_hashItemCount, 3);
  ASSERT_EQ(query->_otherEntities->getCount(), 1);
  // The fourth entity got no item and waits in _otherEntities instead.
  EXPECT_EQ(query->_otherEntities->getAt(0), d);
  EXPECT_EQ(query->updateEntity(d, v4(14, -1, -1), v4(16, 1, 1)), nullptr);
  EXPECT_EQ(query->_otherEntities->getCount(), 1);  // listed once
  EXPECT_EQ(names(query->byRadius(Math::kwVec3f(15.0f, 0.0f, 0.0f), 2.0f)), Names{});  // not indexed

  // Removing a frees its item but does not index d by itself: the table drops to 2, and d enters
  // with its next updateEntity.
  query->removeEntity(a);
  EXPECT_EQ(query->_entityToVoxelItemTable->_hashItemCount, 2);
  EXPECT_NE(query->updateEntity(d, v4(14, -1, -1), v4(16, 1, 1)), nullptr);
  EXPECT_EQ(query->_otherEntities->getCount(), 0);
  EXPECT_EQ(names(query->byRadius(Math::kwVec3f(15.0f, 0.0f, 0.0f), 2.0f)), (Names{"d"}));

  // Moving keeps one entry; the index follows the box.
  Utils::kwVoxelItem* item = query->updateEntity(d, v4(-51, -1, -1), v4(-49, 1, 1));
  // The same entity keeps its item, so the count stays at 3 for b, c and d.
  EXPECT_EQ(query->updateEntity(d, v4(-51, -1, -1), v4(-49, 1, 1)), item);
  EXPECT_EQ(query->_entityToVoxelItemTable->_hashItemCount, 3);

  query->clear();
  EXPECT_TRUE(query->isActive());
  EXPECT_EQ(query->_entityToVoxelItemTable->_hashItemCount, 0);
  EXPECT_EQ(names(query->byArea(v4(-100, -100, -100), v4(100, 100, 100))), Names{});
  // TearDown calls deinitialize again after this, so a repeated call has to be harmless.
  query->deinitialize();
  query->removeEntity(d);  // after the teardown: found nowhere, nothing happens
  EXPECT_EQ(query->_entityToVoxelItemTable->_hashItemCount, 0);
}

TEST_F(QuerySystemTest, WireframesQueueEachVoxelAndEntityBox) {
  query->initialize(true);
  box("a", Math::kwVec3f(0.0f, 0.0f, 0.0f), 1.0f);
  Render::kwDebugGeometryManager* debug = Render::kwRenderContext::getInstance()->getDebugGeometryManager();
  ASSERT_NE(debug, nullptr);
  if (!debug->isActive()) debug->activate(nullptr, nullptr);
  Render::kwDebugPrimitiveList* boxes = debug->getPrimitiveList(1);
  // The list may already hold boxes, so the checks count from here and index the new ones relative
  // to it.
  const int before = boxes->getCount();
  query->update(0.1f, LES_Run);
  EXPECT_EQ(boxes->getCount(), before);  // off by default
  QuerySystem::setShowWireframes(true);
  query->update(0.1f, LES_Run);
  // One entity in one voxel gives two boxes, the voxel's first and the entity's after it.
  ASSERT_EQ(boxes->getCount(), before + 2);
  // Twelve edges each: the voxel's box in red, the entity's in green.
  const Render::kwDebugPrimitive* voxel = boxes->getAt(before);
  const Render::kwDebugPrimitive* own = boxes->getAt(before + 1);
  // Each edge stores its two end points, so twelve edges make 24 positions.
  ASSERT_EQ(voxel->_positions.getCount(), 24);
  ASSERT_EQ(own->_positions.getCount(), 24);
  // Red sits in the lowest byte and alpha in the highest, so 0xFF0000FF is opaque red.
  EXPECT_EQ(voxel->_colors[0], 0xFF0000FFu);
  // The voxel's box starts at or below the entity's minimum of -1 on x.
  EXPECT_LE(voxel->_positions[0].x, -1.0f);
  EXPECT_EQ(own->_colors[0], 0xFF00FF00u);
  EXPECT_EQ(own->_positions[0], Math::kwVec3f(-1.0f, -1.0f, -1.0f));
  // Position 4 is the first end of the third edge, at the corner diagonally across the bottom z
  // face.
  EXPECT_EQ(own->_positions[4], Math::kwVec3f(1.0f, 1.0f, -1.0f));
}

// The spatial queries depend on the voxel index while tag and name lookups do not, so the latter
// still answer on an inactive system.
TEST_F(QuerySystemTest, AnInactiveSystemFindsNothingButTagsStillWork) {
  Level* level = game->createLevel("Tagged");  // voxels off: inactive
  QuerySystem* inactive = level->_query;
  ASSERT_NE(inactive, nullptr);
  EXPECT_FALSE(inactive->isActive());
  Entity* e = entity("tagged");
  EntityTag* tag = EntityTag::instantiateFromPool(nullptr);
  tag->_stringVal = Core::kwStringRef("Enemy");
  Core::kwHandle handle;
  handle.assignObject(tag);
  e->_propertiesComponent->_entityTag = handle;
  ASSERT_EQ(level->getDefaultSubLevel()->addEntity(e), 0);
  EXPECT_EQ(inactive->updateEntity(e, v4(-1, -1, -1), v4(1, 1, 1)), nullptr);

  // names() gives the same empty result for a null list and an empty one, so this check accepts
  // either.
  EXPECT_EQ(names(inactive->byArea(v4(-10, -10, -10), v4(10, 10, 10))), Names{});
  EXPECT_EQ(names(inactive->byRadius(Math::kwVec3f(0.0f, 0.0f, 0.0f), 5.0f)), Names{});
  EXPECT_EQ(names(inactive->byRay(ray(Math::kwVec3f(-5.0f, 0.0f, 0.0f), Math::kwVec3f(5.0f, 0.0f, 0.0f)))), Names{});
  EXPECT_EQ(inactive->closestByArea(v4(-10, -10, -10), v4(10, 10, 10)), nullptr);
  EXPECT_EQ(inactive->closestByRadius(Math::kwVec3f(0.0f, 0.0f, 0.0f), 5.0f), nullptr);
  EXPECT_EQ(inactive->closestByRay(ray(Math::kwVec3f(-5.0f, 0.0f, 0.0f), Math::kwVec3f(5.0f, 0.0f, 0.0f))), nullptr);

  EXPECT_EQ(inactive->firstByTag("Enemy"), e);
  EXPECT_EQ(inactive->byName("tagged"), e);
  // The tag list is the caller's to release, whoever built it.
  EntityList* tagged = inactive->byTag("Enemy");
  // Read while the caller still holds the list. After names() has released it, a second request
  // must show the same count; a reference left behind by either side would change it.
  const uint32_t countBefore = tagged->getRefCount();
  EXPECT_EQ(names(tagged), (Names{"tagged"}));
  EntityList* again = inactive->byTag("Enemy");
  EXPECT_EQ(again->getRefCount(), countBefore);
  Core::kwObjectRelease(again);
  EXPECT_EQ(names(inactive->byTag("Nobody")), Names{});
  // The entity was not made through box(), so the fixture does not release it.
  Core::kwObjectRelease(e);
  Core::kwObjectRelease(tag);
}

}  // namespace
