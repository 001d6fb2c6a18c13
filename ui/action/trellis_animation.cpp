/*
 * Turns the playing time of an animation instance into float field values, visibility, action
 * calls and sub-scene playback. Each update evaluates the tracks in list order at the current time
 * and only then advances and wraps or holds that time. Object tracks resolve the visual for the
 * instance's scene and hand it to their field tracks, which choose the two neighbouring keyframes
 * and interpolate between them. The first evaluation after a reset captures starting state in the
 * track itself, so a reset has to come between two playings. Field values recorded by a reset wait
 * in the scene's list for the next animation's dynamic keyframes.
 */
#include "ui/action/trellis_animation.h"

#include <cmath>
#include <utility>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "ui/action/trellis_action.h"
#include "ui/functional/trellis_functional.h"
#include "ui/instance/trellis_instance.h"
#include "ui/visual/trellis_scene.h"

KW_REGISTER_CLASS(TrellisAnimationCategory, KW_NO_FIELDS)
KW_REGISTER_CLASS(TrellisKeyframe, KW_FIELDS_TrellisKeyframe)
KW_REGISTER_CLASS(TrellisFloatKeyframe, KW_FIELDS_TrellisFloatKeyframe)
KW_REGISTER_CLASS(TrellisBezierKeyframe, KW_FIELDS_TrellisBezierKeyframe)
KW_REGISTER_CLASS(TrellisActionKeyframe, KW_FIELDS_TrellisActionKeyframe)
KW_REGISTER_CLASS(TrellisSubSceneKeyframe, KW_FIELDS_TrellisSubSceneKeyframe)
KW_REGISTER_CLASS(TrellisFloatKeyframeList, KW_NO_FIELDS, Core::kwHolds<TrellisFloatKeyframe>{})
KW_REGISTER_CLASS(TrellisActionKeyframeList, KW_NO_FIELDS, Core::kwHolds<TrellisActionKeyframe>{})
KW_REGISTER_CLASS(TrellisSubSceneKeyframeList, KW_NO_FIELDS, Core::kwHolds<TrellisSubSceneKeyframe>{})
KW_REGISTER_CLASS(TrellisAnimationHelper, KW_FIELDS_TrellisAnimationHelper,
                  Core::kwPostRegistration{&TrellisAnimationHelper::makeTempBezier},
                  Core::kwShutdownCallback{&TrellisAnimationHelper::dropTempBezier})
KW_REGISTER_CLASS(TrellisTrack, KW_NO_FIELDS, Core::kwAbstract{})
KW_REGISTER_CLASS(TrellisTrackList, KW_NO_FIELDS, Core::kwHolds<TrellisTrack>{})
KW_REGISTER_CLASS(TrellisActionTrack, KW_FIELDS_TrellisActionTrack)
KW_REGISTER_CLASS(TrellisObjectTrack, KW_FIELDS_TrellisObjectTrack)
KW_REGISTER_CLASS(TrellisSubSceneTrack, KW_FIELDS_TrellisSubSceneTrack)
KW_REGISTER_CLASS(TrellisFieldTrack, KW_FIELDS_TrellisFieldTrack)
KW_REGISTER_CLASS(TrellisAnimation, KW_FIELDS_TrellisAnimation)
KW_REGISTER_CLASS(TrellisAnimationList, KW_NO_FIELDS, Core::kwHolds<TrellisAnimation>{})
KW_REGISTER_CLASS(TrellisNonRefCountedAnimationList, KW_NO_FIELDS, Core::kwHolds<TrellisAnimation>{})
KW_REGISTER_CLASS(TrellisAnimationInstance, KW_FIELDS_TrellisAnimationInstance)
KW_REGISTER_CLASS(TrellisAnimationInstanceList, KW_NO_FIELDS, Core::kwHolds<TrellisAnimationInstance>{})
KW_REGISTER_CLASS(TrellisFieldValue, KW_FIELDS_TrellisFieldValue)
KW_REGISTER_CLASS(TrellisFieldValueList, KW_NO_FIELDS, Core::kwHolds<TrellisFieldValue>{})
KW_REGISTER_CLASS(TrellisFieldValuePool, KW_NO_FIELDS, Core::kwHolds<TrellisFieldValue>{})

