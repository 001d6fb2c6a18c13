/*
 * Registers four list classes, each with its own "_data" field: the registration names a record
 * type, and a field step instantiated for that type builds the matching element kind and attaches
 * it.
 */
#include "core/object/containers/pair_lists.h"

#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

namespace Core {

namespace {

// The element kind of a pair list's "_data": a struct field of the record's
// size and alignment, made for that field alone (the field holds the
// counted reference).
template <class T>
void structElements(kwMemoryRefMetaField* field) {
  kwStructMetaField* element = kwStructMetaField::instantiateFromPool(kwGetMemoryPool(kwPoolIdMetaData));
  // Without an element the field is left as it was, and registration carries on.
  if (element == nullptr) return;
  // The size is kept in 16 bits, so a record must stay below 65536 bytes.
  element->_typeSize = static_cast<uint16_t>(sizeof(T));
  element->setTypeAlignment(static_cast<int>(alignof(T)));
  element->updateTypeInfo();
  field->setElementKind(element);
  // Adjusts only the counts; the pointer itself is stored by the next statement.
  kwObjectReplaceRef(field->_memTypeRef, element);
  field->_memTypeRef = element;
  // Gives up the creation reference, leaving the one taken for _memTypeRef.
  element->release();
}

template <class T>
constexpr auto kPairData = kwReplaceField<kwMemoryRefMetaField>("_data", kwFieldStep<kwMemoryRefMetaField>{&structElements<T>},
                                                                 kwDestruct());

}  // namespace

// The record named here must match the one in the class's KW_TYPED_DATA_LIST line, since the
// reflected element size comes from it.
KW_REGISTER_CLASS(kwMetaFunctionPairList, KW_NO_FIELDS,
                  kPairData<kwMetaObject::kwMetaFunctionPair>.into(&kwMetaFunctionPairList::_dataMetaField))
KW_REGISTER_CLASS(kwMetaObjectPoolNamePairList, KW_NO_FIELDS,
                  kPairData<kwMetaObject::kwPoolNamePair>.into(&kwMetaObjectPoolNamePairList::_dataMetaField))
KW_REGISTER_CLASS(kwInvFuncPairList, KW_NO_FIELDS, kPairData<kwMetaField::kwInvFuncPair>.into(&kwInvFuncPairList::_dataMetaField))
KW_REGISTER_CLASS(kwPoolNamePairList, KW_NO_FIELDS, kPairData<kwMetaField::kwPoolNamePair>.into(&kwPoolNamePairList::_dataMetaField))

}  // namespace Core
