#include "ui/visual/trellis_visual.h"

#include <cmath>

#include "core/object/containers/smart_pointer.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/utils/data_binding.h"
#include "render/attrs/attr.h"
#include "render/attrs/state_attrs.h"
#include "ui/action/trellis_event.h"
#include "ui/functional/trellis_functional.h"
#include "ui/instance/trellis_instance.h"
#include "ui/instance/trellis_preview.h"
#include "ui/visual/trellis_scene.h"

namespace {

void readInheritTrue(const Core::kwObject*, void* value) { *static_cast<bool*>(value) = true; }
void ignoreInheritWrite(Core::kwObject*, const void*) {}

// The bits of _bitfieldStorage, as registered.
constexpr Sg::kwSceneBitField kVisualBits[] = {
    {"_inheritParentAlpha", 0, 1, 1, nullptr, &TrellisVisual::markDirtyOf},
    {"_dirty", 1, 1, 1},
    {"_hiddenByAnim", 2, 1, 0},
    {"_hideChildren", 3, 1, 0},
    {"_forceHidden", 4, 1, 0, nullptr, &TrellisVisual::markDirtyOf},
    {"_forceShown", 5, 1, 0, nullptr, &TrellisVisual::markDirtyOf},
    {"_cachedHidden", 6, 1, 0},
    {"_wasHidden", 7, 1, 0},
    {"_areChildrenVisible", 8, 1, 1},
};
static_assert(Sg::kwSceneBitFieldDefaults(kVisualBits, 9) == Trellis::kVisualBitDefaults);

void bindVisualBits(Core::kwMetaObject* meta) { Sg::kwBindSceneBitFields(meta, "_bitfieldStorage", kVisualBits, 9); }

constexpr float kDegreesToRadians = 0.017453292f;

}  // namespace

void TrellisMarksDirty::apply(Core::kwMetaField* field) const { field->setInvFunction(&TrellisVisual::markDirtyOf); }

void TrellisAlwaysTrueProperty::apply(Core::kwPropertyFieldMetaField* field) const {
  Trellis::bindProperty(field, Core::kwBoolMetaField::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdMetaData)),
                        &readInheritTrue, &ignoreInheritWrite);
  field->setPersistent(false);
}

KW_REGISTER_CLASS(TrellisBox, KW_FIELDS_TrellisBox)
KW_REGISTER_CLASS(TrellisBoxList, KW_NO_FIELDS, Core::kwHolds<TrellisBox>{})
KW_REGISTER_CLASS(TrellisGraphicsHelper, KW_NO_FIELDS)
KW_REGISTER_CLASS(TrellisVisual, KW_FIELDS_TrellisVisual, Core::kwClassStep{&bindVisualBits})
KW_REGISTER_CLASS(TrellisVisualList, KW_NO_FIELDS, Core::kwHolds<TrellisVisual>{})
KW_REGISTER_CLASS(TrellisVisualHashTable, KW_NO_FIELDS,
                  Core::kwClassStep{&Sg::kwSceneTableElements<TrellisVisualHashTable>})

void TrellisVisual::markDirtyOf(Core::kwObject* visual) { static_cast<TrellisVisual*>(visual)->markDirty(); }

void TrellisVisual::userInstantiate(bool fromFile) {
  TrellisObject::userInstantiate(fromFile);
  initialize();
}

TrellisVisual* TrellisVisual::getParent() const { return Trellis::resolve<TrellisVisual>(_parent); }

namespace {

// The visual is the start or one of its ancestors (a ring in the parent
// handles ends the walk).
bool isSelfOrAncestor(const TrellisVisual* start, const TrellisVisual* visual) {
  Trellis::ChainRecord seen;
  seen.seen(start);
  for (const TrellisVisual* v = start; v != nullptr;) {
    if (v == visual) return true;
    const TrellisVisual* parent = v->getParent();
    if (parent == nullptr || seen.seen(parent)) return false;
    v = parent;
  }
  return false;
}

}  // namespace

bool TrellisVisual::linkChild(TrellisVisual* child) {
  if (child == nullptr || isSelfOrAncestor(this, child)) return false;
  child->_parent.assignObject(this);
  child->markDirty();
  return true;
}

