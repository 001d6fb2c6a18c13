#pragma once

#include "core/object/fields/compound_kind.h"
#include "core/runtime/text/string_ref.h"

// The compound kinds of Core's own structs: each describes its struct member
// by member (the compound kind does the rest) and gives only the struct's
// size and its member list.
//
//   kwNameMetaField               kwName: _string (counted string), _hash
//   kwSpinLockMetaField           kwSpinLock: _value (int)
//   kwKWXUnresolvedEntryMetaField kwKWXUnresolvedEntry, the text reader's
//                                 record of a reference still to resolve
//   ExternalDirectoryInfoMetaField ExternalDirectoryInfo: _name, _path
//
// Text forms follow the compound rule: a name prints as '{ 4:Tree 123 }'
// (its text with its length, then its hash).

namespace Core {

// One external directory named by a binary object file: its name and path.
// Declared at namespace level beside its field kind: the object-directory
// classes that hold it live in the storage library above this one, which
// this kind may not include.
struct ExternalDirectoryInfo {
  kwStringRef _name;
  kwStringRef _path;
};

class kwNameMetaField : public kwCompoundMetaField {
  KW_FIELD_KIND(kwNameMetaField, kwCompoundMetaField, KW_NO_FIELDS)
  kwNameMetaField() = default;
  int getTypeSize() const override;
  void userInstantiate(bool fromFile) override;
};

class kwSpinLockMetaField : public kwCompoundMetaField {
  KW_FIELD_KIND(kwSpinLockMetaField, kwCompoundMetaField, KW_NO_FIELDS)
  kwSpinLockMetaField() = default;
  int getTypeSize() const override;
  void userInstantiate(bool fromFile) override;
};

class kwKWXUnresolvedEntryMetaField : public kwCompoundMetaField {
  KW_FIELD_KIND(kwKWXUnresolvedEntryMetaField, kwCompoundMetaField, KW_NO_FIELDS)
  kwKWXUnresolvedEntryMetaField() = default;
  int getTypeSize() const override;
  void userInstantiate(bool fromFile) override;
};

class ExternalDirectoryInfoMetaField : public kwCompoundMetaField {
  KW_FIELD_KIND(ExternalDirectoryInfoMetaField, kwCompoundMetaField, KW_NO_FIELDS)
  ExternalDirectoryInfoMetaField() = default;
  int getTypeSize() const override;
  void userInstantiate(bool fromFile) override;
};

}  // namespace Core
