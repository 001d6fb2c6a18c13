#pragma once

#include "core/object/fields/handle_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "script/system/system_object.h"

class Entity;

// A script-visible reference to an entity together with a file name.
//
// First form: the file name carries no file-dependency and localize
// attributes yet (their classes come with the build data and localization
// parts); both would say "no".
#define KW_FIELDS_ExternalEntity(F)                                     \
  F(_entity, Core::kwHandleMetaField, Core::kwRefersTo<Core::kwObject>()) \
  F(_fileName, Core::kwStringMetaField)

class ExternalEntity : public DotNet::Object {
  KW_CLASS(ExternalEntity, DotNet::Object, KW_FIELDS_ExternalEntity)
 public:
  // The entity (counted), or null for a null or dead handle.
  Entity* getEntity();
  const Core::kwStringRef& getFileName() const { return _fileName; }
  // Every field of the source by its full-copy rule.
  void copy(ExternalEntity* source);

  Core::kwHandle _entity;
  Core::kwStringRef _fileName;
};