void TrellisVisual::linkChildren() {
  if (_children == nullptr) return;
  for (int i = 0; i < _children->getCount(); ++i) {
    TrellisVisual* child = _children->getAt(i);
    // The handle naming this visual needs no type check.
    if (child == nullptr || child->_parent.getObject() == this) continue;
    if (!linkChild(child)) {
      Trellis::reportRing("visual children", this, child);
      _children->remove(i);
      --i;
    }
  }
}

void TrellisVisual::cutChild(int& i) {
  Trellis::reportRing("visual children", this, _children->getAt(i));
  _children->remove(i);
  --i;
}

void TrellisVisual::initialize() { linkChildren(); }

void TrellisVisual::activate() {
  Trellis::WalkMark mark(this, Trellis::kWalkLifecycle);
  if (!mark.active() || _children == nullptr) return;
  for (int i = 0; i < _children->getCount(); ++i) {
    Core::kwSmartPointer<TrellisVisual> child = childForWalk(i, Trellis::kWalkLifecycle);
    if (!child) continue;
    if (child->getParent() != this && !linkChild(child.get())) {
      Trellis::reportRing("visual children", this, child.get());
      _children->remove(i);
      --i;
      continue;
    }
    child->activate();
  }
}

void TrellisVisual::deactivate() {
  Trellis::WalkMark mark(this, Trellis::kWalkLifecycle);
  if (!mark.active() || _children == nullptr) return;
  for (int i = 0; i < _children->getCount(); ++i) {
    Core::kwSmartPointer<TrellisVisual> child = childForWalk(i, Trellis::kWalkLifecycle);
    if (!child) continue;
    if (child->getParent() != this && !linkChild(child.get())) {
      Trellis::reportRing("visual children", this, child.get());
      _children->remove(i);
      --i;
      continue;
    }
    child->deactivate();
  }
}

void TrellisVisual::open() {
  Trellis::WalkMark mark(this, Trellis::kWalkLifecycle);
  if (!mark.active() || _children == nullptr) return;
  for (int i = 0; i < _children->getCount(); ++i) {
    Core::kwSmartPointer<TrellisVisual> child = childForWalk(i, Trellis::kWalkLifecycle);
    if (child) child->open();
  }
}

void TrellisVisual::close() {
  Trellis::WalkMark mark(this, Trellis::kWalkLifecycle);
  if (!mark.active() || _children == nullptr) return;
  for (int i = 0; i < _children->getCount(); ++i) {
    Core::kwSmartPointer<TrellisVisual> child = childForWalk(i, Trellis::kWalkLifecycle);
    if (child) child->close();
  }
}

void TrellisVisual::updateCachedState(const TrellisVisual* parent) {
  const bool forceShown = hasBit(Trellis::kForceShownBit);
  // 1. Opacity.
  if (forceShown) {
    _cachedAlpha = 1.0f;
  } else if (hasBit(Trellis::kInheritParentAlphaBit)) {
    _cachedAlpha = _alpha * (parent != nullptr ? parent->_cachedAlpha : 1.0f);
  } else {
    _cachedAlpha = _alpha;
  }
  // 2. The previous hidden state.
  setBit(Trellis::kWasHiddenBit, isCachedHidden());
  // 3. A hidden scene hides its whole subtree; a hidden plain visual does
  // not hide its children.
  bool hideChildren = false;
  if (parent != nullptr && !forceShown) {
    hideChildren = parent->hasBit(Trellis::kHideChildrenBit) ||
                   (parent->isCachedHidden() && parent->isOfType(TrellisScene::getClassMetaSafe()));
  }
  setBit(Trellis::kHideChildrenBit, hideChildren);
  // 4. Hidden.
  const bool hidden = !forceShown && (hasBit(Trellis::kForceHiddenBit) || _hidden || hideChildren ||
                                      hasBit(Trellis::kHiddenByAnimBit));
  setBit(Trellis::kCachedHiddenBit, hidden);
  // 5. A dirty parent makes its children dirty.
  if (parent != nullptr && parent->isDirty()) markDirty();
  // 6. The auto-scale rule.
  if (_deviceAutoScaleMode != Trellis::kAutoScaleUseParentSettings || parent == nullptr) {
    _cachedDeviceAutoScaleMode = _deviceAutoScaleMode;
    _cachedSmallDeviceScale = _smallDeviceScale;
  } else {
    _cachedDeviceAutoScaleMode = parent->_cachedDeviceAutoScaleMode;
    _cachedSmallDeviceScale = parent->_cachedSmallDeviceScale;
  }
}

