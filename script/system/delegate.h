#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_object.h"

// The System library's delegates: a Delegate names one script method and,
// for an instance method, its target through a handle (a delegate never
// keeps its target alive); a MulticastDelegate keeps an ordered invocation
// list of Delegate entries. Every delegate type a script declares derives
// from MulticastDelegate, and its body-less methods run MulticastDelegate's
// natives of the same name (native_binding.h).
//
// Both carry their own meta in `_meta` (a script delegate type reports the
// type it was created as). None of the fields is saved.
//
// First form: the fields only; the natives (construction, invocation,
// combination and removal) and the two virtual operations CombineImpl and
// RemoveImpl come with the System library's delegates.

namespace DotNet {

class DotNetMethodDefinition;

#define KW_FIELDS_Delegate(F)                                                                                 \
  F(_targetThisPtr, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Core::kwObject>(), ::Core::kwNotPersistent()) \
  F(_functionPtr, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::DotNetMethodDefinition>(),      \
    ::Core::kwNotPersistent())

class Delegate : public Object {
  KW_CLASS_MEMBERS(Delegate, Object, Object, KW_FIELDS_Delegate)

  Core::kwHandle _targetThisPtr;                  // the target of an instance method; empty for a static one
  DotNetMethodDefinition* _functionPtr = nullptr;  // counted: the method to call
};

class DelegateList : public Core::kwTObjectList<Delegate> {
  KW_CLASS_VIA(DelegateList, Core::kwObjectList, Core::kwTObjectList<Delegate>, KW_NO_FIELDS)
  explicit DelegateList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<Delegate>(pool) {}
};

#define KW_FIELDS_MulticastDelegate(F)                                                                   \
  F(_invocationList, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::DelegateList>(),        \
    ::Core::kwConstruct(), ::Core::kwReconstruct(), ::Core::kwNotPersistent())

class MulticastDelegate : public Delegate {
  KW_CLASS_MEMBERS(MulticastDelegate, Delegate, Delegate, KW_FIELDS_MulticastDelegate)

  DelegateList* _invocationList = nullptr;  // counted, constructed with the delegate: the entries in call order
};

}  // namespace DotNet
