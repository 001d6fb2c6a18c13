#pragma once

#include <algorithm>
#include <cstdint>
#include <new>

#include "core/object/containers/element_pool.h"
#include "core/object/fields/compound_kind.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration.h"
#include "core/utils/random_state.h"
#include "math/matrix44.h"
#include "math/quaternion.h"
#include "math/vec3.h"

// Effect instance records: plain memory blocks (not objects) handed out by
// the instance pools, one pool class per primitive kind. Every record
// begins with the common head kwVfxPrimitiveInstance, which is described to
// the object model (addMetaFields) together with the compound kind of its
// animated-frame state; each kind appends its own members. Records are laid
// out by the host (sizeof and alignof); no record is stored in files.
//
// A pool constructs every element when it makes its storage and, in reset
// mode, constructs it again when it is given back: the generators start at
// (1, 1.0), matrices at identity, references and handles empty; before that
// the model record releases its four references and the sub-effect record
// drops its child's handle, as they do when the pool destroys them.

namespace Core {
class kwMetaFieldList;
}  // namespace Core

namespace Attrs {
class kwColorAttr;
}  // namespace Attrs

namespace Sg {
class kwOverrideAttrSet;
class kwSimpleTransform;
class kwTimeTransform;
}  // namespace Sg

namespace Vfx {

class kwVfxBolt;
class kwVfxDecalMatrixAttr;

// Animated-frame state: the frame (or the scroll position in [0, 1] when
// only the scroll runs) and _flags [15..5 - | 4..3 _rotation (quarter
// turns) | 2 _vFlip | 1 _uFlip | 0 _reverse].
struct kwVfxAnimatedFrameInstance {
  float _frame = 0.0f;
  uint16_t _flags = 0;

  bool reverse() const { return (_flags & 1u) != 0; }
  bool uFlip() const { return (_flags & 2u) != 0; }
  bool vFlip() const { return (_flags & 4u) != 0; }
  unsigned rotation() const { return (_flags >> 3) & 3u; }
  void setBit(unsigned bit, bool on) {
    _flags = static_cast<uint16_t>(on ? (_flags | (1u << bit)) : (_flags & ~(1u << bit)));
  }
  void setReverse(bool on) { setBit(0, on); }
  void setUFlip(bool on) { setBit(1, on); }
  void setVFlip(bool on) { setBit(2, on); }
  void setRotation(unsigned quarterTurns) {
    _flags = static_cast<uint16_t>((_flags & ~(3u << 3)) | ((quarterTurns & 3u) << 3));
  }
};
static_assert(sizeof(kwVfxAnimatedFrameInstance) == 8);

class kwVfxAnimatedFrameInstanceMetaField : public Core::kwCompoundMetaField {
  KW_FIELD_KIND(kwVfxAnimatedFrameInstanceMetaField, Core::kwCompoundMetaField, KW_NO_FIELDS)
  kwVfxAnimatedFrameInstanceMetaField() = default;
  int getTypeSize() const override { return static_cast<int>(sizeof(kwVfxAnimatedFrameInstance)); }
  void userInstantiate(bool fromFile) override;
};

// The common head.
struct kwVfxPrimitiveInstance {
  float _life = 0.0f;                     // seconds lived
  float _lifeSpan = 1.0f;                 // seconds
  Utils::kwRandomState _rng;              // the instance's generator
  int8_t _primitiveFlags = 0;             // [7..1 - | 0 _advancePgh: move on to the next geometry helper]
  kwVfxAnimatedFrameInstance _animatedFrame;
  kwVfxAnimatedFrameInstance _animatedFrameMask;

  bool advancePgh() const { return (_primitiveFlags & 1) != 0; }
  void setAdvancePgh(bool on) { _primitiveFlags = static_cast<int8_t>(on ? (_primitiveFlags | 1) : (_primitiveFlags & ~1)); }

