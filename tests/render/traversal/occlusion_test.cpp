#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/traversal/box_culling.h"
#include "tests/render/traversal/traversal_fixture.h"
#include "tests/support/report_capture.h"

namespace Sg {
namespace {

using Math::kwVec3f;
using Math::kwVec4f;

// A view from the origin bounded by |x| <= 10 and |y| <= 10, depth -z.
void setView(kwOcclusionData& d) {
  d._viewInfo[kOcclusionViewPlanes + 0] = kwVec4f(1, 0, 0, 10);
  d._viewInfo[kOcclusionViewPlanes + 1] = kwVec4f(-1, 0, 0, 10);
  d._viewInfo[kOcclusionViewPlanes + 2] = kwVec4f(0, 1, 0, 10);
  d._viewInfo[kOcclusionViewPlanes + 3] = kwVec4f(0, -1, 0, 10);
  d._viewInfo[kOcclusionViewpoint] = kwVec4f(0, 0, 0, 1);
  d._viewInfo[kOcclusionDepthPlane] = kwVec4f(0, 0, -1, 0);
}

// Plane 1 has every point in front; with the whole depth range.
void openLeaf(kwOcclusionData& d) {
  d._planes[1] = kwVec4f(0, 0, 0, 1);
  d._planeMinZ[1] = -1e30f;
  d._planeMaxZ[1] = 1e30f;
}

// An empty tree: the root a leaf that hides nothing.
void makeEmpty(kwOcclusionData& d) {
  setView(d);
  openLeaf(d);
  d._numPlanes = 2;
  d._numNodes = 0;
  d._rootNode = -1;
  d._enabled = true;
}

// A wall at depth 10 covering |x|, |y| <= 5: four nodes cut the wall's
// column out of the space, the leaf under them hides what lies behind
// the wall (plane 6: z + 10 >= 0 in front).
void makeWall(kwOcclusionData& d) {
  setView(d);
  openLeaf(d);
  const kwVec4f cuts[4] = {{-1, 0, 0, 5}, {1, 0, 0, 5}, {0, -1, 0, 5}, {0, 1, 0, 5}};
  for (int i = 0; i < 4; ++i) {
    d._planes[2 + i] = cuts[i];
    d._nodes[i] = {static_cast<int16_t>(2 + i), static_cast<int16_t>(i < 3 ? i + 1 : -6), -1};
    d._nodeMinZ[i] = -1e30f;
    d._nodeMaxZ[i] = 1e30f;
  }
  d._planes[6] = kwVec4f(0, 0, 1, 10);
  d._planeMinZ[6] = d._planeMaxZ[6] = 10.0f;
  d._numPlanes = 7;
  d._numNodes = 4;
  d._rootNode = 0;
  d._enabled = true;
}

class Occlusion : public Gfx::GfxTest {
 protected:
  kwOcclusionData* data() {
    auto* d = static_cast<kwOcclusionData*>(kwOcclusionData::getClassMetaSafe()->createInstance(nullptr));
    made.push_back(d);
    return d;
  }
  void TearDown() override {
    for (auto* d : made) d->release();
    Gfx::GfxTest::TearDown();
  }
  std::vector<kwOcclusionData*> made;
};

// A quad facing the viewer at depth z, centre (x, y), half size h.
int quadAt(const kwOcclusionData& d, float x, float y, float z, float h) {
  const kwVec3f q[4] = {{x - h, y - h, z}, {x - h, y + h, z}, {x + h, y + h, z}, {x + h, y - h, z}};
  return d.isQuadVisible(q);
}

int boxAt(const kwOcclusionData& d, kwVec3f c, float h, const Math::kwMatrix44f& w = Attrs::kwAttrIdentity) {
  return d.isBoxOccluded({c.x - h, c.y - h, c.z - h}, {c.x + h, c.y + h, c.z + h}, w);
}

TEST_F(Occlusion, TheWallHidesWhatLiesBehindItAndNothingElse) {
  kwOcclusionData& d = *data();
  makeWall(d);
  EXPECT_EQ(d.validate(), std::string());
  struct Case {
    kwVec3f centre;
    int occluded;
  } cases[] = {
      {{0, 0, -20}, 1},    // wholly behind the wall
      {{3, 3, -30}, 1},    // behind, off centre
      {{8, 0, -20}, 0},    // beside the wall's column
      {{4.5f, 0, -20}, 0},  // reaching past its edge: one fragment stays visible
      {{0, 0, -5}, 0},     // in front of the wall
      {{0, 0, -10}, 0},    // through the wall
  };
  for (const Case& c : cases)
    EXPECT_EQ(boxAt(d, c.centre, 1.0f), c.occluded) << c.centre.x << " " << c.centre.z;
  // A world matrix moves the box: a box at the origin placed behind the wall.
  Math::kwMatrix44f w = Attrs::kwAttrIdentity;
  w.m[3][2] = -20.0f;
  EXPECT_EQ(boxAt(d, {0, 0, 0}, 1.0f, w), 1);
  w.m[3][0] = 8.0f;
  EXPECT_EQ(boxAt(d, {0, 0, 0}, 1.0f, w), 0);
  // Quads: behind the wall hidden, across its edge visible.
  EXPECT_EQ(quadAt(d, 0, 0, -20, 2), 0);
  EXPECT_EQ(quadAt(d, 5, 0, -20, 2), 1);
}

TEST_F(Occlusion, AViewpointInOrNearABoxSeesIt) {
  kwOcclusionData& d = *data();
  makeEmpty(d);
  // Plane 1 now hides every point: everything in view is occluded.
  d._planes[1] = kwVec4f(0, 0, 0, -1);
  EXPECT_EQ(boxAt(d, {0, 0, -20}, 1.0f), 1);
  EXPECT_EQ(boxAt(d, {0, 0, 0}, 1.0f), 0);                                    // inside
  EXPECT_EQ(d.isBoxOccluded({0.1f, -1, -1}, {2.1f, 1, 1}, Attrs::kwAttrIdentity), 0);  // 0.05 box sizes away
  EXPECT_EQ(d.isBoxOccluded({0.2f, -1, -1}, {2.2f, 1, 1}, Attrs::kwAttrIdentity), 1);  // 0.1 box sizes away
}

TEST_F(Occlusion, AnEmptyTreeShowsEveryQuadInViewAndTheViewPlanesHideTheRest) {
  kwOcclusionData& d = *data();
  makeEmpty(d);
  EXPECT_EQ(quadAt(d, 0, 0, -20, 1), 1);
  EXPECT_EQ(quadAt(d, 9.5f, 9.5f, -20, 1), 1);  // clipped by two view planes, a corner stays
  EXPECT_EQ(quadAt(d, 11.5f, 0, -20, 1), 0);    // clipped away
  EXPECT_EQ(boxAt(d, {0, 0, -20}, 1.0f), 0);
  // Wholly behind a view plane by more than its radius: hidden without the
  // tree (a root outside the lists would count as visible if it were read).
  d._rootNode = 500;
  EXPECT_EQ(quadAt(d, -30, 0, -20, 1), 0);
  EXPECT_EQ(quadAt(d, 0, 0, -20, 1), 1);
}

TEST_F(Occlusion, DamagedDataIsReportedDisabledAndHidesNothing) {
  struct Case {
    const char* what;
    void (*damage)(kwOcclusionData&);
  } cases[] = {
      {"plane count", [](kwOcclusionData& d) { d._numPlanes = 800; }},
      {"node count", [](kwOcclusionData& d) { d._numNodes = -1; }},
      {"root", [](kwOcclusionData& d) { d._rootNode = 4; }},
      {"plane index", [](kwOcclusionData& d) { d._nodes[2].plane = 7; }},
      {"node reference", [](kwOcclusionData& d) { d._nodes[1].back = 9; }},
      {"leaf reference", [](kwOcclusionData& d) { d._nodes[3].front = -7; }},
      {"loop", [](kwOcclusionData& d) { d._nodes[3].back = 1; }},
  };
  for (const Case& c : cases) {
    kwOcclusionData& d = *data();
    makeWall(d);
    c.damage(d);
    EXPECT_NE(d.validate(), std::string()) << c.what;
    Core::kwReportCapture capture;
    d.onFileLoaded();
    EXPECT_EQ(capture.count(Core::kWarning), 1) << c.what;
    EXPECT_FALSE(d._enabled) << c.what;
    // Asked anyway, the damaged parts count as visible and nothing hangs.
    EXPECT_EQ(boxAt(d, {8, 0, -20}, 1.0f), 0) << c.what;
    boxAt(d, {0, 0, -20}, 1.0f);
  }
  // A sound tree that shares a subtree is no loop.
  kwOcclusionData& shared = *data();
  makeWall(shared);
  shared._nodes[0].back = 3;
  EXPECT_EQ(shared.validate(), std::string());
}

class OcclusionTraversal : public TraversalTest {};

TEST_F(OcclusionTraversal, OccludedChildrenAreSkippedOnlyWhileTheDataIsEnabled) {
  auto* d = static_cast<kwOcclusionData*>(kwOcclusionData::getClassMetaSafe()->createInstance(nullptr));
  makeWall(*d);
  traversal->_occlusionData = d;
  traversal->_occlusionState = true;
  auto* root = make<kwGroup>("root");
  bound(geometry(root, "behind"), {-1, -1, -21}, {1, 1, -19});
  bound(geometry(root, "beside"), {7, -1, -21}, {9, 1, -19});
  geometry(root, "unbounded");
  EXPECT_EQ(names(frame(root)), (std::vector<std::string>{"beside", "unbounded"}));
  d->_enabled = false;
  EXPECT_EQ(frame(root).size(), 3u);
  d->_enabled = true;
  traversal->_occlusionState = false;
  EXPECT_EQ(frame(root).size(), 3u);
}

}  // namespace
}  // namespace Sg
