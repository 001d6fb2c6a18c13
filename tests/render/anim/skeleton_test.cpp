/*
 * Checks skeletons, their bindings, the combiner that poses them and the actor nodes that draw
 * with them, on small hand-made bone lists. The fixture's skeleton() builds a list that may be
 * malformed on purpose. Tests hand it to a binding, which mirrors tracks, or to a combiner, where
 * setRestPose fills the local matrices and concatenateMatrices then turns them into model and
 * blend matrices, in that order. Expected matrices come from the helpers at the top, which use row
 * vectors. The last test draws a scene graph and swaps the actor update command and switch along
 * the way.
 */
#include "render/anim/skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"

#include "render/anim/actor_handler.h"
#include "render/anim/animation_combiner.h"
#include "tests/render/traversal/traversal_fixture.h"
#include "tests/support/report_capture.h"

namespace Anim {
namespace {

using Math::kwMatrix44f;

// Takes sixteen values row by row; a shorter list would be read past its end.
kwMatrix44f matrix(std::initializer_list<float> rows) {
  kwMatrix44f m;
  const float* v = rows.begin();
  for (int r = 0; r < 4; ++r) {
    // With row vectors the translation is the last row, so values 12 to 14 land in m[3][0..2].
    for (int c = 0; c < 4; ++c) m.m[r][c] = v[4 * r + c];
  }
  return m;
}
kwMatrix44f identity() { return matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}); }
kwMatrix44f move(float x, float y, float z) { return matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}); }
// A quarter turn about z (row vectors: x goes to y).
kwMatrix44f quarterZ() { return matrix({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}); }
// The transpose of quarterZ, which for a pure rotation is also its inverse; the rest pose test
// builds an inverse joint from it.
kwMatrix44f quarterZBack() { return matrix({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}); }
// a x b, written out.
kwMatrix44f times(const kwMatrix44f& a, const kwMatrix44f& b) {
  // The product goes to a separate matrix, so an argument is not overwritten while later elements
  // still read it.
  kwMatrix44f out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a.m[r][k] * b.m[k][c];
      out.m[r][c] = s;
    }
  }
  return out;
}

// Compares with EXPECT rather than ASSERT, so one failure still reports the other elements, with
// their row and column.
void expectMatrix(const kwMatrix44f& got, const kwMatrix44f& want, const char* what) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], 1e-5f) << what << " (" << r << "," << c << ")";
  }
}

// Fixture that builds skeletons bone by bone in memory, without a file, so a test can give parent
// and blend indices that a load would refuse.
class Skeletons : public Sg::TraversalTest {
 protected:
  void SetUp() override {
    TraversalTest::SetUp();
    // Has to come before a test body, because skeleton() creates its objects through their class
    // metadata.
    kwRegisterAnimClasses();
  }
  struct BoneSpec {
    const char* name;
    int parent;
    int blend;
  };
  // Bones keep the order of the list, and a parent is a position in that same list. Nothing here
  // validates the result; tests that need the check call onFileLoaded or validate themselves.
  kwSkeleton2* skeleton(std::initializer_list<BoneSpec> bones, int joints) {
    auto* s = make<kwSkeleton2>("skeleton");
    for (const BoneSpec& b : bones) {
      auto* bone = static_cast<kwSkeletonBone*>(kwSkeletonBone::getClassMetaSafe()->createInstance(nullptr));
      // A null name leaves the bone unnamed, which the lookup test relies on.
      if (b.name != nullptr) bone->setName(b.name);
      bone->_parentIndex = b.parent;
      bone->_blendMatrixIndex = b.blend;
      s->_boneList->append(bone);
      // Drops the creating reference, so the bone list is what keeps the bone alive.
      bone->release();
    }
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void.
    EXPECT_EQ(s->setInverseJointCount(joints), 0);
    return s;
  }
  // Gives the joint array as writable matrices, so the skeleton must already have its joint count
  // set.
  Math::kwMatrix44f* joints(kwSkeleton2* s) { return static_cast<Math::kwMatrix44f*>(s->_inverseJointArray.getData()); }
};

