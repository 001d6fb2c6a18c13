#include "render/anim/animation_combiner.h"

#include <cmath>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "math/saturating_int.h"

namespace Anim {

KW_REGISTER_CLASS(kwAnimationState2, KW_FIELDS_kwAnimationState2)
KW_REGISTER_CLASS(kwAnimationState2List, KW_NO_FIELDS, Core::kwHolds<kwAnimationState2>{})
KW_REGISTER_CLASS(kwAnimationSystem2, KW_FIELDS_kwAnimationSystem2)
KW_REGISTER_CLASS(kwAnimationCombiner2, KW_FIELDS_kwAnimationCombiner2)

namespace {
constexpr float kRatioEpsilon = 5e-7f;

// "Anim/@storeUnconcatenatedAnimationResults" (default true).
// First form: read whenever a combiner sizes its arrays; the animation
// pools read it once when they are made.
bool storeUnconcatenated() {
  bool on = true;
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) {
    registry->getBool("Anim/@storeUnconcatenatedAnimationResults", on);
  }
  return on;
}
}  // namespace

// ---------------------------------------------------------------------------
// Animation system

void kwAnimationSystem2::userRelease() {
  Core::kwObjectReleaseAndClear(_skeleton);
  _concatenatedBoneMatrixArray.release();
  _concatenatedBlendMatrixArray.release();
  Core::kwNamedObject::userRelease();
}

int kwAnimationSystem2::sizeMatrices(Core::kwMemory& block, int count) {
  const size_t bytes = sizeof(Math::kwMatrix44f) * static_cast<size_t>(count < 0 ? 0 : count);
  if (block.getSize() != bytes) {
    block.release();
    if (bytes > 0 && block.allocateAligned(bytes, 16, getMemoryPool()) != 0) return 1;
  }
  auto* m = static_cast<Math::kwMatrix44f*>(block.getData());
  for (int i = 0; i < count; ++i) m[i].makeIdentity();
  return 0;
}

void kwAnimationSystem2::setSkeleton(kwSkeleton2* skeleton) {
  if (skeleton != nullptr && skeleton->validate() != 0) skeleton = nullptr;  // reported
  Core::kwObjectReplaceRef(_skeleton, skeleton);
  _skeleton = skeleton;
  const int bones = skeleton != nullptr ? skeleton->getBoneCount() : 0;
  const int joints = skeleton != nullptr ? skeleton->getInverseJointCount() : 0;
  if (sizeMatrices(_concatenatedBoneMatrixArray, bones) != 0 ||
      sizeMatrices(_concatenatedBlendMatrixArray, joints) != 0) {
    Core::kwReportError("Anim: no memory for the matrices of %d bones", bones);
    _concatenatedBoneMatrixArray.release();
    _concatenatedBlendMatrixArray.release();
    Core::kwObjectReleaseAndClear(_skeleton);
  }
}

void kwAnimationSystem2::allocateDynamicPalettes() {
  if (_skeleton == nullptr) return;
  if (!_concatenatedBoneMatrixArray.hasData()) sizeMatrices(_concatenatedBoneMatrixArray, _skeleton->getBoneCount());
  if (!_concatenatedBlendMatrixArray.hasData()) {
    sizeMatrices(_concatenatedBlendMatrixArray, _skeleton->getInverseJointCount());
  }
}

// ---------------------------------------------------------------------------
// Combiner: matrix stages

Math::kwMatrix44f* kwAnimationCombiner2::getLocalMatrices() const {
  if (_unconcatenatedMatrixArray.hasData()) {
    return static_cast<Math::kwMatrix44f*>(_unconcatenatedMatrixArray.getData());
  }
  return getBoneMatrices();
}

