/*
 * Plays and blends skeletal animations on one skeleton and turns the result into matrices.
 * addAnimation makes a state for a request and gives each animated bone an element, sorted by
 * priority in that bone's list. For a new time, update advances local times, moves the blend
 * ramps, removes finished states, evaluates the elements into local matrices and then concatenates
 * them into model and blend matrices. _matrixArrayTime remembers the time already computed, so
 * code that changes the set of states must set it back to kAnimationTimeUnset. The per-bone base
 * index says where blending starts and has to follow each change of an element list or of a
 * combine mode.
 */
#include "render/anim/animation_combiner.h"

#include <cmath>
#include <cstdint>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "math/saturating_int.h"
#include "render/anim/blend_matrices.h"

namespace Anim {

KW_REGISTER_CLASS(kwAnimationState2, KW_FIELDS_kwAnimationState2)
KW_REGISTER_CLASS(kwAnimationState2List, KW_NO_FIELDS, Core::kwHolds<kwAnimationState2>{})
KW_REGISTER_CLASS(kwAnimationSystem2, KW_FIELDS_kwAnimationSystem2)
KW_REGISTER_CLASS(kwAnimationCombiner2, KW_FIELDS_kwAnimationCombiner2, Core::kwPostRegistration{&kwCreateAnimationPools},
                  Core::kwShutdownCallback{&kwReleaseAnimationPools})

namespace {
// Serves two tests: whether a request's ratios are the -1 that means "no ramp given", and whether
// a state's weight is so near zero that its update and blending are skipped.
constexpr float kRatioEpsilon = 5e-7f;

// "Anim/@storeUnconcatenatedAnimationResults", read when the pools are made.
bool storeUnconcatenated() { return kwStoreUnconcatenatedAnimationResults(); }
}  // namespace

// ---------------------------------------------------------------------------
// Animation system

void kwAnimationSystem2::userRelease() {
  // Both palettes are forgotten while the blocks still hold their memory; the blocks themselves
  // are released further down.
  Sg::kwForgetDynamicPalette(_concatenatedBoneMatrixArray);
  Sg::kwForgetDynamicPalette(_concatenatedBlendMatrixArray);
  Core::kwObjectReleaseAndClear(_skeleton);
  _concatenatedBoneMatrixArray.release();
  _concatenatedBlendMatrixArray.release();
  Core::kwNamedObject::userRelease();
}

// Leaves the block with exactly count identity matrices and returns 0, or returns 1 when the
// allocation fails. A negative count is taken as 0, which leaves the block empty. A block that
// already fits keeps its memory but loses its contents, so a call also resets the pose.
int kwAnimationSystem2::sizeMatrices(Core::kwMemory& block, int count) {
  const size_t bytes = sizeof(Math::kwMatrix44f) * static_cast<size_t>(count < 0 ? 0 : count);
  // A block read from a file has the size but perhaps not the matrices'
  // alignment: it is made again.
  const bool aligned = reinterpret_cast<uintptr_t>(block.getData()) % alignof(Math::kwMatrix44f) == 0;
  if (block.getSize() != bytes || !aligned) {
    block.release();
    if (bytes > 0 && block.allocateAligned(bytes, 16, getMemoryPool()) != 0) return 1;
  }
  auto* m = static_cast<Math::kwMatrix44f*>(block.getData());
  for (int i = 0; i < count; ++i) m[i].makeIdentity();
  return 0;
}

// A skeleton that fails validation is handled as null, which empties both matrix arrays. Bone
// matrices are counted by bones, blend matrices by inverse joints, and the two counts may differ.
// Callers should read _skeleton afterwards instead of trusting their argument, since it can end up
// null.
void kwAnimationSystem2::setSkeleton(kwSkeleton2* skeleton) {
  if (skeleton != nullptr && skeleton->validate() != 0) skeleton = nullptr;  // reported
  Core::kwObjectReplaceRef(_skeleton, skeleton);
  _skeleton = skeleton;
  const int bones = skeleton != nullptr ? skeleton->getBoneCount() : 0;
  const int joints = skeleton != nullptr ? skeleton->getInverseJointCount() : 0;
  if (sizeMatrices(_concatenatedBoneMatrixArray, bones) != 0 ||
      sizeMatrices(_concatenatedBlendMatrixArray, joints) != 0) {
    // Without memory for either array the system drops the skeleton too, so that a skeleton is not
    // left set beside arrays too small for it.
    Core::kwReportError("Anim: no memory for the matrices of %d bones", bones);
    _concatenatedBoneMatrixArray.release();
    _concatenatedBlendMatrixArray.release();
    Core::kwObjectReleaseAndClear(_skeleton);
  }
}

void kwAnimationSystem2::allocateDynamicPalettes() {
  if (_skeleton == nullptr) return;
  Sg::kwAllocateDynamicPalette(_concatenatedBoneMatrixArray, _skeleton->getBoneCount());
  Sg::kwAllocateDynamicPalette(_concatenatedBlendMatrixArray, _skeleton->getInverseJointCount());
}

// ---------------------------------------------------------------------------
// Combiner: matrix stages

Math::kwMatrix44f* kwAnimationCombiner2::getLocalMatrices() const {
  // Without a separate array the local matrices share storage with the bone matrices.
  // concatenateMatrices then works in place: each local matrix is overwritten by its model matrix,
  // and multiply gets its own output as first operand.
  if (_unconcatenatedMatrixArray.hasData()) {
    return static_cast<Math::kwMatrix44f*>(_unconcatenatedMatrixArray.getData());
  }
  return getBoneMatrices();
}

// Derives local rest matrices from the inverse joints. A bone below 1 means every bone but 0;
// otherwise one bone is reset. With 10 bones, bone 3 gives the range 3 to 4, while bone 12 gives
// 12 to 12, an empty loop. Bone 0 is not written.
void kwAnimationCombiner2::setRestPose(int bone) {
  if (_skeleton == nullptr) return;
  const int n = _skeleton->getBoneCount();
  Math::kwMatrix44f* out = getLocalMatrices();
  const Math::kwMatrix44f* joints = _skeleton->getInverseJoints();
  const int jointCount = _skeleton->getInverseJointCount();
  const int held = _unconcatenatedMatrixArray.hasData()
                       ? static_cast<int>(_unconcatenatedMatrixArray.getSize() / sizeof(Math::kwMatrix44f))
                       : getBoneMatrixCount();
  // held counts the matrices in whichever array getLocalMatrices chose, so the loop cannot write
  // past an array sized for a smaller skeleton.
  if (out == nullptr || held < n) return;
  const int first = bone < 1 ? 1 : bone;
  const int end = bone < 1 ? n : (bone < n ? bone + 1 : bone);
  for (int i = first; i < end; ++i) {
    const kwSkeletonBone* b = _skeleton->getBone(i);
    const int c = b->_blendMatrixIndex;
    const int p = b->_parentIndex;
    Math::kwMatrix44f& local = out[i];
    // A bone with no valid blend matrix index has no inverse joint to derive a rest offset from,
    // so it gets the identity.
    if (c < 0 || c >= jointCount) {
      local.makeIdentity();
      continue;
    }
    Math::kwMatrix44f w;
    if (w.invert(joints[c]) != Keel::kSuccess) {
      local.makeIdentity();  // a singular inverse joint matrix: no rest offset
      continue;
    }
    // Puts the corner back to exactly 1, so that rounding in the inversion does not carry into the
    // products below.
    w.m[3][3] = 1.0f;
    // w is the bone's rest matrix in model space. Multiplying it by the parent's inverse joint
    // makes it relative to the parent, and concatenateMatrices undoes this by multiplying with the
    // parent's model matrix. A pc of -1 stands for a parent that is bone 0, out of range or
    // absent, and then w is used as it is.
    const int pc = p > 0 && p < n ? _skeleton->getBone(p)->_blendMatrixIndex : -1;
    if (p == 0 || pc < 0 || pc >= jointCount) {
      local = w;
    } else {
      local.multiply(w, joints[pc]);
    }
  }
}

// Builds model matrices as local times parent, and from them the blend matrices. Bone 0 is left
// out, so a skeleton of fewer than two bones has nothing to do.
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
    // A parent has to come before its child, because model[p] must be finished when it is read. A
    // bone whose parent is 0, negative or not before it is treated as standing directly in model
    // space.
    if (p <= 0 || p >= i) {
      model[i] = local[i];
    } else {
      model[i].multiply(local[i], model[p]);
    }
    const int k = b->_blendMatrixIndex;
    if (k != -1 && k >= 0 && k < jointCount && nextJoint < jointCount) blend[k].multiply(joints[nextJoint++], model[i]);
  }
}

