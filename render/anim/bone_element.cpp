/*
 * Keeps pools of bone elements and animation states, and turns a playing state into one bone's
 * local rotation and translation. The kwTake functions pick a pool by class; init then binds the
 * element to a state and sets its starting pose, and evaluate overwrites that pose from the
 * state's time or keys. An evaluate that finds nothing to sample returns early, and the pose
 * already there stands. The kwRelease functions drop an object's references before its slot goes
 * back for reuse. The pools are shared by all callers, so they have to outlive whatever was taken
 * from them.
 */
#include "render/anim/bone_element.h"

#include <type_traits>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "math/matrix44.h"
#include "render/anim/animation_combiner.h"

namespace Anim {

// kwBoneElementEnbaya is registered as abstract because it has no evaluate of its own; its two
// derived classes supply the sampling.
KW_REGISTER_CLASS(kwBoneElement, KW_FIELDS_kwBoneElement)
KW_REGISTER_CLASS(kwBoneElementGeneric, KW_FIELDS_kwBoneElementGeneric)
KW_REGISTER_CLASS(kwBoneElementKeyframed, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwBoneElementEnbaya, KW_FIELDS_kwBoneElementEnbaya, Core::kwAbstract{})
KW_REGISTER_CLASS(kwBoneElementRotEn, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwBoneElementRotTxEn, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwBoneElementConstant, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwBoneElementList, KW_NO_FIELDS, Core::kwHolds<kwBoneElement>{})
KW_REGISTER_CLASS(kwBoneElementListList, KW_NO_FIELDS, Core::kwHolds<kwBoneElementList>{})
KW_REGISTER_CLASS(kwBoneElementGenericPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwBoneElementKeyframedPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwBoneElementRotEnPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwBoneElementRotTxEnPool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwBoneElementConstantPool, KW_NO_FIELDS)

namespace {

kwAnimationPools pools;
bool storeUnconcatenatedSetting = true;

// Rebuilds one pool in its slot, releasing the old one first. A capacity setting that is absent,
// zero or negative leaves the new pool at its default capacity. State pools ignore the fixed
// argument.
template <class P>
void makePool(P*& slot, const char* setting, bool elementPool, bool fixed, Core::kwMemoryPool* memory) {
  Core::kwObjectReleaseAndClear(slot);
  slot = static_cast<P*>(P::getClassMetaSafe()->createInstance(memory));
  if (slot == nullptr) return;
  int capacity = 0;
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) registry->getInt("Anim", setting, capacity);
  // Tells giveBack how to clean a returned object. States have their fields reconstructed;
  // elements do not, because kwReleaseBoneElement has already reset them.
  slot->_resetMode = !elementPool;
  if (capacity > 0) slot->setCapacity(capacity, memory);
  if (elementPool) slot->_fixed = fixed;
}

template <class P, class T>
T* take(P* pool) {
  if (pool == nullptr) {
    // Before the pools exist, callers still get an object, made outside any pool. giveBack later
    // declines such an object.
    return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
  }
  T* element = pool->allocate();
  // The pool hands out the element without a reference for the taker, so one is added here. A null
  // result, as from an exhausted fixed pool, is passed on.
  if (element != nullptr) Core::kwObjectAddRef(element);
  return element;
}

// Returns a pooled object to its slot, or returns false and leaves the object alone when it is not
// from this pool. The caller must have let go of the object's references beforehand, since
// reconstruction would reach through them.
template <class P>
bool giveBack(P* pool, Core::kwObject* object) {
  if (pool == nullptr || !pool->contains(object)) return false;
  if (pool->_resetMode) object->reconstructFields();
  // The slot will be used again by a later take, so a handle to the old occupant must not lead to
  // the new one.
  if (object->hasHandle()) Core::kwPoolDetachHandle(object);
  // The element type is derived from what the pool's get returns, so one template serves every
  // pool.
  pool->deallocate(static_cast<typename std::remove_pointer_t<decltype(pool->get(0))>*>(object));
  return true;
}

}  // namespace

const kwAnimationPools& kwGetAnimationPools() { return pools; }
bool kwStoreUnconcatenatedAnimationResults() { return storeUnconcatenatedSetting; }

