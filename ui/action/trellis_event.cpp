/*
 * Carries an event from being triggered to its owner hearing that it completed, and registers the
 * event and input classes. A polled event first applies its bindings and validates; triggering
 * then picks a sequence, starts it with the event's actions, caches it and queues the event on the
 * UI instance. From there updateSequence advances the cached sequence until it finishes, while
 * complete runs it out at once; both then tell the sender and leave the queue. Key events also
 * share the activator stored on the input object, so one event's validation can decide the player
 * for later ones.
 */
#include "ui/action/trellis_event.h"

#include "core/object/containers/smart_pointer.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/utils/data_binding.h"
#include "ui/action/trellis_animation.h"
#include "ui/functional/trellis_functional.h"
#include "ui/instance/trellis_instance.h"
#include "ui/visual/trellis_visual.h"

// The kind macros further down expand the same lists that declare the classes, so a kind added to
// a list is both declared and registered.
KW_REGISTER_CLASS(TrellisEvent, KW_FIELDS_TrellisEvent, Core::kwAbstract{})
KW_REGISTER_CLASS(TrellisEventList, KW_NO_FIELDS, Core::kwHolds<TrellisEvent>{})
KW_REGISTER_CLASS(TrellisFunctionalEvent, KW_FIELDS_TrellisFunctionalEvent)
KW_REGISTER_CLASS(TrellisFunctionalEventList, KW_NO_FIELDS, Core::kwHolds<TrellisFunctionalEvent>{})
KW_REGISTER_CLASS(TrellisKeyEvent, KW_FIELDS_TrellisKeyEvent)
KW_REGISTER_CLASS(TrellisVisualEvent, KW_FIELDS_TrellisVisualEvent)
KW_REGISTER_CLASS(TrellisVisualEventList, KW_NO_FIELDS, Core::kwHolds<TrellisVisualEvent>{})
KW_REGISTER_CLASS(TrellisVisualKeyEvent, KW_FIELDS_TrellisVisualKeyEvent)
KW_REGISTER_CLASS(TrellisAnimationEvent, KW_FIELDS_TrellisAnimationEvent)
KW_REGISTER_CLASS(TrellisVisualAnimationEndEvent, KW_FIELDS_TrellisVisualAnimationEndEvent)
KW_REGISTER_CLASS(TrellisEventTouch, KW_FIELDS_TrellisEventTouch)
KW_REGISTER_CLASS(TrellisEventTouchPressed, KW_NO_FIELDS)
KW_REGISTER_CLASS(TrellisEventTouchReleased, KW_NO_FIELDS)
KW_REGISTER_CLASS(TrellisKeyRepeatInfo, KW_FIELDS_TrellisKeyRepeatInfo)
KW_REGISTER_CLASS(TrellisInput, KW_FIELDS_TrellisInput)

#define KW_TRELLIS_REGISTER_KIND(Name) KW_REGISTER_CLASS(Name, KW_NO_FIELDS)
KW_TRELLIS_FUNCTIONAL_EVENT_KINDS(KW_TRELLIS_REGISTER_KIND)
KW_TRELLIS_VISUAL_EVENT_KINDS(KW_TRELLIS_REGISTER_KIND)
KW_TRELLIS_VISUAL_KEY_EVENT_KINDS(KW_TRELLIS_REGISTER_KIND)
#undef KW_TRELLIS_REGISTER_KIND

// ---- The event base ----

TrellisObject* TrellisEvent::getSender() const { return Trellis::resolve<TrellisObject>(_sender); }

void TrellisEvent::tellSender() {
  TrellisObject* sender = getSender();
  if (sender == nullptr) return;  // an unresolvable sender gets nothing
  // Holds the sender for the length of the callback, which may drop other references to it.
  Core::kwSmartPointer<TrellisObject> keep(sender);
  if (sender->isOfType(TrellisFunctional::getClassMetaSafe())) {
    // getMeta passes the event's runtime class, so the owner can tell which kind ended.
    static_cast<TrellisFunctional*>(sender)->eventComplete(getMeta());
  } else if (sender->isOfType(TrellisVisual::getClassMetaSafe())) {
    static_cast<TrellisVisual*>(sender)->eventComplete(getMeta());
  }
}

bool TrellisEvent::updateSequence() {
  // These local references keep the event and its sequence usable to the end, even if the sender's
  // callback or the dequeue releases the others.
  Core::kwSmartPointer<TrellisEvent> self(this);
  Core::kwSmartPointer<TrellisActionSequence> sequence = _cachedActionSequence;
  // An event with no cached sequence counts as finished, so it leaves the queue instead of holding
  // it up.
  const bool finished = sequence ? sequence->update() : true;
  if (!finished) return false;
  tellSender();
  if (TrellisInstance* ui = TrellisInstance::findInstance()) ui->dequeueEvent(this);
  return true;
}

void TrellisEvent::complete() {
  Core::kwSmartPointer<TrellisEvent> self(this);
  Core::kwSmartPointer<TrellisActionSequence> sequence = _cachedActionSequence;
  if (sequence) sequence->runToEnd();
  tellSender();
  if (TrellisInstance* ui = TrellisInstance::findInstance()) ui->dequeueEvent(this);
}