// Gives up the state's references to its animation, to the base state it may be waiting for or
// blending from, and to its bone list, before the base class is released.
void kwAnimationState2::userRelease() {
  Core::kwObjectReleaseAndClear(_animation);
  Core::kwObjectReleaseAndClear(_baseState);
  Core::kwObjectReleaseAndClear(_boneIndexList);
  Core::kwObject::userRelease();
}

// Prepares a state for a new animation and hands back the status it was given. The local time is
// marked unset, because the real one is known once update starts the state. The modes and the
// status are stored in 8 bits, so larger values would be cut.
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
  // Must come first: it walks the element, base and state lists that the next lines release, and
  // returns the pooled objects they hold.
  removeAllAnimationStates();
  Core::kwObjectReleaseAndClear(_boneElementListList);
  Core::kwObjectReleaseAndClear(_boneElementBaseList);
  Core::kwObjectReleaseAndClear(_animationStateList);
  _unconcatenatedMatrixArray.release();
  kwAnimationSystem2::userRelease();
}

// The order matters: checkLoaded fits the lists to the skeleton that the base class has loaded,
// and the local matrix array is sized last. If that array is switched off or cannot be allocated
// it stays empty, and getLocalMatrices falls back to the bone matrices.
void kwAnimationCombiner2::onFileLoaded() {
  kwAnimationSystem2::onFileLoaded();
  checkLoaded();
  if (_skeleton == nullptr) return;
  if (sizeMatrices(_unconcatenatedMatrixArray, storeUnconcatenated() ? _skeleton->getBoneCount() : 0) != 0) {
    _unconcatenatedMatrixArray.release();
  }
}

// Makes loaded lists agree with each other and with the skeleton. States are checked first because
// elements are tested against the state list, and bases last because their range depends on the
// elements that remain. The count of drops also includes base indices that were recomputed.
void kwAnimationCombiner2::checkLoaded() {
  int dropped = 0;
  // States: none missing.
  if (_animationStateList != nullptr) {
    // Runs from the end, so a removal does not shift entries still to be visited.
    for (int i = _animationStateList->getCount() - 1; i >= 0; --i) {
      if (_animationStateList->getAt(i) == nullptr) {
        _animationStateList->remove(i);
        ++dropped;
      }
    }
  }
  // One element list per bone; elements of this combiner's states only.
  const int bones = _skeleton != nullptr ? _skeleton->getBoneCount() : 0;
  if (_boneElementListList != nullptr) {
    while (_boneElementListList->getCount() > bones) {
      _boneElementListList->remove(_boneElementListList->getCount() - 1);
      ++dropped;
    }
    for (int b = 0; b < bones; ++b) {
      kwBoneElementList* list = b < _boneElementListList->getCount() ? _boneElementListList->getAt(b) : nullptr;
      if (list == nullptr) {
        list = kwBoneElementList::instantiateFromPool(getMemoryPool());
        if (list == nullptr) break;
        if (b < _boneElementListList->getCount()) {
          // The empty entry is taken out and the new list put in at the same index, because the
          // position in this list is the bone number.
          _boneElementListList->remove(b);
          Core::kwObject* items[1] = {list};
          _boneElementListList->insert(b, 1, items);
        } else {
          _boneElementListList->append(list);
        }
        list->release();
      }
      for (int i = list->getCount() - 1; i >= 0; --i) {
        const kwBoneElement* e = list->getAt(i);
        // An element whose state is not in the state list would never be advanced by update, so it
        // is removed here.
        if (e == nullptr || e->_animationState == nullptr || _animationStateList == nullptr ||
            _animationStateList->find(e->_animationState) < 0) {
          list->remove(i);
          ++dropped;
        }
      }
    }
  }
  if (_boneElementBaseList != nullptr) {
    _boneElementBaseList->setCount(_boneElementListList != nullptr ? _boneElementListList->getCount() : 0);
    for (int b = 0; b < _boneElementBaseList->getCount(); ++b) {
      const int n = getBoneElements(b) != nullptr ? getBoneElements(b)->getCount() : 0;
      // The valid range is 0 to n - 1, and 0 for an empty list. Three elements allow 0, 1 and 2;
      // no elements allow just 0.
      if ((*_boneElementBaseList)[b] < 0 || (*_boneElementBaseList)[b] >= (n > 0 ? n : 1)) {
        (*_boneElementBaseList)[b] = computeBaseIndex(b);
        ++dropped;
      }
    }
  }
  if (dropped > 0) {
    Core::kwReportError("Anim: combiner %s from a file: %d states, elements or bases that do not fit were dropped",
                        getName().c_str(), dropped);
  }
  // The loaded matrices may not match the repaired lists, so the next update has to compute them
  // again even for the same time.
  _matrixArrayTime = kAnimationTimeUnset;
}