namespace {

// Without a UI instance the delta is 0, so an update still evaluates the tracks but leaves the
// playing time where it is.
float frameDelta() {
  const TrellisInstance* ui = TrellisInstance::findInstance();
  return ui != nullptr ? ui->_frameDelta : 0.0f;
}

}  // namespace

// ---- Interpolation ----

void TrellisAnimationHelper::makeTempBezier() {
  // The check keeps a repeated call from replacing, and so losing, the keyframe already held.
  if (_tempBezier == nullptr) _tempBezier = TrellisBezierKeyframe::instantiateFromPool(nullptr);
}

void TrellisAnimationHelper::dropTempBezier() {
  // The pointer is cleared after the release because asBezier tests it: from then on plain
  // keyframes get zero handles through the null path, and makeTempBezier could make a new one.
  Core::kwObjectRelease(_tempBezier);
  _tempBezier = nullptr;
}

// Picks the rule for one segment. The null cases come first because the type tests and the Bezier
// rule dereference both keyframes. A null b is also how a field track asks for a held value, after
// its last keyframe or with interpolation off.
float TrellisFloatKeyframe::interpolate(const TrellisFloatKeyframe* a, const TrellisFloatKeyframe* b, float x) {
  if (a == nullptr) return b != nullptr ? b->_value : 0.0f;
  if (b == nullptr) return a->_value;
  Core::kwMetaObject* bezier = TrellisBezierKeyframe::getClassMetaSafe();
  if (a->isOfType(bezier) || b->isOfType(bezier)) return TrellisBezierKeyframe::interpolate(a, b, x);
  const float span = Trellis::subtractSeconds(b->_timeFloat, a->_timeFloat);
  // Keyframes out of order or at one time (a damaged file): the earlier
  // value holds instead of a division by nothing.
  if (!(span > 0.0f)) return a->_value;
  // Example: a is 10 at 1 s, b is 20 at 3 s and x is 1.5 s, which gives 10 + 10 * 0.5 / 2 = 12.5.
  // The factor is not clamped, so x has to lie between the two times, as the scan in
  // TrellisFieldTrack::evaluate arranges.
  return a->_value + (b->_value - a->_value) * Trellis::subtractSeconds(x, a->_timeFloat) / span;
}

namespace {

// The handles of a keyframe as the Bezier rule reads them: a plain
// keyframe stands in as the helper's substitute, whose handles are zero.
const TrellisBezierKeyframe* asBezier(const TrellisFloatKeyframe* keyframe) {
  if (keyframe->isOfType(TrellisBezierKeyframe::getClassMetaSafe())) {
    return static_cast<const TrellisBezierKeyframe*>(keyframe);
  }
  // One substitute is shared by every call, so a second plain keyframe overwrites the time and
  // value of the first. Callers may rely only on its handles, and nothing may write to those.
  TrellisBezierKeyframe* substitute = TrellisAnimationHelper::_tempBezier;
  if (substitute == nullptr) return nullptr;
  // Its time through the frame property (whole frames) and its value, as
  // the rule copies them; only the zero handles are read back.
  substitute->_timeFloat = Trellis::framesToSeconds(Trellis::secondsToFrames(keyframe->_timeFloat));
  substitute->_value = keyframe->_value;
  return substitute;
}

// ((a u + b) u + c) u + start.
float cubic(float a, float b, float c, float start, float u) { return ((a * u + b) * u + c) * u + start; }

}  // namespace