void kwAnimationCombiner2::setRestPose(int bone) {
  if (_skeleton == nullptr) return;
  const int n = _skeleton->getBoneCount();
  Math::kwMatrix44f* out = getLocalMatrices();
  const Math::kwMatrix44f* joints = _skeleton->getInverseJoints();
  const int jointCount = _skeleton->getInverseJointCount();
  const int held = _unconcatenatedMatrixArray.hasData()
                       ? static_cast<int>(_unconcatenatedMatrixArray.getSize() / sizeof(Math::kwMatrix44f))
                       : getBoneMatrixCount();
  if (out == nullptr || held < n) return;
  const int first = bone < 1 ? 1 : bone;
  const int end = bone < 1 ? n : (bone < n ? bone + 1 : bone);
  for (int i = first; i < end; ++i) {
    const kwSkeletonBone* b = _skeleton->getBone(i);
    const int c = b->_blendMatrixIndex;
    const int p = b->_parentIndex;
    Math::kwMatrix44f& local = out[i];
    if (c < 0 || c >= jointCount) {
      local.makeIdentity();
      continue;
    }
    Math::kwMatrix44f w;
    if (w.invert(joints[c]) != Keel::kSuccess) {
      local.makeIdentity();  // a singular inverse joint matrix: no rest offset
      continue;
    }
    w.m[3][3] = 1.0f;
    const int pc = p > 0 && p < n ? _skeleton->getBone(p)->_blendMatrixIndex : -1;
    if (p == 0 || pc < 0 || pc >= jointCount) {
      local = w;
    } else {
      local.multiply(w, joints[pc]);
    }
  }
}

void kwAnimationCombiner2::concatenateMatrices() {
  if (_skeleton == nullptr) return;
  const int n = _skeleton->getBoneCount();
  if (n < 2) return;
  Math::kwMatrix44f* model = getBoneMatrices();
  Math::kwMatrix44f* blend = getBlendMatrices();
  const Math::kwMatrix44f* local = getLocalMatrices();
  const Math::kwMatrix44f* joints = _skeleton->getInverseJoints();
  const int jointCount = _skeleton->getInverseJointCount();
  const int localCount = _unconcatenatedMatrixArray.hasData()
                             ? static_cast<int>(_unconcatenatedMatrixArray.getSize() / sizeof(Math::kwMatrix44f))
                             : getBoneMatrixCount();
  // The arrays are sized by setSkeleton; a skeleton changed since poses nothing.
  if (model == nullptr || getBoneMatrixCount() < n || localCount < n || getBlendMatrixCount() < jointCount) return;
  int nextJoint = 0;
  for (int i = 1; i < n; ++i) {
    const kwSkeletonBone* b = _skeleton->getBone(i);
    const int p = b->_parentIndex;
    if (p <= 0 || p >= i) {
      model[i] = local[i];
    } else {
      model[i].multiply(local[i], model[p]);
    }
    const int k = b->_blendMatrixIndex;
    if (k != -1 && k >= 0 && k < jointCount && nextJoint < jointCount) blend[k].multiply(joints[nextJoint++], model[i]);
  }
}

void kwAnimationState2::userRelease() {
  Core::kwObjectReleaseAndClear(_animation);
  Core::kwObjectReleaseAndClear(_baseState);
  Core::kwObjectReleaseAndClear(_boneIndexList);
  Core::kwObject::userRelease();
}

int kwAnimationState2::setup(kwAnimation2* animation, int combineMode, int transitionMode, int status) {
  Core::kwObjectReplaceRef(_animation, animation);
  _animation = animation;
  _combineMode = static_cast<uint8_t>(combineMode);
  _transitionMode = static_cast<uint8_t>(transitionMode);
  _status = static_cast<uint8_t>(status);
  _localTime = kAnimationTimeUnset;
  return status;
}

void kwAnimationCombiner2::userRelease() {
  removeAllAnimationStates();
  Core::kwObjectReleaseAndClear(_animationStateList);
  _unconcatenatedMatrixArray.release();
  kwAnimationSystem2::userRelease();
}

void kwAnimationCombiner2::onFileLoaded() {
  kwAnimationSystem2::onFileLoaded();
  if (_skeleton == nullptr) return;
  if (sizeMatrices(_unconcatenatedMatrixArray, storeUnconcatenated() ? _skeleton->getBoneCount() : 0) != 0) {
    _unconcatenatedMatrixArray.release();
  }
}