// Gives null for a bone outside the list or when there are no lists. No reference is added, so the
// caller must not release the result.
kwBoneElementList* kwAnimationCombiner2::getBoneElements(int bone) const {
  if (_boneElementListList == nullptr || bone < 0 || bone >= _boneElementListList->getCount()) return nullptr;
  return _boneElementListList->getAt(bone);
}

int kwAnimationCombiner2::getBaseIndex(int bone) const {
  if (_boneElementBaseList == nullptr || bone < 0 || bone >= _boneElementBaseList->getCount()) return 0;
  return (*_boneElementBaseList)[bone];
}

// Finds the topmost element that covers everything below it: combine mode 0 and not additive.
// Blending can start there. For a list of mode 0, mode 1, mode 0, additive, the search passes
// index 3 and returns 2. Index 0 is the answer when nothing higher qualifies, so it is not tested
// itself.
int kwAnimationCombiner2::computeBaseIndex(int bone) const {
  const kwBoneElementList* list = getBoneElements(bone);
  if (list == nullptr) return 0;
  for (int i = list->getCount() - 1; i >= 1; --i) {
    const kwAnimationState2* s = list->getAt(i)->_animationState;
    if (s != nullptr && s->_combineMode == 0 && !s->_additive) return i;
  }
  return 0;
}

void kwAnimationCombiner2::recomputeBaseIndices() {
  if (_boneElementBaseList == nullptr) return;
  for (int b = 0; b < _boneElementBaseList->getCount(); ++b) (*_boneElementBaseList)[b] = computeBaseIndex(b);
}

// Keeps a bone's list in rising priority, with a new element placed after those of equal priority.
// Into priorities 1, 3, 3 a new 2 goes to index 1 and a new 3 to the end. Both per-bone lists must
// exist and contain this bone; addAnimation checks that beforehand.
void kwAnimationCombiner2::insertElement(int bone, kwBoneElement* e) {
  kwBoneElementList* list = getBoneElements(bone);
  int& base = (*_boneElementBaseList)[bone];
  if (list->getCount() == 0) {
    list->append(e);
    base = 0;
  } else {
    int at = list->getCount();
    for (int i = 0; i < list->getCount(); ++i) {
      if (list->getAt(i)->_priority > e->_priority) {
        at = i;
        break;
      }
    }
    if (at == list->getCount()) {
      list->append(e);
    } else {
      Core::kwObject* items[1] = {e};
      list->insert(at, 1, items);
    }
    // An insertion at or below the base pushes the base element up by one. With base 2 and an
    // insertion at 1, the same element is now at 3. After that the new element takes over as base
    // if it covers the others and lies higher.
    if (at <= base) ++base;
    const kwAnimationState2* s = e->_animationState;
    if (s != nullptr && s->_combineMode == 0 && !s->_additive && at > base) base = at;
  }
}

