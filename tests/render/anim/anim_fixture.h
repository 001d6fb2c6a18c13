#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/runtime/settings/registry.h"
#include "math/quaternion.h"
#include "render/anim/animation.h"
#include "render/anim/animation_combiner.h"
#include "render/anim/bone_element.h"
#include "render/anim/enbaya_context_pool.h"
#include "render/anim/skeleton.h"
#include "render/transform/transform_sequence.h"
#include "tests/render/traversal/traversal_fixture.h"
#include "tools/animenc/anim_stream_encoder.h"

// Skeletons, generic and compressed animations built in the test.
namespace Anim {

class AnimTest : public Sg::TraversalTest {
 protected:
  void SetUp() override {
    TraversalTest::SetUp();
    kwRegisterAnimClasses();
  }
  void TearDown() override {
    releaseAll();
    kwEnbayaContextPool::setInstance(nullptr);
    TraversalTest::TearDown();
  }
  struct BoneSpec {
    const char* name;
    int parent;
    int blend;
  };
  // Bones in order; inverse joints identity unless set.
  kwSkeleton2* skeleton(std::initializer_list<BoneSpec> bones, int joints = -1) {
    auto* s = make<kwSkeleton2>("skeleton");
    int blends = 0;
    for (const BoneSpec& b : bones) {
      auto* bone = static_cast<kwSkeletonBone*>(kwSkeletonBone::getClassMetaSafe()->createInstance(nullptr));
      if (b.name != nullptr) bone->setName(b.name);
      bone->_parentIndex = b.parent;
      bone->_blendMatrixIndex = b.blend;
      if (b.blend >= 0) ++blends;
      s->_boneList->append(bone);
      bone->release();
    }
    EXPECT_EQ(s->setInverseJointCount(joints < 0 ? blends : joints), 0);
    return s;
  }
  // A root and bones "a", "b", "c" on it.
  kwSkeleton2* threeBones() { return skeleton({{"root", -1, -1}, {"a", 0, 0}, {"b", 0, 1}, {"c", 0, 2}}); }

  struct Key {
    int time;
    Math::kwQuaternionf q;
  };
  Sg::kwTransformSequence2* track(const char* name, std::initializer_list<Key> keys,
                                  const Math::kwVec3f* translation = nullptr) {
    auto* t = make<Sg::kwTransformSequence2>(name);
    for (const Key& k : keys) {
      t->_timeList->append(k.time);
      t->_quaternionList->append(k.q);
      if (translation != nullptr) t->_translationList->append(*translation);
    }
    t->_supportedTransforms = static_cast<uint8_t>(Sg::kSource2Quaternion | (translation ? Sg::kSource2Translation : 0));
    return t;
  }
  kwAnimation2Generic* generic(const char* name, std::initializer_list<Sg::kwTransformSequence2*> tracks) {
    auto* a = make<kwAnimation2Generic>(name);
    for (Sg::kwTransformSequence2* t : tracks) a->_transformSourceList->append(t);
    return a;
  }
  // A rotation about x by the angle (radians).
  static Math::kwQuaternionf aboutX(float angle) { return {std::sin(angle / 2), 0.0f, 0.0f, std::cos(angle / 2)}; }

