#pragma once

#include <cstdint>

#include "core/object/containers/element_pool.h"
#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/meta/math_meta_fields.h"
#include "math/quaternion.h"
#include "math/vec3.h"
#include "render/anim/animation_state.h"
#include "render/anim/skeleton.h"

// Bone elements: the contribution of one playing state to one bone (a
// local rotation, a translation and a priority), filled for the state's
// current time from a keyframed track, a decoding context or the bone's rest
// pose. A combiner keeps one list of them per bone. Elements and states come
// from the animation pools, made once when the combiner class registers
// (settings of section "Anim", all in the "Static" memory pool).

namespace Anim {

#define KW_FIELDS_kwBoneElement(F)                                                                \
  F(_animationState, Core::kwObjectRefMetaField, Core::kwRefersTo<kwAnimationState2>())           \
  F(_quaternion, Math::kwQuaternionfMetaField, Core::kwDefault(Math::kwQuaternionf(0, 0, 0, 1)))  \
  F(_translation, Math::kwVec3fMetaField)                                                         \
  F(_priority, Core::kwIntMetaField)                                                              \
  F(_reflectionType, Core::kwEnumMetaField, Core::kwEnumOf{&getReflectionTypeMetaEnum})

class kwBoneElement : public Core::kwObject {
  KW_CLASS(kwBoneElement, Core::kwObject, KW_FIELDS_kwBoneElement)
  explicit kwBoneElement(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;

  // Bone-element operations, in slot order.
  // Binds the element to bone i of the state through the binding.
  virtual void init(kwAnimationState2* state, int bone, kwAnimationBinding2* binding, int priority);
  // Fills the rotation and translation for the state's current time.
  virtual void evaluate() {}
  // Back to the empty element; the priority stays.
  virtual void resetBoneElement();

  // Negates the quaternion's components off the reflection plane's axis.
  void reflect();

  kwAnimationState2* _animationState = nullptr;  // counted
  Math::kwQuaternionf _quaternion{0.0f, 0.0f, 0.0f, 1.0f};
  Math::kwVec3f _translation{0.0f, 0.0f, 0.0f};
  int32_t _priority = 0;
  int32_t _reflectionType = kReflectNone;
};

#define KW_FIELDS_kwBoneElementGeneric(F)                                                            \
  F(_transformSource, Core::kwObjectRefMetaField, Core::kwRefersTo<Sg::kwTransformSource2>())        \
  F(_useTranslation, Core::kwBoolMetaField)                                                          \
  F(_context, Core::kwIntMetaField, Core::kwDefault(1), Core::kwNotPersistent())

// A track of a generic animation.
class kwBoneElementGeneric : public kwBoneElement {
  KW_CLASS(kwBoneElementGeneric, kwBoneElement, KW_FIELDS_kwBoneElementGeneric)
  explicit kwBoneElementGeneric(Core::kwMemoryPool* pool = nullptr) : kwBoneElement(pool) {}
  void userRelease() override;
  void init(kwAnimationState2* state, int bone, kwAnimationBinding2* binding, int priority) override;
  void evaluate() override;
  void resetBoneElement() override;

  Sg::kwTransformSource2* _transformSource = nullptr;  // counted; null: the bone is not driven
  bool _useTranslation = false;
  int32_t _context = 1;  // the source's key cache
};

// A track read at the key pair of a keyframed state.
class kwBoneElementKeyframed : public kwBoneElementGeneric {
  KW_CLASS(kwBoneElementKeyframed, kwBoneElementGeneric, KW_NO_FIELDS)
  explicit kwBoneElementKeyframed(Core::kwMemoryPool* pool = nullptr) : kwBoneElementGeneric(pool) {}
  void evaluate() override;
};

#define KW_FIELDS_kwBoneElementEnbaya(F)                            \
  F(_context, Core::kwRawRefMetaField, Core::kwNotPersistent())     \
  F(_boneId, Core::kwIntMetaField, Core::kwDefault(-1))

// A track of a compressed stream (abstract).
class kwBoneElementEnbaya : public kwBoneElement {
  KW_CLASS(kwBoneElementEnbaya, kwBoneElement, KW_FIELDS_kwBoneElementEnbaya)
  explicit kwBoneElementEnbaya(Core::kwMemoryPool* pool = nullptr) : kwBoneElement(pool) {}
  void onFileLoaded() override;
  void init(kwAnimationState2* state, int bone, kwAnimationBinding2* binding, int priority) override;
  void resetBoneElement() override;

  // The keys of the track, or false (no context, or a track outside it).
  bool getKeys(const PgAnimationKey*& previous, const PgAnimationKey*& current) const;