// Returns 0 and the state's index, or 1 and index -1. The index holds until a state before it is
// removed. Elements are gathered in temporary lists first and reach the combiner after the state
// has joined, so a failure leaves no half-added animation in its lists.
int kwAnimationCombiner2::addAnimation(const kwAnimationRequest& r, int* outIndex) {
  if (outIndex != nullptr) *outIndex = -1;
  if (r.animation == nullptr || _animationStateList == nullptr || _skeleton == nullptr ||
      _boneElementListList == nullptr || _boneElementBaseList == nullptr) {
    return 1;
  }
  // 1. The binding.
  kwAnimationBinding2* binding = r.binding;
  if (binding == nullptr) binding = r.animation->getBinding(r.animation->findOrCreateBinding(_skeleton, r.reflectionType));
  if (binding == nullptr || binding->_skeleton == nullptr) return 1;
  const int bones = binding->_skeleton->getBoneCount();
  // The binding's skeleton may have fewer bones than the combiner but not more, because its bone
  // numbers index both per-bone lists directly.
  if (bones > _boneElementListList->getCount() || bones > _boneElementBaseList->getCount()) return 1;
  // 2-4. The state.
  _matrixArrayTime = kAnimationTimeUnset;
  // The first state has nothing beneath it to blend with, so it becomes a base whatever the
  // request says.
  const int combineMode = _animationStateList->getCount() > 0 ? r.combineMode : 0;
  const bool compressed = r.animation->isOfType(kwAnimation2Enbaya::getClassMetaSafe());
  kwAnimationState2* state = kwTakeAnimationState(compressed ? kwAnimationState2Enbaya::getClassMetaSafe()
                                                             : kwAnimationState2::getClassMetaSafe());
  if (state == nullptr) return 1;
  state->setup(r.animation, combineMode, r.transitionMode, r.status);
  state->activate();
  // A state from the pool may keep its bone list from earlier use. Old entries would send
  // removeAnimationState to bones this animation does not touch.
  if (state->_boneIndexList != nullptr) state->_boneIndexList->setCount(0);
  state->_timeScale = r.timeScale;
  if (compressed && static_cast<kwAnimationState2Enbaya*>(state)->_context == nullptr) {
    kwReleaseAnimationState(state);
    state->release();
    return 1;
  }
  // 5-6. The ramp.
  const bool noBlend = std::fabs(r.startRatio + 1.0f) < kRatioEpsilon && std::fabs(r.endRatio + 1.0f) < kRatioEpsilon;
  // Both ratios at -1 mean the caller gave no ramp. Until the state starts, _blendStartTime is a
  // flag and not a time: 1 makes startAnimationState use the ramp stored here, 0 makes it look for
  // a transition or use the default ramp.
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
  // updateBlendRatio returns early for these states and does not write their ratio, so the
  // starting ratio is set here and stays.
  if (combineMode == 0 || r.transitionMode == kTransitionNoRampLayeredFromStart) {
    state->_currentBlendRatio = state->_blendStartRatio;
  }
  // 8-9. The elements, taken before anything is recorded so that a fixed
  // pool that runs empty leaves nothing behind.
  const int priority = r.priority > 0 ? r.priority : r.animation->_priority;
  const int tracks = r.animation->getTransformSourceCount();
  const auto* enbaya = compressed ? static_cast<const kwAnimation2Enbaya*>(r.animation) : nullptr;
  kwBoneElementList* taken = kwBoneElementList::instantiateFromPool(getMemoryPool());
  Core::kwIntList* takenBones = Core::kwIntList::instantiateFromPool(getMemoryPool());
  bool ok = taken != nullptr && takenBones != nullptr;
  for (int i = 0; ok && i < bones; ++i) {
    const int k = binding->getTransformSourceIndex(i, tracks);
    // The animation has no track for this bone, so the bone gets no element and other animations
    // keep control of it.
    if (k < 0) continue;
    Core::kwMetaObject* kind = kwBoneElementGeneric::getClassMetaSafe();
    if (enbaya != nullptr) {
      // Chosen per track: an element without translation serves tracks of the compressed animation
      // that hold rotation alone.
      kind = enbaya->hasTranslation(k) ? kwBoneElementRotTxEn::getClassMetaSafe() : kwBoneElementRotEn::getClassMetaSafe();
    }
    kwBoneElement* e = kwTakeBoneElement(kind);
    if (e == nullptr) {
      ok = false;
      break;
    }
    e->init(state, i, binding, priority);
    ok = taken->append(e) == 0 && takenBones->append(i) == 0;
    if (!ok) kwReleaseBoneElement(e);
    e->release();
  }
  if (!ok) {
    // Reported once, since a pool that has run empty may refuse many requests in a row.
    if (!_poolReported) {
      Core::kwReportError("Anim: combiner %s: no bone element for animation %s; it is not played", getName().c_str(),
                          r.animation->getName().c_str());
      _poolReported.store(true);
    }
    for (int i = 0; taken != nullptr && i < taken->getCount(); ++i) kwReleaseBoneElement(taken->getAt(i));
    Core::kwObjectRelease(taken);
    Core::kwObjectRelease(takenBones);
    state->deactivate();
    kwReleaseAnimationState(state);
    state->release();
    return 1;
  }
  // 7. The state joins.
  if (_animationStateList->append(state) != 0) {
    for (int i = 0; i < taken->getCount(); ++i) kwReleaseBoneElement(taken->getAt(i));
    taken->release();
    takenBones->release();
    state->deactivate();
    kwReleaseAnimationState(state);
    state->release();
    return 1;
  }
  const int index = _animationStateList->getCount() - 1;
  for (int i = 0; i < taken->getCount(); ++i) {
    insertElement((*takenBones)[i], taken->getAt(i));
    // removeAnimationState finds a state's elements through this list, so each bone that receives
    // one has to be recorded.
    if (state->_boneIndexList != nullptr) state->_boneIndexList->append((*takenBones)[i]);
  }
  taken->release();
  takenBones->release();
  state->release();  // the list holds it
  if (outIndex != nullptr) *outIndex = index;
  return 0;
}

// Visits just the bones recorded in the state's bone list, gives their elements back and repairs
// the base indices. A state that is not in this combiner is ignored.
void kwAnimationCombiner2::removeAnimationState(kwAnimationState2* state) {
  if (state == nullptr || _animationStateList == nullptr) return;
  const int at = _animationStateList->find(state);
  if (at < 0) return;
  _matrixArrayTime = kAnimationTimeUnset;
  Core::kwObjectAddRef(state);  // kept until it is back in its pool
  const Core::kwIntList* bones = state->_boneIndexList;
  for (int n = 0; bones != nullptr && n < bones->getCount(); ++n) {
    const int b = (*bones)[n];
    kwBoneElementList* list = getBoneElements(b);
    if (list == nullptr) continue;
    for (int i = list->getCount() - 1; i >= 0; --i) {
      kwBoneElement* e = list->getAt(i);
      if (e->_animationState != state) continue;
      kwReleaseBoneElement(e);
      list->remove(i);
      // The removed element may have been the base or have lain below it, so the index is computed
      // afresh from what is left.
      if (list->getCount() > 0) (*_boneElementBaseList)[b] = computeBaseIndex(b);
    }
    if (list->getCount() == 0) (*_boneElementBaseList)[b] = 0;
  }
  state->deactivate();
  _animationStateList->remove(at);
  kwReleaseAnimationState(state);
  state->release();
  // A lone state becomes the base. updateBlendRatio then no longer ramps it and sets it playing if
  // it was waiting. Base indices need no work, because addAnimation gives a state at most one
  // element per bone.
  if (_animationStateList->getCount() == 1) _animationStateList->getAt(0)->_combineMode = 0;
}