TEST_F(Skeletons, LookupsFindBonesIgnoringCaseAndChildrenInOrder) {
  // Bone 0 has the children 1 and 4, and bone 1 has the children 2 and 3; bone 4 has none.
  kwSkeleton2* s = skeleton({{"Root", -1, -1}, {"Hip", 0, 0}, {nullptr, 1, -1}, {"knee", 1, 1}, {"Hand", 0, -1}}, 2);
  EXPECT_EQ(s->getBoneIndex("hip"), 1);
  EXPECT_EQ(s->getBoneIndex("KNEE"), 3);
  EXPECT_EQ(s->getBoneIndex(""), 2) << "a bone without a name matches only the empty name";
  // A null name is looked up like the empty one and finds the unnamed bone 2.
  EXPECT_EQ(s->getBoneIndex(nullptr), 2);
  EXPECT_EQ(s->getBoneIndex("foot"), -1);

  EXPECT_EQ(s->getChildBoneCount(1), 2);
  EXPECT_EQ(s->getChildBone(1, 0), 2);
  EXPECT_EQ(s->getChildBone(1, 1), 3);
  EXPECT_EQ(s->getChildBone(1, 2), -1) << "past the last child";
  EXPECT_EQ(s->getChildBone(0, 5), -1);
  EXPECT_EQ(s->getChildBone(4, 0), -1);
  // The cursor is the bone index where the search starts. Starting at 2 skips Hip (1) and finds
  // Hand (4); the cursor is left one past the hit, at 5, which is also the bone count, so the next
  // call finds nothing.
  int cursor = 2;
  EXPECT_EQ(s->getNextChildBone(0, cursor), 4);
  EXPECT_EQ(cursor, 5);
  EXPECT_EQ(s->getNextChildBone(0, cursor), -1);
}

TEST_F(Skeletons, ReflectionCodesReadBackAsStoredAndPlaneXYAsNone) {
  kwSkeleton2* s = skeleton({{"a", -1, -1}, {"b", 0, -1}, {"c", 0, -1}, {"d", 0, -1}, {"e", 0, -1}}, 0);
  auto* binding = make<kwAnimationBinding2>();
  ASSERT_EQ(binding->setSkeleton(s), 0);
  // Reading the type before any was set answers none and does not create a mask.
  EXPECT_EQ(binding->getReflectionType(2), kReflectNone) << "no mask";
  EXPECT_EQ(binding->_reflectionMask, nullptr);
  struct Case {
    int type;
    uint32_t code;  // (high, low)
    int readBack;
  };
  const Case cases[] = {{kReflectNone, 0, kReflectNone},
                        {kReflectPlaneYZ, 2, kReflectPlaneYZ},
                        {kReflectPlaneXZ, 3, kReflectPlaneXZ},
                        {kReflectPlaneXY, 0, kReflectNone}};
  // The number b serves both as bone and as case, so the four types end up side by side in one
  // mask and a write that spilled into a neighbour's bits would show.
  for (int b = 0; b < 4; ++b) {
    binding->setReflectionType(b, cases[b].type);
    ASSERT_NE(binding->_reflectionMask, nullptr);
    // Two bits for each of the five bones, made in full by the first write.
    EXPECT_EQ(binding->_reflectionMask->getBitCount(), 10u);
    // Bone b owns bits 2b and 2b+1. For bone 2 that is a shift by 4, and code 3 there sets 0x30 in
    // the word.
    EXPECT_EQ((binding->_reflectionMask->getData()[0] >> (2 * b)) & 3u, cases[b].code) << b;
    EXPECT_EQ(binding->getReflectionType(b), cases[b].readBack) << b;
  }
  // Code 1 (high 0, low 1) is never written and reads as none.
  binding->_reflectionMask->getData()[0] |= 1u << 8;
  // Bone 4 owns bits 8 and 9, so the bit set above is its low one.
  EXPECT_EQ(binding->getReflectionType(4), kReflectNone);
  // Bone 40 would need bits 80 and 81 of a 10-bit mask.
  EXPECT_EQ(binding->getReflectionType(40), kReflectNone) << "outside the mask";
}