  PgAnimationContext* _context = nullptr;  // the state's
  int32_t _boneId = -1;                    // the track in the stream
};

// Rotation only (the track carries no translation).
class kwBoneElementRotEn : public kwBoneElementEnbaya {
  KW_CLASS(kwBoneElementRotEn, kwBoneElementEnbaya, KW_NO_FIELDS)
  explicit kwBoneElementRotEn(Core::kwMemoryPool* pool = nullptr) : kwBoneElementEnbaya(pool) {}
  void evaluate() override;
};

class kwBoneElementRotTxEn : public kwBoneElementEnbaya {
  KW_CLASS(kwBoneElementRotTxEn, kwBoneElementEnbaya, KW_NO_FIELDS)
  explicit kwBoneElementRotTxEn(Core::kwMemoryPool* pool = nullptr) : kwBoneElementEnbaya(pool) {}
  void evaluate() override;
};

// The bone's rest pose, fixed at init.
class kwBoneElementConstant : public kwBoneElement {
  KW_CLASS(kwBoneElementConstant, kwBoneElement, KW_NO_FIELDS)
  explicit kwBoneElementConstant(Core::kwMemoryPool* pool = nullptr) : kwBoneElement(pool) {}
  void init(kwAnimationState2* state, int bone, kwAnimationBinding2* binding, int priority) override;
};

class kwBoneElementList : public Core::kwTObjectList<kwBoneElement> {
  KW_CLASS_VIA(kwBoneElementList, Core::kwObjectList, Core::kwTObjectList<kwBoneElement>, KW_NO_FIELDS)
  explicit kwBoneElementList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwBoneElement>(pool) {}
};
class kwBoneElementListList : public Core::kwTObjectList<kwBoneElementList> {
  KW_CLASS_VIA(kwBoneElementListList, Core::kwObjectList, Core::kwTObjectList<kwBoneElementList>, KW_NO_FIELDS)
  explicit kwBoneElementListList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<kwBoneElementList>(pool) {}
};

#define KW_ANIM_ELEMENT_POOL(Name, Element)                                                        \
  class Name : public Core::kwTPool<Element> {                                                     \
    KW_CLASS_VIA(Name, Core::kwPool, Core::kwTPool<Element>, KW_NO_FIELDS)                         \
    explicit Name(Core::kwMemoryPool* pool = nullptr) : Core::kwTPool<Element>(pool) {}            \
  };
KW_ANIM_ELEMENT_POOL(kwBoneElementGenericPool, kwBoneElementGeneric)
KW_ANIM_ELEMENT_POOL(kwBoneElementKeyframedPool, kwBoneElementKeyframed)
KW_ANIM_ELEMENT_POOL(kwBoneElementRotEnPool, kwBoneElementRotEn)
KW_ANIM_ELEMENT_POOL(kwBoneElementRotTxEnPool, kwBoneElementRotTxEn)
KW_ANIM_ELEMENT_POOL(kwBoneElementConstantPool, kwBoneElementConstant)
#undef KW_ANIM_ELEMENT_POOL

// The animation pools (null before they are made).
struct kwAnimationPools {
  kwBoneElementGenericPool* generic = nullptr;
  kwBoneElementKeyframedPool* keyframed = nullptr;
  kwBoneElementRotEnPool* rotEn = nullptr;
  kwBoneElementRotTxEnPool* rotTxEn = nullptr;
  kwBoneElementConstantPool* constant = nullptr;
  kwAnimationState2Pool* states = nullptr;
  kwAnimationState2KeyframedPool* keyframedStates = nullptr;
  kwAnimationState2EnbayaPool* enbayaStates = nullptr;
};
const kwAnimationPools& kwGetAnimationPools();
// Makes the eight pools again from the settings (the previous ones are
// released; no element or state may be out) and reads the combiner's
// "Anim/@storeUnconcatenatedAnimationResults".
void kwCreateAnimationPools();
// Releases the eight pools (shut-down).
void kwReleaseAnimationPools();
// The combiner's module flag (default true).
bool kwStoreUnconcatenatedAnimationResults();

// Takes an element of the kind from its pool (counted for the caller; a
// plain new object when the pools do not exist); null when a fixed pool is
// empty or memory ran out.
kwBoneElement* kwTakeBoneElement(Core::kwMetaObject* kind);
// Takes a state of the class from its pool (counted for the caller).
kwAnimationState2* kwTakeAnimationState(Core::kwMetaObject* kind);
// Resets the element and gives it back to the pool of its exact class.
void kwReleaseBoneElement(kwBoneElement* element);

}  // namespace Anim
