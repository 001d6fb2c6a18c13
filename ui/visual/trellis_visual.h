#pragma once

#include <cstdint>

#include "core/object/containers/hash_table.h"
#include "core/object/containers/object_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/property_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "render/scene/scene_bit_fields.h"
#include "render/scene/scene_containers.h"
#include "ui/action/trellis_time.h"
#include "ui/functional/trellis_object.h"
#include "ui/instance/trellis_enums.h"

// The visual tree: everything the UI draws. A scene holds visuals, each
// visual holds child visuals; once a frame the UI instance updates every
// active scene tree (cached visibility, alpha and auto-scale, data
// bindings, placement) and then lets it build its render objects.
//
// Placement is authored in design units (the instance's expected
// resolution) and carried to device pixels by a per-visual auto-scale
// rule. Every visual computes a TrellisBox, its final size and full
// transform (box-local x from 0 to _width, y from 0 to _height, y upwards,
// mapped to screen space, origin at the lower-left corner), against which
// children are anchored and touches are tested.

class TrellisVisualEventList;
class TrellisVisualList;
class TrellisVisual;
namespace Utils {
class kwDataBindingList;
}
namespace Attrs {
class kwAttrList;
}

#define KW_FIELDS_TrellisBox(F)                                                                                  \
  F(_fullTransform, Math::kwMatrix44fMetaField, Core::kwDefault(Math::kwMatrix44f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0,   \
                                                                                  1, 0, 0, 0, 0, 1)))           \
  F(_width, Core::kwFloatMetaField)                                                                              \
  F(_height, Core::kwFloatMetaField)                                                                             \
  F(_depth, Core::kwFloatMetaField)                                                                              \
  F(_minCornerOffset, Math::kwVec3fMetaField)                                                                    \
  F(_zOffset, Core::kwFloatMetaField)

// The placed result of a visual: its size after auto-scale and its full
// transform from box-local points to screen space.
class TrellisBox : public Core::kwObject {
  KW_CLASS(TrellisBox, Core::kwObject, KW_FIELDS_TrellisBox)
  TrellisBox() = default;

  Math::kwMatrix44f _fullTransform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float _width = 0.0f;
  float _height = 0.0f;
  float _depth = 0.0f;
  Math::kwVec3f _minCornerOffset{0.0f, 0.0f, 0.0f};  // the content's lower-left corner, box-local
  float _zOffset = 0.0f;                             // sum of _zOffset from the top of the tree
};

class TrellisBoxList : public Core::kwTObjectList<TrellisBox> {
  KW_CLASS_VIA(TrellisBoxList, Core::kwObjectList, Core::kwTObjectList<TrellisBox>, KW_NO_FIELDS)
  explicit TrellisBoxList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<TrellisBox>(pool) {}
};

// A reflected class without fields or behaviour of its own.
class TrellisGraphicsHelper : public Core::kwObject {
  KW_CLASS(TrellisGraphicsHelper, Core::kwObject, KW_NO_FIELDS)
  TrellisGraphicsHelper() = default;
};

// The bits of TrellisVisual::_bitfieldStorage:
//   [15..9 - | 8 children visible | 7 was hidden | 6 cached hidden |
//    5 force shown | 4 force hidden | 3 hide children | 2 hidden by anim |
//    1 dirty | 0 inherit parent alpha]
namespace Trellis {
enum VisualBit : uint16_t {
  kInheritParentAlphaBit = 1u << 0,
  kDirtyBit = 1u << 1,
  kHiddenByAnimBit = 1u << 2,
  kHideChildrenBit = 1u << 3,
  kForceHiddenBit = 1u << 4,
  kForceShownBit = 1u << 5,
  kCachedHiddenBit = 1u << 6,
  kWasHiddenBit = 1u << 7,
  kAreChildrenVisibleBit = 1u << 8,
};
constexpr uint16_t kVisualBitDefaults = kInheritParentAlphaBit | kDirtyBit | kAreChildrenVisibleBit;
// Visible means not hidden and an alpha of at least this.
constexpr float kVisibleAlpha = 0.0039f;
}  // namespace Trellis

// The change function of the fields that affect drawing.
struct TrellisMarksDirty {
  void apply(Core::kwMetaField* field) const;
};

// The property _inheritDeviceAutoScaleMode: reads true, ignores writes.
struct TrellisAlwaysTrueProperty {
  void apply(Core::kwPropertyFieldMetaField* field) const;
};

