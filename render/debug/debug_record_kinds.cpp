/*
 * Expands the record table into one `userInstantiate` and one class registration per debug record
 * kind. Each `userInstantiate` runs the compound base first, stops if there is no field list, then
 * reserves room and adds the members. A struct member left out of the table gets no entry in its
 * kind.
 */
#include "render/debug/debug_record_kinds.h"

#include <cstddef>

#include "core/object/containers/typed_object_lists.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/meta/math_meta_fields.h"

namespace Render {

namespace {

// Summed after a leading 0: kwDebugGeometryParams gives 0 +1 +1, a capacity of 2.
#define KW_DEBUG_COUNT_MEMBER(member, kind) +1
// Expands only where `field` and `Record` are in scope; `offsetof` follows the struct's real
// layout, padding included.
#define KW_DEBUG_ADD_MEMBER(member, kind) \
  field->addMember(kind::getClassMetaSafe(), #member, static_cast<int>(offsetof(Record, member)));

}  // namespace

// Each kind's member list: room for every member first, then the members
// in table order at their offsets in the record.
#define KW_DEBUG_RECORD_MEMBERS(R)                                                          \
  void R##MetaField::userInstantiate(bool fromFile) {                                       \
    Core::kwCompoundMetaField::userInstantiate(fromFile);                                   \
    if (_fieldList == nullptr) return;                                                      \
    _fieldList->setCapacity(0 KW_DEBUG_MEMBERS_##R(KW_DEBUG_COUNT_MEMBER), _fieldList->getElementSize());              \
    using Record = R;                                                                       \
    [[maybe_unused]] R##MetaField* field = this;                                            \
    KW_DEBUG_MEMBERS_##R(KW_DEBUG_ADD_MEMBER)                                               \
  }                                                                                         \
  KW_REGISTER_CLASS(R##MetaField, KW_NO_FIELDS)
KW_DEBUG_RECORDS(KW_DEBUG_RECORD_MEMBERS)
#undef KW_DEBUG_RECORD_MEMBERS

}  // namespace Render
