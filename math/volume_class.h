#pragma once

#include <cstdint>

// The class identity of a volume class and the small registry that hands
// volume classes their type indices.
//
// First form: a kwVolumeClass stands in for the volume class's meta object.
// It carries what the volume dispatch reads from the meta object (the parent
// for the is-of-type test, the `_id` field that holds the volume type index,
// the instantiate function and the post-registration step), and the registry
// below keeps the order of registration and the registration callbacks. Both
// join with the reflection's class registry once it exists; the dispatch then
// reads `_id` from the meta object returned by getMeta.

namespace Math {

class kwVolume;

// `_id` of a class that has no volume type index yet.
constexpr uint32_t kwVolumeTypeUnassigned = 0xFFFFFFFFu;

struct kwVolumeClass {
  const char* _name;
  kwVolumeClass* _parent;       // null only for the root class kwVolume
  kwVolume* (*_instantiate)();  // a new heap instance; null for abstract classes
  void (*_postRegister)();      // runs once the class has registered; may be null
  uint32_t _id;                 // volume type index; kwVolumeTypeUnassigned until given
  bool _registered;
  kwVolumeClass* _firstChild;   // direct subclasses in registration order
  kwVolumeClass* _nextSibling;

  constexpr kwVolumeClass(const char* name, kwVolumeClass* parent, kwVolume* (*instantiate)(),
                          void (*postRegister)())
      : _name(name),
        _parent(parent),
        _instantiate(instantiate),
        _postRegister(postRegister),
        _id(kwVolumeTypeUnassigned),
        _registered(false),
        _firstChild(nullptr),
        _nextSibling(nullptr) {}

  // True when this class is `type` or derives from it.
  bool isOfType(const kwVolumeClass* type) const;
};

// Callback run for every registered class: at once for the classes
// registered so far, afterwards for each newly registered one.
using kwVolumeClassCallback = void (*)(kwVolumeClass* cls);

// Registers the class (its parents first) when it is not registered yet:
// links it into its parent's child list, runs the registration callbacks on
// it, then its post-registration step. Registration runs on the main thread
// during start-up; afterwards classes are only read.
void kwRegisterVolumeClass(kwVolumeClass* cls);

// Adds a callback and runs it at once for every class registered so far.
void kwAddVolumeClassCallback(kwVolumeClassCallback callback);

}  // namespace Math