// Solves the time curve for the parameter u that belongs to x and reads the value curve at the
// same u. With zero handles both curves have the same shape, so the result is again the straight
// line between the keyframes.
float TrellisBezierKeyframe::interpolate(const TrellisFloatKeyframe* a, const TrellisFloatKeyframe* b, float x) {
  const float t0 = a->_timeFloat;
  const float y0 = a->_value;
  const float t1 = b->_timeFloat;
  const float y1 = b->_value;
  // These two exits also cover keyframes at one time or out of order: if t1 <= t0, every ordinary
  // x meets one of the tests. Past them t0 < x < t1 holds, which the search below needs for its
  // starting bracket.
  if (x <= t0) return y0;
  if (x >= t1) return y1;
  const TrellisBezierKeyframe* from = asBezier(a);
  // The handle is copied out before asBezier runs for b, since that call may rewrite the shared
  // substitute.
  const Math::kwVec2f out = from != nullptr ? from->_handleOut : Math::kwVec2f(0.0f, 0.0f);
  const TrellisBezierKeyframe* to = asBezier(b);
  const Math::kwVec2f in = to != nullptr ? to->_handleIn : Math::kwVec2f(0.0f, 0.0f);
  // Control times kept inside [t0, t1] stop the time curve from running backwards, so each x has
  // one place on it and the halving can choose a side by a single comparison.
  const auto clampTime = [t0, t1](float c) { return c < t0 ? t0 : (c > t1 ? t1 : c); };
  const float c1 = clampTime(t0 + out.x / Trellis::kFramesPerSecond);
  const float c2 = clampTime(t1 + in.x / Trellis::kFramesPerSecond);
  const float q1 = y0 + out.y;
  const float q2 = y1 + in.y;
  // Power-basis coefficients of a cubic with control points t0, c1, c2, t1; the three lines after
  // them do the same for the values y0, q1, q2, y1. Each line uses the ones before it, so the
  // order matters.
  const float tc = 3.0f * (c1 - t0);
  const float tb = 3.0f * (c2 - c1) - tc;
  const float ta = t1 - t0 - tc - tb;
  const float vc = 3.0f * (q1 - y0);
  const float vb = 3.0f * (q2 - q1) - vc;
  const float va = y1 - y0 - vc - vb;
  float uLo = 0.0f;
  float uHi = 1.0f;
  float tLo = t0;
  float tHi = t1;
  // Keeps tLo <= x < tHi while narrowing u to a sixteenth of its range. Example with zero handles,
  // times 0 to 1 and x = 0.25: the samples at u = 0.5, 0.25, 0.375 and 0.3125 give times 0.5,
  // 0.156, 0.316 and 0.232, leaving u in [0.3125, 0.375].
  for (int i = 0; i < 4; ++i) {
    const float m = uLo + (uHi - uLo) * 0.5f;
    const float tm = cubic(ta, tb, tc, t0, m);
    if (tm > x) {
      uHi = m;
      tHi = tm;
    } else {
      uLo = m;
      tLo = tm;
    }
  }
  const float vLo = cubic(va, vb, vc, y0, uLo);
  const float vHi = cubic(va, vb, vc, y0, uHi);
  const float span = tHi - tLo;
  if (!(span > 0.0f)) return vLo;
  // The line between the two samples makes up for the coarse search. In the example above, with
  // values from 0 to 10, the samples are about 2.32 and 3.16 and the result is 2.5.
  return vLo + (vHi - vLo) * (x - tLo) / span;
}

// ---- Field tracks ----

Core::kwFloatMetaField* TrellisFieldTrack::findField(const TrellisVisual* visual) {
  const char* name = _field.c_str();
  if (visual == nullptr || name == nullptr || name[0] == '\0') return nullptr;
  const Core::kwMetaObject* meta = visual->getMeta();
  // Every copy of a template visual is of its class: one lookup serves
  // them all (the interned name keeps its address while the field holds it).
  if (meta == _lookedUpIn && _field == _lookedUpName) return _lookedUp;
  _lookedUpIn = meta;
  _lookedUpName = _field;
  _lookedUp = nullptr;
  Core::kwMetaField* field = meta != nullptr ? meta->getMetaFieldByName(name) : nullptr;
  // Only a plain float field (not an array, not a class-wide one).
  if (field != nullptr && field->getMeta() == Core::kwFloatMetaField::getClassMetaSafe() && !field->getStatic()) {
    _lookedUp = static_cast<Core::kwFloatMetaField*>(field);
  }
  return _lookedUp;
}

