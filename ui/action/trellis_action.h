#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "ui/instance/trellis_enums.h"

// Actions and action sequences.
//
// An action is a small reflected object that does one thing to the UI when
// it runs. Visual actions are the timed steps of an action sequence;
// functional actions are a sequence's event actions, run together once the
// sequence has finished, and the lists an event validates before it chooses
// between its success and failure sequences.

namespace Utils {
class kwDataBindingList;
}

#define KW_FIELDS_TrellisAction(F) F(_bindingList, Core::kwObjectRefMetaField, Core::kwRefersTo<Utils::kwDataBindingList>())

class TrellisAction : public Core::kwObject {
  KW_CLASS(TrellisAction, Core::kwObject, KW_FIELDS_TrellisAction)
  TrellisAction() = default;

  // ---- Virtual operations, in slot order ----
  // How long before its own time the action wants to be prepared, in
  // seconds (0; no action of the UI asks for more).
  virtual float getPrepareOffset() const { return 0.0f; }
  // Called once before doAct for each scheduled run, with the entry's (or
  // keyframe's) runtime-data slot, which keeps what the callee stores.
  virtual void prepare(Core::kwSmartPointer<Core::kwObject>& /*runtimeData*/) {}
  // The scheduled run: act().
  virtual void doAct(Core::kwSmartPointer<Core::kwObject>& /*runtimeData*/) { act(); }
  // The action's work.
  virtual void act() {}
  // Whether the action could run now.
  virtual bool validate() { return false; }

  Utils::kwDataBindingList* _bindingList = nullptr;  // counted
};

class TrellisVisualAction : public TrellisAction {
  KW_CLASS(TrellisVisualAction, TrellisAction, KW_NO_FIELDS)
  TrellisVisualAction() = default;
};

class TrellisFunctionalAction : public TrellisAction {
  KW_CLASS(TrellisFunctionalAction, TrellisAction, KW_NO_FIELDS)
  TrellisFunctionalAction() = default;
};

class TrellisActionList : public Core::kwTObjectList<TrellisAction> {
  KW_CLASS_VIA(TrellisActionList, Core::kwObjectList, Core::kwTObjectList<TrellisAction>, KW_NO_FIELDS)
  explicit TrellisActionList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<TrellisAction>(pool) {}
};
class TrellisVisualActionList : public Core::kwTObjectList<TrellisVisualAction> {
  KW_CLASS_VIA(TrellisVisualActionList, Core::kwObjectList, Core::kwTObjectList<TrellisVisualAction>, KW_NO_FIELDS)
  explicit TrellisVisualActionList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<TrellisVisualAction>(pool) {}
};
class TrellisFunctionalActionList : public Core::kwTObjectList<TrellisFunctionalAction> {
  KW_CLASS_VIA(TrellisFunctionalActionList, Core::kwObjectList, Core::kwTObjectList<TrellisFunctionalAction>,
               KW_NO_FIELDS)
  explicit TrellisFunctionalActionList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<TrellisFunctionalAction>(pool) {}
};

// A reflected attribute of frame fields: a default value text (not read by
// the UI itself).
#define KW_FIELDS_FrameDefaultValueAttribute(F) F(_value, Core::kwStringMetaField)
class FrameDefaultValueAttribute : public Core::kwObject {
  KW_CLASS(FrameDefaultValueAttribute, Core::kwObject, KW_FIELDS_FrameDefaultValueAttribute)
  FrameDefaultValueAttribute() = default;
  Core::kwStringRef _value;
};

// ---- Sequences ----

#define KW_FIELDS_TrellisActionSequenceEntry(F)                                                             \
  F(_actionRuntimeData, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObject>(), Core::kwNotPersistent()) \
  F(_action, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisVisualAction>())                           \
  F(_time, Core::kwFloatMetaField)                                                                          \
  F(_waitForDuration, Core::kwBoolMetaField, Core::kwDefault(true))

