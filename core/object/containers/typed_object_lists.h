#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/named_object.h"

// The typed object lists of the object model: each a kwObjectList of one
// element class, registered with that class right after it.
//
// The list of meta objects (kwTObjectList<kwMetaObject>) is not declared
// here: its registered name is taken by the writers' plain class list in
// meta_object.h until that one is renamed.

namespace Core {

KW_TYPED_OBJECT_LIST(kwShortListList, kwShortList)
KW_TYPED_OBJECT_LIST(kwRawRefListList, kwRawRefList)
KW_TYPED_OBJECT_LIST(kwBaseMetaList, kwBaseMeta)
KW_TYPED_OBJECT_LIST(kwMetaFieldList, kwMetaField)

class kwNamedObjectList : public kwTObjectList<kwNamedObject> {
  KW_CLASS_VIA(kwNamedObjectList, kwObjectList, kwTObjectList<kwNamedObject>, KW_NO_FIELDS)
  explicit kwNamedObjectList(kwMemoryPool* pool = nullptr) : kwTObjectList<kwNamedObject>(pool) {}
  // The first object whose `_name` is the same interned string as the text
  // or compares equal to it; null when none.
  kwNamedObject* findByName(const char* text) const;
};

}  // namespace Core