namespace {

// The cast is valid only for a field that findField returned for this same visual, because that is
// where the plain float type is checked.
float& valueOf(Core::kwFloatMetaField* field, TrellisVisual* visual) {
  return *reinterpret_cast<float*>(field->valueIn(visual));
}

}  // namespace

// Runs on the first evaluation after a reset. It prepares the keyframe that stands before the
// first authored one, so that a time ahead of the first keyframe has a left neighbour.
void TrellisFieldTrack::initialize(TrellisAnimationInstance* instance, TrellisVisual* visual) {
  Core::kwFloatMetaField* field = findField(visual);
  if (field == nullptr) return;
  _initialized = true;
  float a = valueOf(field, visual);
  // Stored before a can be replaced by a recorded value below: reset has to restore what the
  // visual held before this animation, not where the previous animation stopped.
  _initialValue = a;
  if (_initialKeyFrame == nullptr) {
    _initialKeyFrame = TrellisFloatKeyframe::instantiateFromPool(getMemoryPool());
    if (_initialKeyFrame == nullptr) return;
  }
  TrellisFloatKeyframe* first = getCount() > 0 ? getAt(0) : nullptr;
  if (first == nullptr) {
    _initialKeyFrame->_value = a;
    return;
  }
  // With no matching record, a is still the field's current value, so the dynamic run starts from
  // there.
  if (first->_dynamic) {
    // Where the replaced animation left the field, when it did.
    const TrellisScene* scene = instance != nullptr ? instance->_scene : nullptr;
    const TrellisFieldValueList* left = scene != nullptr ? scene->_prevAnimFieldValues : nullptr;
    for (int i = 0; left != nullptr && i < left->getCount(); ++i) {
      const TrellisFieldValue* value = left->getAt(i);
      // Both the visual and the field must match, since the scene's list can hold records of
      // several of each. The first match in list order wins.
      if (value != nullptr && value->_object == visual && value->_field == field) {
        a = value->_value;
        break;
      }
    }
    // The run of dynamic keyframes keeps its shape from the new start (the
    // shared animation data changes in place).
    const float shift = a - first->_value;
    first->_value = a;
    for (int i = 1; i < getCount(); ++i) {
      TrellisFloatKeyframe* next = getAt(i);
      // The first missing or non-dynamic keyframe ends the run; dynamic ones after it keep their
      // values.
      if (next == nullptr || !next->_dynamic) break;
      next->_value += shift;
    }
  }
  // Equal to the first keyframe's value, so with linear interpolation the field stays flat until
  // that keyframe's time.
  _initialKeyFrame->_value = first->_value;
}

void TrellisFieldTrack::evaluate(TrellisAnimationInstance* instance, TrellisVisual* visual) {
  Core::kwFloatMetaField* field = findField(visual);
  if (field == nullptr || instance == nullptr) return;
  // Has to run before _initialKeyFrame is read below, because it may create that keyframe and sets
  // its value.
  if (!_initialized) initialize(instance, visual);
  const float time = instance->_time;
  const TrellisFloatKeyframe* previous = _initialKeyFrame;
  const TrellisFloatKeyframe* next = nullptr;
  for (int i = 0; i < getCount(); ++i) {
    const TrellisFloatKeyframe* keyframe = getAt(i);
    if (keyframe == nullptr) continue;
    // The scan stops at the first later keyframe, so it depends on the list being in time order. A
    // keyframe exactly at the time counts as previous, and the field then gets exactly its value.
    if (Trellis::after(keyframe->_timeFloat, time)) {
      next = keyframe;
      break;
    }
    previous = keyframe;
  }
  // With interpolation off the previous value is held until the next keyframe is reached, which
  // gives steps.
  valueOf(field, visual) = TrellisFloatKeyframe::interpolate(previous, _interpolationEnabled ? next : nullptr, time);
  visual->markDirty();
}

