#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"

// The base of every UI object (both trees, the functional and the visual
// one) and the class of a visual's behaviour object.

// No fields; the class of TrellisVisual::_behavior, which nothing in the UI
// reads.
class TrellisBehavior : public Core::kwObject {
  KW_CLASS(TrellisBehavior, Core::kwObject, KW_NO_FIELDS)
  TrellisBehavior() = default;
};

#define KW_FIELDS_TrellisObject(F) F(_forceDisabled, Core::kwBoolMetaField)

class TrellisObject : public Core::kwObject {
  KW_CLASS(TrellisObject, Core::kwObject, KW_FIELDS_TrellisObject)
  TrellisObject() = default;

  // An object read from a file makes the objects its fields are made with
  // that the file did not give (see Trellis::makeMissingObjects).
  void userInstantiate(bool fromFile) override;

  // Every UI object of a loaded file is a root of the file's directory.
  bool rootAllInstances() const override { return true; }
  // Logs the object's values (nothing here; functional objects and values
  // override it).
  virtual void log() {}
  // A force-disabled object neither fires events nor handles input.
  bool isEnabled() const { return !_forceDisabled; }

  bool _forceDisabled = false;

  // Marks of the walks that are visiting this object (not reflected): a
  // tree walk sets its bit on an object while it walks the object's
  // children, so a child that is already marked closes a ring.
  uint8_t _walkMarks = 0;
};

class TrellisObjectList : public Core::kwTObjectList<TrellisObject> {
  KW_CLASS_VIA(TrellisObjectList, Core::kwObjectList, Core::kwTObjectList<TrellisObject>, KW_NO_FIELDS)
  explicit TrellisObjectList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<TrellisObject>(pool) {}
};

// ---- Rings in the trees ----
//
// The trees come from object files, so a child list may lead back to an
// ancestor, a chain of parent handles may close on itself and a scene may
// name itself (or a scene that holds it) as its template. Every walk of
// this library visits each object once: a repeat is cut where it is met (a
// child list loses the entry that leads back, a parent handle is cleared, a
// scene stops being an instance) with one report naming the objects, so
// the ring is gone for the walks that follow.

namespace Trellis {

// The walk kinds, one bit of TrellisObject::_walkMarks each.
enum WalkKind : uint8_t {
  kWalkUpdate = 1u << 0,    // per-frame update of a tree
  kWalkBuild = 1u << 1,     // building the render objects
  kWalkEvents = 1u << 2,    // raising an event down a tree
  kWalkHitTest = 1u << 3,   // touch tests
  kWalkLifecycle = 1u << 4, // activate, deactivate, open, close, initialize
  kWalkSearch = 1u << 5,    // searches by name, instance lookups, animations
  kWalkCopy = 1u << 6,      // a template subtree being copied
  kWalkInstance = 1u << 7,  // a scene building its instance copy
};

// Marks object with the kind for the lifetime of the guard; active() is
// false when the object carried the mark already (the walk closed a ring).
class WalkMark {
 public:
  WalkMark(TrellisObject* object, uint8_t kind) : _object(object), _kind(kind) {
    _active = object != nullptr && (object->_walkMarks & kind) == 0;
    if (_active) object->_walkMarks = static_cast<uint8_t>(object->_walkMarks | kind);
  }
  ~WalkMark() {
    if (_active) _object->_walkMarks = static_cast<uint8_t>(_object->_walkMarks & ~_kind);
  }
  WalkMark(const WalkMark&) = delete;
  WalkMark& operator=(const WalkMark&) = delete;
  bool active() const { return _active; }

 private:
  TrellisObject* _object;
  uint8_t _kind;
  bool _active;
};

// True when the child is being walked by the same kind (an ancestor in the
// walk): the caller cuts it.
inline bool closesRing(const TrellisObject* child, uint8_t kind) {
  return child != nullptr && (child->_walkMarks & kind) != 0;
}

// A short record of the objects an upward walk met; seen() is true for a
// repeat. Chains longer than the record are cut at its end.
class ChainRecord {
 public:
  static constexpr int kCapacity = 256;
  // True when the object was met before (or the record is full).
  bool seen(const void* object) {
    for (int i = 0; i < _count; ++i) {
      if (_objects[i] == object) return true;
    }
    if (_count == kCapacity) return true;
    _objects[_count++] = object;
    return false;
  }

 private:
  const void* _objects[kCapacity];
  int _count = 0;
};

// The objects a UI object's fields are made with (the fields registered to
// construct their value) that an object read from a file lacks: a file
// gives only the stored fields it names, so a runtime-only list or a
// stored one the file left out would stay null. Each is made as for an
// object made by code; fields that hold a value keep it.
void makeMissingObjects(Core::kwObject* object);

// A counted field takes the object (a reference added) in place of what it
// held (its reference dropped).
template <class T, class U>
void replaceRef(T*& field, U* object) {
  Core::kwObjectReplaceRef(field, object);
  field = object;
}
template <class T>
void releaseAndClear(T*& field) {
  Core::kwObjectRelease(field);
  field = nullptr;
}

// The report of a cut ring: what was cut, and which object it led back to.
void reportRing(const char* what, const Core::kwObject* from, const Core::kwObject* to);
// An object's handle name for reports ("namespace.name", or the class).
const char* describe(const Core::kwObject* object, char* buffer, int size);

}  // namespace Trellis