namespace {

// The visuals whose update is running, outermost first (main thread only).
// The walk over the children holds no reference on them: code that can
// change visual trees while it runs (bindings, instance rebuilds, scripts)
// first pins the walk (a reference on every visual in it, taken once each
// and dropped when that visual's update ends), so none of them is freed
// under its own update.
struct UpdateWalk {
  static constexpr int kCapacity = 64;
  TrellisVisual* visuals[kCapacity];
  int depth = 0;
  int pinned = 0;  // visuals[0, pinned) hold a reference
};
UpdateWalk sUpdateWalk;

// One visual's place in the walk for the length of its update; deeper than
// the record, the visual holds a reference on itself at once.
class UpdateFrame {
 public:
  explicit UpdateFrame(TrellisVisual* visual) {
    if (sUpdateWalk.depth < UpdateWalk::kCapacity) {
      _index = sUpdateWalk.depth++;
      sUpdateWalk.visuals[_index] = visual;
    } else {
      _self = visual;
      Core::kwObjectAddRefNonNull(visual);
    }
  }
  ~UpdateFrame() {
    if (_self != nullptr) {
      Core::kwObjectReleaseNonNull(_self);
      return;
    }
    sUpdateWalk.depth = _index;
    if (_index < sUpdateWalk.pinned) {
      sUpdateWalk.pinned = _index;
      Core::kwObjectReleaseNonNull(sUpdateWalk.visuals[_index]);
    }
  }
  UpdateFrame(const UpdateFrame&) = delete;
  UpdateFrame& operator=(const UpdateFrame&) = delete;

 private:
  int _index = -1;
  TrellisVisual* _self = nullptr;
};

// The child the walk is about to update and the visual its parent handle
// was just seen to name (the walking one): the child's update takes it
// without resolving the handle again. Code that can change trees pins the
// walk, which forgets it.
struct KnownParent {
  const TrellisVisual* child = nullptr;
  TrellisVisual* parent = nullptr;
};
KnownParent sKnownParent;

}  // namespace

void TrellisVisual::pinUpdateWalk() {
  sKnownParent = KnownParent{};
  for (; sUpdateWalk.pinned < sUpdateWalk.depth; ++sUpdateWalk.pinned) {
    Core::kwObjectAddRefNonNull(sUpdateWalk.visuals[sUpdateWalk.pinned]);
  }
}

void TrellisVisual::update() {
  TrellisVisual* parent = nullptr;
  if (sKnownParent.child == this) {
    parent = sKnownParent.parent;
  } else {
    parent = Trellis::resolve<TrellisVisual>(_parent);
  }
  sKnownParent = KnownParent{};
  UpdateFrame frame(this);
  updateCachedState(parent);
  if (!isCachedHidden() && _bindingList != nullptr && _bindingList->getCount() > 0) {
    // Bindings may write any field: the walk is pinned first, and the
    // parent is looked up again afterwards.
    pinUpdateWalk();
    Trellis::applyBindings(_bindingList);
    parent = getParent();
  }
  // The placement uses the parent's box of this frame (the parent placed
  // itself before its children update).
  if (isVisible() || hasBit(Trellis::kAreChildrenVisibleBit)) updateBox(parent != nullptr ? parent->_box : nullptr);
  bool childVisible = false;
  if (_children != nullptr && _children->getCount() > 0) {
    Trellis::WalkMark mark(this, Trellis::kWalkUpdate);
    if (!mark.active()) {
      linkChildren();
      return;
    }
    // Each child is linked (its parent handle made to name this visual)
    // just before its update.
    for (int i = 0; i < _children->getCount(); ++i) {
      TrellisVisual* child = childForWalk(i, Trellis::kWalkUpdate);
      if (child == nullptr) continue;
      if (child->_parent.getObject() != this && !linkChild(child)) {
        cutChild(i);
        continue;
      }
      sKnownParent = KnownParent{child, this};
      child->update();
      sKnownParent = KnownParent{};
      if (_children == nullptr) break;
      // A child its own update took out of the list may be gone.
      if (i >= _children->getCount() || _children->getAt(i) != child) continue;
      if (child->hasBit(Trellis::kAreChildrenVisibleBit) ||
          (!child->isCachedHidden() && child->_cachedAlpha >= Trellis::kVisibleAlpha)) {
        childVisible = true;
      }
    }
  }
  setBit(Trellis::kAreChildrenVisibleBit, childVisible);
}