void TrellisFieldTrack::reset(TrellisAnimationInstance* instance, TrellisVisual* visual) {
  // Cleared before the field lookup, so the track starts afresh next time even when there is no
  // field to restore.
  _initialized = false;
  Core::kwFloatMetaField* field = findField(visual);
  if (field == nullptr) return;
  TrellisScene* scene = instance != nullptr ? instance->_scene : nullptr;
  TrellisInstance* ui = TrellisInstance::findInstance();
  TrellisFieldValuePool* pool = ui != nullptr ? ui->_fieldValuePool : nullptr;
  // A pool that gives nothing: the value goes unrecorded and the reset
  // goes on.
  if (TrellisFieldValue* value = scene != nullptr && scene->_prevAnimFieldValues != nullptr && pool != nullptr
                                     ? pool->allocate()
                                     : nullptr) {
    value->_object = visual;
    Trellis::replaceRef(value->_field, field);
    // The current value must be read before the initial value is written back below, or the next
    // animation's dynamic keyframes would start from the wrong place.
    value->_value = valueOf(field, visual);
    scene->_prevAnimFieldValues->append(value);
  }
  valueOf(field, visual) = _initialValue;
  visual->markDirty();
}

void Trellis::returnFieldValues(TrellisFieldValueList* values) {
  if (values == nullptr || values->getCount() == 0) return;
  TrellisInstance* ui = TrellisInstance::findInstance();
  TrellisFieldValuePool* pool = ui != nullptr ? ui->_fieldValuePool : nullptr;
  for (int i = 0; i < values->getCount(); ++i) {
    TrellisFieldValue* value = values->getAt(i);
    if (value == nullptr) continue;
    // The counted field reference is dropped and the visual's pointer cleared even when there is
    // no pool to return the value to, so no record keeps either of them.
    Trellis::releaseAndClear(value->_field);
    value->_object = nullptr;
    if (pool == nullptr) continue;
    if (pool->_resetMode) value->reconstructFields();
    Core::kwPoolDetachHandle(value);
    pool->deallocate(value);
  }
  values->removeAll();
}

// ---- Object tracks ----

TrellisVisual* TrellisObjectTrack::resolveVisual(const TrellisAnimationInstance* instance) const {
  // The handle names the visual as authored. A playing scene maps it to its own counterpart, which
  // lets one shared animation drive several copies; without a scene the authored visual itself is
  // driven.
  TrellisVisual* visual = Trellis::resolve<TrellisVisual>(_object);
  if (visual == nullptr) return nullptr;
  const TrellisScene* scene = instance != nullptr ? instance->_scene : nullptr;
  return scene != nullptr ? scene->getInstanceOf(visual) : visual;
}

void TrellisObjectTrack::evaluate(TrellisAnimationInstance* instance) {
  TrellisVisual* visual = resolveVisual(instance);
  if (visual == nullptr) return;
  // Holds the visual for as long as its field tracks work on it.
  Core::kwSmartPointer<TrellisVisual> keep(visual);
  const float time = instance->_time;
  // Both ends of the window are visible: with a start of 1 s and an end of 3 s the visual shows at
  // 1 and at 3 and is hidden before and after. The second test on the end is what makes 0 or a
  // negative end mean no end.
  const bool hidden = Trellis::after(_startFrameFloat, time) ||
                      (Trellis::after(time, _endFrameFloat) && Trellis::after(_endFrameFloat, 0.0f));
  // Compared first so that the visual is marked dirty only when its visibility changes.
  if (visual->hasBit(Trellis::kHiddenByAnimBit) != hidden) {
    visual->setBit(Trellis::kHiddenByAnimBit, hidden);
    visual->markDirty();
  }
  Core::kwMetaObject* fieldTrack = TrellisFieldTrack::getClassMetaSafe();
  // Runs for hidden visuals as well, so the fields already have the right values when the window
  // opens.
  for (int i = 0; i < getCount(); ++i) {
    Core::kwObject* element = getAt(i);
    if (element != nullptr && element->isOfType(fieldTrack)) static_cast<TrellisFieldTrack*>(element)->evaluate(instance, visual);
  }
}

