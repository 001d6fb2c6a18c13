/*
 * Builds and frees a library's table for direct field access, indexed like its field references.
 * prepareFieldAccess drops the old table, then has describeFieldAccess turn each field's kind into
 * a type word, offset, width and extension. The table pointer and its count on the library change
 * together, so a null table goes with a count of 0.
 */
#include "script/vm/field_access.h"

#include <new>

#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "script/vm/field_type.h"
#include "script/vm/library.h"
#include "script/vm/script_memory.h"
#include "script/vm/value_types.h"

namespace DotNet {

DotNetFieldAccess describeFieldAccess(Core::kwMetaField* field) {
  DotNetFieldAccess access;
  access.field = field;
  if (field == nullptr) return access;
  // Results stay in locals until the kind and index checks pass, so an early return hands back a
  // general entry with only its field set.
  uint32_t element = 0;
  uint8_t width = DotNetFieldAccess::kGeneral;
  uint8_t extension = DotNetFieldAccess::kZero;
  // The kinds as DotNetData::readField and writeField treat them.
  switch (DotNetFieldType::getKind(field)) {
    case DotNetFieldType::kInt:
    case DotNetFieldType::kEnum:
      element = kElementTypeI4;
      width = DotNetFieldAccess::kWord;
      break;
    case DotNetFieldType::kUInt:
      element = kElementTypeU4;
      width = DotNetFieldAccess::kWord;
      break;
    case DotNetFieldType::kFloat:
      element = kElementTypeR4;
      width = DotNetFieldAccess::kWord;
      break;
    case DotNetFieldType::kShort:
      element = kElementTypeI4;
      width = DotNetFieldAccess::kHalf;
      extension = DotNetFieldAccess::kSign;
      break;
    case DotNetFieldType::kUShort:
      element = kElementTypeI4;
      width = DotNetFieldAccess::kHalf;
      break;
    // Narrow integers all read as I4 and differ only in extension: a stored byte 0xFF reads as -1
    // here but as 255 for kByte.
    case DotNetFieldType::kSByte:
      element = kElementTypeI4;
      width = DotNetFieldAccess::kByte;
      extension = DotNetFieldAccess::kSign;
      break;
    case DotNetFieldType::kByte:
      element = kElementTypeI4;
      width = DotNetFieldAccess::kByte;
      break;
    case DotNetFieldType::kBool:
      element = kElementTypeBoolean;
      width = DotNetFieldAccess::kByte;
      extension = DotNetFieldAccess::kBool;
      break;
    default:
      return access;
  }
  // A field the engine knows no place for stays general.
  if (field->_internalIndex < 0) return access;
  access.typeWord = element | kIsSimple;
  access.offset = field->_offset;
  access.width = width;
  access.extension = extension;
  return access;
}

void prepareFieldAccess(DotNetLibrary* library) {
  // Dropped before the count check, so a library with no field references ends without a table
  // instead of keeping an old one.
  dropFieldAccess(library);
  const Core::kwMetaFieldList* fields = library->_fields;
  const int count = fields != nullptr ? fields->getCount() : 0;
  if (count <= 0) return;
  auto* table = static_cast<DotNetFieldAccess*>(allocateScriptBlock(static_cast<size_t>(count) * sizeof(DotNetFieldAccess)));
  if (table == nullptr) return;  // every access takes the general path
  // The block is raw memory, hence construction in place. Null fields still get a general entry,
  // which keeps the indexes matching.
  for (int i = 0; i < count; ++i) ::new (table + i) DotNetFieldAccess(describeFieldAccess(fields->getAt(i)));
  library->_fieldAccess = table;
  library->_fieldAccessCount = count;
}

void dropFieldAccess(DotNetLibrary* library) {
  if (library->_fieldAccess != nullptr) freeScriptBlock(library->_fieldAccess);
  library->_fieldAccess = nullptr;
  library->_fieldAccessCount = 0;
}

}  // namespace DotNet
