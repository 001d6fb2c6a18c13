#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "script/system/system_object.h"

// Entity tags: one shared object per tag text of the project, kept by the
// project's tag manager; entities refer to these objects and sub-levels
// index their entities by them. Texts compare with case. The class carries
// a LocalizeAttribute of false: tag texts are never translated.

#define KW_FIELDS_EntityTag(F) F(_stringVal, Core::kwStringMetaField)

class EntityTag : public DotNet::Object {
  KW_CLASS(EntityTag, DotNet::Object, KW_FIELDS_EntityTag)
 public:
  Core::kwStringRef _stringVal;
};

class EntityTagList : public Core::kwTObjectList<EntityTag> {
  KW_CLASS_VIA(EntityTagList, Core::kwObjectList, Core::kwTObjectList<EntityTag>, KW_NO_FIELDS)
  explicit EntityTagList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<EntityTag>(pool) {}
};

#define KW_FIELDS_EntityTagManager(F)                                                                          \
  F(_tagList, Core::kwObjectRefMetaField, Core::kwRefersTo<EntityTagList>(), Core::kwConstruct(), Core::kwReconstruct(), \
    Core::kwDestruct())

class EntityTagManager : public DotNet::Object {
  KW_CLASS(EntityTagManager, DotNet::Object, KW_FIELDS_EntityTagManager)
 public:
  // The first tag whose text is the same interned string; null for none.
  EntityTag* getTagByString(const Core::kwStringRef& text) const;
  // The tag with the text, created (and listed) when there is none.
  // Counted.
  EntityTag* createTag(const Core::kwStringRef& text);

  EntityTagList* _tagList = nullptr;  // counted
};