TEST_F(Skeletons, MirroringPairsArmsOnlyUnderTheThirdTokensAfterCentreMarks) {
  // Arm_L and Arm_R form the one possible pair; Leg_L has no right partner, and root and Spine
  // carry no side token.
  kwSkeleton2* s = skeleton({{"root", -1, -1}, {"Spine", 0, 0}, {"Arm_L", 1, 1}, {"Arm_R", 1, 2}, {"Leg_L", 0, 3}}, 4);
  auto* binding = make<kwAnimationBinding2>();
  ASSERT_EQ(binding->setSkeleton(s), 0);
  ASSERT_EQ(binding->getIndexCount(), 5);
  // Setting the skeleton sizes the index array to the bone count and zeroes it.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(binding->getIndices()[i], 0);
  // Distinct values, 10 to 14, make a swap of two tracks visible.
  for (int i = 0; i < 5; ++i) binding->getIndices()[i] = 10 + i;

  // No bone name contains "l_", "r_", "left" or "right", so both calls find no pair and treat the
  // five bones as centre bones, but they still write reflection codes and swap entries.
  EXPECT_EQ(binding->mirrorBonePairs("l_", "r_", kReflectPlaneYZ), 0);
  EXPECT_EQ(binding->mirrorBonePairs("left", "right", kReflectPlaneYZ), 0);
  // The first two attempts marked every bone a centre bone.
  ASSERT_NE(binding->_chainSwapList, nullptr);
  // An entry is three ints, so five bones over two attempts give 5 * 3 * 2 = 30; later attempts
  // append and do not start over.
  EXPECT_EQ(binding->_chainSwapList->getCount(), 30);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(binding->getReflectionType(i), kReflectPlaneYZ) << i;

  // The tokens match without regard to case: "_l" finds Arm_L. The return value counts pairs, not
  // bones.
  EXPECT_EQ(binding->mirrorBonePairs("_l", "_r", kReflectPlaneXZ), 1);
  const int32_t* idx = binding->getIndices();
  EXPECT_EQ(idx[2], 13) << "Arm_L plays Arm_R's track";
  EXPECT_EQ(idx[3], 12);
  EXPECT_EQ(idx[4], 14) << "a lone left bone keeps its own track";
  EXPECT_EQ(binding->getReflectionType(4), kReflectPlaneYZ) << "and no code from that attempt";
  EXPECT_EQ(binding->getReflectionType(2), kReflectPlaneXZ);
  EXPECT_EQ(binding->getReflectionType(3), kReflectPlaneXZ);
  EXPECT_EQ(binding->getReflectionType(1), kReflectPlaneXZ) << "a centre bone again";
  // root and Spine as centres, then the pair: three triples more.
  ASSERT_EQ(binding->_chainSwapList->getCount(), 39);
  // Skips the 30 ints left by the two attempts without a pair.
  const int* t = binding->_chainSwapList->getData() + 30;
  // A triple is two bones and a reflection type, with bone numbers stored negated. A centre bone
  // is paired with itself, so Spine (1) gives -1, -1, and the arms 2 and 3 give -2, -3; root's 0
  // has no sign to show.
  const int expected[9] = {0, 0, kReflectPlaneXZ, -1, -1, kReflectPlaneXZ, -2, -3, kReflectPlaneXZ};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(t[i], expected[i]) << i;

  // A binding index outside the tracks drives nothing.
  binding->getIndices()[0] = 7;
  // The second argument is the number of tracks. Index 7 needs at least 8 of them, so 7 tracks
  // give -1 and 8 give 7.
  EXPECT_EQ(binding->getTransformSourceIndex(0, 7), -1);
  EXPECT_EQ(binding->getTransformSourceIndex(0, 8), 7);
  binding->getIndices()[1] = -3;
  EXPECT_EQ(binding->getTransformSourceIndex(1, 20), -1);
  EXPECT_EQ(binding->getTransformSourceIndex(9, 20), -1) << "past the index array";
}