int kwAnimationCombiner2::addAnimation(const kwAnimationRequest& r, int* outIndex) {
  if (r.animation == nullptr || _animationStateList == nullptr) return 1;
  _matrixArrayTime = kAnimationTimeUnset;
  const int combineMode = _animationStateList->getCount() > 0 ? r.combineMode : 0;
  kwAnimationState2* state = kwAnimationState2::instantiateFromPool(getMemoryPool());
  if (state == nullptr) return 1;
  state->setup(r.animation, combineMode, r.transitionMode, r.status);
  state->activate();
  if (state->_boneIndexList != nullptr) state->_boneIndexList->setCount(0);
  state->_timeScale = r.timeScale;
  const bool noBlend = std::fabs(r.startRatio + 1.0f) < kRatioEpsilon && std::fabs(r.endRatio + 1.0f) < kRatioEpsilon;
  if (!noBlend) {
    state->_animationStartTime = r.startTime;
    state->_blendStartRatio = r.startRatio;
    state->_blendRatioRange = r.endRatio - r.startRatio;
    state->_blendDuration = r.blendDuration;
    state->_additive = r.additive;
    state->_blendStartTime = 1;
  } else {
    state->_blendStartTime = 0;
  }
  if (combineMode == 0 || r.transitionMode == kTransitionNoRampLayeredFromStart) {
    state->_currentBlendRatio = state->_blendStartRatio;
  }
  const bool failed = _animationStateList->append(state) != 0;
  Core::kwObjectRelease(state);  // the list holds it
  if (outIndex != nullptr) *outIndex = failed ? -1 : _animationStateList->getCount() - 1;
  return failed ? 1 : 0;
}

void kwAnimationCombiner2::removeAnimationState(kwAnimationState2* state) {
  if (state == nullptr || _animationStateList == nullptr) return;
  const int at = _animationStateList->find(state);
  if (at < 0) return;
  _matrixArrayTime = kAnimationTimeUnset;
  state->deactivate();
  _animationStateList->remove(at);
  if (_animationStateList->getCount() == 1) _animationStateList->getAt(0)->_combineMode = 0;
}

void kwAnimationCombiner2::removeAllAnimationStates() {
  _matrixArrayTime = kAnimationTimeUnset;
  if (_animationStateList == nullptr) return;
  for (int i = 0; i < _animationStateList->getCount(); ++i) _animationStateList->getAt(i)->deactivate();
  _animationStateList->removeAll();
}

int kwAnimationCombiner2::findAnimationState(const kwAnimation2* animation, int firstIndex) const {
  for (int i = firstIndex < 0 ? 0 : firstIndex; i < getStateCount(); ++i) {
    if (getState(i)->_animation == animation) return i;
  }
  return -1;
}

void kwAnimationCombiner2::setSkeleton(kwSkeleton2* skeleton) {
  removeAllAnimationStates();
  kwAnimationSystem2::setSkeleton(skeleton);
  const int bones = _skeleton != nullptr && storeUnconcatenated() ? _skeleton->getBoneCount() : 0;
  if (sizeMatrices(_unconcatenatedMatrixArray, bones) != 0) _unconcatenatedMatrixArray.release();
}

void kwAnimationCombiner2::update(int32_t time) {
  if (time == _matrixArrayTime || _animationStateList == nullptr) return;
  const int n = getStateCount();
  for (int i = 0; i < n; ++i) {
    kwAnimationState2* s = getState(i);
    if (s->_status == kStatePlaying || s->_new) {
      const double biased = static_cast<double>(s->_timeBias) + static_cast<double>(time);
      s->_localTime = Math::kwSaturatingInt32(s->_timeScale * static_cast<float>(biased));
    }
  }
  for (int i = 0; i < n; ++i) updateBlendRatio(time, getState(i));
  for (int i = getStateCount() - 1; i >= 0; --i) {
    kwAnimationState2* s = getState(i);
    if (s->_status == kStateFinished) removeAnimationState(s);
  }
  // First form: no evaluation; every state counts as evaluated once (the
  // bone elements evaluate and blend the local matrices).
  for (int i = 0; i < getStateCount(); ++i) getState(i)->_new = false;
  if (n >= 1) concatenateMatrices();
  _matrixArrayTime = time;
}