// Clears whole lists instead of removing states one by one, which saves recomputing bases that all
// end at 0. The per-bone lists themselves stay, ready for the next addAnimation.
void kwAnimationCombiner2::removeAllAnimationStates() {
  _matrixArrayTime = kAnimationTimeUnset;
  if (_boneElementListList != nullptr) {
    for (int b = 0; b < _boneElementListList->getCount(); ++b) {
      kwBoneElementList* list = _boneElementListList->getAt(b);
      if (list == nullptr) continue;
      for (int i = 0; i < list->getCount(); ++i) kwReleaseBoneElement(list->getAt(i));
      list->removeAll();
      if (_boneElementBaseList != nullptr && b < _boneElementBaseList->getCount()) (*_boneElementBaseList)[b] = 0;
    }
  }
  if (_animationStateList == nullptr) return;
  const int n = _animationStateList->getCount();
  for (int i = 0; i < n; ++i) {
    kwAnimationState2* s = _animationStateList->getAt(i);
    s->deactivate();
  }
  // Given back only once no list holds them any more (a reset state may be
  // destroyed by nobody).
  kwAnimationState2** states = n > 0 ? new kwAnimationState2*[static_cast<size_t>(n)] : nullptr;
  for (int i = 0; i < n; ++i) {
    states[i] = _animationStateList->getAt(i);
    // This reference keeps the state alive while the list is emptied, and is dropped after the
    // state has gone back.
    Core::kwObjectAddRef(states[i]);
  }
  _animationStateList->removeAll();
  for (int i = 0; i < n; ++i) {
    kwReleaseAnimationState(states[i]);
    states[i]->release();
  }
  delete[] states;
}

// Compares animation pointers and returns -1 when none matches. An animation may be played by
// several states; passing the last result plus 1 finds the next one.
int kwAnimationCombiner2::findAnimationState(const kwAnimation2* animation, int firstIndex) const {
  for (int i = firstIndex < 0 ? 0 : firstIndex; i < getStateCount(); ++i) {
    if (getState(i)->_animation == animation) return i;
  }
  return -1;
}

void kwAnimationCombiner2::setSkeleton(kwSkeleton2* skeleton) {
  // The elements belong to bindings and bone numbers of the old skeleton, so they go before the
  // per-bone lists are resized.
  removeAllAnimationStates();
  kwAnimationSystem2::setSkeleton(skeleton);
  // Read from _skeleton and not from the argument, because the base class may have refused the
  // skeleton or dropped it for lack of memory.
  const int n = _skeleton != nullptr ? _skeleton->getBoneCount() : 0;
  if (sizeMatrices(_unconcatenatedMatrixArray, storeUnconcatenated() ? n : 0) != 0) _unconcatenatedMatrixArray.release();
  if (_boneElementListList != nullptr) {
    while (_boneElementListList->getCount() > n) _boneElementListList->remove(_boneElementListList->getCount() - 1);
    while (_boneElementListList->getCount() < n) {
      kwBoneElementList* list = kwBoneElementList::instantiateFromPool(getMemoryPool());
      // With fewer lists than bones the combiner still stands: addAnimation refuses a binding that
      // has more bones than there are lists.
      if (list == nullptr) break;
      _boneElementListList->append(list);
      list->release();
    }
  }
  if (_boneElementBaseList != nullptr) {
    _boneElementBaseList->setCount(n);
    for (int b = 0; b < _boneElementBaseList->getCount(); ++b) (*_boneElementBaseList)[b] = 0;
  }
}

// Stores one bone's pose as a local matrix, with the translation in row 3 to match the
// local-times-parent order of concatenateMatrices. A bone beyond the array is ignored.
void kwAnimationCombiner2::writeLocal(int bone, const Math::kwQuaternionf& q, const Math::kwVec3f& t) {
  Math::kwMatrix44f* local = getLocalMatrices();
  const int held = _unconcatenatedMatrixArray.hasData()
                       ? static_cast<int>(_unconcatenatedMatrixArray.getSize() / sizeof(Math::kwMatrix44f))
                       : getBoneMatrixCount();
  if (local == nullptr || bone < 0 || bone >= held) return;
  Math::kwMatrix44f& m = local[bone];
  q.getRotationPart(m);
  m.m[3][0] = t.x;
  m.m[3][1] = t.y;
  m.m[3][2] = t.z;
}

// The short path for one state: its elements are written at full weight, without looking at the
// blend ratio. The state is found through the first bone that has an element. If it is neither new
// nor playing, the local matrices are left alone.
void kwAnimationCombiner2::evaluateSingle() {
  const int bones = _boneElementListList->getCount();
  int first = 0;
  while (first < bones && getBoneElements(first)->getCount() == 0) ++first;
  if (first >= bones) return;
  kwAnimationState2* s = getBoneElements(first)->getAt(0)->_animationState;
  if (s == nullptr || (!s->_new && s->_status != kStatePlaying)) return;
  s->update();
  for (int b = first; b < bones; ++b) {
    kwBoneElementList* list = getBoneElements(b);
    if (list->getCount() == 0) continue;
    kwBoneElement* e = list->getAt(0);
    e->evaluate();
    writeLocal(b, e->_quaternion, e->_translation);
  }
  s->finishUpdate();
  s->_new = false;
}