  // The number of entries the head adds to a member list.
  static constexpr int kMemberCount = 7;
  // Grows the list's capacity to extra plus the head's entries and appends
  // them, in order: `_life`, `_lifeSpan`, `_rng`, `_primitiveFlags`,
  // `_animatedFrame`, `_animatedFrameMask` and the bit field `_advancePgh`
  // over `_primitiveFlags`. The compound members lie at their place in the
  // record.
  static void addMetaFields(Core::kwMetaFieldList* list, int extra);
};

// ---- The line family ----

struct kwVfxLineInstance : kwVfxPrimitiveInstance {
  Math::kwVec3f _startPosition{0.0f, 0.0f, 0.0f};  // the start point in the start bolt's coordinates
  Math::kwVec3f _endPosition{0.0f, 0.0f, 0.0f};    // the end point in the end bolt's coordinates
  Math::kwVec3f _startVelocity{0.0f, 0.0f, 0.0f};  // per second, start-bolt coordinates
  Math::kwVec3f _endVelocity{0.0f, 0.0f, 0.0f};
};

struct kwVfxBezierInstance : kwVfxLineInstance {
  Math::kwVec3f _startHandle{0.0f, 0.0f, 0.0f};  // drawn for the instance, start-bolt coordinates, unscaled
  Math::kwVec3f _endHandle{0.0f, 0.0f, 0.0f};    // end-bolt coordinates, unscaled
};

struct kwVfxCylinderInstance : kwVfxLineInstance {};

struct kwVfxDecalInstance : kwVfxPrimitiveInstance {
  kwVfxDecalInstance() { _decalMatrix.makeIdentity(); }
  Math::kwMatrix44f _decalMatrix;                  // world position to the box's texture space
  kwVfxDecalMatrixAttr* _decalMatrixAttr = nullptr;  // from the manager's pool, or null (not counted)
};

// ---- The placed family ----

struct kwVfxPlacedPrimitiveInstance : kwVfxPrimitiveInstance {
  Math::kwVec3f _position{0.0f, 0.0f, 0.0f};  // world space, or bolt space when locked to the bolt
  Math::kwVec3f _velocity{0.0f, 0.0f, 0.0f};
  Math::kwQuaternionf _orientation{0.0f, 0.0f, 0.0f, 1.0f};
  Math::kwQuaternionf _spawnOrientation{0.0f, 0.0f, 0.0f, 1.0f};  // the spawn transform's rotation at birth
  Math::kwVec3f _direction{0.0f, 0.0f, 0.0f};      // unit direction of the velocity at the last update
  Math::kwVec3f _spawnCenter{0.0f, 0.0f, 0.0f};    // the spawn location's nominal point
  Math::kwVec3f _worldPosition{0.0f, 0.0f, 0.0f};  // translation of the last instance matrix
  float _sortKey = 0.0f;                           // squared distance to the camera
  float _intervalRemainder = 0.0f;                 // the interval primitive's spawn remainder
  Utils::kwRandomState _transformRng;              // second generator, restored by the matrix computation
};

struct kwVfxSpriteInstance : kwVfxPlacedPrimitiveInstance {
  float _radius = 0.0f;  // bound of the half-diagonal, for view culling
};

struct kwVfxTrailInstance : kwVfxPlacedPrimitiveInstance {
  static constexpr int kPoints = 10;
  Math::kwVec3f _pointPositions[kPoints] = {};  // world positions of the recorded points
  Math::kwVec3f _pointTangents[kPoints] = {};   // world units per segment time
  Math::kwVec3f _pointSides[kPoints] = {};      // unit width directions (not for billboards)
  float _pointAges[kPoints] = {};               // seconds since each point was recorded
  int32_t _pointCount = 0;                      // 0 to 10
  int32_t _headIndex = 0;                       // ring index of the newest point
  float _length = 0.0f;                         // the trail's duration in seconds
  float _segmentAge = 0.0f;                     // _length x 0.125: when the next point is recorded
  Math::kwVec3f _lastPosition{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _tangent{0.0f, 0.0f, 0.0f};     // the smoothed tangent
  bool _isFirstTangent = true;
};

// The child effect's handle is dropped when the record is reset or
// destroyed.
struct kwVfxSubEffectInstance : kwVfxPlacedPrimitiveInstance {
  kwVfxSubEffectInstance() { _childMatrix.makeIdentity(); }
  kwVfxSubEffectInstance(const kwVfxSubEffectInstance&) = delete;
  kwVfxSubEffectInstance& operator=(const kwVfxSubEffectInstance&) = delete;
  // Where the update found the instance: the child's bolt is placed there
  // once the frame's batches are done.
  Math::kwMatrix44f _childMatrix;
  kwVfxBolt* _childBolt = nullptr;  // not counted: the bolt made at birth
  Core::kwHandle _childEffect;       // the child, or empty
};

// The four references are counted; the record releases them when it is
// reset or destroyed.
struct kwVfxModelInstance : kwVfxPlacedPrimitiveInstance {
  kwVfxModelInstance() { _matrix.makeIdentity(); }
  ~kwVfxModelInstance();
  kwVfxModelInstance(const kwVfxModelInstance&) = delete;
  kwVfxModelInstance& operator=(const kwVfxModelInstance&) = delete;
  Math::kwMatrix44f _matrix;
  Sg::kwSimpleTransform* _transform = nullptr;
  Sg::kwTimeTransform* _timeTransform = nullptr;
  Sg::kwOverrideAttrSet* _attrSet = nullptr;
  Attrs::kwColorAttr* _colorAttr = nullptr;
};

// ---- Pools ----

// The pool of head records, and the base of every kind's pool: plain
// elements (never objects), nothing reclaimed when full (it grows instead,
// unless fixed).
class kwVfxPrimitiveInstancePool : public Core::kwTPool<kwVfxPrimitiveInstance> {
  KW_CLASS_VIA(kwVfxPrimitiveInstancePool, Core::kwPool, Core::kwTPool<kwVfxPrimitiveInstance>, KW_NO_FIELDS)
 public:
  explicit kwVfxPrimitiveInstancePool(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTPool<kwVfxPrimitiveInstance>(pool) {}
};

// The pool of one kind's records T: the element size and alignment are
// T's, and T's construction and destruction run on the elements.
template <class T>
class kwTVfxInstancePool : public kwVfxPrimitiveInstancePool {
 public:
  explicit kwTVfxInstancePool(Core::kwMemoryPool* pool = nullptr) : kwVfxPrimitiveInstancePool(pool) {
    userInstantiate(false);
  }
  explicit kwTVfxInstancePool(Core::kwNoInit tag) : kwVfxPrimitiveInstancePool(tag) {}
  // The elements are T's: destroyed here, while the operations are T's.
  ~kwTVfxInstancePool() override { destroyStorage(); }

