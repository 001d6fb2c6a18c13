#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/registration/class_registration_macros.h"
#include "script/system/system_classes.h"
#include "script/system/system_object.h"

namespace DotNet {
struct NativeTable;
}  // namespace DotNet

// The engine list bindings: scripts use the engine's list fields in place.
// A script value holding an engine list has the list's binding class as
// its script meta, so a method call on it runs a native of that class with
// the list itself in slot 0. Each binding class offers the same nine
// natives and has an enumerator class for the scripts' enumeration loops;
// the seven members differ only in how an element is stored and how it
// becomes a script value and back.
//
// Natives test what a script hands them: a null list, an index outside the
// list or a negative count reads the member's out-of-list value (null, 0,
// false, 0.0, a string without text) and writes nothing.
//
// An enumerator holds a counted reference to its list (`_list`) and starts
// at `_index` -1; MoveNext never moves past the last element.

namespace DotNet {

// Prefix, engine list class, in registration order.
#define KW_DOTNET_LIST_BINDINGS(X)                                                                          \
  X(kwStringRefList, ::Core::kwStringRefList) X(kwUnsignedIntList, ::Core::kwUnsignedIntList)              \
  X(kwFloatList, ::Core::kwFloatList) X(kwBoolList, ::Core::kwBoolList) X(kwIntList, ::Core::kwIntList)    \
  X(kwHandleList, ::Core::kwHandleList) X(kwObjectList, ::Core::kwObjectList)

// What a binding class adds: the handle list's element writers (a handle
// to the object: a runtime handle for an object without one, empty for
// null), which its natives call with the list, the index and the object.
#define KW_DOTNET_LIST_MEMBERS_kwStringRefList
#define KW_DOTNET_LIST_MEMBERS_kwUnsignedIntList
#define KW_DOTNET_LIST_MEMBERS_kwFloatList
#define KW_DOTNET_LIST_MEMBERS_kwBoolList
#define KW_DOTNET_LIST_MEMBERS_kwIntList
#define KW_DOTNET_LIST_MEMBERS_kwObjectList
#define KW_DOTNET_LIST_MEMBERS_kwHandleList                                  \
  static void Add(Core::kwHandleList* list, Core::kwObject* object);         \
  static void Insert(Core::kwHandleList* list, int index, Core::kwObject* object); \
  static void set_Item(Core::kwHandleList* list, int index, Core::kwObject* object);

#define KW_DOTNET_DECLARE_LIST_BINDING(Prefix, List)                                                        \
  class Prefix##Enumerator : public IEnumerator {                                                           \
    KW_CLASS(Prefix##Enumerator, IEnumerator, KW_FIELDS_##Prefix##Enumerator)                               \
    List* _list = nullptr; /* counted */                                                                    \
    int _index = -1;                                                                                        \
  };                                                                                                        \
  class Prefix##Bindings : public Object {                                                                  \
    KW_CLASS(Prefix##Bindings, Object, KW_NO_FIELDS)                                                        \
    KW_DOTNET_LIST_MEMBERS_##Prefix                                                                         \
  };                                                                                                        \
  extern const NativeTable k##Prefix##EnumeratorNatives;                                                    \
  extern const NativeTable k##Prefix##BindingsNatives;

#define KW_FIELDS_kwStringRefListEnumerator(F) \
  F(_list, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwStringRefList>()) \
  F(_index, ::Core::kwIntMetaField, ::Core::kwDefault(-1))
#define KW_FIELDS_kwUnsignedIntListEnumerator(F) \
  F(_list, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwUnsignedIntList>()) \
  F(_index, ::Core::kwIntMetaField, ::Core::kwDefault(-1))
#define KW_FIELDS_kwFloatListEnumerator(F) \
  F(_list, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwFloatList>()) \
  F(_index, ::Core::kwIntMetaField, ::Core::kwDefault(-1))
#define KW_FIELDS_kwBoolListEnumerator(F) \
  F(_list, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwBoolList>()) \
  F(_index, ::Core::kwIntMetaField, ::Core::kwDefault(-1))
#define KW_FIELDS_kwIntListEnumerator(F) \
  F(_list, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwIntList>()) \
  F(_index, ::Core::kwIntMetaField, ::Core::kwDefault(-1))
#define KW_FIELDS_kwHandleListEnumerator(F) \
  F(_list, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwHandleList>()) \
  F(_index, ::Core::kwIntMetaField, ::Core::kwDefault(-1))
#define KW_FIELDS_kwObjectListEnumerator(F) \
  F(_list, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwObjectList>()) \
  F(_index, ::Core::kwIntMetaField, ::Core::kwDefault(-1))

KW_DOTNET_LIST_BINDINGS(KW_DOTNET_DECLARE_LIST_BINDING)
#undef KW_DOTNET_DECLARE_LIST_BINDING

}  // namespace DotNet
