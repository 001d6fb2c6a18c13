/*
 * Runs a timed list of visual actions, followed by a list of functional ones. start() resets the
 * clock and works out the duration; after that update() hands the frame delta to advance(), which
 * moves the clock on through step(), and step() runs the entries that lie in the interval just
 * covered. Once the clock reaches the duration, the event actions run and a player's input may be
 * switched on. An action can restart or release the sequence that is running it, so the code holds
 * counted references to the objects it is working through.
 */
#include "ui/action/trellis_action.h"

#include <cmath>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/utils/data_binding.h"
#include "ui/action/trellis_actions.h"
#include "ui/action/trellis_animation.h"
#include "ui/action/trellis_event.h"
#include "ui/action/trellis_time.h"
#include "ui/functional/trellis_functional.h"
#include "ui/instance/trellis_instance.h"

KW_REGISTER_CLASS(TrellisAction, KW_FIELDS_TrellisAction, Core::kwAbstract{})
KW_REGISTER_CLASS(TrellisVisualAction, KW_NO_FIELDS, Core::kwAbstract{})
KW_REGISTER_CLASS(TrellisFunctionalAction, KW_NO_FIELDS, Core::kwAbstract{})
KW_REGISTER_CLASS(TrellisActionList, KW_NO_FIELDS, Core::kwHolds<TrellisAction>{})
KW_REGISTER_CLASS(TrellisVisualActionList, KW_NO_FIELDS, Core::kwHolds<TrellisVisualAction>{})
KW_REGISTER_CLASS(TrellisFunctionalActionList, KW_NO_FIELDS, Core::kwHolds<TrellisFunctionalAction>{})
KW_REGISTER_CLASS(FrameDefaultValueAttribute, KW_FIELDS_FrameDefaultValueAttribute)
KW_REGISTER_CLASS(TrellisActionSequenceEntry, KW_FIELDS_TrellisActionSequenceEntry)
KW_REGISTER_CLASS(TrellisActionSequenceEntryList, KW_NO_FIELDS, Core::kwHolds<TrellisActionSequenceEntry>{})
KW_REGISTER_CLASS(TrellisActionSequence, KW_FIELDS_TrellisActionSequence)
KW_REGISTER_CLASS(TrellisActionSequenceList, KW_NO_FIELDS, Core::kwHolds<TrellisActionSequence>{})

void TrellisActionSequence::start(TrellisFunctionalActionList* eventActions) {
  _time = 0.0f;
  Core::kwObjectReplaceRef(_eventActions, eventActions);
  _eventActions = eventActions;
  _finished = false;
  // Done last, from the entries as they are now; an entry edited later does not move the end until
  // the duration is computed again.
  computeDuration();
}

void TrellisActionSequence::computeDuration() {
  _duration = 0.0f;
  if (_actionEntryList == nullptr) return;
  Core::kwMetaObject* playClass = TrellisActionPlayAnimation::getClassMetaSafe();
  for (int i = 0; i < _actionEntryList->getCount(); ++i) {
    const TrellisActionSequenceEntry* entry = _actionEntryList->getAt(i);
    if (entry == nullptr) continue;
    // A time that is not finite (a damaged file) reads as 0.
    float d = Trellis::finiteOrZero(entry->_time);
    if (entry->_action != nullptr && entry->_waitForDuration && entry->_action->isOfType(playClass)) {
      const auto* play = static_cast<const TrellisActionPlayAnimation*>(entry->_action);
      if (const TrellisAnimation* animation = play->resolveAnimation()) {
        float s = 0.0f;
        // An animation of length 3.0 at time scale 2.0 lasts 1.5 seconds, so an entry at 1.0 ends
        // at 2.5. A scale too close to zero to divide by adds nothing.
        if (std::fabs(play->_timeScale) > Trellis::kTimeEpsilon) s = animation->_lengthFloat / play->_timeScale;
        d = Trellis::wrappedAdd(d, Trellis::finiteOrZero(s));
      }
    }
    if (d > _duration) _duration = d;
  }
  _duration = Trellis::finiteOrZero(_duration);
}

bool TrellisActionSequence::update() {
  const TrellisInstance* ui = TrellisInstance::findInstance();
  return advance(ui != nullptr ? ui->_frameDelta : 0.0f);
}

bool TrellisActionSequence::step(float limit, bool finished) {
  const float old = _time;
  _finished = finished;
  // Held while the actions run: an action may restart this sequence.
  Core::kwSmartPointer<TrellisActionSequenceEntryList> entries = _actionEntryList;
  if (entries) {
    for (int i = 0; i < entries->getCount(); ++i) {
      Core::kwSmartPointer<TrellisActionSequenceEntry> entry = entries->getAt(i);
      if (!entry || entry->_action == nullptr) continue;
      Core::kwSmartPointer<TrellisVisualAction> action = entry->_action;
      const float time = Trellis::finiteOrZero(entry->_time);
      // With the default offset of 0 both moments fall in the same step, and prepare() runs before
      // doAct().
      const float prepareAt = Trellis::subtractSeconds(time, action->getPrepareOffset(), false);
      // Both ends count: an entry on the border of two intervals runs in
      // both frames.
      const bool prepares = Trellis::reaches(prepareAt, old) && Trellis::reaches(limit, prepareAt);
      const bool acts = Trellis::reaches(time, old) && Trellis::reaches(limit, time);
      if (!prepares && !acts) continue;
      // The action gets a counted local copy that it may replace; the result is then stored back
      // into the entry's raw counted field for later runs.
      Core::kwSmartPointer<Core::kwObject> slot = entry->_actionRuntimeData;
      if (prepares) action->prepare(slot);
      if (acts) action->doAct(slot);
      Core::kwObjectReplaceRef(entry->_actionRuntimeData, slot.get());
      entry->_actionRuntimeData = slot.get();
    }
  }
  _time = limit;
  return _finished;
}

bool TrellisActionSequence::advance(float frameDelta) {
  Core::kwSmartPointer<TrellisActionSequence> self(this);
  if (!_finished) {
    const float now = Trellis::wrappedAdd(_time, Trellis::finiteOrZero(frameDelta));
    // The last step is cut off at the duration: from 0.9 with a delta of 0.2 and a duration of
    // 1.0, it covers 0.9 to 1.0 and finishes.
    step(now < _duration ? now : _duration, Trellis::reaches(now, _duration));
  }
  // Read again rather than taken from step(), because an action that called start() has cleared
  // the flag and the event actions must then wait.
  if (!_finished) return false;
  // The temporary reference keeps the list alive if an event action replaces _eventActions.
  // Calling advance() again after it returned true runs the list once more.
  actAll(Core::kwSmartPointer<TrellisFunctionalActionList>(_eventActions).get());
  if (_enableInput) {
    if (TrellisInput* input = Trellis::input()) input->setPlayerEnabled(input->resolvePrimary(_enablePlayerInput), true);
  }
  return true;
}

bool TrellisActionSequence::runToEnd() {
  Core::kwSmartPointer<TrellisActionSequence> self(this);
  // Marks the sequence finished, so the advance() below skips its own step and goes straight to
  // the event actions.
  if (!_finished) step(_duration, true);
  return advance(0.0f);
}

void TrellisActionSequence::actAll(TrellisFunctionalActionList* list) {
  if (list == nullptr) return;
  Core::kwSmartPointer<TrellisFunctionalActionList> keep(list);
  for (int i = 0; i < list->getCount(); ++i) {
    Core::kwSmartPointer<TrellisFunctionalAction> action = list->getAt(i);
    if (action) action->act();
  }
}