// Keeps two running poses per bone, B and T for ordinary layers and A and a for additive ones, and
// joins them at the end. Layers below the base index are not evaluated, because the base covers
// them.
void kwAnimationCombiner2::evaluateBlended() {
  const int n = getStateCount();
  for (int i = 0; i < n; ++i) {
    kwAnimationState2* s = getState(i);
    if (s->_new || std::fabs(s->_currentBlendRatio) > kRatioEpsilon) s->update();
  }
  const Math::kwQuaternionf identity(0.0f, 0.0f, 0.0f, 1.0f);
  for (int b = 0; b < _boneElementListList->getCount(); ++b) {
    kwBoneElementList* list = getBoneElements(b);
    if (list->getCount() == 0) continue;
    int j = getBaseIndex(b);
    if (j < 0 || j >= list->getCount()) j = 0;
    kwBoneElement* base = list->getAt(j);
    const kwAnimationState2* bs = base->_animationState;
    // A base that is not playing keeps the rotation and translation of its last evaluation.
    if (bs != nullptr && bs->_status == kStatePlaying) base->evaluate();
    Math::kwQuaternionf B = identity;
    Math::kwQuaternionf A = identity;
    Math::kwVec3f a(0.0f, 0.0f, 0.0f);
    Math::kwVec3f T(0.0f, 0.0f, 0.0f);
    // An additive base has no ordinary pose beneath it, so B and T stay at identity and zero, and
    // its own offset is scaled by its ratio.
    if (bs != nullptr && bs->_additive) {
      const float ratio = bs->_currentBlendRatio;
      A.slerp(ratio, identity, base->_quaternion);
      a = a + base->_translation * ratio;
    } else {
      T = base->_translation;
      B = base->_quaternion;
    }
    for (int i = j + 1; i < list->getCount(); ++i) {
      kwBoneElement* e = list->getAt(i);
      const kwAnimationState2* s = e->_animationState;
      if (s == nullptr) continue;
      const float r = s->_currentBlendRatio;
      if (std::fabs(r) <= kRatioEpsilon) continue;
      // A playing layer is evaluated afresh, a waiting one adds nothing yet, and a held one falls
      // through to blend with its last values.
      if (s->_status == kStatePlaying) e->evaluate();
      if (s->_status == kStateWaiting) continue;
      if (s->_additive) {
        A.slerp(r, A, e->_quaternion);
        // Additive layers fade into one another as ordinary ones do: at ratio 1 the upper one
        // replaces the offset gathered so far.
        a = a * (1.0f - r) + e->_translation * r;
      } else {
        B.slerp(r, B, e->_quaternion);
        // With T at 10, a layer at 20 and a ratio of 0.25, the result is 10 * 0.75 + 20 * 0.25 =
        // 12.5.
        T = T * (1.0f - r) + e->_translation * r;
      }
    }
    writeLocal(b, Math::kwQuaternionProduct(A, B), T + a);
  }
  // Uses the same test as the first loop, so that the states that were updated are also finished.
  // _new is part of that test and must stay set until here.
  for (int i = 0; i < n; ++i) {
    kwAnimationState2* s = getState(i);
    if (s->_new || std::fabs(s->_currentBlendRatio) > kRatioEpsilon) {
      s->finishUpdate();
      s->_new = false;
    }
  }
}

// Does nothing when asked again for the time already computed. n is the count before finished
// states are removed, so the matrices are concatenated once more even when the last state has just
// gone.
void kwAnimationCombiner2::update(int32_t time) {
  if (time == _matrixArrayTime || _animationStateList == nullptr) return;
  const int n = getStateCount();
  for (int i = 0; i < n; ++i) {
    kwAnimationState2* s = getState(i);
    if (s->_status == kStatePlaying || s->_new) {
      // The bias ties the clock to the state. Started at time 1000 from 0, a state has bias -1000;
      // at 1500 with scale 2 its local time is 1000. Doubles hold the sum without integer
      // overflow, and the result is clamped to 32 bits.
      const double biased = static_cast<double>(s->_timeBias) + static_cast<double>(time);
      s->_localTime = Math::kwSaturatingInt32(static_cast<double>(s->_timeScale) * biased);
    }
  }
  // A separate loop, because a waiting state compares against its base state's local time, which
  // must be up to date whatever their order in the list.
  for (int i = 0; i < getStateCount(); ++i) updateBlendRatio(time, getState(i));
  // Removal waits until all ramps are done, since one state's ramp can finish others. Going
  // backwards keeps the remaining indices valid.
  for (int i = getStateCount() - 1; i >= 0; --i) {
    kwAnimationState2* s = getState(i);
    if (s->_status == kStateFinished) removeAnimationState(s);
  }
  if (n >= 1) {
    if (_boneElementListList != nullptr && _boneElementBaseList != nullptr) {
      if (getStateCount() == 1) {
        evaluateSingle();
      } else if (getStateCount() >= 2) {
        evaluateBlended();
      }
    }
    concatenateMatrices();
  }
  _matrixArrayTime = time;
}

// ---------------------------------------------------------------------------
// Blend ramps and transitions

void kwAnimationCombiner2::startDefaultRamp(int32_t time, kwAnimationState2* s) {
  // Fades from 0 to 1 over a third of the animation, so a duration of 900 gives 300. The bias of
  // -time makes the local time 0 at this moment. Without an animation the ramp has length 0 and
  // reaches its end at once.
  s->_animationStartTime = 0;
  s->_blendStartRatio = 0.0f;
  s->_blendRatioRange = 1.0f;
  s->_blendDuration = s->_animation != nullptr ? s->_animation->getDuration() / 3 : 0;
  s->_timeBias = Math::kwSaturatingInt32(-static_cast<double>(time));
  s->_localTime = 0;
  s->_blendStartTime = time;
  s->_status = kStatePlaying;
}