void kwCreateAnimationPools() {
  Core::kwMemoryPool* memory = Core::kwGetMemoryPool(Core::kwPoolIdStatic);
  bool fixed = false;
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  if (registry != nullptr) registry->getBool("Anim", "boneElementPoolsFixed", fixed);
  makePool(pools.generic, "boneElementGenericPoolInitialCapacity", true, fixed, memory);
  makePool(pools.keyframed, "boneElementKeyframedPoolInitialCapacity", true, fixed, memory);
  makePool(pools.rotEn, "boneElementRotEnPoolInitialCapacity", true, fixed, memory);
  makePool(pools.rotTxEn, "boneElementRotTxEnPoolInitialCapacity", true, fixed, memory);
  makePool(pools.constant, "boneElementConstantPoolInitialCapacity", true, fixed, memory);
  makePool(pools.states, "animationStatePoolInitialCapacity", false, false, memory);
  makePool(pools.keyframedStates, "animationStateKeyframedPoolInitialCapacity", false, false, memory);
  makePool(pools.enbayaStates, "animationStateEnbayaPoolInitialCapacity", false, false, memory);
  // Starts from true on each call, so a setting that has since gone returns the flag to its
  // default instead of keeping the earlier value.
  bool store = true;
  if (registry != nullptr) registry->getBool("Anim/@storeUnconcatenatedAnimationResults", store);
  storeUnconcatenatedSetting = store;
}

// Clears each slot as well as releasing the pool, so a later take falls back to plain objects and
// kwCreateAnimationPools can start over.
void kwReleaseAnimationPools() {
  Core::kwObjectReleaseAndClear(pools.generic);
  Core::kwObjectReleaseAndClear(pools.keyframed);
  Core::kwObjectReleaseAndClear(pools.rotEn);
  Core::kwObjectReleaseAndClear(pools.rotTxEn);
  Core::kwObjectReleaseAndClear(pools.constant);
  Core::kwObjectReleaseAndClear(pools.states);
  Core::kwObjectReleaseAndClear(pools.keyframedStates);
  Core::kwObjectReleaseAndClear(pools.enbayaStates);
}

// Matches the exact class, so a derived class not named here does not get its base's pool. Any
// other kind, null included, yields a generic element.
kwBoneElement* kwTakeBoneElement(Core::kwMetaObject* kind) {
  if (kind == kwBoneElementRotTxEn::getClassMetaSafe()) return take<kwBoneElementRotTxEnPool, kwBoneElementRotTxEn>(pools.rotTxEn);
  if (kind == kwBoneElementRotEn::getClassMetaSafe()) return take<kwBoneElementRotEnPool, kwBoneElementRotEn>(pools.rotEn);
  if (kind == kwBoneElementKeyframed::getClassMetaSafe()) {
    return take<kwBoneElementKeyframedPool, kwBoneElementKeyframed>(pools.keyframed);
  }
  if (kind == kwBoneElementConstant::getClassMetaSafe()) {
    return take<kwBoneElementConstantPool, kwBoneElementConstant>(pools.constant);
  }
  return take<kwBoneElementGenericPool, kwBoneElementGeneric>(pools.generic);
}

// As with elements, a class that is not listed gets the plain state.
kwAnimationState2* kwTakeAnimationState(Core::kwMetaObject* kind) {
  if (kind == kwAnimationState2Enbaya::getClassMetaSafe()) {
    return take<kwAnimationState2EnbayaPool, kwAnimationState2Enbaya>(pools.enbayaStates);
  }
  if (kind == kwAnimationState2Keyframed::getClassMetaSafe()) {
    return take<kwAnimationState2KeyframedPool, kwAnimationState2Keyframed>(pools.keyframedStates);
  }
  return take<kwAnimationState2Pool, kwAnimationState2>(pools.states);
}

void kwReleaseBoneElement(kwBoneElement* e) {
  if (e == nullptr) return;
  // Resetting comes before the pool lookup, so an element from outside the pools is emptied too,
  // though its count is not touched. The virtual call also drops what the derived class holds,
  // such as the transform source.
  e->resetBoneElement();
  // Exact comparison matters because kwBoneElementKeyframed derives from kwBoneElementGeneric: a
  // test by base class could send a keyframed element to the generic pool.
  Core::kwMetaObject* meta = e->getMeta();
  if (meta == kwBoneElementKeyframed::getClassMetaSafe()) {
    giveBack(pools.keyframed, e);
  } else if (meta == kwBoneElementRotEn::getClassMetaSafe()) {
    giveBack(pools.rotEn, e);
  } else if (meta == kwBoneElementRotTxEn::getClassMetaSafe()) {
    giveBack(pools.rotTxEn, e);
  } else if (meta == kwBoneElementGeneric::getClassMetaSafe()) {
    giveBack(pools.generic, e);
  } else if (meta == kwBoneElementConstant::getClassMetaSafe()) {
    giveBack(pools.constant, e);
  }
}