TEST_F(Skeletons, SkeletonsWithForwardParentsOrBlendIndicesPastTheJointsAreRefused) {
  struct Case {
    const char* what;
    int parent;  // of bone 2
    int blend;   // of bone 2
    bool usable;
  };
  // Only bone 2 varies. Its parent must be 0 or 1, an earlier bone, and its blend index -1 or one
  // of the two joints, 0 and 1. Just bone 0 may go without a parent.
  const Case cases[] = {
      {"a sound skeleton", 1, 1, true},
      {"a parent after its bone", 3, 1, false},
      {"a bone its own parent", 2, 1, false},
      {"no parent", -1, 1, false},
      {"a blend matrix past the joints", 1, 2, false},
      {"a negative blend matrix", 1, -2, false},
      {"no blend matrix", 1, -1, true},
  };
  for (const Case& c : cases) {
    kwSkeleton2* s = skeleton({{"root", -1, -1}, {"a", 0, 0}, {"b", c.parent, c.blend}, {"c", 1, -1}}, 2);
    // Starts before the load check so that its error is counted together with the one from
    // setSkeleton below.
    Core::kwReportCapture capture;
    s->onFileLoaded();
    EXPECT_EQ(s->isRefused(), !c.usable) << c.what;
    auto* combiner = make<kwAnimationCombiner2>();
    combiner->setSkeleton(s);
    EXPECT_EQ(combiner->hasSkeleton(), c.usable) << c.what;
    // Refused skeletons report twice: once when loaded and once more when handed to the combiner,
    // which then stays without a skeleton.
    EXPECT_EQ(capture.count(Core::kError), c.usable ? 0 : 2) << c.what;
    // A refused skeleton poses nothing (and writes nowhere).
    combiner->setRestPose(-1);
    combiner->concatenateMatrices();
    EXPECT_EQ(combiner->getBoneMatrixCount(), c.usable ? 4 : 0) << c.what;
  }
  // More bones with blend matrices than inverse joints.
  kwSkeleton2* s = skeleton({{"root", -1, -1}, {"a", 0, 0}, {"b", 1, 0}}, 1);
  Core::kwReportCapture capture;
  EXPECT_NE(s->validate(), 0);
}

// Skeletons and bindings survive object files, and a skeleton whose file
// names a later parent is refused when it loads.
TEST_F(Skeletons, SkeletonsAndBindingsRoundTripThroughObjectFilesAndBadOnesAreRefusedAtLoad) {
  for (const char* extension : {"kwx", "kwb"}) {
    for (bool damaged : {false, true}) {
      SCOPED_TRACE(std::string(extension) + (damaged ? " damaged" : " sound"));
      // In the damaged round bone 2 names bone 3 as its parent, an index that exists but comes
      // later.
      kwSkeleton2* s = skeleton({{"root", -1, -1}, {"Arm_L", 0, 0}, {"Arm_R", damaged ? 3 : 0, 1}, {"hand", 1, -1}}, 2);
      joints(s)[1] = move(1, 2, 3);
      s->getBone(1)->_translation = Math::kwVec3f(0.5f, 0.25f, 0.0f);
      auto* info = make<kwSkeleton2Info>("skeletons");
      info->_skeletonList->append(s);
      auto* binding = make<kwAnimationBinding2>();
      ASSERT_EQ(binding->setSkeleton(s), 0);
      // Tracks start as 3, 2, 1, 0. Mirroring then swaps the entries of bones 1 and 2, which gives
      // 3, 1, 2, 0, the values looked for after loading.
      for (int i = 0; i < 4; ++i) binding->getIndices()[i] = 3 - i;
      binding->_bindCount = 4;
      EXPECT_EQ(binding->mirrorBonePairs("_l", "_r", kReflectPlaneYZ), 1);

      auto* out =
          static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
      out->addObject(info, nullptr, "skeletons");
      out->addObject(binding, nullptr, "binding");
      const std::string file = std::string("ram:/skeleton_test.") + extension;
      Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension(extension);
      ASSERT_NE(saver, nullptr);
      ASSERT_EQ(saver->write(out, file.c_str(), nullptr), 0);
      // The saved directory is let go before the load, so what is read below comes from the file.
      Core::kwObjectRelease(out);

      // Placed after the save, so only errors reported by the load are counted, and checked before
      // the combiner can add its own.
      Core::kwReportCapture capture;
      auto* in =
          static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
      ASSERT_EQ(in->load(file.c_str(), Core::kBlocking, nullptr), 0);
      auto* loadedInfo = static_cast<kwSkeleton2Info*>(in->getObjectByType(kwSkeleton2Info::getClassMetaSafe(), 0));
      auto* loadedBinding =
          static_cast<kwAnimationBinding2*>(in->getObjectByType(kwAnimationBinding2::getClassMetaSafe(), 0));
      ASSERT_NE(loadedInfo, nullptr);
      ASSERT_NE(loadedBinding, nullptr);
      ASSERT_EQ(loadedInfo->_skeletonList->getCount(), 1);
      kwSkeleton2* ls = loadedInfo->_skeletonList->getAt(0);
      ASSERT_EQ(ls->getBoneCount(), 4);
      EXPECT_EQ(ls->getBoneIndex("arm_r"), 2);
      // The bad parent index is kept as read; a refusal marks the skeleton and does not repair it.
      EXPECT_EQ(ls->getBone(2)->_parentIndex, damaged ? 3 : 0);
      EXPECT_EQ(ls->getBone(3)->_blendMatrixIndex, -1);
      EXPECT_EQ(ls->getBone(1)->_translation.x, 0.5f);
      ASSERT_EQ(ls->getInverseJointCount(), 2);
      EXPECT_EQ(ls->getInverseJoints()[1].m[3][2], 3.0f);
      // The joint matrices must start on a 16-byte boundary after a load too.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(ls->getInverseJoints()) % 16, 0u);
      EXPECT_EQ(ls->isRefused(), damaged);
      EXPECT_EQ(capture.count(Core::kError), damaged ? 1 : 0);

      // The info and the binding were saved as two objects sharing a skeleton, and after the load
      // they must still share one, not hold a copy each.
      EXPECT_EQ(loadedBinding->_skeleton, ls);
      ASSERT_EQ(loadedBinding->getIndexCount(), 4);
      EXPECT_EQ(loadedBinding->getIndices()[1], 1) << "the pair's tracks were swapped before saving";
      EXPECT_EQ(loadedBinding->getIndices()[2], 2);
      EXPECT_EQ(loadedBinding->_bindCount, 4);
      EXPECT_EQ(loadedBinding->getReflectionType(1), kReflectPlaneYZ);
      EXPECT_EQ(loadedBinding->getReflectionType(2), kReflectPlaneYZ);
      EXPECT_EQ(loadedBinding->getReflectionType(3), kReflectPlaneYZ) << "a centre bone";
      ASSERT_NE(loadedBinding->_chainSwapList, nullptr);
      // Bones 0 and 3 as centres and the pair of arms make three entries of three ints.
      EXPECT_EQ(loadedBinding->_chainSwapList->getCount(), 3 * 3);

      auto* combiner = make<kwAnimationCombiner2>();
      combiner->setSkeleton(ls);
      EXPECT_EQ(combiner->hasSkeleton(), !damaged);
      // Comes last, as the pointers taken from this directory are not used past this point.
      Core::kwObjectRelease(in);
    }
  }
}