void TrellisVisual::setRenderAttributes(Attrs::kwAttrList* attributes) {
  Trellis::WalkMark mark(this, Trellis::kWalkSearch);
  if (!mark.active() || _children == nullptr) return;
  for (int i = 0; i < _children->getCount(); ++i) {
    Core::kwSmartPointer<TrellisVisual> child = childForWalk(i, Trellis::kWalkSearch);
    if (child) child->setRenderAttributes(attributes);
  }
}

void TrellisVisual::handleEvents() {
  if (!isEnabled() || _events == nullptr) return;
  for (int i = 0; i < _events->getCount(); ++i) {
    Core::kwSmartPointer<TrellisVisualEvent> event = _events->getAt(i);
    if (event) event->process(this);
    if (_events == nullptr) return;
  }
}

void TrellisVisual::raiseEvent(const Core::kwMetaObject* eventType) {
  if (!isEnabled() || eventType == nullptr) return;
  Core::kwSmartPointer<TrellisVisual> self(this);
  onEvent(eventType);
  bool matched = false;
  if (_events != nullptr) {
    for (int i = 0; i < _events->getCount(); ++i) {
      Core::kwSmartPointer<TrellisVisualEvent> event = _events->getAt(i);
      // A visual matches only events of exactly the class.
      if (!event || event->getMeta() != eventType) continue;
      event->_sender.assignObject(this);
      event->trigger();
      matched = true;
      if (_events == nullptr) break;
    }
  }
  if (matched || !eventType->isOfType(TrellisVisualEvent::getClassMetaSafe())) return;
  Core::kwObject* made = const_cast<Core::kwMetaObject*>(eventType)->createInstance(getMemoryPool());
  if (made == nullptr) return;
  if (made->isOfType(TrellisVisualEvent::getClassMetaSafe())) {
    auto* event = static_cast<TrellisVisualEvent*>(made);
    event->_sender.assignObject(this);
    event->trigger();
  }
  Core::kwObjectRelease(made);  // the queue holds it while it runs
}

void TrellisVisual::onEvent(const Core::kwMetaObject* eventType) {
  if (eventType == TrellisVisualEventDirty::getClassMetaSafe()) markDirty();
}

void TrellisVisual::raiseEventRecursive(const Core::kwMetaObject* eventType) {
  if (!isEnabled()) return;
  Core::kwSmartPointer<TrellisVisual> self(this);
  raiseEvent(eventType);
  Trellis::WalkMark mark(this, Trellis::kWalkEvents);
  if (!mark.active() || _children == nullptr) return;
  for (int i = 0; i < _children->getCount(); ++i) {
    Core::kwSmartPointer<TrellisVisual> child = childForWalk(i, Trellis::kWalkEvents);
    if (child) child->raiseEventRecursive(eventType);
    if (_children == nullptr) return;
  }
}

void TrellisVisual::buildChildren(Core::kwObject* parent) {
  if (_children == nullptr || _children->getCount() == 0) return;
  Trellis::WalkMark mark(this, Trellis::kWalkBuild);
  if (!mark.active()) return;
  // A build changes no visual tree (it makes render objects), so the walk
  // holds no reference of its own on the children.
  for (int i = 0; i < _children->getCount(); ++i) {
    TrellisVisual* child = childForWalk(i, Trellis::kWalkBuild);
    if (child == nullptr) continue;
    child->buildScene(parent);
    child->setBit(Trellis::kDirtyBit, false);
  }
}

