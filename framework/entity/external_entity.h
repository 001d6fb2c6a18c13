#pragma once

#include "core/object/fields/handle_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "script/system/system_object.h"

class Entity;

// A script-visible reference to an entity together with a file name. The
// file name carries a FileDependencyAttribute and a LocalizeAttribute, both
// false: the data depends on no file by it and it is never translated.
#define KW_FIELDS_ExternalEntity(F)                                                          \
  F(_entity, Core::kwHandleMetaField, Core::kwRefersTo<Core::kwObject>())                      \
  F(_fileName, Core::kwStringMetaField,                                                        \
    Core::kwFieldAttribute<FileDependencyAttribute>{[](FileDependencyAttribute* a) { a->_value = false; }}, \
    Core::kwFieldAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})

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