void kwReleaseAnimationState(kwAnimationState2* s) {
  if (s == nullptr) return;
  Core::kwPool* pool = nullptr;
  // These tests accept derived classes, so the plain state is tried last; tried first, it would
  // also claim the states of the two specialised classes.
  if (s->isOfType(kwAnimationState2Keyframed::getClassMetaSafe())) {
    pool = pools.keyframedStates;
  } else if (s->isOfType(kwAnimationState2Enbaya::getClassMetaSafe())) {
    pool = pools.enbayaStates;
  } else if (s->isOfType(kwAnimationState2::getClassMetaSafe())) {
    pool = pools.states;
  }
  // A state from outside the chosen pool leaves here with its references intact.
  if (pool == nullptr || !pool->contains(s)) return;
  // Reconstruction would reset the objects the references lead to (the
  // animation, the base state): they are let go first.
  Core::kwObjectReleaseAndClear(s->_animation);
  Core::kwObjectReleaseAndClear(s->_baseState);
  // giveBack needs the typed pool to name the element type, so the choice made above is repeated
  // by comparing addresses.
  if (pool == pools.keyframedStates) {
    giveBack(pools.keyframedStates, s);
  } else if (pool == pools.enbayaStates) {
    giveBack(pools.enbayaStates, s);
  } else {
    giveBack(pools.states, s);
  }
}

// ---------------------------------------------------------------------------
// Elements

void kwBoneElement::userRelease() {
  Core::kwObjectReleaseAndClear(_animationState);
  Core::kwObject::userRelease();
}

// Sets the part of the pose that every kind shares. An additive state starts from no change, zero
// translation and identity rotation, because its result is a difference to add. Otherwise the
// translation starts at the bone's rest value, which remains if the track carries only rotation.
// The rotation is then left for the derived init to set. A bone outside the skeleton keeps the
// translation the element already had.
void kwBoneElement::init(kwAnimationState2* state, int bone, kwAnimationBinding2* binding, int priority) {
  _reflectionType = binding != nullptr ? binding->getReflectionType(bone) : kReflectNone;
  Core::kwObjectReplaceRef(_animationState, state);
  _animationState = state;
  _priority = priority;
  if (state != nullptr && state->_additive) {
    _translation = Math::kwVec3f(0.0f, 0.0f, 0.0f);
    _quaternion = Math::kwQuaternionf(0.0f, 0.0f, 0.0f, 1.0f);
  } else {
    kwSkeleton2* skeleton = binding != nullptr ? binding->_skeleton : nullptr;
    if (skeleton != nullptr && bone >= 0 && bone < skeleton->getBoneCount()) {
      _translation = skeleton->getBone(bone)->_translation;
    }
  }
}

void kwBoneElement::resetBoneElement() {
  Core::kwObjectReleaseAndClear(_animationState);
  _quaternion = Math::kwQuaternionf(0.0f, 0.0f, 0.0f, 1.0f);
  _translation = Math::kwVec3f(0.0f, 0.0f, 0.0f);
  _reflectionType = kReflectNone;
}

void kwBoneElement::reflect() {
  // Mirroring across a plane keeps the rotation component along the plane's normal and negates the
  // other two; w stays. With type 2, (0.1, 0.2, 0.3, 0.9) becomes (-0.1, 0.2, -0.3, 0.9). Types
  // outside 1 to 3 change nothing. A second call would undo the first, so each evaluate reflects
  // once, after sampling.
  const int r = _reflectionType;
  if (r < 1 || r > 3) return;
  float* c[3] = {&_quaternion.x, &_quaternion.y, &_quaternion.z};
  for (int k = 0; k < 3; ++k) {
    if (k != r - 1) *c[k] = -*c[k];
  }
}

void kwBoneElementGeneric::userRelease() {
  Core::kwObjectReleaseAndClear(_transformSource);
  kwBoneElement::userRelease();
}