void TrellisVisual::buildScene(Core::kwObject* parent) {
  buildChildren(parent);
  setBit(Trellis::kDirtyBit, false);
}

namespace {

// The factors of the three scaling modes for one set of settings (main
// thread only): every visual of a frame asks with the same settings, so
// they are worked out again only when one of them changes (a value that
// is not a number never matches, so it is worked out each time).
struct AutoScaleFactors {
  float screenWidth = 0.0f, screenHeight = 0.0f, expectedX = 0.0f, expectedY = 0.0f;
  float minAR = 0.0f, maxAR = 0.0f, threshold = 0.0f;
  bool valid = false;
  bool usable = false;  // an expected resolution that is not zero
  bool small = false;   // a screen smaller than the design resolution in sum
  float x[3] = {1.0f, 1.0f, 1.0f};  // kAutoScaleAll, kAutoScaleX, kAutoScaleY
  float y[3] = {1.0f, 1.0f, 1.0f};

  bool matches(float w, float h, float ex, float ey, float lo, float hi, float t) const {
    return valid && w == screenWidth && h == screenHeight && ex == expectedX && ey == expectedY && lo == minAR &&
           hi == maxAR && t == threshold;
  }
  void compute(float w, float h, float ex, float ey, float lo, float hi, float t) {
    screenWidth = w;
    screenHeight = h;
    expectedX = ex;
    expectedY = ey;
    minAR = lo;
    maxAR = hi;
    threshold = t;
    valid = true;
    usable = !(std::fabs(ex) <= Trellis::kTimeEpsilon || std::fabs(ey) <= Trellis::kTimeEpsilon);
    if (!usable) return;
    const float sx = w / ex;
    const float sy = h / ey;
    const float aspect = ex / ey;
    // kAutoScaleAll.
    x[0] = sx;
    y[0] = sy;
    // kAutoScaleX: the width's factor, the height's kept within the range.
    x[1] = sx;
    y[1] = sx;
    const float lowerY = sy * lo / aspect;
    const float upperY = sy * hi / aspect;
    if (y[1] < lowerY) {
      y[1] = lowerY;
    } else if (y[1] > upperY) {
      y[1] = upperY;
    }
    // kAutoScaleY: the height's factor, the width's kept within the range.
    y[2] = sy;
    x[2] = sy;
    const float lowerX = sx * aspect / hi;
    const float upperX = sx * aspect / lo;
    if (x[2] < lowerX) {
      x[2] = lowerX;
    } else if (x[2] > upperX) {
      x[2] = upperX;
    }
    small = sx + sy < 2.0f * t;
  }
};
AutoScaleFactors sAutoScale;

}  // namespace

void TrellisVisual::getDeviceAutoScale(float& x, float& y) const {
  x = 1.0f;
  y = 1.0f;
  const int mode = _cachedDeviceAutoScaleMode;
  // A value no mode has (a damaged file) scales nothing.
  if (mode != Trellis::kAutoScaleAll && mode != Trellis::kAutoScaleX && mode != Trellis::kAutoScaleY) return;
  const TrellisInstance* ui = TrellisInstance::findInstance();
  if (ui == nullptr) return;
  const float w = ui->getScreenWidth();
  const float h = ui->getScreenHeight();
  const float ex = ui->_expectedResolutionX;
  const float ey = ui->_expectedResolutionY;
  if (!sAutoScale.matches(w, h, ex, ey, _minAutoscaleAspectRatio, _maxAutoscaleAspectRatio, _smallDeviceScaleThreshold)) {
    sAutoScale.compute(w, h, ex, ey, _minAutoscaleAspectRatio, _maxAutoscaleAspectRatio, _smallDeviceScaleThreshold);
  }
  if (!sAutoScale.usable) return;
  const int at = mode - Trellis::kAutoScaleAll;
  x = sAutoScale.x[at];
  y = sAutoScale.y[at];
  if (sAutoScale.small) {
    x *= _cachedSmallDeviceScale;
    y *= _cachedSmallDeviceScale;
  }
}

