/*
 * Sorts a field into the form its element takes in a KWX document, and decides whether the field
 * is stored at all. The form comes from dynamic_cast tests on the field's kind, so their order
 * matters. The reader checks for skipping first and switches on the form afterwards. Nothing here
 * keeps state.
 */
#include "core/io/kwx_files/kwx_fields.h"

#include <cstring>

#include "core/object/containers/data_list.h"
#include "core/object/containers/hash_table.h"
#include "core/object/fields/bit_field_kind.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/memory_handle_kind.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"

namespace Core {

// Null means either that the field is no block or vector, or that its element kind is unset;
// kwKWXFormOf takes an unset kind of a block as bytes.
kwMetaField* kwKWXElementKind(kwMetaField* field) {
  if (auto* memory = dynamic_cast<kwMemoryRefMetaField*>(field)) return memory->_memType;
  if (auto* vector = dynamic_cast<kwVectorMetaField*>(field)) return vector->_memType;
  return nullptr;
}

bool kwKWXIsReferenceKind(kwMetaField* kind) {
  return dynamic_cast<kwObjectRefMetaField*>(kind) != nullptr;
}

bool kwKWXIsHandleKind(kwMetaField* kind) { return dynamic_cast<kwHandleMetaField*>(kind) != nullptr; }

kwKWXFieldForm kwKWXFormOf(kwMetaField* field) {
  if (dynamic_cast<kwStringMetaField*>(field) != nullptr) return kwKWXFieldForm::kString;
  if (dynamic_cast<kwObjectRefMetaField*>(field) != nullptr) return kwKWXFieldForm::kReference;
  if (dynamic_cast<kwMemoryRefMetaField*>(field) != nullptr) {
    kwMetaField* kind = kwKWXElementKind(field);
    // A block of unsigned char becomes kBinary, which the reader sets aside until a "binary"
    // element brings the bytes; other element kinds become kBlock, whose items sit inside the
    // "var".
    const bool bytes = kind == nullptr || dynamic_cast<kwUnsignedCharMetaField*>(kind) != nullptr ||
                       dynamic_cast<kwCharMetaField*>(kind) != nullptr;
    return bytes ? kwKWXFieldForm::kBinary : kwKWXFieldForm::kBlock;
  }
  if (dynamic_cast<kwVectorMetaField*>(field) != nullptr) return kwKWXFieldForm::kVector;
  if (dynamic_cast<kwMemoryRefHandleMetaField*>(field) != nullptr) return kwKWXFieldForm::kMemoryHandle;
  if (kwKWXIsHandleKind(field)) return kwKWXFieldForm::kHandle;
  // Must stay below the tests above: the reader casts block and vector fields to kwRefMetaField
  // too, so an earlier test would leave them unread.
  if (dynamic_cast<kwRefMetaField*>(field) != nullptr) return kwKWXFieldForm::kNone;  // raw pointers
  return kwKWXFieldForm::kValue;
}

bool kwKWXIsSkipped(kwObject* object, kwMetaField* field) {
  if (field == nullptr || !field->isPersistent() || field->getStatic()) return true;
  const char* name = field->_fieldName.c_str();
  if (name == nullptr) return true;
  // The reader lets a container read its contents before its vars, so a stored count or pointer
  // let through here could overwrite them.
  if (object->isOfType(kwDataList::getClassMetaSafe())) {
    for (const char* skipped : {"_count", "_capacity", "_data"}) {
      if (std::strcmp(name, skipped) == 0) return true;
    }
  }
  if (object->isOfType(kwHashTable::getClassMetaSafe())) {
    for (const char* skipped : {"_values", "_keys", "_hashItemCount", "_autoRehash", "_loadFactor"}) {
      if (std::strcmp(name, skipped) == 0) return true;
    }
  }
  if (dynamic_cast<kwUnsignedIntMetaField*>(field) != nullptr) {
    kwMetaObject* meta = object->getMeta();
    for (int i = 0; meta != nullptr && i < meta->getMetaFieldCount(); ++i) {
      kwMetaField* other = meta->getMetaField(i);
      // With a bit field and an unsigned int both at offset 16, the unsigned int is skipped and
      // the bit field carries the value.
      if (other != field && other->_offset == field->_offset && dynamic_cast<kwBitFieldMetaField*>(other) != nullptr) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace Core
