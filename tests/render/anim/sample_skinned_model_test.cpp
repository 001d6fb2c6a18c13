/*
 * Checks the sample skinned model from end to end: skeleton, mirrored binding, rest pose, scene
 * graph, vertex weights and walk animation. One skeleton runs through all the steps, so a failed
 * ASSERT early on stops the later ones from using broken data. The walk is tested twice, as an
 * animation bound to the skeleton and as a raw stream decoded by hand.
 */
#include "tools/animenc/sample_skinned_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "render/anim/anim_stream.h"
#include "render/anim/animation_combiner.h"
#include "render/anim/skeleton.h"
#include "tests/render/traversal/traversal_fixture.h"

namespace Anim {
namespace {

class SampleSkinnedModel : public Sg::TraversalTest {
 protected:
  void SetUp() override {
    TraversalTest::SetUp();
    kwRegisterAnimClasses();
  }
};

TEST_F(SampleSkinnedModel, LimbsMirrorRestPoseSkinsToIdentityAndTheWalkSwingsOppositeSides) {
  kwSkeleton2* skeleton = AnimTools::kwMakeSampleSkeleton();
  ASSERT_NE(skeleton, nullptr);
  owned.push_back(skeleton);
  EXPECT_EQ(skeleton->validate(), 0);

  auto* binding = make<kwAnimationBinding2>();
  ASSERT_EQ(binding->setSkeleton(skeleton), 0);
  // Starts with each bone mapped to itself; mirroring then swaps the entries of each pair it
  // finds.
  for (int i = 0; i < AnimTools::kSampleBoneCount; ++i) binding->getIndices()[i] = i;
  // The sample marks sides with a suffix, as in "arm_l", so these two patterns match nothing. The
  // third finds two pairs, arms and legs.
  EXPECT_EQ(binding->mirrorBonePairs("l_", "r_", kReflectPlaneYZ), 0);
  EXPECT_EQ(binding->mirrorBonePairs("left", "right", kReflectPlaneYZ), 0);
  EXPECT_EQ(binding->mirrorBonePairs("_l", "_r", kReflectPlaneYZ), 2);
  EXPECT_EQ(binding->getIndices()[skeleton->getBoneIndex("arm_l")], skeleton->getBoneIndex("arm_r"));
  EXPECT_EQ(binding->getIndices()[skeleton->getBoneIndex("leg_r")], skeleton->getBoneIndex("leg_l"));

  auto* combiner = make<kwAnimationCombiner2>();
  combiner->setSkeleton(skeleton);
  ASSERT_TRUE(combiner->hasSkeleton());
  // Pose first, then concatenate: the second call builds the bone and blend matrices from the
  // local ones. In the rest pose each inverse joint matrix cancels its bone matrix, leaving
  // identity.
  combiner->setRestPose(-1);
  combiner->concatenateMatrices();
  for (int k = 0; k < combiner->getBlendMatrixCount(); ++k) {
    const Math::kwMatrix44f& m = combiner->getBlendMatrices()[k];
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.m[r][c], r == c ? 1.0f : 0.0f, 1e-6f) << k;
    }
  }
  // Row 3 holds the translation, so these are the positions of the left arm and the head in the
  // rest pose.
  EXPECT_NEAR(combiner->getBoneMatrices()[skeleton->getBoneIndex("arm_l")].m[3][0], -0.5f, 1e-6f);
  EXPECT_NEAR(combiner->getBoneMatrices()[skeleton->getBoneIndex("head")].m[3][1], 2.0f, 1e-6f);

  // The scene: an actor (a combiner on the skeleton) whose blend select
  // skins the mesh with every blend matrix.
  Sg::kwSceneInfo* scene = AnimTools::kwMakeSampleSkinnedScene(skeleton);
  ASSERT_NE(scene, nullptr);
  owned.push_back(scene);
  auto* root = static_cast<Sg::kwGroup*>(scene->_sceneGraph);
  ASSERT_EQ(root->getChildCount(), 1);
  auto* actor = static_cast<kwActor2*>(root->getChild(0));
  ASSERT_TRUE(actor->isOfType(kwActor2::getClassMetaSafe()));
  ASSERT_NE(actor->getCombiner(), nullptr);
  EXPECT_EQ(actor->getCombiner()->getSkeleton(), skeleton);
  ASSERT_EQ(actor->getChildCount(), 1);
  auto* select = static_cast<Sg::kwBlendMatrixSelect*>(actor->getChild(0));
  ASSERT_TRUE(select->isOfType(Sg::kwBlendMatrixSelect::getClassMetaSafe()));
  EXPECT_EQ(select->_blendMatrixIndices->getCount(), skeleton->getInverseJointCount());
  // Weighted vertices: at each joint of a bone whose parent deforms, half
  // and half; every weight pair sums to 1.
  int shared = 0;
  for (const AnimTools::kwSampleSkinVertex& v : AnimTools::kwSampleSkinVertices()) {
    EXPECT_FLOAT_EQ(v.weights[0] + v.weights[1], 1.0f);
    // Vertex bones index the blend matrices, one per inverse joint, and not the skeleton's bones.
    EXPECT_LT(v.bones[0], skeleton->getInverseJointCount());
    EXPECT_LT(v.bones[1], skeleton->getInverseJointCount());
    if (v.weights[1] > 0.0f) ++shared;
  }
  EXPECT_EQ(shared, 12) << "two joint vertices on each of the six bones below the pelvis";

  // The walk as an animation binds every bone in order.
  kwAnimation2RotSlpTxLrpRepEn* animation = AnimTools::kwMakeSampleWalk();
  ASSERT_NE(animation, nullptr);
  owned.push_back(animation);
  EXPECT_EQ(animation->getDuration(), 2000);
  const int at = animation->findOrCreateBinding(skeleton, kReflectNone);
  ASSERT_GE(at, 0);
  EXPECT_EQ(animation->getBinding(at)->_bindCount, AnimTools::kSampleBoneCount);

  // The walk: a quarter cycle in, the legs swing opposite ways.
  const std::vector<uint8_t> walk = AnimTools::kwMakeSampleWalkStream();
  PgAnimationStream stream;
  ASSERT_EQ(stream.load(walk.data(), walk.size()), 0);
  EXPECT_EQ(stream.GetTrackCount(), AnimTools::kSampleBoneCount);
  // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up to 16: 100
  // would become 112. Both calls must use the same 8, since the memory is sized for it.
  void* memory = std::aligned_alloc(16, (PgAnimationContext::ComputeSize(8) + 15) & ~size_t{15});
  PgAnimationContext* c = PgAnimationContext::Construct(memory, 8);
  ASSERT_EQ(c->SetStream(&stream), 0);
  // In seconds: 0.5 of the 2-second walk is a quarter cycle.
  c->DecodeToTime(0.5f);
  const float left = c->GetCurrentKey(skeleton->getBoneIndex("leg_l")).rotation[0];
  const float right = c->GetCurrentKey(skeleton->getBoneIndex("leg_r")).rotation[0];
  // The x component is the sine of half the angle, so the legs swing 0.4 radians each way.
  EXPECT_NEAR(left, std::sin(0.2f), 2e-3f);
  EXPECT_NEAR(right, -std::sin(0.2f), 2e-3f);
  EXPECT_NEAR(c->GetCurrentKey(skeleton->getBoneIndex("head")).translation[1], 0.5f, 2e-3f);
  // The context lives in this block, so it is freed after the last key is read.
  std::free(memory);
}

}  // namespace
}  // namespace Anim