  void userInstantiate(bool fromFile) override {
    _elementSize = static_cast<unsigned short>(sizeof(T));
    _elementAlignment = static_cast<unsigned short>(std::max<size_t>(alignof(T), 4));
    if (fromFile) acceptLoadedStorage(false);
  }
  void constructElement(unsigned char* element, Core::kwMemoryPool*) const override { ::new (element) T(); }
  void destructElement(unsigned char* element) const override { reinterpret_cast<T*>(element)->~T(); }
  void resetElement(unsigned char* element) const override {
    destructElement(element);
    constructElement(element, _dataPool);
  }

  T* allocateRecord() { return reinterpret_cast<T*>(allocateElement(_elementSize, _elementAlignment)); }
  void deallocateRecord(T* record) { deallocateElement(record, _elementSize); }
  T* getRecord(int index) const { return reinterpret_cast<T*>(getElement(index, _elementSize)); }
};

#define KW_VFX_INSTANCE_POOL(Name, Record)                                                                  \
  class Name : public kwTVfxInstancePool<Record> {                                                          \
    KW_CLASS_VIA(Name, kwVfxPrimitiveInstancePool, kwTVfxInstancePool<Record>, KW_NO_FIELDS)                \
   public:                                                                                                  \
    explicit Name(Core::kwMemoryPool* pool = nullptr) : kwTVfxInstancePool<Record>(pool) {}                 \
  };

KW_VFX_INSTANCE_POOL(kwVfxLineInstancePool, kwVfxLineInstance)
KW_VFX_INSTANCE_POOL(kwVfxCylinderInstancePool, kwVfxCylinderInstance)
KW_VFX_INSTANCE_POOL(kwVfxBezierInstancePool, kwVfxBezierInstance)
KW_VFX_INSTANCE_POOL(kwVfxDecalInstancePool, kwVfxDecalInstance)
KW_VFX_INSTANCE_POOL(kwVfxPlacedPrimitiveInstancePool, kwVfxPlacedPrimitiveInstance)
KW_VFX_INSTANCE_POOL(kwVfxSpriteInstancePool, kwVfxSpriteInstance)
KW_VFX_INSTANCE_POOL(kwVfxTrailInstancePool, kwVfxTrailInstance)
KW_VFX_INSTANCE_POOL(kwVfxSubEffectInstancePool, kwVfxSubEffectInstance)
KW_VFX_INSTANCE_POOL(kwVfxModelInstancePool, kwVfxModelInstance)

#undef KW_VFX_INSTANCE_POOL

}  // namespace Vfx
