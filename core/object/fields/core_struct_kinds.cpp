#include "core/object/fields/core_struct_kinds.h"

#include <cstddef>

#include "core/io/kwx/kwx_file.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/name.h"
#include "core/runtime/threads/spin_lock.h"

namespace Core {

KW_REGISTER_CLASS(kwNameMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwSpinLockMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwKWXUnresolvedEntryMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(ExternalDirectoryInfoMetaField, KW_NO_FIELDS)

int kwNameMetaField::getTypeSize() const { return static_cast<int>(sizeof(kwName)); }

void kwNameMetaField::userInstantiate(bool fromFile) {
  kwCompoundMetaField::userInstantiate(fromFile);
  addMember(kwStringMetaField::getClassMetaSafe(), "_string", offsetof(kwName, _string));
  addMember(kwUnsignedIntMetaField::getClassMetaSafe(), "_hash", offsetof(kwName, _hash));
}

int kwSpinLockMetaField::getTypeSize() const { return static_cast<int>(sizeof(kwSpinLock)); }

void kwSpinLockMetaField::userInstantiate(bool fromFile) {
  kwCompoundMetaField::userInstantiate(fromFile);
  // The lock word is read and written as a plain int (its atomic has the
  // int's size and layout).
  static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t));
  addMember(kwIntMetaField::getClassMetaSafe(), "_value", offsetof(kwSpinLock, _value));
}

int kwKWXUnresolvedEntryMetaField::getTypeSize() const { return static_cast<int>(sizeof(kwKWXUnresolvedEntry)); }

void kwKWXUnresolvedEntryMetaField::userInstantiate(bool fromFile) {
  kwCompoundMetaField::userInstantiate(fromFile);
  // The record as the text reader keeps it: its owner, field, value slot and
  // element index, then the texts it points at (not owned: they live in the
  // document being read) and its flag word.
  addMember(kwRawRefMetaField::getClassMetaSafe(), "_object", offsetof(kwKWXUnresolvedEntry, _object));
  addMember(kwRawRefMetaField::getClassMetaSafe(), "_field", offsetof(kwKWXUnresolvedEntry, _field));
  addMember(kwIntMetaField::getClassMetaSafe(), "_index", offsetof(kwKWXUnresolvedEntry, _index));
  addMember(kwRawRefMetaField::getClassMetaSafe(), "_key", offsetof(kwKWXUnresolvedEntry, _key));
  addMember(kwRawRefMetaField::getClassMetaSafe(), "_value", offsetof(kwKWXUnresolvedEntry, _value));
  addMember(kwRawRefMetaField::getClassMetaSafe(), "_namespace", offsetof(kwKWXUnresolvedEntry, _namespace));
  addMember(kwRawRefMetaField::getClassMetaSafe(), "_reference", offsetof(kwKWXUnresolvedEntry, _reference));
  addMember(kwUnsignedIntMetaField::getClassMetaSafe(), "_flags", offsetof(kwKWXUnresolvedEntry, _flags));
}

int ExternalDirectoryInfoMetaField::getTypeSize() const { return static_cast<int>(sizeof(ExternalDirectoryInfo)); }

void ExternalDirectoryInfoMetaField::userInstantiate(bool fromFile) {
  kwCompoundMetaField::userInstantiate(fromFile);
  addMember(kwStringMetaField::getClassMetaSafe(), "_name", offsetof(ExternalDirectoryInfo, _name));
  addMember(kwStringMetaField::getClassMetaSafe(), "_path", offsetof(ExternalDirectoryInfo, _path));
}

}  // namespace Core