// Bone 0 is never posed, even with a blend matrix and a joint of its own: the marker matrices put
// in before the calls must come out unchanged.
TEST_F(Skeletons, OneBoneConcatenatesNothing) {
  kwSkeleton2* s = skeleton({{"root", -1, 0}}, 1);
  auto* combiner = make<kwAnimationCombiner2>();
  combiner->setSkeleton(s);
  ASSERT_EQ(combiner->getBoneMatrixCount(), 1);
  combiner->getBoneMatrices()[0] = move(1, 2, 3);
  combiner->getBlendMatrices()[0] = move(4, 5, 6);
  combiner->setRestPose(-1);
  combiner->concatenateMatrices();
  expectMatrix(combiner->getBoneMatrices()[0], move(1, 2, 3), "bone 0");
  expectMatrix(combiner->getBlendMatrices()[0], move(4, 5, 6), "blend 0");
}

// root; hip (joint 0) on the root; knee (joint 1) on the hip; a tip without
// a blend matrix on the knee; a foot (joint 2, singular) on the knee.
TEST_F(Skeletons, RestPoseAndConcatenationMatchMatricesComputedHere) {
  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "with local matrices");
    kwSkeleton2* s = skeleton({{"root", -1, -1}, {"hip", 0, 0}, {"knee", 1, 1}, {"tip", 2, -1}, {"foot", 2, 2}}, 3);
    Math::kwMatrix44f* j = joints(s);
    // Bind poses: hip at (0, 1, 0); knee a quarter turn, at (0, 3, 0).
    j[0] = move(0, -1, 0);                        // inverse of move(0, 1, 0)
    j[1] = times(move(0, -3, 0), quarterZBack());  // inverse of quarterZ x move(0, 3, 0)
    // An all-zero matrix has no inverse, so no bind pose can be recovered for the foot and its
    // rest pose falls back to identity.
    j[2] = matrix({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    auto* combiner = make<kwAnimationCombiner2>();
    combiner->setSkeleton(s);
    // Emptying the separate local array puts the combiner in its in-place mode, and the rest pose
    // and concatenation must give the same results there.
    if (inPlace) combiner->_unconcatenatedMatrixArray.release();
    ASSERT_EQ(combiner->_unconcatenatedMatrixArray.hasData(), !inPlace);
    combiner->getBoneMatrices()[0] = move(7, 7, 7);  // the root keeps what it holds
    combiner->setRestPose(-1);
    const Math::kwMatrix44f* local = combiner->getLocalMatrices();
    const kwMatrix44f hipLocal = move(0, 1, 0);
    // A bone's local rest matrix is its bind pose times the inverse joint of its parent. The
    // knee's height of 3 less the hip's 1 leaves a quarter turn at (0, 2, 0).
    const kwMatrix44f kneeLocal = times(times(quarterZ(), move(0, 3, 0)), j[0]);  // W x J(parent)
    expectMatrix(local[1], hipLocal, "hip rest");
    expectMatrix(local[2], kneeLocal, "knee rest");
    expectMatrix(local[3], identity(), "tip rest");
    expectMatrix(local[4], identity(), "foot rest (singular joint)");

    combiner->concatenateMatrices();
    const Math::kwMatrix44f* model = combiner->getBoneMatrices();
    // The root's move(7, 7, 7) is not passed on: a bone whose parent is bone 0 takes its local
    // matrix as its model matrix.
    const kwMatrix44f hip = hipLocal;
    // The quarter turn at (0, 2, 0) times the hip's (0, 1, 0) gives back the bind pose at (0, 3,
    // 0).
    const kwMatrix44f knee = times(kneeLocal, hip);
    expectMatrix(model[0], move(7, 7, 7), "root");
    expectMatrix(model[1], hip, "hip");
    expectMatrix(model[2], knee, "knee");
    // The tip and the foot have identity as local matrix, so both end up exactly on the knee.
    expectMatrix(model[3], knee, "tip");
    expectMatrix(model[4], knee, "foot");
    // At rest the hip and knee skin to identity; the foot takes the next
    // joint in order (entry 2).
    const Math::kwMatrix44f* blend = combiner->getBlendMatrices();
    expectMatrix(blend[0], identity(), "hip skin");
    expectMatrix(blend[1], identity(), "knee skin");
    // With the zero joint this product is all zeros, unlike the knee matrix the foot would get if
    // the joint were skipped.
    expectMatrix(blend[2], times(j[2], knee), "foot skin");

    // One bone only.
    combiner->getLocalMatrices()[1] = move(5, 5, 5);
    // Resets the knee alone; the marker just put in the hip has to survive.
    combiner->setRestPose(2);
    expectMatrix(combiner->getLocalMatrices()[1], move(5, 5, 5), "other bones untouched");

    // An update with a state playing concatenates the local matrices (the
    // clip drives only the tip).
    kwAnimationRequest request;
    auto* clip = make<kwAnimation2Generic>("clip");
    auto* track = make<Sg::kwTransformSequence2>("tip");
    clip->_transformSourceList->append(track);
    request.animation = clip;
    ASSERT_EQ(combiner->addAnimation(request, nullptr), 0);
    combiner->update(40);
    if (!inPlace) {
      // The hip's model matrix was (0, 1, 0) before, so finding the marker shows that the update
      // concatenated again from the local matrices.
      expectMatrix(combiner->getBoneMatrices()[1], move(5, 5, 5), "hip after the update");
      expectMatrix(combiner->getBoneMatrices()[2],
                   times(combiner->getLocalMatrices()[2], combiner->getBoneMatrices()[1]), "knee after the update");
    }
    combiner->removeAllAnimationStates();
  }
}