#define KW_TRELLIS_VISUAL_STATIC(F, name)                                                                    \
  F(name, Core::kwStaticMetaField,                                                                           \
    Core::kwFieldStep<Core::kwStaticMetaField>{                                                              \
        &Core::kwStaticStorage<&TrellisVisual::name, &TrellisVisual::_classMeta, Core::kwFloatMetaField>})

#define KW_FIELDS_TrellisVisual(F)                                                                             \
  F(_inheritDeviceAutoScaleMode, Core::kwPropertyFieldMetaField, TrellisAlwaysTrueProperty{})                 \
  F(_name, Core::kwStringMetaField)                                                                           \
  F(_parent, Core::kwHandleMetaField, Core::kwRefersTo<TrellisVisual>(), Core::kwNotPersistent(), TrellisMarksDirty{}) \
  F(_children, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisVisualList>(), Core::kwConstruct(),         \
    Core::kwReconstruct(), Core::kwShallowCopy{Core::kwCopyReset})                                            \
  F(_events, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisVisualEventList>(), Core::kwConstruct(),      \
    Core::kwReconstruct())                                                                                    \
  F(_bindingList, Core::kwObjectRefMetaField, Core::kwRefersTo<Utils::kwDataBindingList>())                    \
  F(_box, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisBox>(), Core::kwConstruct(), Core::kwReconstruct(), \
    Core::kwNotPersistent())                                                                                  \
  F(_behavior, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisBehavior>())                               \
  F(_x, Core::kwFloatMetaField, TrellisMarksDirty{})                                                          \
  F(_y, Core::kwFloatMetaField, TrellisMarksDirty{})                                                          \
  F(_z, Core::kwFloatMetaField, Core::kwDefault(0.5f), TrellisMarksDirty{})                                   \
  F(_xPivot, Core::kwFloatMetaField, TrellisMarksDirty{})                                                     \
  F(_yPivot, Core::kwFloatMetaField, TrellisMarksDirty{})                                                     \
  F(_zPivot, Core::kwFloatMetaField, TrellisMarksDirty{})                                                     \
  F(_xRotation, Core::kwFloatMetaField, TrellisMarksDirty{})                                                  \
  F(_yRotation, Core::kwFloatMetaField, TrellisMarksDirty{})                                                  \
  F(_zRotation, Core::kwFloatMetaField, TrellisMarksDirty{})                                                  \
  F(_xScale, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                              \
  F(_yScale, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                              \
  F(_zScale, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                              \
  F(_zOffset, Core::kwFloatMetaField, TrellisMarksDirty{})                                                    \
  F(_width, Core::kwFloatMetaField, Core::kwDefault(20.0f), TrellisMarksDirty{})                              \
  F(_height, Core::kwFloatMetaField, Core::kwDefault(20.0f), TrellisMarksDirty{})                             \
  F(_deviceAutoScaleMode, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getTrellisDeviceAutoScaleModeMetaEnum}, \
    TrellisMarksDirty{})                                                                                      \
  F(_cachedDeviceAutoScaleMode, Core::kwEnumMetaField,                                                        \
    Core::kwEnumOf{&Trellis::getTrellisDeviceAutoScaleModeMetaEnum}, Core::kwNotPersistent())                 \
  F(_smallDeviceScale, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                    \
  F(_cachedSmallDeviceScale, Core::kwFloatMetaField, Core::kwDefault(1.0f), Core::kwNotPersistent())          \
  KW_TRELLIS_VISUAL_STATIC(F, _smallDeviceScaleThreshold)                                                     \
  KW_TRELLIS_VISUAL_STATIC(F, _minAutoscaleAspectRatio)                                                       \
  KW_TRELLIS_VISUAL_STATIC(F, _maxAutoscaleAspectRatio)                                                       \
  F(_xAnchor, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getTrellisAnchorTargetXMetaEnum}, TrellisMarksDirty{}) \
  F(_yAnchor, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getTrellisAnchorTargetYMetaEnum}, TrellisMarksDirty{}) \
  F(_alpha, Core::kwFloatMetaField, Core::kwDefault(1.0f), TrellisMarksDirty{})                               \
  F(_cachedAlpha, Core::kwFloatMetaField, Core::kwDefault(1.0f), Core::kwNotPersistent())                     \
  F(_touchableRegionPadding, Core::kwFloatMetaField)                                                          \
  F(_bitfieldStorage, Core::kwUnsignedShortMetaField)                                                         \
  F(_hidden, Core::kwBoolMetaField, TrellisMarksDirty{})                                                      \
  F(_inheritParentAlpha, Core::kwBitFieldMetaField)                                                           \
  F(_dirty, Core::kwBitFieldMetaField, Core::kwNotPersistent())                                               \
  F(_hiddenByAnim, Core::kwBitFieldMetaField, Core::kwNotPersistent())                                        \
  F(_hideChildren, Core::kwBitFieldMetaField, Core::kwNotPersistent())                                        \
  F(_forceHidden, Core::kwBitFieldMetaField)                                                                  \
  F(_forceShown, Core::kwBitFieldMetaField)                                                                   \
  F(_cachedHidden, Core::kwBitFieldMetaField, Core::kwNotPersistent())                                        \
  F(_wasHidden, Core::kwBitFieldMetaField, Core::kwNotPersistent())                                           \
  F(_areChildrenVisible, Core::kwBitFieldMetaField, Core::kwNotPersistent())

class TrellisVisual : public TrellisObject {
  KW_CLASS(TrellisVisual, TrellisObject, KW_FIELDS_TrellisVisual)
  TrellisVisual() = default;

  // The base, then initialize.
  void userInstantiate(bool fromFile) override;

  // ---- Virtual operations, in slot order after those of TrellisObject ----
  // Links the children (each child's parent handle names this visual).
  virtual void initialize();
  // Link each child, then activate (deactivate) it.
  virtual void activate();
  virtual void deactivate();
  virtual void open();
  virtual void close();
  // The per-frame update: cached state, bindings, placement, children. The
  // walk holds no reference on the children: an override that runs code
  // able to change visual trees (instance rebuilds, animations, scripts)
  // calls pinUpdateWalk and holds a reference on itself while it does.
  virtual void update();
  // Passes the attribute list to each child.
  virtual void setRenderAttributes(Attrs::kwAttrList* attributes);
  // Polls the visual's events.
  virtual void handleEvents();
  // Fires the events of exactly the class (or a fresh one) with this visual
  // as sender; nothing when disabled.
  virtual void raiseEvent(const Core::kwMetaObject* eventType);
  // The dirty event marks the visual dirty.
  virtual void onEvent(const Core::kwMetaObject* eventType);
  virtual void eventComplete(const Core::kwMetaObject* /*eventType*/) {}
  virtual void clearScene() {}
  virtual void buildSceneInternal(Core::kwObject* /*parent*/) {}
  // Builds each child and clears its dirty bit, then this visual's.
  virtual void buildScene(Core::kwObject* parent);
  // The placement rule against the parent's box (null: the scene root's).
  virtual void updateBox(TrellisBox* parentBox);
  // The touch test in screen space.
  virtual bool hitTest(const Math::kwVec3f& point, bool ignoreVisibility, bool recurse);

  // ---- Operations ----
  // Takes a reference on each visual whose update is running (once each;
  // dropped when its update ends), so code run from an update may drop any
  // of them from their trees without freeing them under their updates.
  static void pinUpdateWalk();
  void markDirty() { _bitfieldStorage |= Trellis::kDirtyBit; }
  // The change function of the drawing fields.
  static void markDirtyOf(Core::kwObject* visual);
  // The auto-scale factors of the resolved mode.
  void getDeviceAutoScale(float& x, float& y) const;
  // raiseEvent on this visual and then on each descendant; a disabled visual
  // stops the descent.
  void raiseEventRecursive(const Core::kwMetaObject* eventType);
  // The descendants whose _name is the interned string, direct children
  // first (a new list in this visual's pool when none is given; the caller
  // holds it).
  TrellisVisualList* findChildrenByName(const Core::kwStringRef& name, TrellisVisualList* result = nullptr);
  // This visual is the live-edit preview's top scene or lies below it.
  bool isInActiveScene() const;
  // A scissor region for the children's attributes.
  void setScissorRegion(const Math::kwVec2f& position, const Math::kwVec2f& size);
  float getAbsoluteX() const;
  float getAbsoluteY() const;
  float getAbsoluteWidth() const;
  float getAbsoluteHeight() const;
  // The visual the parent handle resolves to, else null.
  TrellisVisual* getParent() const;
  // Points the child's parent handle at this visual and marks it dirty. A
  // child that is this visual or one of its ancestors is refused (false).
  bool linkChild(TrellisVisual* child);
  // Links every child, taking out (reported) those that would close a ring.
  void linkChildren();

  bool hasBit(uint16_t bit) const { return (_bitfieldStorage & bit) != 0; }
  void setBit(uint16_t bit, bool on) {
    _bitfieldStorage = static_cast<uint16_t>(on ? (_bitfieldStorage | bit) : (_bitfieldStorage & ~bit));
  }
  bool isDirty() const { return hasBit(Trellis::kDirtyBit); }
  bool isCachedHidden() const { return hasBit(Trellis::kCachedHiddenBit); }
  // Not hidden and opaque enough to be seen.
  bool isVisible() const { return !isCachedHidden() && _cachedAlpha >= Trellis::kVisibleAlpha; }

  KW_TRELLIS_PROPERTY_SLOT(_inheritDeviceAutoScaleMode)
  Core::kwStringRef _name;
  Core::kwHandle _parent;                            // runtime: set by the tree
  TrellisVisualList* _children = nullptr;            // made with the visual
  TrellisVisualEventList* _events = nullptr;         // made with the visual
  Utils::kwDataBindingList* _bindingList = nullptr;  // counted; applied while visible
  TrellisBox* _box = nullptr;                        // made with the visual
  TrellisBehavior* _behavior = nullptr;              // counted; read by nobody
  float _x = 0.0f, _y = 0.0f, _z = 0.5f;
  float _xPivot = 0.0f, _yPivot = 0.0f, _zPivot = 0.0f;
  float _xRotation = 0.0f, _yRotation = 0.0f, _zRotation = 0.0f;  // degrees
  float _xScale = 1.0f, _yScale = 1.0f, _zScale = 1.0f;
  float _zOffset = 0.0f;
  float _width = 20.0f, _height = 20.0f;  // design units
  int _deviceAutoScaleMode = Trellis::kAutoScaleUseParentSettings;
  int _cachedDeviceAutoScaleMode = Trellis::kAutoScaleUseParentSettings;
  float _smallDeviceScale = 1.0f;
  float _cachedSmallDeviceScale = 1.0f;
  inline static float _smallDeviceScaleThreshold = 1.0f;
  inline static float _minAutoscaleAspectRatio = 1.333333f;
  inline static float _maxAutoscaleAspectRatio = 1.777778f;
  int _xAnchor = Trellis::kXAnchorPosition;
  int _yAnchor = Trellis::kYAnchorPosition;
  float _alpha = 1.0f;
  float _cachedAlpha = 1.0f;
  float _touchableRegionPadding = 0.0f;
  uint16_t _bitfieldStorage = Trellis::kVisualBitDefaults;
  bool _hidden = false;
  KW_SG_BIT_SLOT(_inheritParentAlpha)
  KW_SG_BIT_SLOT(_dirty)
  KW_SG_BIT_SLOT(_hiddenByAnim)
  KW_SG_BIT_SLOT(_hideChildren)
  KW_SG_BIT_SLOT(_forceHidden)
  KW_SG_BIT_SLOT(_forceShown)
  KW_SG_BIT_SLOT(_cachedHidden)
  KW_SG_BIT_SLOT(_wasHidden)
  KW_SG_BIT_SLOT(_areChildrenVisible)

 protected:
  // The cached state of the first update step.
  void updateCachedState(const TrellisVisual* parent);
  // The child at index i unless it closes a ring of the walk kind (it is
  // then taken out of the list, reported, and null is returned).
  inline TrellisVisual* childForWalk(int& i, uint8_t kind);
  // Takes out (reported) the child at i, which closes a ring; i steps back.
  void cutChild(int& i);
  // Builds each child with the parent object and clears their dirty bits.
  void buildChildren(Core::kwObject* parent);
};

class TrellisVisualList : public Core::kwTObjectList<TrellisVisual> {
  KW_CLASS_VIA(TrellisVisualList, Core::kwObjectList, Core::kwTObjectList<TrellisVisual>, KW_NO_FIELDS)
  explicit TrellisVisualList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<TrellisVisual>(pool) {}
};

inline TrellisVisual* TrellisVisual::childForWalk(int& i, uint8_t kind) {
  TrellisVisual* child = _children->getAt(i);
  if (child == nullptr) return nullptr;
  if (Trellis::closesRing(child, kind)) {
    cutChild(i);
    return nullptr;
  }
  return child;
}

// Template visuals to their instance copies (keys and values not counted;
// the whole 64-bit pointer is mixed into the hash).
KW_SG_HASH_TABLE_CLASS(TrellisVisualHashTable, TrellisVisual*, TrellisVisual*, Core::kwHashTraits<TrellisVisual*>,
                       "kwObjectRefMetaField", false, "kwObjectRefMetaField", false)
