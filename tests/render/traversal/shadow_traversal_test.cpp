#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/meta/meta_registry.h"
#include "math/matrix44.h"
#include "render/attrs/shader_attrs.h"
#include "render/attrs/state_attrs.h"
#include "render/attrs/texture_attrs.h"
#include "render/passes/render_traversal.h"
#include "render/traversal/common_traversal.h"
#include "tests/render/traversal/traversal_fixture.h"

// The shadow walk: the small-object and five-plane cull test, and the
// attribute stacks it switches off.

namespace Sg {
namespace {

using Render::kwShadowCullBox;

// The identity's planes: the clip cube, x, y and z in [-1, 1].
struct Planes {
  Planes() {
    Math::kwMatrix44f identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Math::kwVec4f nearPlane;
    identity.getFrustumPlanes(p[0], p[1], p[2], p[3], nearPlane, p[4]);
  }
  Math::kwVec4f p[5];
};

TEST(ShadowCull, SizeThenFivePlanes) {
  const Planes planes;
  struct Case {
    const char* what;
    Math::kwVec3f min, max;
    float threshold;
    int culled;
    bool testingAfter;
  };
  const Case cases[] = {
      {"inside every plane", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, -1.0f, 0, false},
      {"straddling the right plane", {0.5f, 0, 0}, {2, 1, 1}, -1.0f, 0, true},
      {"outside the right plane", {2, 2, 2}, {3, 3, 3}, -1.0f, 1, true},
      {"only behind the near plane", {-0.5f, -0.5f, -3.0f}, {0.5f, 0.5f, -2.0f}, -1.0f, 0, false},
      {"beyond the far plane", {-0.5f, -0.5f, 2.0f}, {0.5f, 0.5f, 3.0f}, -1.0f, 1, true},
      {"diagonal 1.9 under 4", {0, 0, 0}, {1.9f, 0, 0}, 4.0f, 1, true},
      {"diagonal 2 at 4", {-1, 0, 0}, {1.0f, 0, 0}, 4.0f, 0, false},
      {"no size test at -1", {0, 0, 0}, {0.001f, 0, 0}, -1.0f, 0, false},
  };
  for (const Case& c : cases) {
    bool testing = true;
    EXPECT_EQ(kwShadowCullBox(planes.p, c.min, c.max, c.threshold, testing), c.culled) << c.what;
    if (c.culled == 0) {
      EXPECT_EQ(testing, c.testingAfter) << c.what;
    }
  }
  // The size test runs with frustum testing off for the subtree.
  bool off = false;
  EXPECT_EQ(kwShadowCullBox(planes.p, {5, 5, 5}, {5.5f, 5, 5}, 4.0f, off), 1);
  EXPECT_EQ(kwShadowCullBox(planes.p, {5, 5, 5}, {8, 5, 5}, 4.0f, off), 0) << "outside, but not tested";
}

// The viewer's volume: a box from x, y -1 to 1 and z -1 to -10, the
// corners of its near and far faces in the same turning order.
Render::kwShadowCasterVolume viewBox(const Math::kwVec3f& direction) {
  const Math::kwVec3f nearFace[4] = {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}};
  const Math::kwVec3f farFace[4] = {{-1, -1, -10}, {-1, 1, -10}, {1, 1, -10}, {1, -1, -10}};
  return Render::kwShadowCasterVolumeFromCorners(nearFace, farFace, direction);
}

// A caster is kept while its box, moved any distance the way the light
// travels, can reach the viewer's volume.
TEST(ShadowCull, ACasterIsKeptOnlyWhenItsShadowCanReachTheVolume) {
  struct Case {
    const char* what;
    Math::kwVec3f direction, min, max;
    bool reaches;
  };
  const Case cases[] = {
      {"inside", {0, -1, 0}, {-0.5f, -0.5f, -5}, {0.5f, 0.5f, -4}, true},
      {"above, light going down", {0, -1, 0}, {-0.5f, 5, -5}, {0.5f, 6, -4}, true},
      {"above, light going up", {0, 1, 0}, {-0.5f, 5, -5}, {0.5f, 6, -4}, false},
      {"to the right, light going down", {0, -1, 0}, {5, 5, -5}, {6, 6, -4}, false},
      {"to the right, light going left and down", {-1, -1, 0}, {5, 5, -5}, {6, 6, -4}, true},
      {"straddling the right plane", {0, -1, 0}, {0.5f, -0.5f, -5}, {3, 0.5f, -4}, true},
      {"beyond the far face, light going further", {0, 0, -1}, {-0.5f, -0.5f, -20}, {0.5f, 0.5f, -15}, false},
      {"in front of the near face, light going in", {0, 0, -1}, {-0.5f, -0.5f, 2}, {0.5f, 0.5f, 3}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Render::kwShadowCanReachVolume(viewBox(c.direction), c.min, c.max), c.reaches) << c.what;
  }
}

class ShadowTraversal : public TraversalTest {
 protected:
  Render::kwRenderShadowTraversal* shadow() {
    auto* t = static_cast<Render::kwRenderShadowTraversal*>(
        makeTraversal(Render::kwRenderShadowTraversal::getClassMetaSafe()));
    t->_frustCullState = true;
    return t;
  }
  Render::kwRenderShadowTraversalInstance* lastInstance(kwCommonTraversal* t) {
    return t->_instances.empty() ? nullptr : static_cast<Render::kwRenderShadowTraversalInstance*>(t->_instances.back());
  }
};

TEST_F(ShadowTraversal, CullsSmallObjectsAndStopsTestingInsideABox) {
  Render::kwRenderShadowTraversal* t = shadow();
  EXPECT_EQ(t->_smallObjectThreshold, -1.0f);
  t->_smallObjectThreshold = 4.0f;
  auto* root = make<kwGroup>("root");
  auto* inside = child<kwGroup>(root, "inside");
  bound(inside, {-0.9f, -0.9f, -0.9f}, {0.9f, 0.9f, 0.9f});
  bound(geometry(inside, "far-under-inside"), {5, 5, 5}, {8, 8, 8});  // not tested again
  bound(geometry(inside, "small-under-inside"), {5, 5, 5}, {6.9f, 5, 5});  // size still tested
  bound(geometry(root, "small"), {0, 0, 0}, {1.9f, 0.01f, 0.01f});
  bound(geometry(root, "big-enough"), {-0.5f, 0, 0}, {0.5f, 1.8f, 1.0f});
  geometry(root, "unbounded");
  bound(geometry(root, "outside"), {2, 2, 2}, {5, 5, 5});
  EXPECT_EQ(names(frame(root, t)), (std::vector<std::string>{"far-under-inside", "big-enough", "unbounded"}));
  Render::kwRenderShadowTraversalInstance* instance = lastInstance(t);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->_smallObjectThreshold, 4.0f) << "copied from the traversal";