TEST_F(Skeletons, ActorsSetThePaletteForTheirSubtreeAndRecordTheirUpdate) {
  kwSkeleton2* s = skeleton({{"root", -1, -1}, {"bone", 0, 0}}, 1);
  auto* combiner = make<kwAnimationCombiner2>();
  combiner->setSkeleton(s);
  combiner->getBoneMatrices()[1] = Sg::translation(0, 5, 0);

  auto* root = make<Sg::kwGroup>("root");
  // An actor that never gets an animation system, as a control beside the one that does.
  auto* still = child<kwActor2>(root, "still");
  geometry(still, "plain");
  auto* actor = child<kwActor2>(root, "actor");
  EXPECT_EQ(actor->getInherentFlags(), 0x100);
  auto* select = child<Sg::kwModelViewMatrixBoneSelect>(actor, "select");
  select->_matrixIndex = 1;
  geometry(select, "skinned");
  // Sits outside the actor, so it has no palette to select from, and its geometry "outside" must
  // not appear in any frame below.
  auto* after = child<Sg::kwModelViewMatrixBoneSelect>(root, "after");
  after->_matrixIndex = 1;
  geometry(after, "outside");

  // Without a system: a plain group, no command.
  static int updates = 0;
  static void* seen = nullptr;
  static uint32_t seenTime = 0;
  updates = 0;
  Sg::kwTraversal::setCommandFunction(static_cast<int>(kActorCmdUpdate),
                                      [](Sg::kwTraversalInstance*, Core::kwStream* stream) {
                                        ++updates;
                                        // Reads follow the order in which the command was
                                        // recorded: first the actor, then the time.
                                        Sg::kwTraversalInstance::readPointer(stream, &seen);
                                        Sg::kwTraversalInstance::readWord(stream, &seenTime);
                                      });
  {
    Core::kwReportCapture capture;
    const auto draws = frame(root);
    // Without a palette the bone select draws nothing, so "skinned" is missing as well.
    EXPECT_EQ(names(draws), (std::vector<std::string>{"plain"}));
    EXPECT_EQ(updates, 0);
  }
  // With one: the bone select under it draws with its bone; the palette
  // ends with the actor.
  actor->setAnimationSystem(combiner);
  traversal->_time = 1.25f;
  {
    Core::kwReportCapture capture;
    const auto draws = frame(root);
    ASSERT_EQ(names(draws), (std::vector<std::string>{"plain", "skinned"}));
    // Row 3, column 1 is the y translation, the 5 given to bone 1.
    EXPECT_EQ(draws[1].modelView.m[3][1], 5.0f);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(seen, actor);
    // The traversal's time of 1.25 is recorded in thousandths, as 1250.
    EXPECT_EQ(seenTime, 1250u);
  }
  // Replayed by the real command: the system is updated only with in-node
  // actor update on.
  Sg::kwTraversal::setCommandFunction(static_cast<int>(kActorCmdUpdate), &replayActorUpdate);
  {
    Core::kwReportCapture capture;
    setInNodeActorUpdateEnabled(false);
    frame(root);
    // The earlier frames ran the counting stub, so the combiner has not been updated yet and must
    // stay that way with the switch off.
    EXPECT_EQ(combiner->_matrixArrayTime, kAnimationTimeUnset);
    setInNodeActorUpdateEnabled(true);
    frame(root);
    EXPECT_EQ(combiner->_matrixArrayTime, 1250);
    // Switched off again because the setting belongs to no object of this test.
    setInNodeActorUpdateEnabled(false);
  }
  // An emptied matrix block is given room again by the walk, identity.
  combiner->_concatenatedBoneMatrixArray.release();
  {
    Core::kwReportCapture capture;
    const auto draws = frame(root);
    ASSERT_EQ(draws.size(), 2u);
    // The block now holds identity in place of the old bone matrix, so the 5 is gone.
    EXPECT_EQ(draws[1].modelView.m[3][1], 0.0f);
    EXPECT_EQ(combiner->getBoneMatrixCount(), 2);
  }
  actor->setAnimationSystem(nullptr);

  // An instance class with its own table adds the handler itself.
  traversal->recycleInstances();
  Sg::kwTraversalInstance* instance = traversal->createInstance();
  traversal->beginInstance(instance, root);
  const int id = kwActor2::getClassMetaSafe()->_id;
  // Clears the entry the traversal already had, standing in for an instance class whose table
  // lacks the actor.
  instance->_traversalFunctionVector[id] = nullptr;
  const int before = instance->_nodeHandleVector.getCount();
  // The result is the length of the handle vector after one entry was added.
  EXPECT_EQ(installActorHandler(instance), before + 1);
  EXPECT_EQ(instance->_nodeHandleVector[instance->_nodeHandleVector.getCount() - 1], id);
  EXPECT_EQ(instance->getHandler(id), &traverseActor);
  // A more derived traversal's entry keeps its slot.
  instance->_traversalPriorityVector[id] = 1000;
  // With a higher priority already stored for the class, the call still appends an entry, but as
  // -1 instead of the class id.
  EXPECT_EQ(installActorHandler(instance), before + 2);
  EXPECT_EQ(instance->_nodeHandleVector[instance->_nodeHandleVector.getCount() - 1], -1);
  instance->_traversalPriorityVector[id] = 0;
  traversal->endInstance(instance, root);
  traversal->finishTraversal();
}

}  // namespace
}  // namespace Anim