void TrellisVisual::updateBox(TrellisBox* parentBox) {
  if (_box == nullptr) return;
  float sx = 1.0f;
  float sy = 1.0f;
  getDeviceAutoScale(sx, sy);
  const TrellisBox* reference = parentBox;
  if (reference == nullptr) {
    const TrellisInstance* ui = TrellisInstance::findInstance();
    if (ui != nullptr && ui->_sceneRoot != nullptr) reference = ui->_sceneRoot->_box;
  }
  // 1. The anchor point of the reference box.
  float ax = 0.0f;
  float ay = 0.0f;
  if (reference != nullptr) {
    const Math::kwVec3f& corner = reference->_minCornerOffset;
    switch (_xAnchor) {
      case Trellis::kXAnchorLeft: ax = corner.x; break;
      case Trellis::kXAnchorRight: ax = corner.x + reference->_width; break;
      case Trellis::kXAnchorCenter: ax = corner.x + 0.5f * reference->_width; break;
      default: break;
    }
    switch (_yAnchor) {
      case Trellis::kYAnchorBottom: ay = corner.y; break;
      case Trellis::kYAnchorTop: ay = corner.y + reference->_height; break;
      case Trellis::kYAnchorCenter: ay = corner.y + 0.5f * reference->_height; break;
      default: break;
    }
  }
  // 2. The size after auto-scale (the depth is left as it is).
  _box->_width = sx * _width;
  _box->_height = sy * _height;
  // 3. Scale before rotation (row vectors).
  Math::kwMatrix44f m;
  m.makeRotation(_xRotation * kDegreesToRadians, _yRotation * kDegreesToRadians, _zRotation * kDegreesToRadians);
  const float scale[3] = {_xScale, _yScale, _zScale};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) m.m[r][c] *= scale[r];
  }
  // 4. The translation, then the pivot offset through the 3 x 3 part.
  const float px = -_xPivot * _box->_width;
  const float py = -_yPivot * _box->_height;
  const float pz = -_zPivot * _box->_depth;
  for (int c = 0; c < 3; ++c) m.m[3][c] = px * m.m[0][c] + py * m.m[1][c] + pz * m.m[2][c];
  m.m[3][0] += sx * _x + ax;
  m.m[3][1] += sy * _y + ay;
  m.m[3][2] += _z;
  m.m[3][3] = 1.0f;
  // 5. Child first, then parent.
  if (parentBox != nullptr) {
    _box->_fullTransform.multiply(m, parentBox->_fullTransform);
    _box->_zOffset = _zOffset + parentBox->_zOffset;
  } else {
    _box->_fullTransform = m;
    _box->_zOffset = _zOffset;
  }
}

bool TrellisVisual::hitTest(const Math::kwVec3f& point, bool ignoreVisibility, bool recurse) {
  if (_box == nullptr) return false;
  const float eps = Trellis::kTimeEpsilon;
  if (std::fabs(_box->_width) <= eps || std::fabs(_box->_height) <= eps || std::fabs(_xScale) <= eps ||
      std::fabs(_yScale) <= eps) {
    return false;
  }
  // The own value of _alpha, not the cached one.
  if (ignoreVisibility || !(isCachedHidden() || _alpha < Trellis::kVisibleAlpha)) {
    const float pad = _touchableRegionPadding;
    const Math::kwVec3f corners[3] = {Math::kwVec3f(-pad, -pad, 0.0f), Math::kwVec3f(_box->_width + pad, -pad, 0.0f),
                                      Math::kwVec3f(-pad, _box->_height + pad, 0.0f)};
    Math::kwVec3f placed[3];
    _box->_fullTransform.transformPoints(corners, placed, 3);
    const Math::kwVec3f d(point.x - placed[0].x, point.y - placed[0].y, point.z - placed[0].z);
    const Math::kwVec3f u(placed[1].x - placed[0].x, placed[1].y - placed[0].y, placed[1].z - placed[0].z);
    const Math::kwVec3f v(placed[2].x - placed[0].x, placed[2].y - placed[0].y, placed[2].z - placed[0].z);
    const float du = d.x * u.x + d.y * u.y + d.z * u.z;
    const float dv = d.x * v.x + d.y * v.y + d.z * v.z;
    if (du >= 0.0f && du <= u.x * u.x + u.y * u.y + u.z * u.z && dv >= 0.0f && dv <= v.x * v.x + v.y * v.y + v.z * v.z) {
      return true;
    }
  }
  if (!recurse || _children == nullptr) return false;
  Trellis::WalkMark mark(this, Trellis::kWalkHitTest);
  if (!mark.active()) return false;
  for (int i = 0; i < _children->getCount(); ++i) {
    Core::kwSmartPointer<TrellisVisual> child = childForWalk(i, Trellis::kWalkHitTest);
    if (child && child->hitTest(point, ignoreVisibility, recurse)) return true;
  }
  return false;
}

