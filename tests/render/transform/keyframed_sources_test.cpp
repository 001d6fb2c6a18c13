#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "render/transform/transform_nodes.h"
#include "render/transform/transform_sequence.h"
#include "render/transform/transform_source3.h"
#include "tests/support/report_capture.h"

namespace Sg {

// A time-driven source that translates by (100, 0, 0) at every time.
class kwShiftInputSource : public kwTransformSource {
  KW_CLASS(kwShiftInputSource, kwTransformSource, KW_NO_FIELDS)
  kwShiftInputSource() = default;
  void evaluate(Math::kwMatrix44f& out, int64_t) override { out.makeTranslation(Math::kwVec3f(100.0f, 0.0f, 0.0f)); }
  bool isTransformable() const override { return true; }
  void transform(const Math::kwMatrix44f&) override {}
  void reset() override {}
};
KW_REGISTER_CLASS(kwShiftInputSource, KW_NO_FIELDS)

namespace {

class KeyframedSources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
  }
  static void TearDownTestSuite() { Core::kwCoreShutdown(); }
};

// Translation keys x = 0, 10, 40 at 0, 10, 20 ms, rotations a quarter turn
// about z apart.
kwTransformSequence2* sequence(int duration, int playMode) {
  auto* s = static_cast<kwTransformSequence2*>(kwTransformSequence2::getClassMetaSafe()->createInstance(nullptr));
  const float h = std::sqrt(0.5f);
  const Math::kwQuaternionf turns[3] = {{0, 0, 0, 1}, {0, 0, h, h}, {0, 0, 1, 0}};
  int i = 0;
  for (auto [t, x] : {std::pair{0, 0.0f}, std::pair{10, 10.0f}, std::pair{20, 40.0f}}) {
    s->appendKey(t, Math::kwVec3f(x, 0.0f, 0.0f));
    s->_quaternionList->append(turns[i++]);
  }
  s->_supportedTransforms = kSource2Translation | kSource2Quaternion;
  s->_duration = duration;
  s->_playMode = playMode;
  return s;
}

float xAt(const kwTransformSource2& s, int32_t time) {
  int cache = 1;
  Math::kwVec3f t(-1.0f, -1.0f, -1.0f);
  EXPECT_EQ(s.getTranslation(t, time, cache), 0);
  return t.x;
}

TEST_F(KeyframedSources, SequencePlayModesMapTimesPastTheDuration) {
  using namespace Utils;
  struct Case {
    int mode;
    int32_t time;
    float x;
  } cases[] = {
      {KW_UTILS_PLAY_MODE_REPEAT, 25, 5.0f},  {KW_UTILS_PLAY_MODE_BOUNCE, 25, 25.0f},
      {KW_UTILS_PLAY_MODE_CLAMP, 25, 40.0f},  {KW_UTILS_PLAY_MODE_LOOP, 25, 5.0f},
      {KW_UTILS_PLAY_MODE_BOUNCEONCE, 25, 0.0f}, {KW_UTILS_PLAY_MODE_MANUAL, 25, 0.0f},
      {KW_UTILS_PLAY_MODE_REPEAT, 15, 25.0f}, {KW_UTILS_PLAY_MODE_BOUNCE, 45, 5.0f},
      {KW_UTILS_PLAY_MODE_BOUNCE, 38, 2.0f}, {KW_UTILS_PLAY_MODE_REPEAT, 65, 5.0f},
  };
  for (const Case& c : cases) {
    kwTransformSequence2* s = sequence(20, c.mode);
    EXPECT_FLOAT_EQ(xAt(*s, c.time), c.x) << "mode " << c.mode << " time " << c.time;
    s->release();
  }
}

TEST_F(KeyframedSources, SequenceTimesBeforeTheFirstKeyGiveKeyZeroInEveryMode) {
  for (int mode = 0; mode <= 5; ++mode) {
    kwTransformSequence2* s = sequence(20, mode);
    s->_timeOffset = 100;
    EXPECT_FLOAT_EQ(xAt(*s, 50), 0.0f) << mode;
    EXPECT_FLOAT_EQ(xAt(*s, 105), 5.0f) << mode;
    s->release();
  }
}

