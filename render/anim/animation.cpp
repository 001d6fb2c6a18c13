/*
 * Matches the tracks of shared animations to the bones of skeletons, maps playback times into
 * compressed streams, blends neighbouring keys and manages the points of transitions. A request
 * for a binding goes through findOrCreateBinding, which searches the binding list first and
 * otherwise lets the virtual bind of the concrete class pair bones with tracks; the result is kept
 * only if some bone found one. Compressed animations have a second path: loading or setStream
 * leads to fixUpStream, and until that succeeds the stream view is empty, with no tracks and a
 * duration of 0. Each userRelease lets go of its own members before calling the one of its base
 * class.
 */
#include "render/anim/animation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/runtime/text/string_utils.h"
#include "math/saturating_int.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "render/anim/animation_combiner.h"
#include "render/anim/animation_state.h"
#include "render/anim/blend_matrices.h"
#include "render/anim/bone_element.h"
#include "render/anim/enbaya_context_pool.h"
#include "render/anim/skeleton.h"
#include "render/attrs/state_attrs.h"

namespace Anim {

// The compressed base class is registered as abstract, so only its clamping and repeating
// subclasses stand for concrete animations. List classes also pass their element type.
KW_REGISTER_CLASS(kwAnimation2, KW_FIELDS_kwAnimation2)
KW_REGISTER_CLASS(kwAnimation2Generic, KW_FIELDS_kwAnimation2Generic)
KW_REGISTER_CLASS(kwAnimation2Enbaya, KW_FIELDS_kwAnimation2Enbaya, Core::kwAbstract{})
KW_REGISTER_CLASS(kwAnimation2RotSlpTxLrpClpEn, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwAnimation2RotSlpTxLrpRepEn, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwAnimationTransitionParameters, KW_FIELDS_kwAnimationTransitionParameters)
KW_REGISTER_CLASS(kwAnimationTransitionPoint2, KW_FIELDS_kwAnimationTransitionPoint2)
KW_REGISTER_CLASS(kwAnimationTransition, KW_FIELDS_kwAnimationTransition)
KW_REGISTER_CLASS(kwAnimationTransitionList, KW_NO_FIELDS, Core::kwHolds<kwAnimationTransition>{})
KW_REGISTER_CLASS(kwAnimation2List, KW_NO_FIELDS, Core::kwHolds<kwAnimation2>{})
KW_REGISTER_CLASS(kwAnimation2Info, KW_FIELDS_kwAnimation2Info)

namespace {
// Token pairs tried in order by a mirrored binding.
constexpr const char* kMirrorTokens[][2] = {{"l_", "r_"}, {"left", "right"}, {"_l", "_r"}};
}  // namespace

// ---------------------------------------------------------------------------
// Animation: bindings

void kwAnimation2::userRelease() {
  Core::kwObjectReleaseAndClear(_bindingList);
  Core::kwObjectReleaseAndClear(_transitionList);
  Core::kwNamedObject::userRelease();
}

// Only attaches the skeleton. It matches no tracks, so subclasses that have tracks override it and
// fill the index table and `_bindCount`.
int kwAnimation2::bind(kwAnimationBinding2* binding, kwSkeleton2* skeleton) {
  if (binding != nullptr) binding->setSkeleton(skeleton);
  return 0;
}

// Any index outside the list gives null, so the -1 of a failed findBinding can be passed in
// directly.
kwAnimationBinding2* kwAnimation2::getBinding(int index) const {
  if (_bindingList == nullptr || index < 0 || index >= _bindingList->getCount()) return nullptr;
  return _bindingList->getAt(index);
}

namespace {
// The reflection type of a binding: that of its first bone with a code.
int bindingReflectionType(const kwAnimationBinding2* b) {
  if (b->_reflectionMask == nullptr) return kReflectNone;
  // The words held bound the mask as much as its bit count (a file may
  // give them apart).
  const uint32_t bits = std::min(b->_reflectionMask->getBitCount(),
                                 static_cast<uint32_t>(b->_reflectionMask->getCount()) * 32u);
  // Two bits per bone: a bit count of 80 with only two words held gives min(80, 64) / 2 = 32
  // bones, which keeps the word index below inside the mask.
  const int bones = static_cast<int>(bits / 2);
  const uint32_t* words = b->_reflectionMask->getData();
  for (int i = 0; i < bones; ++i) {
    // Sixteen bones share a word, the lowest bits first: bone 17 is in word 1 at bits 2-3. Code 0
    // means the bone has no reflection, and a code c stands for type c - 1, so code 3 reads back
    // as type 2.
    const uint32_t code = (words[i / 16] >> (2u * static_cast<uint32_t>(i % 16))) & 3u;
    if (code != 0) return static_cast<int>(code) - 1;
  }
  return kReflectNone;
}
}  // namespace

int kwAnimation2::findBinding(const kwSkeleton2* skeleton, int type) const {
  if (skeleton == nullptr || _bindingList == nullptr) return -1;
  for (int i = 0; i < _bindingList->getCount(); ++i) {
    const kwAnimationBinding2* b = _bindingList->getAt(i);
    if (b == nullptr || b->_skeleton != skeleton) continue;
    // A mask whose codes are all 0 also reads back as kReflectNone, so the unmirrored case tests
    // for the absence of a mask instead of comparing types.
    if (type == kReflectNone ? b->_reflectionMask == nullptr
                             : (b->_reflectionMask != nullptr && bindingReflectionType(b) == type)) {
      return i;
    }
  }
  return -1;
}

// Returns an index into the binding list, not a binding. Asking again with the same skeleton and
// type finds the earlier entry, so the bone matching runs only for a new pair.
int kwAnimation2::findOrCreateBinding(kwSkeleton2* skeleton, int type) {
  if (skeleton == nullptr || _bindingList == nullptr) return -1;
  const int found = findBinding(skeleton, type);
  if (found >= 0) return found;
  kwAnimationBinding2* b = kwAnimationBinding2::instantiateFromPool(getMemoryPool());
  if (b == nullptr) return -1;
  bind(b, skeleton);
  int index = -1;
  // With no matched bone the new binding never enters the list and the result stays -1; a later
  // request will then try the matching again.
  if (b->_bindCount >= 1) {
    if (type != kReflectNone) {
      // Stops at the first token pair for which mirrorBonePairs returns non-zero; the later pairs
      // are then not applied on top of it.
      for (const auto& tokens : kMirrorTokens) {
        if (b->mirrorBonePairs(tokens[0], tokens[1], type) != 0) break;
      }
    }
    // Taken before the append, when the count is still the index the new last entry will get.
    index = _bindingList->getCount();
    if (_bindingList->append(b) != 0) index = -1;
  }
  // Gives up the reference held since creation, on success and failure alike; a binding in the
  // list lives on through the list.
  b->release();
  return index;
}

void kwAnimation2::removeBindings(kwSkeleton2* skeleton) {
  if (skeleton == nullptr || _bindingList == nullptr) return;
  // Looks the index up afresh for each type, because removing one entry can move the ones behind
  // it.
  for (int type = kReflectNone; type <= kReflectPlaneXY; ++type) {
    const int at = findBinding(skeleton, type);
    if (at >= 0) _bindingList->remove(at);
  }
}

// Compares each bone with the tracks from the first one on, so two bones of the same name share
// one track. Missing names count as empty strings, which means an unnamed bone takes the first
// unnamed track. Bones without a match get -1.
int kwAnimation2Generic::bind(kwAnimationBinding2* binding, kwSkeleton2* skeleton) {
  if (binding == nullptr) return 0;
  binding->setSkeleton(skeleton);
  const int bones = skeleton != nullptr ? skeleton->getBoneCount() : 0;
  const int tracks = getTransformSourceCount();
  int32_t* entries = binding->getIndices();
  int count = 0;
  for (int j = 0; j < bones && entries != nullptr; ++j) {
    const char* name = skeleton->getBone(j)->getName().c_str();
    int found = -1;
    for (int k = 0; k < tracks; ++k) {
      const Sg::kwTransformSource2* track = _transformSourceList->getAt(k);
      const char* trackName = track != nullptr ? track->getName().c_str() : "";
      if (Core::kwStricmp(name != nullptr ? name : "", trackName != nullptr ? trackName : "") == 0) {
        found = k;
        break;
      }
    }
    entries[j] = found;
    if (found >= 0) ++count;
  }
  // `_bindCount` is written only when something matched; findOrCreateBinding reads it to decide
  // whether the binding is worth keeping.
  if (count > 0) binding->_bindCount = count;
  return 0;
}

// ---------------------------------------------------------------------------
// Compressed animations

void kwAnimation2Enbaya::userRelease() {
  // The view points into the memory block, so it is cleared before the block goes away.
  _stream.clear();
  _enbayaAnimationStream.release();
  Core::kwObjectReleaseAndClear(_transformSourceHasTranslationBitMask);
  Core::kwObjectReleaseAndClear(_transformSourceNameList);
  kwAnimation2::userRelease();
}

// The result of the check is not passed on: after a failure the animation stays loaded but reports
// 0 tracks.
void kwAnimation2Enbaya::onFileLoaded() {
  kwAnimation2::onFileLoaded();
  fixUpStream();
}

// A block that has already passed is only pointed at again, which makes repeated calls cheap. The
// address comparison forces a full check once the block has been replaced. A failed stream is not
// loaded, so it misses the short path and is read again on the next call.
int kwAnimation2Enbaya::fixUpStream() {
  if (_streamChecked && _stream.isLoaded() && _stream.getBlock() == _enbayaAnimationStream.getData()) {
    _stream.FixUp();
    return 0;
  }
  _streamChecked = true;
  _stream.clear();
  if (!_enbayaAnimationStream.hasData()) return 1;
  return _stream.load(_enbayaAnimationStream.getData(), _enbayaAnimationStream.getSize(), getName().c_str());
}

// The old stream is dropped first, so every failure leaves the animation without one. For the same
// reason `bytes` must not point into the block held now.
int kwAnimation2Enbaya::setStream(const void* bytes, size_t size) {
  _stream.clear();
  _streamChecked = false;
  _enbayaAnimationStream.release();
  if (bytes == nullptr || size == 0) return 1;
  // Aligned to 16 bytes, like the persistent field, so a copied stream and one read from a file
  // are laid out alike.
  if (_enbayaAnimationStream.allocateAligned(size, 16, getMemoryPool()) != 0) return 1;
  std::memcpy(_enbayaAnimationStream.getData(), bytes, size);
  return fixUpStream();
}

bool kwAnimation2Enbaya::hasTranslation(int track) const {
  const Core::kwBitMask* mask = _transformSourceHasTranslationBitMask;
  // The bit count and the words held are tested separately, since either may be the smaller. Track
  // 37 reads bit 5 of word 1.
  if (mask == nullptr || track < 0 || static_cast<uint32_t>(track) >= mask->getBitCount() ||
      track / 32 >= mask->getCount()) {
    return false;
  }
  return ((mask->getData()[track / 32] >> (track % 32)) & 1u) != 0;
}

int kwAnimation2Enbaya::getDuration() const {
  // Multiplied in double so that the float's own value is truncated: 0.7f is slightly below 0.7
  // and gives 699, where a float product would round to 700.
  return Math::kwSaturatingInt32(static_cast<double>(_stream.GetDuration()) * 1000.0);
}

// The search resumes behind the last hit and wraps round, so bones in track order each match at
// the first comparison. It also spreads repeated names: tracks hip, arm, arm and bones hip, arm,
// arm give 0, 1, 2, where a search from the start would give 0, 1, 1. A bone without a track gets
// -1 and leaves the starting point alone.
int kwAnimation2Enbaya::bind(kwAnimationBinding2* binding, kwSkeleton2* skeleton) {
  if (binding == nullptr) return 0;
  binding->setSkeleton(skeleton);
  const int bones = skeleton != nullptr ? skeleton->getBoneCount() : 0;
  const Core::kwStringRefList* names = _transformSourceNameList;
  const int n = names != nullptr ? names->getCount() : 0;
  int32_t* entries = binding->getIndices();
  int start = 0;
  int count = 0;
  for (int i = 0; i < bones && entries != nullptr; ++i) {
    const Core::kwStringRef& name = skeleton->getBone(i)->getName();
    int found = -1;
    for (int k = start; k < n && found < 0; ++k) {
      if ((*names)[k] == name) found = k;
    }
    // Covers the tracks before the starting point; it runs only if the first pass found nothing,
    // including when `start` has reached n.
    for (int k = 0; k < start && found < 0; ++k) {
      if ((*names)[k] == name) found = k;
    }
    entries[i] = found;
    if (found >= 0) {
      start = found + 1;
      ++count;
    }
  }
  if (count >= 1) binding->_bindCount = count;
  return 0;
}

void kwAnimation2Enbaya::interpolateRotation(Math::kwQuaternionf& out, const PgAnimationKey& previous,
                                             const PgAnimationKey& current, float ratio) const {
  const Math::kwQuaternionf a(previous.rotation[0], previous.rotation[1], previous.rotation[2], previous.rotation[3]);
  const Math::kwQuaternionf b(current.rotation[0], current.rotation[1], current.rotation[2], current.rotation[3]);
  out.slerp(ratio, a, b);
}

void kwAnimation2Enbaya::interpolateTransform(Math::kwQuaternionf& out, Math::kwVec3f& t,
                                              const PgAnimationKey& previous, const PgAnimationKey& current,
                                              float ratio) const {
  interpolateRotation(out, previous, current, ratio);
  // Plain linear blend with no clamping of the ratio: from 2 to 6 at 0.25 gives 3, and a ratio
  // outside 0 to 1 goes beyond the keys.
  t.x = previous.translation[0] + ratio * (current.translation[0] - previous.translation[0]);
  t.y = previous.translation[1] + ratio * (current.translation[1] - previous.translation[1]);
  t.z = previous.translation[2] + ratio * (current.translation[2] - previous.translation[2]);
}

// With a duration of 2 s, 2500 ms gives 2.0 and -10 ms gives 0.
float kwAnimation2RotSlpTxLrpClpEn::getStreamTime(int32_t milliseconds) const {
  const float s = static_cast<float>(static_cast<double>(milliseconds) / 1000.0);
  const float duration = _stream.GetDuration();
  if (s < 0.0f) return 0.0f;
  if (s > duration) return duration;
  return s;
}

float kwAnimation2RotSlpTxLrpRepEn::getStreamTime(int32_t milliseconds) const {
  const double s = static_cast<double>(milliseconds) / 1000.0;
  const double duration = _stream.GetDuration();
  if (!(duration > 0.0)) return 0.0f;  // no cycle to repeat
  // Takes off the whole cycles: 5500 ms in a 2 s stream is 5.5 - 2 * trunc(2.75) = 1.5. A time
  // exactly at the end of a cycle gives 0, the start and not the last frame.
  return static_cast<float>(s - duration * std::trunc(std::fabs(s) / duration));
}

// ---------------------------------------------------------------------------
// Transitions

void kwAnimationTransitionPoint2::userRelease() {
  Core::kwObjectReleaseAndClear(_parameters);
  Core::kwObject::userRelease();
}

void kwAnimationTransition::userRelease() {
  // Releases the points and frees their array; the base animation is merely forgotten below, since
  // no reference to it is held.
  setPoints(nullptr, 0);
  Core::kwObjectReleaseAndClear(_defaultParameters);
  _baseAnimation = nullptr;
  Core::kwObject::userRelease();
}

// Bounded by both the stored count and the memory: an array with room for three pointers and a
// count of 5 gives 3, and a negative count gives 0. getPoint relies on this for its range check.
int kwAnimationTransition::getPointCount() const {
  const int held = static_cast<int>(_transitionPointArray.getSize() / sizeof(void*));
  const int n = _transitionPointCount < held ? _transitionPointCount : held;
  return n < 0 ? 0 : n;
}

kwAnimationTransitionPoint2* kwAnimationTransition::getPoint(int i) const {
  if (i < 0 || i >= getPointCount()) return nullptr;
  return static_cast<kwAnimationTransitionPoint2* const*>(_transitionPointArray.getData())[i];
}

// The old points are released before the new ones gain a reference, so a caller that passes some
// of them again must hold its own reference to those.
int kwAnimationTransition::setPoints(kwAnimationTransitionPoint2* const* points, int count) {
  const int held = static_cast<int>(_transitionPointArray.getSize() / sizeof(void*));
  auto* old = static_cast<kwAnimationTransitionPoint2**>(_transitionPointArray.getData());
  // Runs over every slot of the array, not the stored count, because the two can differ.
  for (int i = 0; i < held; ++i) Core::kwObjectRelease(old[i]);
  _transitionPointArray.release();
  _transitionPointCount = 0;
  if (count <= 0 || points == nullptr) return 0;
  if (_transitionPointArray.allocate(sizeof(void*) * static_cast<size_t>(count), getMemoryPool()) != 0) return 1;
  auto* array = static_cast<kwAnimationTransitionPoint2**>(_transitionPointArray.getData());
  for (int i = 0; i < count; ++i) {
    array[i] = points[i];
    Core::kwObjectAddRef(array[i]);
  }
  // Set last, so the count stays 0 when the allocation fails and the transition then simply has no
  // points.
  _transitionPointCount = count;
  return 0;
}

void kwAnimation2Generic::userRelease() {
  Core::kwObjectReleaseAndClear(_transformSourceList);
  kwAnimation2::userRelease();
}

const Sg::kwTransformSource2* kwAnimation2Generic::referenceTrack() const {
  const int n = getTransformSourceCount();
  if (n == 0) return nullptr;
  return _transformSourceList->getAt(n >= 2 ? 1 : 0);
}

int kwAnimation2Generic::getTransformSourceCount() const {
  return _transformSourceList != nullptr ? _transformSourceList->getCount() : 0;
}

int kwAnimation2Generic::getDuration() const {
  const Sg::kwTransformSource2* track = referenceTrack();
  // Without a reference track the length is 0, and getPlayMode below falls back to manual.
  return track != nullptr ? track->getEndTime() : 0;
}

int kwAnimation2Generic::getPlayMode() const {
  const Sg::kwTransformSource2* track = referenceTrack();
  return track != nullptr ? track->getPlayMode() : kPlayModeManual;
}

void kwAnimation2Info::userRelease() {
  Core::kwObjectReleaseAndClear(_animationList);
  Core::kwInfo::userRelease();
}

void kwRegisterAnimClasses() {
  // The getClassMetaSafe calls do the work. They all run, in the order written, while the list is
  // being built; the loop body only uses up the returned pointers.
  for (Core::kwMetaObject* meta :
       {kwAnimation2::getClassMetaSafe(), kwAnimation2Generic::getClassMetaSafe(), kwAnimation2List::getClassMetaSafe(),
        kwAnimation2Info::getClassMetaSafe(), kwAnimationState2::getClassMetaSafe(),
        kwAnimationState2List::getClassMetaSafe(), kwAnimationSystem2::getClassMetaSafe(),
        kwAnimationCombiner2::getClassMetaSafe(), kwActor2::getClassMetaSafe(), kwSkeletonBone::getClassMetaSafe(),
        kwSkeletonBoneList::getClassMetaSafe(), kwSkeleton2::getClassMetaSafe(), kwSkeleton2List::getClassMetaSafe(),
        kwSkeleton2Info::getClassMetaSafe(), kwAppearanceInfo::getClassMetaSafe(),
        kwAnimationBinding2::getClassMetaSafe(), kwAnimationBinding2List::getClassMetaSafe(),
        kwAnimation2Enbaya::getClassMetaSafe(), kwAnimation2RotSlpTxLrpClpEn::getClassMetaSafe(),
        kwAnimation2RotSlpTxLrpRepEn::getClassMetaSafe(), kwAnimationTransitionParameters::getClassMetaSafe(),
        kwAnimationTransitionPoint2::getClassMetaSafe(), kwAnimationTransition::getClassMetaSafe(),
        kwAnimationTransitionList::getClassMetaSafe(), kwAnimationState2Enbaya::getClassMetaSafe(),
        kwAnimationState2Keyframed::getClassMetaSafe(), kwBoneElement::getClassMetaSafe(),
        kwBoneElementGeneric::getClassMetaSafe(), kwBoneElementKeyframed::getClassMetaSafe(),
        kwBoneElementEnbaya::getClassMetaSafe(), kwBoneElementRotEn::getClassMetaSafe(),
        kwBoneElementRotTxEn::getClassMetaSafe(), kwBoneElementConstant::getClassMetaSafe(),
        kwBoneElementList::getClassMetaSafe(), kwBoneElementListList::getClassMetaSafe(),
        kwEnbayaContextPool::getClassMetaSafe(),
        // Skinned models switch vertex blending on under their blend selects.
        Attrs::kwVertexBlendStateAttr::getClassMetaSafe(), Sg::kwBlendMatrixTraversalInfo::getClassMetaSafe()}) {
    (void)meta;
  }
  getReflectionTypeMetaEnum();
}

}  // namespace Anim