void TrellisObjectTrack::reset(TrellisAnimationInstance* instance) {
  TrellisVisual* visual = resolveVisual(instance);
  if (visual == nullptr) return;
  Core::kwSmartPointer<TrellisVisual> keep(visual);
  Core::kwMetaObject* fieldTrack = TrellisFieldTrack::getClassMetaSafe();
  for (int i = 0; i < getCount(); ++i) {
    Core::kwObject* element = getAt(i);
    if (element != nullptr && element->isOfType(fieldTrack)) static_cast<TrellisFieldTrack*>(element)->reset(instance, visual);
  }
  // A visual outside its window would otherwise stay hidden after the animation that hid it is
  // gone.
  if (visual->hasBit(Trellis::kHiddenByAnimBit)) {
    visual->setBit(Trellis::kHiddenByAnimBit, false);
    visual->markDirty();
  }
}

// ---- Action tracks ----

bool TrellisActionTrack::isCrossed(const TrellisAnimationInstance* instance, const TrellisActionKeyframe* keyframe,
                                   float offset) const {
  const TrellisAnimation* animation = instance->_animation;
  const float length = animation != nullptr ? animation->_lengthFloat : 0.0f;
  // Also the guard for a missing animation: its length counts as 0 here, so the dereference of
  // animation below is not reached.
  if (!(std::fabs(length) > Trellis::kTimeEpsilon)) return false;
  float kt = Trellis::subtractSeconds(keyframe->_timeFloat, offset);
  float lo = _lastTime;
  float hi = instance->_time;
  // Backwards the time falls, so the ends trade places to keep lo the smaller one. Going from 2.0
  // to 1.5 tests the interval above 1.5 up to and including 2.0.
  if (instance->_speed < 0.0f) std::swap(lo, hi);
  if (animation->_loop && Trellis::after(length, 0.0f)) {
    // Lifts the keyframe and the upper end past lo, so a wrap looks like one unbroken interval.
    // Example: length 4, last time 3.8, time now 0.1, keyframe at 0: the keyframe becomes 4.0 and
    // the upper end 4.1, and 4.0 lies between 3.8 and 4.1.
    kt = Trellis::addLengthsUntilReached(kt, lo, length);
    hi = Trellis::addLengthsUntilReached(hi, lo, length);
  }
  return Trellis::after(kt, lo) && Trellis::reaches(hi, kt);
}