// One step of a sequence: an action and the time it runs at.
class TrellisActionSequenceEntry : public Core::kwObject {
  KW_CLASS(TrellisActionSequenceEntry, Core::kwObject, KW_FIELDS_TrellisActionSequenceEntry)
  TrellisActionSequenceEntry() = default;

  Core::kwObject* _actionRuntimeData = nullptr;  // counted: the entry's runtime-data slot
  TrellisVisualAction* _action = nullptr;        // counted
  float _time = 0.0f;                            // seconds from the start of the sequence
  bool _waitForDuration = true;                  // an animation step extends the duration
};

class TrellisActionSequenceEntryList : public Core::kwTObjectList<TrellisActionSequenceEntry> {
  KW_CLASS_VIA(TrellisActionSequenceEntryList, Core::kwObjectList, Core::kwTObjectList<TrellisActionSequenceEntry>,
               KW_NO_FIELDS)
  explicit TrellisActionSequenceEntryList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<TrellisActionSequenceEntry>(pool) {}
};

#define KW_FIELDS_TrellisActionSequence(F)                                                                      \
  F(_actionEntryList, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisActionSequenceEntryList>(),          \
    Core::kwShallowCopy{Core::kwCopyReset})                                                                    \
  F(_time, Core::kwFloatMetaField, Core::kwNotPersistent())                                                    \
  F(_duration, Core::kwFloatMetaField, Core::kwNotPersistent())                                                \
  F(_eventActions, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisFunctionalActionList>(),                \
    Core::kwNotPersistent())                                                                                   \
  F(_finished, Core::kwBoolMetaField, Core::kwNotPersistent())                                                 \
  F(_enableInput, Core::kwBoolMetaField, Core::kwNotPersistent())                                              \
  F(_enablePlayerInput, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getTrellisPlayerInputTypeMetaEnum},    \
    Core::kwDefault<int>(Trellis::kNone), Core::kwNotPersistent())

// A timeline of entries, started by an event and advanced once a frame
// while the event is at the head of the UI instance's event queue. A
// duration or entry time that is not finite (a damaged file) reads as 0,
// so such a sequence ends.
class TrellisActionSequence : public Core::kwObject {
  KW_CLASS(TrellisActionSequence, Core::kwObject, KW_FIELDS_TrellisActionSequence)
  TrellisActionSequence() = default;

  // Time 0, the event actions stored (replacing the previous list), not
  // finished, the duration computed. The runtime-data slots and the input
  // switch are left as they are.
  void start(TrellisFunctionalActionList* eventActions);
  // The latest entry time, an animation step with _waitForDuration counting
  // its length divided by its time scale.
  void computeDuration();
  // One UI frame (the instance's frame delta); returns _finished.
  bool update();
  // The same with the frame delta given.
  bool advance(float frameDelta);
  // Runs what is left at once: the entries up to the duration, then the
  // event actions; returns true. Used when the sequence's sender goes away.
  bool runToEnd();
  // act() of every non-null action of the list, in order (the count is read
  // again after each call, so actions appended meanwhile run too).
  static void actAll(TrellisFunctionalActionList* list);

  TrellisActionSequenceEntryList* _actionEntryList = nullptr;  // counted
  float _time = 0.0f;
  float _duration = 0.0f;
  TrellisFunctionalActionList* _eventActions = nullptr;  // counted; shared with the event
  bool _finished = false;
  bool _enableInput = false;
  int _enablePlayerInput = Trellis::kNone;

 private:
  // Runs the entries in [old, limit] and finishes when told.
  bool step(float limit, bool finished);
};

class TrellisActionSequenceList : public Core::kwTObjectList<TrellisActionSequence> {
  KW_CLASS_VIA(TrellisActionSequenceList, Core::kwObjectList, Core::kwTObjectList<TrellisActionSequence>, KW_NO_FIELDS)
  explicit TrellisActionSequenceList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<TrellisActionSequence>(pool) {}
};
