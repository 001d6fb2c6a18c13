#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/containers/smart_pointer.h"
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
// Delegates never change: combination and removal build a new delegate (or
// give an operand back). Combination adds an entry of the second delegate
// only when no equal entry is there yet; removal takes out the last
// occurrence of a run of entries. Invocation calls the entries in order and
// resumes after the entry whose call suspended the thread.

namespace DotNet {

class DotNetMethodDefinition;

#define KW_FIELDS_Delegate(F)                                                                                 \
  F(_targetThisPtr, ::Core::kwHandleMetaField, ::Core::kwRefersTo<::Core::kwObject>(), ::Core::kwNotPersistent()) \
  F(_functionPtr, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::DotNetMethodDefinition>(),      \
    ::Core::kwNotPersistent())

class Delegate : public Object {
  KW_CLASS_MEMBERS(Delegate, Object, Object, KW_FIELDS_Delegate)

  // A single delegate neither combines nor removes: both give none.
  virtual Core::kwSmartPointer<Delegate> CombineImpl(Delegate* other);
  virtual Core::kwSmartPointer<Delegate> RemoveImpl(Delegate* value);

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

  Core::kwSmartPointer<Delegate> CombineImpl(Delegate* other) override;
  Core::kwSmartPointer<Delegate> RemoveImpl(Delegate* value) override;

  DelegateList* _invocationList = nullptr;  // counted, constructed with the delegate: the entries in call order
};

class AsyncCallback : public MulticastDelegate {
  KW_CLASS(AsyncCallback, MulticastDelegate, KW_NO_FIELDS)
};

// The library's generic delegate types, Action<T> ("Action`1") and
// Func<T, TResult> ("Func`2"): a closed type is an instantiation of one of
// these classes, and its constructor and Invoke run MulticastDelegate's
// natives (Invoke gives the value its instantiation's Invoke returns).
class Action_1 : public MulticastDelegate {
  KW_CLASS_MEMBERS(Action_1, MulticastDelegate, MulticastDelegate, KW_NO_FIELDS)
};

class Func_2 : public MulticastDelegate {
  KW_CLASS_MEMBERS(Func_2, MulticastDelegate, MulticastDelegate, KW_NO_FIELDS)
};

// Entry equality: the same entry, or two entries whose targets name one
// handle record (redirects followed) and whose methods are the same.
struct DelegateComparer {
  const Delegate* _entry;
  bool operator()(const Delegate* other) const;
};

// The static combinations: Combine(a, b) is b when a is null, else a's
// CombineImpl(b); Remove(source, value) is null for a null source, the
// source for a null value, else source's RemoveImpl(value); RemoveAll
// removes value again and again until nothing changes.
Core::kwSmartPointer<Delegate> combineDelegates(Delegate* a, Delegate* b);
Core::kwSmartPointer<Delegate> removeDelegate(Delegate* source, Delegate* value);
Core::kwSmartPointer<Delegate> removeAllDelegates(Delegate* source, Delegate* value);

}  // namespace DotNet
