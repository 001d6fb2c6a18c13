#pragma once

#include "core/object/containers/singleton.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/registration/class_registration_macros.h"
#include "script/vm/library.h"
#include "script/vm/script_meta_object.h"

// The meta kinds the reader of script libraries makes at load time:
// - kwDotNetDynamicMetaObject: a class defined only in script. Its
//   instances carry it in their "_meta" field: entering the registry gives
//   the class its own copy of the inherited "_meta" field whose default is
//   the class, and releasing the meta resets that default first (the
//   behaviour of the engine's dynamic metas).
// - kwDotNetTypeSpecMetaObject: one instantiation of a generic type,
//   shared by every library that names it; `_owners` lists those libraries
//   (not counted). The first library registers it and builds its tables;
//   it leaves the registry when its last owner is unloaded.
// - kwDotNetDynamicMetaEnum: an enum defined only in script (the engine
//   enum's `_flags`, `_names` and `_values`).
//
// kwDotNetMetaInterface is the singleton of the type system: its class
// registration (a hook of kwDotNetMetaObject's) makes the two process-wide
// tables, type name to meta and native meta to binding meta, and its
// shut-down callback drops them. Every runtime holds the instance in
// `_methodLookup`.

namespace DotNet {

class kwDotNetDynamicMetaObject : public kwDotNetMetaObject {
  KW_CLASS(kwDotNetDynamicMetaObject, kwDotNetMetaObject, KW_NO_FIELDS)
  kwDotNetDynamicMetaObject() = default;
  void userRelease() override;
  void addToRegistry() override;
  // Leaves the registry and its parent's children. Only the fields the
  // class owns are torn down (its own and its "_meta" copy): the inherited
  // ones are the parent's, which stays registered.
  void removeFromRegistry() override;

  // The class has its own "_meta" field (it entered the registry): only
  // then does its release reset that field's default. A class that never
  // registered (a refused load) still shares its parent's field.
  bool _ownsMetaField = false;  // not registered

  // The library whose load made the class (not counted, not registered):
  // only that library lays it out, registers it and withdraws it; a later
  // library that names it (a native-flagged record of the same name) only
  // uses it.
  DotNetLibrary* _library = nullptr;
};

#define KW_FIELDS_kwDotNetTypeSpecMetaObject(F)                                                     \
  F(_owners, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::NonRefCountedDotNetLibraryList>(), \
    ::Core::kwConstruct())

class kwDotNetTypeSpecMetaObject : public kwDotNetDynamicMetaObject {
  KW_CLASS(kwDotNetTypeSpecMetaObject, kwDotNetDynamicMetaObject, KW_FIELDS_kwDotNetTypeSpecMetaObject)
  kwDotNetTypeSpecMetaObject() = default;

  int getOwnerCount() const { return _owners != nullptr ? _owners->getCount() : 0; }

  NonRefCountedDotNetLibraryList* _owners = nullptr;  // counted list; the libraries are not counted
};

class kwDotNetDynamicMetaEnum : public Core::kwMetaEnum {
  KW_CLASS(kwDotNetDynamicMetaEnum, Core::kwMetaEnum, KW_NO_FIELDS)
  kwDotNetDynamicMetaEnum() = default;

  DotNetLibrary* _library = nullptr;  // the library that made the enum (as for classes)
};

class kwDotNetMetaInterface : public Core::kwTSingleton<kwDotNetMetaInterface> {
  KW_CLASS_VIA(kwDotNetMetaInterface, Core::kwSingleton, Core::kwTSingleton<kwDotNetMetaInterface>, KW_NO_FIELDS)
  kwDotNetMetaInterface() = default;
};

}  // namespace DotNet
