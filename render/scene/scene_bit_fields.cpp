/*
 * Turns a table of rows into reflected bit fields that share one integer field of a class. Each
 * row's field gets its place, its default and a value field that decides how it reads, and the
 * storage field ends with the rows' defaults packed together. Storage and rows are looked up by
 * name, so the class's fields must be declared before this runs.
 */
#include "render/scene/scene_bit_fields.h"

#include "core/object/fields/value_kinds.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"

namespace Sg {

void kwBindSceneBitFields(Core::kwMetaObject* meta, const char* storageName, const kwSceneBitField* rows, int count) {
  Core::kwMetaField* storage = meta->getMetaFieldByName(storageName);
  if (storage == nullptr) {
    Core::kwReportError("Scene graph: %s has no field %s for its bit fields", meta->getName().c_str(), storageName);
    return;
  }
  // Two bytes mean the 16-bit kind; other sizes are handled as 32 bits, here and in the casts at
  // the end.
  const bool narrow = storage->_size == 2;
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(Core::kwPoolIdMetaData);
  for (int i = 0; i < count; ++i) {
    const kwSceneBitField& row = rows[i];
    auto* field = dynamic_cast<Core::kwBitFieldMetaField*>(meta->getMetaFieldByName(row.name));
    if (field == nullptr) continue;
    field->_shift = row.shift;
    field->_bits = row.bits;
    field->bindStorage(storage);
    Core::kwMetaField* assignment = nullptr;
    // A getter wins over the width: a one-bit row with an enum reads as the enum, not as a bool.
    if (row.enumGetter != nullptr) {
      auto* e = Core::kwEnumMetaField::instantiateFromPool(pool);
      if (e != nullptr) e->_getMetaEnumFunction = row.enumGetter;
      assignment = e;
    } else if (row.bits == 1) {
      assignment = Core::kwBoolMetaField::instantiateFromPool(pool);
    } else if (narrow) {
      assignment = Core::kwUnsignedShortMetaField::instantiateFromPool(pool);
    } else {
      assignment = Core::kwUnsignedIntMetaField::instantiateFromPool(pool);
    }
    if (assignment != nullptr) {
      field->setAssignmentMetaField(assignment);
      Core::kwObjectRelease(assignment);
    }
    field->setDefault(row.initial);
    if (row.onChange != nullptr) field->setInvFunction(row.onChange);
  }
  // Rows with shift 0, initial 1 and shift 4, initial 3 give 1 | (3 << 4) = 49.
  const unsigned defaults = kwSceneBitFieldDefaults(rows, count);
  if (narrow) {
    static_cast<Core::kwUnsignedShortMetaField*>(storage)->setDefault(static_cast<unsigned short>(defaults));
  } else {
    static_cast<Core::kwUnsignedIntMetaField*>(storage)->setDefault(defaults);
  }
}

}  // namespace Sg