// Starts a new state by the requested ramp, else by a transition that fits an animation below it,
// else by the default ramp. True tells updateBlendRatio to go on and compute the ratio in this
// update; false ends its work for now.
bool kwAnimationCombiner2::startAnimationState(int32_t time, kwAnimationState2* s) {
  if (s->_blendStartTime != 0) {
    s->_timeBias = Math::kwSaturatingInt32(static_cast<double>(s->_animationStartTime) - time);
    s->_blendStartTime = time;
    s->_status = kStatePlaying;
    return true;
  }
  const kwAnimationTransitionList* transitions = s->_animation != nullptr ? s->_animation->_transitionList : nullptr;
  if (transitions != nullptr && transitions->getCount() > 0 && _boneElementListList != nullptr) {
    kwAnimationState2* candidate = nullptr;
    const kwAnimationTransition* chosen = nullptr;
    int candidatePriority = 0;
    for (int b = 0; b < _boneElementListList->getCount(); ++b) {
      const kwBoneElementList* list = getBoneElements(b);
      const int base = getBaseIndex(b);
      bool passed = false;
      // Walks down from the top to the base, so states hidden under the base are not considered.
      // Elements are passed over until the state's own is found, and matching begins beneath it.
      for (int i = list->getCount() - 1; i >= base && i >= 0; --i) {
        const kwBoneElement* e = list->getAt(i);
        if (!passed) {
          passed = e->_animationState == s;
          continue;
        }
        // Priorities fall on the way down, so once one is no higher than the candidate's, nothing
        // further in this bone can win. A candidate of priority 5 gives way to 6 but not to
        // another 5.
        if (candidate != nullptr && e->_priority <= candidatePriority) break;
        const kwAnimation2* animation = e->_animationState != nullptr ? e->_animationState->_animation : nullptr;
        const kwAnimationTransition* match = nullptr;
        for (int t = 0; animation != nullptr && t < transitions->getCount() && match == nullptr; ++t) {
          const kwAnimationTransition* x = transitions->getAt(t);
          if (x != nullptr && x->_baseAnimation == animation) match = x;
        }
        if (match != nullptr) {
          candidate = e->_animationState;
          chosen = match;
          candidatePriority = e->_priority;
          break;
        }
      }
    }
    if (candidate != nullptr) {
      startTransition(time, s, candidate, chosen);
      return true;
    }
  }
  startDefaultRamp(time, s);
  return false;
}

void kwAnimationCombiner2::startTransition(int32_t time, kwAnimationState2* s, kwAnimationState2* b,
                                           const kwAnimationTransition* x) {
  // The base state is referenced for as long as this state waits or ramps; updateBlendRatio lets
  // go of it when the transition ends.
  Core::kwObjectReplaceRef(s->_baseState, b);
  s->_baseState = b;
  const int points = x->getPointCount();
  const int32_t duration = b->_animation != nullptr ? b->_animation->getDuration() : 0;
  if (points > 0 && duration > 0) {
    s->_status = kStateWaiting;
    const int64_t D = duration;
    const int64_t L = b->_localTime;
    const int64_t q = (L < 0 ? -L : L) / D;
    const int64_t r = L - q * D;
    int best = -1;
    int64_t bestDistance = 0;
    for (int i = 0; i < points; ++i) {
      const kwAnimationTransitionPoint2* p = x->getPoint(i);
      if (p == nullptr) continue;
      const int64_t d = static_cast<int64_t>(p->_transitionTime) - r;
      // Takes the nearest point not yet passed in the base's current cycle. With D at 1000 and L
      // at 2300, q is 2 and r is 300; points at 100 and 700 give distances -200 and 400, so 700
      // wins and the transition time becomes 2700.
      if (d >= 0 && (best < 0 || d < bestDistance)) {
        best = i;
        bestDistance = d;
      }
    }
    int64_t cycles = q;
    // Every point of this cycle has passed, so the earliest one of the next cycle is used. With L
    // at 2300 and points at 100 and 200, that is 3 * 1000 + 100 = 3100.
    if (best < 0) {
      for (int i = 0; i < points; ++i) {
        const kwAnimationTransitionPoint2* p = x->getPoint(i);
        if (p != nullptr && (best < 0 || p->_transitionTime < x->getPoint(best)->_transitionTime)) best = i;
      }
      cycles = q + 1;
    }
    if (best >= 0) {
      const kwAnimationTransitionPoint2* p = x->getPoint(best);
      s->_baseTransitionTime = Math::kwSaturatingInt32(static_cast<double>(cycles * D + p->_transitionTime));
      // The ramp is stored but not begun: bias and start time are set by updateBlendRatio when the
      // wait is over. A point without parameters gets the lengths and ratios of the default ramp.
      if (const kwAnimationTransitionParameters* P = p->_parameters) {
        s->_animationStartTime = P->_targetStartTime;
        s->_blendStartRatio = P->_startRatio;
        s->_blendRatioRange = P->_endRatio - P->_startRatio;
        s->_blendDuration = P->_duration;
      } else {
        s->_animationStartTime = 0;
        s->_blendStartRatio = 0.0f;
        s->_blendRatioRange = 1.0f;
        s->_blendDuration = s->_animation != nullptr ? s->_animation->getDuration() / 3 : 0;
      }
      return;
    }
  }
  const kwAnimationTransitionParameters* P = x->_defaultParameters;
  if (P == nullptr || (points > 0 && duration <= 0)) {
    // Neither points nor parameters, or a base of no duration to place the
    // points in: the default ramp, at once.
    std::atomic<bool>& reported = points > 0 ? _zeroDurationReported : _transitionReported;
    // exchange makes each kind of message appear once, and each kind has its own flag so that one
    // does not silence the other.
    if (!reported.exchange(true)) {
      Core::kwReportError(points > 0 ? "Anim: a transition into %s starts from an animation of duration 0; its points "
                                       "are not used"
                                     : "Anim: a transition into %s has neither points nor parameters; the default "
                                       "ramp is used",
                          s->_animation != nullptr ? s->_animation->getName().c_str() : "");
    }
    // If the transition has default parameters, they are still used below, so a base of duration 0
    // loses just its points.
    if (P == nullptr) {
      startDefaultRamp(time, s);
      return;
    }
  }
  s->_animationStartTime = P->_targetStartTime;
  s->_blendStartRatio = P->_startRatio;
  s->_blendRatioRange = P->_endRatio - P->_startRatio;
  s->_blendDuration = P->_duration;
  // With a target start of 200 at time 500 the bias is -300. The local time is set here as well,
  // because update computed it before this bias was known.
  s->_timeBias = Math::kwSaturatingInt32(static_cast<double>(P->_targetStartTime) - time);
  s->_localTime = Math::kwSaturatingInt32(static_cast<double>(s->_timeScale) * static_cast<double>(P->_targetStartTime));
  s->_blendStartTime = time;
  s->_status = kStatePlaying;
}