TEST_F(KeyframedSources, SequenceLoopPastTheLastKeyTurnsBackToTheFirst) {
  kwTransformSequence2* s = sequence(30, Utils::KW_UTILS_PLAY_MODE_LOOP);
  EXPECT_FLOAT_EQ(xAt(*s, 25), 20.0f);  // halfway from 40 back to 0
  kwTransformSequence2* r = sequence(30, Utils::KW_UTILS_PLAY_MODE_REPEAT);
  EXPECT_FLOAT_EQ(xAt(*r, 25), 40.0f);  // the others hold the last key
  // Rotation: spherical between the keys (polynomial weights), the
  // identity quaternion halfway to a quarter turn is an eighth turn.
  int cache = 1;
  Math::kwQuaternionf q;
  ASSERT_EQ(s->getRotation(q, 5, cache), 0);
  EXPECT_NEAR(q.z, std::sin(M_PI / 8), 2e-3);
  EXPECT_NEAR(q.w, std::cos(M_PI / 8), 2e-3);
  EXPECT_EQ(cache, 1);
  // The cache follows the key pair, and a stale cache still finds it.
  ASSERT_EQ(s->getRotation(q, 15, cache), 0);
  EXPECT_EQ(cache, 2);
  cache = 7;
  Math::kwVec3f t;
  ASSERT_EQ(s->getTranslation(t, 5, cache), 0);
  EXPECT_FLOAT_EQ(t.x, 5.0f);
  s->release();
  r->release();
}

TEST_F(KeyframedSources, SequenceFindKeysAndInsertKey) {
  kwTransformSequence2* s = sequence(20, Utils::KW_UTILS_PLAY_MODE_CLAMP);
  int key0 = -1, cache = 1;
  EXPECT_FLOAT_EQ(s->findKeys(15, key0, cache), 0.5f);
  EXPECT_EQ(key0, 1);
  EXPECT_EQ(cache, 2);
  EXPECT_FLOAT_EQ(s->findKeys(99, key0, cache), 1.0f);
  EXPECT_EQ(key0, 1);
  EXPECT_EQ(cache, 2);
  EXPECT_FLOAT_EQ(s->findKeys(-3, key0, cache), 0.0f);
  EXPECT_EQ(key0, 0);
  // Interpolation codes by channel bit.
  EXPECT_EQ(s->getInterpolation(kSource2Translation), 1);
  EXPECT_EQ(s->getInterpolation(kSource2Quaternion), 3);
  EXPECT_EQ(s->getInterpolation(kSource2Shear), 0);
  // A key at an existing time changes nothing.
  EXPECT_EQ(s->insertKey(10), 0);
  EXPECT_EQ(s->getKeyCount(), 3);
  EXPECT_EQ(s->_translationList->getCount(), 3);
  // A new key holds the values there and keeps the curve.
  EXPECT_EQ(s->insertKey(15), 0);
  ASSERT_EQ(s->getKeyCount(), 4);
  EXPECT_EQ(s->getKeyTime(2), 15);
  EXPECT_FLOAT_EQ((*s->_translationList)[2].x, 25.0f);
  EXPECT_EQ(s->_quaternionList->getCount(), 4);
  EXPECT_FLOAT_EQ(xAt(*s, 12), 16.0f);
  // Loading sets the interpolation codes back; stored codes do not survive.
  for (auto& code : s->_interpolation) code = 0;
  s->onFileLoaded();
  EXPECT_EQ(s->getInterpolation(kSource2Translation), 1);
  EXPECT_EQ(s->getInterpolation(kSource2Quaternion), 3);
  // Euler keys cannot be sampled.
  s->_supportedTransforms |= kSource2Euler;
  EXPECT_EQ(s->insertKey(5), 1);
  EXPECT_EQ(s->getKeyCount(), 4);
  // Missing lists answer 1 and leave the output alone.
  s->_quaternionList->setCount(0);
  Math::kwQuaternionf q(9, 9, 9, 9);
  EXPECT_EQ(s->getRotation(q, 5, cache), 1);
  EXPECT_EQ(q.x, 9.0f);
  s->release();
}

// Source3 keys at 0, 1, 2 s: translation x = 0, 10, 40 (linear), a
// quaternion turning about z (spherical).
kwTransformSource3* source3(float duration, int playMode) {
  auto* s = static_cast<kwTransformSource3*>(kwTransformSource3::getClassMetaSafe()->createInstance(nullptr));
  s->_componentChannels = kSource3Translation | kSource3Quaternion;
  s->_dataStride = 7;
  s->_channelOffsets[0] = 0;
  s->_channelOffsets[1] = 3;
  s->_interpolationMethod[0] = 1;
  s->_interpolationMethod[1] = 3;
  const float h = std::sqrt(0.5f);
  const float keys[3][7] = {{0, 0, 0, 0, 0, 0, 1}, {10, 0, 0, 0, 0, h, h}, {40, 0, 0, 0, 0, 1, 0}};
  for (int k = 0; k < 3; ++k) {
    for (float v : keys[k]) s->_data->append(v);
    s->_times->append(static_cast<float>(k));
  }
  s->_duration = duration;
  s->_playMode = playMode;
  return s;
}