  t->_smallObjectThreshold = -1.0f;
  EXPECT_EQ(frame(root, t).size(), 5u) << "-1: no object is too small";
}

// With a caster volume the walk drops the casters whose shadow cannot reach
// it (in the walk's view space, here the identity's), whole subtrees with
// them; without one it keeps every caster the five planes keep.
TEST_F(ShadowTraversal, CastersWhoseShadowMissesTheViewersVolumeAreCulled) {
  Render::kwRenderShadowTraversal* t = shadow();
  t->_frustCullState = false;
  auto* root = make<kwGroup>("root");
  bound(geometry(root, "in view"), {-0.5f, -0.5f, -5}, {0.5f, 0.5f, -4});
  bound(geometry(root, "above"), {-0.5f, 5, -5}, {0.5f, 6, -4});
  auto* aside = child<kwGroup>(root, "aside");
  bound(aside, {5, -1, -6}, {7, 1, -3});
  bound(geometry(aside, "to the right"), {5, -0.5f, -5}, {6, 0.5f, -4});
  geometry(root, "unbounded");
  EXPECT_EQ(frame(root, t).size(), 4u) << "no volume: every caster";
  t->setCasterVolume(viewBox({0, -1, 0}));
  EXPECT_EQ(names(frame(root, t)), (std::vector<std::string>{"in view", "above", "unbounded"}));
  Render::kwRenderShadowTraversalInstance* instance = lastInstance(t);
  ASSERT_NE(instance, nullptr);
  EXPECT_TRUE(instance->_casterTest) << "copied from the traversal";
  t->clearCasterVolume();
  EXPECT_EQ(frame(root, t).size(), 4u);
}

// The table's entries switch the stacks of their classes off: always, with
// shaders disabled, or unit 0 of the texture binds with that switch.
TEST_F(ShadowTraversal, SwitchesOffTheStacksOfItsTable) {
  Render::kwRenderShadowTraversal* t = shadow();
  auto* root = make<kwGroup>("root");
  geometry(root, "one");
  Core::kwMetaRegistry* registry = Core::kwMetaRegistry::get();
  ASSERT_NE(registry, nullptr);
  auto stackOf = [&](const char* className, int unit) {
    Core::kwMetaObject* meta = registry->findMetaObject(className);
    return meta == nullptr ? -1 : t->_attrStackManager->getFirstStack(meta->_id) + unit;
  };
  auto off = [&](int stack) {
    Render::kwRenderShadowTraversalInstance* instance = lastInstance(t);
    return instance != nullptr && stack > 0 && stack < static_cast<int>(instance->_switchedOffStacks.size()) &&
           instance->_switchedOffStacks[static_cast<size_t>(stack)] != 0;
  };
  Attrs::kwVertexShaderBindAttr::getClassMetaSafe();
  Attrs::kwColorAttr::getClassMetaSafe();
  Attrs::kwTextureBindAttr2::getClassMetaSafe();
  frame(root, t);
  ASSERT_GT(stackOf("kwColorAttr", 0), 0);
  EXPECT_TRUE(off(stackOf("kwColorAttr", 0))) << "always";
  EXPECT_FALSE(off(stackOf("kwVertexShaderBindAttr", 0)));
  EXPECT_FALSE(off(stackOf("kwTextureBindAttr2", 0)));
  EXPECT_TRUE(off(stackOf("kwTextureBindAttr2", 1)));
  EXPECT_FALSE(off(stackOf("kwDepthFunctionAttr", 0))) << "not in the table";
  t->_disableShaders = true;
  t->_disableTextureBind0 = true;
  frame(root, t);
  EXPECT_TRUE(off(stackOf("kwVertexShaderBindAttr", 0)));
  EXPECT_TRUE(off(stackOf("kwPixelShaderBindAttr", 0)));
  EXPECT_TRUE(off(stackOf("kwTextureBindAttr2", 0)));
  // Every entry of the table names an attribute class, indices 5 and 16 to 35.
  EXPECT_EQ(Render::kwShadowSwitchedOffAttrCount, 21);
  for (int i = 0; i < Render::kwShadowSwitchedOffAttrCount; ++i) {
    const Render::kwShadowSwitchedOffAttr& entry = Render::kwShadowSwitchedOffAttrs[i];
    EXPECT_EQ(entry.index, i == 0 ? 5 : 15 + i);
    ASSERT_NE(entry.meta(), nullptr);
    EXPECT_TRUE(entry.meta()->isOfType(Attrs::kwAttr::getClassMetaSafe()));
  }
}

}  // namespace
}  // namespace Sg