  // A repeating compressed animation: track i named names[i], rotating
  // about x by angle(frame, i); translation (i, 0, 0) on the tracks named in
  // `moving`.
  template <class A = kwAnimation2RotSlpTxLrpRepEn>
  A* compressed(const char* name, std::vector<const char*> names, float seconds, float (*angle)(int, int),
                std::vector<int> moving = {}, AnimTools::kwAnimStreamOutput* keys = nullptr) {
    AnimTools::kwAnimStreamInput in;
    in.trackCount = static_cast<int>(names.size());
    in.duration = seconds;
    in.rate = 10;
    const int frames = AnimTools::kwAnimLastFrame(seconds, in.rate) + 1;
    for (int f = 0; f < frames; ++f) {
      std::vector<AnimTools::kwTrackPose> poses;
      for (int i = 0; i < in.trackCount; ++i) {
        const Math::kwQuaternionf q = aboutX(angle(f, i));
        poses.push_back({q.x, q.y, q.z, q.w, static_cast<float>(i), 0.0f, 0.0f});
      }
      in.poses.push_back(poses);
    }
    AnimTools::kwAnimStreamOutput out;
    EXPECT_EQ(AnimTools::kwEncodeAnimStream(in, out), 0);
    auto* a = make<A>(name);
    for (const char* n : names) a->_transformSourceNameList->append(n);
    a->_transformSourceHasTranslationBitMask->setBitCount(static_cast<uint32_t>(names.size()));
    for (int i : moving) a->_transformSourceHasTranslationBitMask->getData()[i / 32] |= 1u << (i % 32);
    EXPECT_EQ(a->setStream(out.bytes.data(), out.bytes.size()), 0);
    if (keys != nullptr) *keys = out;
    return a;
  }
  // A new program context pool from settings of section "Anim".
  kwEnbayaContextPool* contextPool(bool autoExpand, int granularity = 1,
                                   std::initializer_list<std::pair<int, int>> presets = {}) {
    Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
    registry->setBool("Anim/@enbayaPoolAutoExpand", autoExpand);
    registry->setInt("Anim/@enbayaPoolGranularity", granularity);
    for (const auto& p : presets) {
      registry->setInt(("Anim/@enbayaContextPool" + std::to_string(p.first)).c_str(), p.second);
    }
    auto* pool = static_cast<kwEnbayaContextPool*>(kwEnbayaContextPool::getClassMetaSafe()->createInstance(nullptr));
    kwEnbayaContextPool::setInstance(pool);
    pool->release();
    return pool;
  }
  kwAnimationCombiner2* combinerOf(kwSkeleton2* s) {
    auto* c = make<kwAnimationCombiner2>("combiner");
    c->setSkeleton(s);
    return c;
  }
  // A layered request without blend parameters unless given.
  static kwAnimationRequest request(kwAnimation2* animation, int priority = 0, int combineMode = 1) {
    kwAnimationRequest r;
    r.animation = animation;
    r.combineMode = combineMode;
    r.priority = priority;
    r.startRatio = -1.0f;
    r.endRatio = -1.0f;
    return r;
  }
  static void expectQuat(const Math::kwQuaternionf& got, const Math::kwQuaternionf& want, float tolerance = 1e-5f) {
    // q and -q are the same rotation.
    const float sign = got.dot(want) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * got.x, want.x, tolerance);
    EXPECT_NEAR(sign * got.y, want.y, tolerance);
    EXPECT_NEAR(sign * got.z, want.z, tolerance);
    EXPECT_NEAR(sign * got.w, want.w, tolerance);
  }
  // The upper 3x3 of a local matrix against the rotation matrix of q (the
  // combiner's blends are not normalised, so matrices are compared).
  void expectLocalRotation(kwAnimationCombiner2* c, int bone, const Math::kwQuaternionf& q, float tolerance = 1e-5f) {
    Math::kwMatrix44f want;
    want.makeIdentity();
    q.getRotationPart(want);
    const Math::kwMatrix44f& got = c->getLocalMatrices()[bone];
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got.m[r][k], want.m[r][k], tolerance) << "bone " << bone << " (" << r << "," << k << ")";
    }
  }
  // The rotation of a local matrix.
  Math::kwQuaternionf localRotation(kwAnimationCombiner2* c, int bone) {
    Math::kwQuaternionf q;
    q.setMatrix(c->getLocalMatrices()[bone]);
    return q;
  }
};

// A test angle that grows with the frame and differs by track.
inline float swing(int frame, int track) { return 0.05f * static_cast<float>(frame) * static_cast<float>(track + 1); }

}  // namespace Anim
