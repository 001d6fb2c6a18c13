#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/named_object.h"

// The typed object lists of the object model: each a kwObjectList of one
// element class, registered with that class right after it.

namespace Core {

KW_TYPED_OBJECT_LIST(kwShortListList, kwShortList)
KW_TYPED_OBJECT_LIST(kwRawRefListList, kwRawRefList)
KW_TYPED_OBJECT_LIST(kwBaseMetaList, kwBaseMeta)
KW_TYPED_OBJECT_LIST(kwMetaFieldList, kwMetaField)

// The metas of a class list (object-file writers keep one per file): counted
// references, every class after its ancestors.
class kwMetaObjectList : public kwTObjectList<kwMetaObject> {
  KW_CLASS_VIA(kwMetaObjectList, kwObjectList, kwTObjectList<kwMetaObject>, KW_NO_FIELDS)
  explicit kwMetaObjectList(kwMemoryPool* pool = nullptr) : kwTObjectList<kwMetaObject>(pool) {}
  // The meta's index. A meta not in the list is appended, then each
  // ancestor not yet listed is inserted in front of it (walking the
  // parents, each at the same position), stopping at the first ancestor
  // already present. -1 for null or when the list cannot grow.
  int indexOfWithAncestors(kwMetaObject* meta);
};

class kwNamedObjectList : public kwTObjectList<kwNamedObject> {
  KW_CLASS_VIA(kwNamedObjectList, kwObjectList, kwTObjectList<kwNamedObject>, KW_NO_FIELDS)
  explicit kwNamedObjectList(kwMemoryPool* pool = nullptr) : kwTObjectList<kwNamedObject>(pool) {}
  // The first object whose `_name` is the same interned string as the text
  // or compares equal to it; null when none.
  kwNamedObject* findByName(const char* text) const;
};

}  // namespace Core