void TrellisActionTrack::evaluate(TrellisAnimationInstance* instance) {
  if (instance == nullptr) return;
  // An action may replace the very animation that is running it, so the track holds itself until
  // _lastTime is written at the end.
  Core::kwSmartPointer<TrellisActionTrack> self(this);
  Core::kwMetaObject* keyframeClass = TrellisActionKeyframe::getClassMetaSafe();
  // Runs the keyframe's action (prepare or act) with its runtime-data slot.
  const auto run = [](TrellisActionKeyframe* keyframe, bool prepare) {
    // The keyframe, its action and the slot are held locally because the action's own code may
    // change or release them. Whatever the slot holds after the call is stored back for the next
    // one, which is how prepare can pass data on to doAct.
    Core::kwSmartPointer<TrellisActionKeyframe> keep(keyframe);
    Core::kwSmartPointer<TrellisAction> action = keyframe->_action;
    Core::kwSmartPointer<Core::kwObject> slot = keyframe->_actionRuntimeData;
    if (prepare) {
      action->prepare(slot);
    } else {
      action->doAct(slot);
    }
    Trellis::replaceRef(keyframe->_actionRuntimeData, slot.get());
  };
  if (!_initialized) {
    _initialized = true;
    _lastTime = instance->_time;
    // The crossing interval leaves out the last time, so a keyframe exactly at the starting time
    // would be missed on this first pass. It is run here directly, without a prepare. _lastTime
    // now equals the current time, which leaves the loop below an empty interval.
    for (int i = 0; i < getCount(); ++i) {
      Core::kwObject* element = getAt(i);
      if (element == nullptr || !element->isOfType(keyframeClass)) continue;
      auto* keyframe = static_cast<TrellisActionKeyframe*>(element);
      if (keyframe->_action != nullptr && std::fabs(keyframe->_timeFloat - _lastTime) <= Trellis::kTimeEpsilon) {
        run(keyframe, false);
      }
    }
  }
  for (int i = 0; i < getCount(); ++i) {
    Core::kwObject* element = getAt(i);
    if (element == nullptr || !element->isOfType(keyframeClass)) continue;
    auto* keyframe = static_cast<TrellisActionKeyframe*>(element);
    if (keyframe->_action == nullptr) continue;
    // Prepare is tested at the keyframe's time minus the offset: a keyframe at 2 s with an offset
    // of 0.5 s is prepared on crossing 1.5 s. If one long frame crosses both points, prepare still
    // comes before the action.
    if (isCrossed(instance, keyframe, keyframe->_action->getPrepareOffset())) run(keyframe, true);
    // The action is tested again because the prepare call may have cleared it.
    if (keyframe->_action != nullptr && isCrossed(instance, keyframe, 0.0f)) run(keyframe, false);
  }
  // Moved only after the loop, so that all keyframes are tested against the same interval.
  _lastTime = instance->_time;
}

// The next evaluation takes its own time as the last time, so the jump back to a new start does
// not count as crossing keyframes.
void TrellisActionTrack::reset(TrellisAnimationInstance* /*instance*/) { _initialized = false; }

// ---- Sub-scene tracks ----

void TrellisSubSceneTrack::evaluate(TrellisAnimationInstance* instance) {
  if (instance == nullptr || _scene == nullptr) return;
  TrellisVisual* mapped = instance->_scene != nullptr ? instance->_scene->getInstanceOf(_scene) : _scene;
  if (mapped == nullptr || !mapped->isOfType(TrellisScene::getClassMetaSafe())) return;
  auto* scene = static_cast<TrellisScene*>(mapped);
  Core::kwSmartPointer<TrellisScene> keep(scene);
  const float time = instance->_time;
  // The last sub-scene keyframe before the first one after the time.
  const TrellisSubSceneKeyframe* current = nullptr;
  Core::kwMetaObject* keyframeClass = TrellisSubSceneKeyframe::getClassMetaSafe();
  for (int i = 0; i < getCount(); ++i) {
    Core::kwObject* element = getAt(i);
    if (element == nullptr || !element->isOfType(keyframeClass)) continue;
    const auto* keyframe = static_cast<const TrellisSubSceneKeyframe*>(element);
    if (Trellis::after(keyframe->_timeFloat, time)) break;
    current = keyframe;
  }
  // Ahead of the first keyframe nothing is started, and an instance started earlier is not given a
  // new time.
  if (current == nullptr) return;
  TrellisAnimation* animation = current->_anim;
  // Example: a keyframe at 2 s with speed 2 and a time of 3.5 s give a local time of 3 s. If its
  // animation loops with a length of 2 s, the wrap below turns that into 1 s.
  float local = Trellis::subtractSeconds(time, current->_timeFloat) * current->_speed;
  local = Trellis::finiteOrZero(local);
  if (animation != nullptr && animation->_loop) {
    const float length = animation->_lengthFloat;
    // There is no positive length to wrap by, so the local time stays at the start.
    if (!Trellis::after(length, 0.0f)) {
      local = 0.0f;
    } else {
      local = Trellis::addLengthsUntilReached(Trellis::ontoCircle(local), 0.0f, length);
      local = Trellis::subtractLengthsBelow(local, length);
    }
  }
  // The second test also tries again on the next evaluation when a start produced no instance.
  if (current != _startedFrom || !_started) {
    _startedFrom = current;
    _started = scene->playAnimation(animation, 0.0f, -1.0f, current->_speed * instance->_speed);
  }
  // Written on each evaluation, so the sub-scene follows this track's time, jumps and wraps
  // included, and does not drift on its own clock.
  if (_started) _started->_time = local;
}