TrellisVisualList* TrellisVisual::findChildrenByName(const Core::kwStringRef& name, TrellisVisualList* result) {
  if (result == nullptr) result = TrellisVisualList::instantiateFromPool(getMemoryPool());
  if (result == nullptr || _children == nullptr) return result;
  Trellis::WalkMark mark(this, Trellis::kWalkSearch);
  if (!mark.active()) return result;
  for (int i = 0; i < _children->getCount(); ++i) {
    TrellisVisual* child = _children->getAt(i);
    if (child != nullptr && child->_name == name) result->append(child);
  }
  for (int i = 0; i < _children->getCount(); ++i) {
    Core::kwSmartPointer<TrellisVisual> child = childForWalk(i, Trellis::kWalkSearch);
    if (child) child->findChildrenByName(name, result);
  }
  return result;
}

bool TrellisVisual::isInActiveScene() const {
  const TrellisInstance* ui = TrellisInstance::findInstance();
  const TrellisPreview* preview = ui != nullptr ? Trellis::resolve<TrellisPreview>(ui->_preview) : nullptr;
  if (preview == nullptr || preview->_topScene == nullptr) return false;
  Trellis::ChainRecord seen;
  for (const TrellisVisual* v = this; v != nullptr; v = v->getParent()) {
    if (seen.seen(v)) return false;
    if (v == preview->_topScene) return true;
  }
  return false;
}

void TrellisVisual::setScissorRegion(const Math::kwVec2f& position, const Math::kwVec2f& size) {
  Core::kwMemoryPool* pool = getMemoryPool();
  Core::kwSmartPointer<Attrs::kwAttrList> list;
  list = Attrs::kwAttrList::instantiateFromPool(pool);
  Core::kwObjectRelease(list.get());  // the smart pointer holds it
  auto* scissor = Attrs::kwScissorAttr::instantiateFromPool(pool);
  auto* type = Attrs::kwScissorTypeAttr::instantiateFromPool(pool);
  if (!list || scissor == nullptr || type == nullptr) {
    Core::kwObjectRelease(scissor);
    Core::kwObjectRelease(type);
    return;
  }
  scissor->setRegion(static_cast<int>(position.x), static_cast<int>(position.y), static_cast<int>(size.x),
                     static_cast<int>(size.y));
  type->_type = 1;
  list->append(scissor);
  list->append(type);
  scissor->release();
  type->release();
  if (_children == nullptr) return;
  for (int i = 0; i < _children->getCount(); ++i) {
    if (TrellisVisual* child = _children->getAt(i)) child->setRenderAttributes(list.get());
  }
}

float TrellisVisual::getAbsoluteX() const { return _box != nullptr ? _box->_fullTransform.m[3][0] : 0.0f; }
float TrellisVisual::getAbsoluteY() const { return _box != nullptr ? _box->_fullTransform.m[3][1] : 0.0f; }
float TrellisVisual::getAbsoluteWidth() const { return _box != nullptr ? _box->_width : 0.0f; }
float TrellisVisual::getAbsoluteHeight() const { return _box != nullptr ? _box->_height : 0.0f; }