void kwBoneElementGeneric::init(kwAnimationState2* state, int bone, kwAnimationBinding2* binding, int priority) {
  kwBoneElement::init(state, bone, binding, priority);
  Sg::kwTransformSource2* source = nullptr;
  kwAnimation2* animation = state != nullptr ? state->_animation : nullptr;
  if (binding != nullptr && animation != nullptr && animation->isOfType(kwAnimation2Generic::getClassMetaSafe())) {
    auto* generic = static_cast<kwAnimation2Generic*>(animation);
    // The binding maps a skeleton bone to a track of this animation. A negative index means no
    // track drives the bone: the source stays null and evaluate leaves the starting pose in place.
    const int k = binding->getTransformSourceIndex(bone, generic->getTransformSourceCount());
    if (k >= 0) source = generic->_transformSourceList->getAt(k);
  }
  Core::kwObjectReplaceRef(_transformSource, source);
  _transformSource = source;
  // Decided once here, so evaluate need not query the source each time. Without the translation
  // bit, the translation set by the base init is never overwritten.
  _useTranslation = source != nullptr && (source->getSupportedTransforms() & Sg::kSource2Translation) != 0;
  // The key cache belongs to one source, so it starts over when the element is bound again; a
  // position left from another track would be meaningless.
  _context = 1;
  // The base init has already set identity for an additive state, so the rotation starts at
  // identity in both cases.
  if (state == nullptr || !state->_additive) _quaternion = Math::kwQuaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void kwBoneElementGeneric::evaluate() {
  if (_transformSource == nullptr || _animationState == nullptr) return;
  // The context is passed along with the time, so the source can update its cached key position
  // between calls.
  const int32_t t = _animationState->_localTime;
  if (_useTranslation) {
    _transformSource->getTranslationAndRotation(_quaternion, _translation, t, _context);
  } else {
    _transformSource->getRotation(_quaternion, t, _context);
  }
  reflect();
}

void kwBoneElementGeneric::resetBoneElement() {
  kwBoneElement::resetBoneElement();
  Core::kwObjectReleaseAndClear(_transformSource);
  _useTranslation = false;
  _context = 1;
}

// Reads the key pair and ratio that the state already holds instead of searching by time for every
// bone. This relies on the track sharing the state's key numbering, and on the state having been
// updated first.
void kwBoneElementKeyframed::evaluate() {
  if (_transformSource == nullptr || _animationState == nullptr ||
      !_animationState->isOfType(kwAnimationState2Keyframed::getClassMetaSafe())) {
    return;
  }
  const auto* s = static_cast<const kwAnimationState2Keyframed*>(_animationState);
  if (_useTranslation) {
    _transformSource->getTranslationAndRotationAtKeys(_quaternion, _translation, s->_lowKeyframeIndex,
                                                      s->_highKeyframeIndex, s->_keyframeRatio);
  } else {
    _transformSource->getRotationAtKeys(_quaternion, s->_lowKeyframeIndex, s->_highKeyframeIndex, s->_keyframeRatio);
  }
  reflect();
}

void kwBoneElementEnbaya::init(kwAnimationState2* state, int bone, kwAnimationBinding2* binding, int priority) {
  kwBoneElement::init(state, bone, binding, priority);
  _context = nullptr;
  if (state != nullptr && state->isOfType(kwAnimationState2Enbaya::getClassMetaSafe())) {
    // Borrowed without a count: the context belongs to the state, which this element keeps
    // referenced. It may still be null, and getKeys then reports no keys.
    _context = static_cast<kwAnimationState2Enbaya*>(state)->_context;
  }
  const int tracks = state != nullptr && state->_animation != nullptr ? state->_animation->getTransformSourceCount() : 0;
  // From here on _boneId is a track number in the stream, not a skeleton bone.
  _boneId = binding != nullptr ? binding->getTransformSourceIndex(bone, tracks) : -1;
  if (state == nullptr || !state->_additive) _quaternion = Math::kwQuaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void kwBoneElementEnbaya::resetBoneElement() {
  kwBoneElement::resetBoneElement();
  _context = nullptr;
  _boneId = -1;
}

void kwBoneElementEnbaya::onFileLoaded() {
  kwBoneElement::onFileLoaded();
  // The context is not saved with the element, so after loading it has to be fetched from the
  // state again. The state is activated only if it has no context yet, which lets many elements of
  // one state share the same one.
  if (_context != nullptr || _animationState == nullptr ||
      !_animationState->isOfType(kwAnimationState2Enbaya::getClassMetaSafe())) {
    return;
  }
  auto* s = static_cast<kwAnimationState2Enbaya*>(_animationState);
  if (s->_context == nullptr) s->activate();
  _context = s->_context;
}

bool kwBoneElementEnbaya::getKeys(const PgAnimationKey*& previous, const PgAnimationKey*& current) const {
  // The track must lie within both the stream and the context's own key storage, since either can
  // be the smaller. With a capacity of 5, tracks 0 to 4 pass and 5 fails. On failure the two
  // pointers are left unset.
  if (_context == nullptr || _boneId < 0 || _context->getStream() == nullptr ||
      _boneId >= _context->getStream()->GetTrackCount() || _boneId >= _context->getCapacity()) {
    return false;
  }
  previous = &_context->GetPreviousKey(_boneId);
  current = &_context->GetCurrentKey(_boneId);
  return true;
}

namespace {
const kwAnimation2Enbaya* enbayaOf(const kwAnimationState2* s) {
  if (s == nullptr || s->_animation == nullptr || !s->_animation->isOfType(kwAnimation2Enbaya::getClassMetaSafe())) {
    return nullptr;
  }
  return static_cast<const kwAnimation2Enbaya*>(s->_animation);
}
// Needs a state that is not null; both callers have established that through enbayaOf.
float ratioOf(const kwAnimationState2* s) {
  return s->isOfType(kwAnimationState2Enbaya::getClassMetaSafe())
             ? static_cast<const kwAnimationState2Enbaya*>(s)->_keyframeRatio
             : 0.0f;
}
}  // namespace

// Blends only the rotation between the track's two keys, so the translation remains what init set.
// The animation does the interpolation, which is why it is checked along with the keys.
void kwBoneElementRotEn::evaluate() {
  const PgAnimationKey* previous = nullptr;
  const PgAnimationKey* current = nullptr;
  const kwAnimation2Enbaya* animation = enbayaOf(_animationState);
  if (animation == nullptr || !getKeys(previous, current)) return;
  animation->interpolateRotation(_quaternion, *previous, *current, ratioOf(_animationState));
  reflect();
}

void kwBoneElementRotTxEn::evaluate() {
  const PgAnimationKey* previous = nullptr;
  const PgAnimationKey* current = nullptr;
  const kwAnimation2Enbaya* animation = enbayaOf(_animationState);
  if (animation == nullptr || !getKeys(previous, current)) return;
  animation->interpolateTransform(_quaternion, _translation, *previous, *current, ratioOf(_animationState));
  // Mirrors the rotation only; the translation stays as interpolated.
  reflect();
}

// Works out the rest rotation once, and the inherited empty evaluate then leaves it alone. The
// translation comes from the base init. The identity rotation is set before the checks, so a bone
// without a usable joint, or with a matrix that cannot be inverted, ends with that.
void kwBoneElementConstant::init(kwAnimationState2* state, int bone, kwAnimationBinding2* binding, int priority) {
  kwBoneElement::init(state, bone, binding, priority);
  if (state != nullptr && state->_additive) return;
  _quaternion = Math::kwQuaternionf(0.0f, 0.0f, 0.0f, 1.0f);
  const kwSkeleton2* skeleton = binding != nullptr ? binding->_skeleton : nullptr;
  if (skeleton == nullptr || bone < 0 || bone >= skeleton->getBoneCount()) return;
  const int jointCount = skeleton->getInverseJointCount();
  const Math::kwMatrix44f* joints = skeleton->getInverseJoints();
  const kwSkeletonBone* b = skeleton->getBone(bone);
  const int c = b->_blendMatrixIndex;
  if (c < 0 || c >= jointCount) return;
  Math::kwMatrix44f w;
  // The skeleton stores inverse joint matrices, so inverting one gives the bone's own placement in
  // skeleton space.
  if (w.invert(joints[c]) != Keel::kSuccess) return;
  w.m[3][3] = 1.0f;
  const int p = b->_parentIndex;
  // A parent index of 0 or below gives -1 here, as does a parent outside the skeleton. The bone's
  // skeleton-space matrix then serves as its local one.
  const int pc = p > 0 && p < skeleton->getBoneCount() ? skeleton->getBone(p)->_blendMatrixIndex : -1;
  Math::kwMatrix44f local = w;
  // Multiplying by the parent's inverse joint cancels the parent's placement. If the bone's matrix
  // is L * P, with P the parent's, then L * P * inverse(P) leaves L, the rotation relative to the
  // parent.
  if (p != 0 && pc >= 0 && pc < jointCount) local.multiply(w, joints[pc]);
  _quaternion.setMatrix(local);
}

}  // namespace Anim