// Marks as finished the states that lie below s on at least one bone; update removes them after
// its ramp loop. A state is ended as a whole, even on bones that s does not move. s itself becomes
// a base, so the base indices are recomputed.
void kwAnimationCombiner2::stopStatesBelow(kwAnimationState2* s) {
  if (_boneElementListList != nullptr) {
    for (int b = 0; b < _boneElementListList->getCount(); ++b) {
      const kwBoneElementList* list = getBoneElements(b);
      int own = -1;
      for (int i = list->getCount() - 1; i >= 0 && own < 0; --i) {
        if (list->getAt(i)->_animationState == s) own = i;
      }
      for (int i = 0; i < own; ++i) {
        kwAnimationState2* below = list->getAt(i)->_animationState;
        if (below != nullptr && below != s) below->_status = kStateFinished;
      }
    }
  }
  s->_combineMode = 0;
  Core::kwObjectReleaseAndClear(s->_baseState);
  recomputeBaseIndices();
}

// Moves one state's ramp to the given time and, when it reaches 1, carries out what its transition
// mode asks for. It sets statuses but removes nothing, so update can call it while looping over
// the states.
void kwAnimationCombiner2::updateBlendRatio(int32_t time, kwAnimationState2* s) {
  if (s->_new && !startAnimationState(time, s)) return;
  if (s->_combineMode == 0 || s->_status == kStateFinished ||
      (s->_combineMode == 1 &&
       (s->_transitionMode == kTransitionNoRampLayered || s->_transitionMode == kTransitionNoRampLayeredFromStart))) {
    // These states have no ramp to wait for, so a waiting one simply starts to play.
    if (s->_status == kStateWaiting) s->_status = kStatePlaying;
    return;
  }
  if (s->_status == kStateWaiting) {
    // A waiting state whose base state is gone starts at once.
    const bool baseGone = s->_baseState == nullptr || findAnimationState(s->_baseState->_animation, 0) < 0 ||
                          _animationStateList->find(s->_baseState) < 0;
    if (baseGone && !_waitingReported) {
      Core::kwReportError("Anim: a state of %s waits for a base state that is gone; it starts at once",
                          s->_animation != nullptr ? s->_animation->getName().c_str() : "");
      _waitingReported.store(true);
    }
    // Keeps waiting until the base reaches the chosen point. Without a base there is nothing to
    // compare, so the state starts now.
    if (!baseGone && s->_baseState->_localTime < s->_baseTransitionTime) return;
    s->_timeBias = Math::kwSaturatingInt32(static_cast<double>(s->_animationStartTime) - time);
    s->_localTime = Math::kwSaturatingInt32(static_cast<double>(s->_timeScale) * static_cast<double>(s->_animationStartTime));
    s->_blendStartTime = time;
    s->_status = kStatePlaying;
  } else if (s->_status == kStateHeld) {
    // A held state keeps the ratio it has.
    return;
  }
  const int64_t start = s->_blendStartTime;
  const int64_t end = start + s->_blendDuration;
  // Outside the ramp's window the value is 1, whatever the end ratio, so that a ramp ending at 0.6
  // still reaches the switch below. Inside it, start 1000, duration 200 and time 1050 give f =
  // 0.25, which is also the value for a ramp from 0 to 1. The 64-bit end avoids overflow.
  float v = 1.0f;
  if (time >= start && time <= end) {
    float f = 1.0f;
    // A duration of 0 leaves f at 1, so the end ratio applies at once and nothing is divided by
    // zero.
    if (s->_blendDuration != 0) {
      f = static_cast<float>(static_cast<double>(time - start) / static_cast<double>(s->_blendDuration));
      if (f > 1.0f) f = 1.0f;
    }
    v = s->_blendStartRatio + f * s->_blendRatioRange;
  }
  if (s->_transitionMode == kTransitionFadeOut) {
    // The same ramp read backwards: as v rises from 0 to 1 the weight falls from 1 to 0, and at 0
    // the state is finished.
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
    // The state covers what is below it from now on. The states beneath are not ended, but no
    // longer count on bones where this one is the base.
    case kTransitionBecomeBase:
      s->_combineMode = 0;
      recomputeBaseIndices();
      Core::kwObjectReleaseAndClear(s->_baseState);
      s->_currentBlendRatio = v;
      break;
    case kTransitionReplaceBase:
      if (s->_baseState != nullptr) {
        s->_combineMode = 0;
        recomputeBaseIndices();
        // Marked before the reference is cleared on the next line, which also clears the pointer.
        // Without a known base state, all states below are stopped instead.
        s->_baseState->_status = kStateFinished;
        Core::kwObjectReleaseAndClear(s->_baseState);
      } else {
        stopStatesBelow(s);
      }
      s->_currentBlendRatio = v;
      break;
    case kTransitionHold:
      // A ramp from 0.2 with range 0.5 ends at 0.7 and stays a layer at that weight; one that ends
      // at 1 or more becomes a base. The stored ratio is the ramp's end and not v, which is 1
      // after the window.
      if (s->_blendStartRatio + s->_blendRatioRange >= 1.0f) {
        s->_combineMode = 0;
        recomputeBaseIndices();
        Core::kwObjectReleaseAndClear(s->_baseState);
      }
      s->_currentBlendRatio = s->_blendStartRatio + s->_blendRatioRange;
      break;
    case kTransitionStopBelow:
      stopStatesBelow(s);
      s->_currentBlendRatio = v;
      break;
    default:
      // Other modes stay layered on top at this ratio and leave the states below running.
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

// Null is accepted and leaves the actor without an animation system.
void kwActor2::setAnimationSystem(kwAnimationSystem2* system) {
  Core::kwObjectReplaceRef(_animationSystem, system);
  _animationSystem = system;
}

// Gives null when there is no system or when it is of another kind, so callers must check before
// use. No reference is added.
kwAnimationCombiner2* kwActor2::getCombiner() const {
  if (_animationSystem == nullptr || !_animationSystem->isOfType(kwAnimationCombiner2::getClassMetaSafe())) {
    return nullptr;
  }
  return static_cast<kwAnimationCombiner2*>(_animationSystem);
}

}  // namespace Anim