bool kwAnimationCombiner2::startAnimationState(int32_t time, kwAnimationState2* s) {
  if (s->_blendStartTime != 0) {
    s->_timeBias = s->_animationStartTime - time;
    s->_blendStartTime = time;
    s->_status = kStatePlaying;
    return true;
  }
  // First form: no authored transitions are searched; the default ramp.
  s->_animationStartTime = 0;
  s->_blendStartRatio = 0.0f;
  s->_blendRatioRange = 1.0f;
  s->_blendDuration = s->_animation != nullptr ? s->_animation->getDuration() / 3 : 0;
  s->_timeBias = -time;
  s->_localTime = 0;
  s->_blendStartTime = time;
  s->_status = kStatePlaying;
  return false;
}

void kwAnimationCombiner2::updateBlendRatio(int32_t time, kwAnimationState2* s) {
  if (s->_new && !startAnimationState(time, s)) return;
  if (s->_combineMode == 0 || s->_status == kStateFinished ||
      (s->_combineMode == 1 &&
       (s->_transitionMode == kTransitionNoRampLayered || s->_transitionMode == kTransitionNoRampLayeredFromStart))) {
    if (s->_status == kStateWaiting) s->_status = kStatePlaying;
    return;
  }
  if (s->_status == kStateWaiting) {
    // First form: without transitions a waiting state starts at once.
    s->_timeBias = s->_animationStartTime - time;
    s->_localTime = Math::kwSaturatingInt32(s->_timeScale * static_cast<float>(s->_animationStartTime));
    s->_blendStartTime = time;
    s->_status = kStatePlaying;
  } else if (s->_status == kStateHeld) {
    return;
  }
  const int64_t start = s->_blendStartTime;
  const int64_t end = start + s->_blendDuration;
  float v = 1.0f;
  if (time >= start && time <= end) {
    float f = 1.0f;
    if (s->_blendDuration != 0) {
      f = static_cast<float>(static_cast<double>(time - start) / static_cast<double>(s->_blendDuration));
      if (f > 1.0f) f = 1.0f;
    }
    v = s->_blendStartRatio + f * s->_blendRatioRange;
  }
  if (s->_transitionMode == kTransitionFadeOut) {
    v = 1.0f - v;
    if (v <= 0.0f) {
      s->_status = kStateFinished;
      Core::kwObjectReleaseAndClear(s->_baseState);
    }
    s->_currentBlendRatio = v;
    return;
  }
  if (v < 1.0f) {
    s->_currentBlendRatio = v;
    return;
  }
  switch (s->_transitionMode) {
    case kTransitionBecomeBase:
    case kTransitionReplaceBase:
    case kTransitionStopBelow:
      // First form: replacing the base and stopping the states beneath
      // come with the bone elements; each becomes a base layer.
      s->_combineMode = 0;
      recomputeBaseIndices();
      if (s->_transitionMode == kTransitionReplaceBase && s->_baseState != nullptr) {
        s->_baseState->_status = kStateFinished;
      }
      Core::kwObjectReleaseAndClear(s->_baseState);
      s->_currentBlendRatio = v;
      break;
    case kTransitionHold:
      if (s->_blendStartRatio + s->_blendRatioRange >= 1.0f) {
        s->_combineMode = 0;
        recomputeBaseIndices();
        Core::kwObjectReleaseAndClear(s->_baseState);
      }
      s->_currentBlendRatio = s->_blendStartRatio + s->_blendRatioRange;
      break;
    default:
      s->_currentBlendRatio = v;
      break;
  }
}

// ---------------------------------------------------------------------------
// Actor

void kwActor2::userRelease() {
  Core::kwObjectReleaseAndClear(_animationSystem);
  Sg::kwGroup::userRelease();
}

void kwActor2::setAnimationSystem(kwAnimationSystem2* system) {
  Core::kwObjectReplaceRef(_animationSystem, system);
  _animationSystem = system;
}

kwAnimationCombiner2* kwActor2::getCombiner() const {
  if (_animationSystem == nullptr || !_animationSystem->isOfType(kwAnimationCombiner2::getClassMetaSafe())) {
    return nullptr;
  }
  return static_cast<kwAnimationCombiner2*>(_animationSystem);
}

}  // namespace Anim