float xAt3(const kwTransformSource3& s, float seconds) {
  Math::kwMatrix44f m;
  EXPECT_TRUE(s.getMatrix(m, seconds));
  return m.m[3][0];
}

TEST_F(KeyframedSources, Source3PlayModesAndInterpolation) {
  using namespace Utils;
  const float half = Core::kwTimeArithmetic::getHalfWrapPeriod();
  struct Case {
    int mode;
    float time, x;
  } cases[] = {
      {KW_UTILS_PLAY_MODE_REPEAT, 0.5f, 5.0f},   {KW_UTILS_PLAY_MODE_REPEAT, 2.5f, 5.0f},
      {KW_UTILS_PLAY_MODE_BOUNCE, 2.5f, 25.0f},  {KW_UTILS_PLAY_MODE_BOUNCE, 4.5f, 5.0f},
      {KW_UTILS_PLAY_MODE_CLAMP, 2.001f, 40.0f}, {KW_UTILS_PLAY_MODE_CLAMP, 1.5f, 25.0f},
      // More than half the timer range past the end reads as before the
      // start: the time is used as it is, before every key.
      {KW_UTILS_PLAY_MODE_CLAMP, 2.0f + half + 100.0f, 0.0f},
  };
  for (const Case& c : cases) {
    kwTransformSource3* s = source3(2.0f, c.mode);
    EXPECT_NEAR(xAt3(*s, c.time), c.x, 2e-3f) << "mode " << c.mode << " time " << c.time;
    s->release();
  }
  kwTransformSource3* s = source3(2.0f, KW_UTILS_PLAY_MODE_REPEAT);
  Math::kwMatrix44f m;
  s->getMatrix(m, 0.5f);  // an eighth turn: x turns towards -y
  EXPECT_NEAR(m.m[0][0], std::cos(M_PI / 4), 2e-3);
  EXPECT_NEAR(m.m[0][1], -std::sin(M_PI / 4), 2e-3);
  // The offset is taken off first.
  s->_keyframeTimeOffset = 1.0f;
  EXPECT_NEAR(xAt3(*s, 1.5f), 5.0f, 1e-4f);
  s->release();
  // Loop past the last key interpolates back to the first.
  s = source3(4.0f, KW_UTILS_PLAY_MODE_LOOP);
  EXPECT_NEAR(xAt3(*s, 3.0f), 20.0f, 1e-4f);
  s->release();
}

TEST_F(KeyframedSources, Source3EqualKeyTimesAndZeroDurationGiveAKeyNotNaN) {
  kwTransformSource3* s = source3(2.0f, Utils::KW_UTILS_PLAY_MODE_REPEAT);
  // Keys 1 and 2 one float step apart: their difference reads 0 on the timer.
  const float next = std::nextafter(1.0f, 2.0f);
  (*s->_times)[2] = next;
  Math::kwMatrix44f m;
  s->getMatrix(m, next);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(m.m[i][j])) << i << j;
  EXPECT_NEAR(m.m[3][0], 10.0f, 1e-4f);
  // A cycle of no length holds the first key at every time.
  (*s->_times)[2] = 2.0f;
  s->_duration = 0.0f;
  for (float t : {0.0f, 0.7f, 5.0f}) {
    s->getMatrix(m, t);
    EXPECT_EQ(m.m[3][0], 0.0f) << t;
    EXPECT_NEAR(m.m[0][0], 1.0f, 1e-6f) << t;
  }
  s->release();
}

TEST_F(KeyframedSources, Source3KeysTheDataDoesNotHoldAreReportedAndGiveTheKeysItHas) {
  kwTransformSource3* s = source3(3.0f, Utils::KW_UTILS_PLAY_MODE_CLAMP);
  EXPECT_TRUE(s->hasValidKeys());
  s->_times->append(3.0f);  // a fourth time without data
  EXPECT_FALSE(s->hasValidKeys());
  {
    Core::kwReportCapture capture;
    s->onFileLoaded();
    EXPECT_EQ(capture.count(Core::kWarning), 1);
  }
  Math::kwMatrix44f m;
  s->getMatrix(m, 2.5f);  // between key 2 and the missing key 3: key 2 holds
  EXPECT_NEAR(m.m[3][0], 40.0f, 1e-4f);
  s->getMatrix(m, 3.0f);  // on the missing key: still key 2
  EXPECT_NEAR(m.m[3][0], 40.0f, 1e-4f);
  s->getKeyMatrix(3, m);  // the missing key alone: the identity
  EXPECT_EQ(m.m[3][0], 0.0f);
  s->_times->setCount(3);
  s->_channelOffsets[1] = 5;  // a quaternion past the stride
  EXPECT_FALSE(s->hasValidKeys());
  s->release();
}

