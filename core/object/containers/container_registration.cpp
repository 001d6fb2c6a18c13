#include <cstring>

#include "core/object/containers/container.h"
#include "core/object/containers/data_list.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/containers/typed_object_lists.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/context.h"
#include "core/object/meta/dynamic_object.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

// Registration of the containers and of the small object-model bases, in
// one place.
//
// A typed list replaces the inherited "_data" field: a new memory-reference
// field with the inherited one's name, offset and properties, whose element
// kind is the list's own (the generic field of that kind), destructed with
// the list, counted unless the list holds uncounted pointers. The parent's
// field is left as it was.

namespace Core {

namespace {

template <class X, class E, bool kCounted = true>
void overrideListElements(kwMetaObject* meta) {
  kwReplaceElementField(meta, "_data", E::getGenericMetaFieldSafe(), kCounted, &X::_dataMetaField);
}

// The class of run-time classes' objects is never instantiated itself.
void markDynamicObjectAbstract() { kwDynamicObject::_classMeta->_properties |= kwMetaAbstract; }

}  // namespace

KW_REGISTER_CLASS(kwContainer, KW_NO_FIELDS, kwAbstract{})
KW_REGISTER_CLASS(kwDataList, KW_FIELDS_kwDataList)

#define KW_REGISTER_TYPED_LIST(Name, Kind) \
  KW_REGISTER_CLASS(Name, KW_NO_FIELDS, kwClassStep{&overrideListElements<Name, Kind>})
KW_REGISTER_TYPED_LIST(kwBoolList, kwBoolMetaField)
KW_REGISTER_TYPED_LIST(kwCharList, kwCharMetaField)
KW_REGISTER_TYPED_LIST(kwUnsignedCharList, kwUnsignedCharMetaField)
KW_REGISTER_TYPED_LIST(kwShortList, kwShortMetaField)
KW_REGISTER_TYPED_LIST(kwUnsignedShortList, kwUnsignedShortMetaField)
KW_REGISTER_TYPED_LIST(kwIntList, kwIntMetaField)
KW_REGISTER_TYPED_LIST(kwUnsignedIntList, kwUnsignedIntMetaField)
KW_REGISTER_TYPED_LIST(kwFloatList, kwFloatMetaField)
KW_REGISTER_CLASS(kwRawRefList, KW_NO_FIELDS, kwClassStep{&overrideListElements<kwRawRefList, kwRawRefMetaField, false>})
KW_REGISTER_TYPED_LIST(kwMemoryList, kwMemoryRefMetaField)
KW_REGISTER_TYPED_LIST(kwStringRefList, kwStringMetaField)
KW_REGISTER_TYPED_LIST(kwObjectList, kwObjectRefMetaField)
KW_REGISTER_CLASS(kwNonRefCountedObjectList, KW_NO_FIELDS,
                  kwClassStep{&overrideListElements<kwNonRefCountedObjectList, kwObjectRefMetaField, false>})
#undef KW_REGISTER_TYPED_LIST

KW_REGISTER_CLASS(kwShortListList, KW_NO_FIELDS, kwHolds<kwShortList>{})
KW_REGISTER_CLASS(kwRawRefListList, KW_NO_FIELDS, kwHolds<kwRawRefList>{})
KW_REGISTER_CLASS(kwBaseMetaList, KW_NO_FIELDS, kwHolds<kwBaseMeta>{})
KW_REGISTER_CLASS(kwMetaObjectList, KW_NO_FIELDS, kwHolds<kwMetaObject>{})
KW_REGISTER_CLASS(kwMetaFieldList, KW_NO_FIELDS, kwHolds<kwMetaField>{})
KW_REGISTER_CLASS(kwNamedObjectList, KW_NO_FIELDS, kwHolds<kwNamedObject>{})

KW_REGISTER_CLASS(kwNamedObject, KW_FIELDS_kwNamedObject)
KW_REGISTER_CLASS(kwContext, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwDynamicObject, KW_FIELDS_kwDynamicObject, kwMetaMeta<kwDynamicMetaObject>{},
                  kwPostRegistration{&markDynamicObjectAbstract})

int kwMetaObjectList::indexOfWithAncestors(kwMetaObject* meta) {
  if (meta == nullptr) return -1;
  const int found = find(meta);
  if (found >= 0) return found;
  const int at = _count;
  if (insert(at, meta) != 0) return -1;
  for (kwMetaObject* ancestor = meta->_parent; ancestor != nullptr && find(ancestor) < 0; ancestor = ancestor->_parent) {
    if (insert(at, ancestor) != 0) break;
  }
  return find(meta);
}

kwNamedObject* kwNamedObjectList::findByName(const char* text) const {
  if (text == nullptr) return nullptr;
  for (int i = 0; i < _count; ++i) {
    kwNamedObject* object = getAt(i);
    if (object == nullptr) continue;
    const char* name = object->_name.c_str();
    if (name == text || (name != nullptr && std::strcmp(name, text) == 0)) return object;
  }
  return nullptr;
}

}  // namespace Core