void TrellisSubSceneTrack::reset(TrellisAnimationInstance* /*instance*/) {
  _startedFrom = nullptr;
  _started = nullptr;
}

// The started instance is let go before the base class releases the track.
void TrellisSubSceneTrack::userRelease() {
  _startedFrom = nullptr;
  _started = nullptr;
  TrellisTrack::userRelease();
}

// ---- Animations and instances ----

void TrellisAnimation::userInstantiate(bool fromFile) {
  TrellisTrackList::userInstantiate(fromFile);
  TrellisInstance* ui = TrellisInstance::findInstance();
  // The name is read once, here: an animation without one at this point does not join the
  // registry.
  if (ui != nullptr && ui->_animations != nullptr && !_name.isEmpty()) ui->_animations->append(this);
}

void TrellisAnimation::userRelease() {
  if (TrellisInstance* ui = TrellisInstance::findInstance(); ui != nullptr && ui->_animations != nullptr) {
    // The registry holds no references, so an entry left behind would point to a released
    // animation. An animation that never joined is simply not found.
    const int at = ui->_animations->find(this);
    if (at >= 0) ui->_animations->remove(at);
  }
  TrellisTrackList::userRelease();
}

void TrellisAnimationInstance::resetTracks() {
  if (_animation == nullptr) return;
  // Held so that the list being walked outlives whatever the resets do to this instance.
  Core::kwSmartPointer<TrellisAnimation> animation = _animation;
  for (int i = 0; i < animation->getCount(); ++i) {
    if (TrellisTrack* track = animation->getAt(i)) track->reset(this);
  }
}

void TrellisAnimationInstance::update() {
  if (_animation == nullptr) return;
  // Actions run by the tracks may stop or replace this playing; the instance, the animation and
  // the current track are held so the loop and the time update can finish.
  Core::kwSmartPointer<TrellisAnimationInstance> self(this);
  Core::kwSmartPointer<TrellisAnimation> animation = _animation;
  for (int i = 0; i < animation->getCount(); ++i) {
    Core::kwSmartPointer<TrellisTrack> track = animation->getAt(i);
    if (track) track->evaluate(this);
  }
  // A time that left the circle (a script's or a file's) comes back on it
  // first, so the wraps below count whole lengths of a time they can reach.
  float t = Trellis::ontoCircle(Trellis::wrappedAdd(_time, Trellis::finiteOrZero(_speed * frameDelta())));
  if (Trellis::after(0.0f, t) || Trellis::after(t, _endTime)) {
    const float length = animation->_lengthFloat;
    if (animation->_loop && Trellis::after(length, 0.0f)) {
      // By the length, not by the end time.
      t = Trellis::addLengthsUntilReached(t, 0.0f, length);
      t = Trellis::subtractLengthsBelow(t, length);
    } else if (animation->_loop) {
      // A looping animation of length 0 has nothing to wrap by and is held at 0.
      t = Trellis::after(0.0f, t) ? 0.0f : (Trellis::after(t, length) ? length : t);
    } else {
      // Held exactly at the end time, which isPlaying excludes, so a forward playing that reaches
      // its end is reported as finished from then on.
      t = Trellis::after(0.0f, t) ? 0.0f : _endTime;
    }
  }
  _time = t;
}

bool TrellisAnimationInstance::isPlaying() const {
  if (_animation != nullptr && _animation->_loop) return true;
  return Trellis::reaches(_time, 0.0f) && Trellis::after(_endTime, _time);
}