TEST_F(KeyframedSources, Source3SetKeyFromMatrixFoldsScaleRotationAndTranslation) {
  kwTransformSource3* s = source3(2.0f, Utils::KW_UTILS_PLAY_MODE_REPEAT);
  s->_componentChannels |= kSource3Scale;
  s->_dataStride = 10;
  s->_channelOffsets[2] = 7;
  s->_data->setCount(30);
  Math::kwMatrix44f want;
  want.makeRotation(0.5f, Math::kwVec3f(0.0f, 0.0f, 1.0f));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) want.m[i][j] *= (i == 1 ? -2.0f : 3.0f);  // a mirror
  want.m[3][0] = 1.0f;
  want.m[3][1] = 2.0f;
  want.m[3][2] = 3.0f;
  s->setKeyFromMatrix(1, want);
  EXPECT_LT((*s->_data)[17], 0.0f);  // scales negated for the mirror
  Math::kwMatrix44f got;
  s->getKeyMatrix(1, got);
  // The mirror is folded as -3, -2... into a proper rotation: the matrix comes back.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(got.m[i][j], want.m[i][j], 1e-4f) << i << j;
  s->release();
}

// A transform node driven by a Source3: flagged as driven, transformable
// only while the centre of rotation is zero, a folded matrix goes into every
// key (the centre then zero), a reset gives `_m` the identity, and the walk
// takes the keyframed source's matrix even with a time-driven input beside
// it.
TEST_F(KeyframedSources, ATransformWithASource3FoldsMatricesIntoItsKeys) {
  auto* node = static_cast<kwTransform*>(kwTransform::getClassMetaSafe()->createInstance(nullptr));
  EXPECT_EQ(node->getInherentFlags(), 0);
  kwTransformSource3* s = source3(2.0f, Utils::KW_UTILS_PLAY_MODE_CLAMP);
  node->_transformInput3 = s;  // the creation reference
  EXPECT_EQ(node->getInherentFlags(), kTransformSourceFlag);
  EXPECT_TRUE(node->isTransformable());
  s->_centerOfRotation = Math::kwVec4f(0.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_FALSE(node->isTransformable()) << "any non-zero component of the centre";
  s->_centerOfRotation = Math::kwVec4f(1.0f, 0.0f, 0.0f, 0.0f);
  Math::kwMatrix44f before[3];
  for (int i = 0; i < 3; ++i) s->getKeyMatrix(i, before[i]);
  Math::kwMatrix44f shift;
  shift.makeTranslation(Math::kwVec3f(0.0f, 5.0f, 0.0f));
  node->transform(shift);
  EXPECT_EQ(s->_centerOfRotation.x, 0.0f);
  EXPECT_TRUE(node->isTransformable());
  for (int i = 0; i < 3; ++i) {
    Math::kwMatrix44f want;
    want.multiply(before[i], shift);
    Math::kwMatrix44f got;
    s->getKeyMatrix(i, got);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], 1e-5f) << "key " << i << " " << r << c;
  }
  EXPECT_EQ(node->_m.m[3][1], 0.0f) << "the node's own matrix is not touched";
  node->_m.m[3][2] = 7.0f;
  node->reset();
  EXPECT_EQ(node->_m.m[3][2], 0.0f);
  // At 1 s the walk's matrix is key 1's (as folded), with or without a
  // time-driven input beside the keyframed source.
  Math::kwMatrix44f key1;
  s->getKeyMatrix(1, key1);
  EXPECT_NEAR(key1.m[3][1], 6.0f, 1e-4f) << "1 from the turn about the old centre, 5 from the fold";
  auto* input = static_cast<kwTransformSource*>(kwShiftInputSource::getClassMetaSafe()->createInstance(nullptr));
  for (kwTransformSource* beside : {static_cast<kwTransformSource*>(nullptr), input}) {
    node->_transformInput = beside;
    Math::kwMatrix44f m;
    node->getMatrixAt(1.0f, m);
    // (the math library's fast spherical interpolation, within 1e-3)
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.m[r][c], key1.m[r][c], 1e-3f) << r << c;
  }
  node->_transformInput = nullptr;
  input->release();
  node->release();
}

}  // namespace
}  // namespace Sg