TrellisActionSequence* TrellisEvent::sequenceFor(Core::kwHandle& handle) {
  if (TrellisActionSequence* authored = Trellis::resolve<TrellisActionSequence>(handle)) {
    // Matches the reference that comes with a newly created sequence, so callers release the
    // result the same way in both cases.
    Core::kwObjectAddRef(authored);
    return authored;
  }
  return static_cast<TrellisActionSequence*>(TrellisActionSequence::getClassMetaSafe()->createInstance(getMemoryPool()));
}

void TrellisEvent::startAndQueue(TrellisActionSequence* sequence, TrellisFunctionalActionList* eventActions) {
  if (sequence == nullptr) return;
  sequence->start(eventActions);
  // The cache takes its own reference here, which is why the trigger methods can release theirs
  // straight after this call.
  Core::kwObjectReplaceRef(_cachedActionSequence, sequence);
  _cachedActionSequence = sequence;
  if (TrellisInstance* ui = TrellisInstance::findInstance()) ui->queueEvent(this);
}

// ---- Functional events ----

void TrellisFunctionalEvent::trigger() {
  bool success = true;
  if (_successActions != nullptr) {
    bool any = false;
    // Stops at the first action that fails. Null entries are skipped without counting: a list of
    // two nulls has a count of 2 but leaves any false, so the failure branch runs.
    for (int i = 0; i < _successActions->getCount() && success; ++i) {
      Core::kwSmartPointer<TrellisFunctionalAction> action = _successActions->getAt(i);
      if (!action) continue;
      any = true;
      if (!action->validate()) success = false;
    }
    if (!any) success = false;  // a list without actions fails
  }
  Core::kwSmartPointer<TrellisEvent> self(this);
  if (success) {
    TrellisActionSequence* sequence = sequenceFor(_successActionSequence);
    // Runs before the start so that settings the hook writes on the sequence are in place by then.
    // The failure branch has no such hook, so a key event that fails leaves player input on.
    if (sequence != nullptr) triggerSuccessAction(sequence);
    startAndQueue(sequence, _successActions);
    Core::kwObjectRelease(sequence);
  } else {
    // Failure actions are not validated.
    TrellisActionSequence* sequence = sequenceFor(_failureActionSequence);
    startAndQueue(sequence, _failureActions);
    Core::kwObjectRelease(sequence);
  }
}

bool TrellisFunctionalEvent::process(TrellisFunctional* owner) {
  Trellis::applyBindings(_bindingList);
  // Set before the checks, so the sender changes even when the event then does not trigger.
  _sender.assignObject(owner);
  // Without success actions a polled event stops here, so its failure sequence cannot run by this
  // route.
  if (_successActions == nullptr || _successActions->getCount() == 0) return false;
  if (!validate(owner)) return false;
  trigger();
  // True means triggered, not succeeded: it is also returned when an action failed validation and
  // the failure sequence was started.
  return true;
}

bool TrellisKeyEvent::validate(TrellisFunctional* owner) {
  // Works on a copy so the authored PlayerInputType survives; triggerSuccessAction later reads the
  // player resolved here.
  tempPlayerInputType = PlayerInputType;
  if (tempPlayerInputType == Trellis::kInherit && owner != nullptr) {
    // The inherited value may itself be kActivator, so this step has to come before the activator
    // test.
    tempPlayerInputType = owner->getInheritedPlayerInputType();
  }
  TrellisInput* input = Trellis::input();
  if (input == nullptr) return false;
  if (tempPlayerInputType == Trellis::kActivator) {
    if (input->_activator != Trellis::kNone) {
      tempPlayerInputType = input->_activator;
    } else {
      tempPlayerInputType = input->getActivator(KeyReason, Key);
      // The first player found is remembered on the shared input. If getActivator gives kP2, later
      // kActivator events use kP2 without searching, for as long as _activator stays set. A result
      // of kNone is not stored, so the next event searches again.
      if (tempPlayerInputType != Trellis::kNone) input->_activator = tempPlayerInputType;
    }
  }
  if (KeyReason == Trellis::kHoldRepeat) {
    return input->isButtonActiveWithRepeat(Trellis::kHoldRepeat, Key, tempPlayerInputType, _currentHoldDuration,
                                           _repeatInfo);
  }
  return input->isButtonActive(KeyReason, Key, tempPlayerInputType);
}

void TrellisKeyEvent::triggerSuccessAction(TrellisActionSequence* sequence) const {
  if (!_disableInput || sequence == nullptr) return;
  if (TrellisInstance* ui = TrellisInstance::findInstance()) ui->setPlayerInputEnabled(tempPlayerInputType, false);
  sequence->_enableInput = _enableInput;
  sequence->_enablePlayerInput = tempPlayerInputType;
}

// ---- Visual events ----

void TrellisVisualEvent::trigger() {
  Core::kwSmartPointer<TrellisEvent> self(this);
  TrellisActionSequence* sequence = sequenceFor(_actionSequence);
  startAndQueue(sequence, _functionalActions);
  Core::kwObjectRelease(sequence);
}

bool TrellisVisualEvent::process(TrellisVisual* owner) {
  Trellis::applyBindings(_bindingList);
  // The base validate returns false, so polling triggers only kinds that override it; calling
  // trigger directly skips this check.
  if (!validate(owner)) return false;
  trigger();
  return true;
}

// ---- Input ----

void TrellisInput::setPlayerEnabled(int player, bool enabled) {
  // The range test protects the four-element array; the index needs kP1 to be 1 and the player
  // values to be consecutive.
  if (player >= Trellis::kP1 && player <= Trellis::kP4) _playerEnabled[player - 1] = enabled;
}
