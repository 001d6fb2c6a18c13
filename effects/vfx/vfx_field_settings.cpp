/*
 * Links bit fields to their storage when a class is registered, and repairs loaded objects using
 * those links. kwVfxBindBitFields sets each bit field's shift, width, storage and value kind, then
 * builds the storage defaults from the same rows. kwVfxCheckLoadedFields relies on that binding to
 * tell which bit fields hold enums and which bits of a storage field are in use.
 */
#include "effects/vfx/vfx_field_settings.h"

#include <cstdint>
#include <cstring>

#include "core/object/meta/meta_enum.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"

namespace Vfx {

namespace {

// Gives the storage field the default holding its bits.
void setStorageDefault(Core::kwMetaField* storage, unsigned value) {
  // The default setter depends on the concrete integer kind, hence the casts. A storage field of
  // another kind keeps the default it had.
  if (auto* u8 = dynamic_cast<Core::kwUnsignedCharMetaField*>(storage)) {
    u8->setDefault(static_cast<unsigned char>(value));
  } else if (auto* i8 = dynamic_cast<Core::kwCharMetaField*>(storage)) {
    i8->setDefault(static_cast<int>(value & 0xFFu));
  } else if (auto* u16 = dynamic_cast<Core::kwUnsignedShortMetaField*>(storage)) {
    u16->setDefault(static_cast<unsigned short>(value));
  } else if (auto* u32 = dynamic_cast<Core::kwUnsignedIntMetaField*>(storage)) {
    u32->setDefault(value);
  }
}

}  // namespace

void kwVfxBindBitFields(Core::kwMetaObject* meta, const kwVfxBitRow* rows, size_t count) {
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(Core::kwPoolIdMetaData);
  for (size_t i = 0; i < count; ++i) {
    const kwVfxBitRow& row = rows[i];
    Core::kwMetaField* storage = meta->getMetaFieldByName(row.storage);
    auto* field = dynamic_cast<Core::kwBitFieldMetaField*>(meta->getMetaFieldByName(row.name));
    if (storage == nullptr || field == nullptr) {
      Core::kwReportError("Vfx: %s has no bit field %s over %s", meta->getName().c_str(), row.name, row.storage);
      continue;
    }
    field->_shift = row.shift;
    field->_bits = row.bits;
    field->bindStorage(storage);
    Core::kwMetaField* assignment = nullptr;
    // The value kind decides more than how the field reads: kwVfxCheckLoadedFields validates a bit
    // field only if its kind is an enum field. The getter is stored here, not called.
    if (row.enumGetter != nullptr) {
      auto* e = Core::kwEnumMetaField::instantiateFromPool(pool);
      if (e != nullptr) e->_getMetaEnumFunction = row.enumGetter;
      assignment = e;
    } else if (row.bits == 1) {
      assignment = Core::kwBoolMetaField::instantiateFromPool(pool);
    } else {
      assignment = Core::kwIntMetaField::instantiateFromPool(pool);
    }
    if (assignment != nullptr) {
      field->setAssignmentMetaField(assignment);
      Core::kwObjectRelease(assignment);
    }
    field->setDefault(row.initial);
  }
  // Every storage field named by the rows gets the default of all its bits.
  for (size_t i = 0; i < count; ++i) {
    // Only the first row naming a storage field goes on, so each storage is handled once with the
    // defaults of all its rows combined. For kwVfxPrimitiveData the sixteen layer rows give
    // 0xFFFF, and _primitiveFlags gets 1 << 0 | 0 << 1 = 1, equal to the member initializers.
    bool first = true;
    for (size_t j = 0; j < i; ++j) {
      if (std::strcmp(rows[j].storage, rows[i].storage) == 0) first = false;
    }
    if (!first) continue;
    unsigned value = 0;
    for (size_t j = i; j < count; ++j) {
      if (std::strcmp(rows[j].storage, rows[i].storage) == 0) value |= rows[j].initial << rows[j].shift;
    }
    if (Core::kwMetaField* storage = meta->getMetaFieldByName(rows[i].storage)) setStorageDefault(storage, value);
  }
}

void kwVfxCheckLoadedFields(Core::kwObject* object) {
  Core::kwMetaObject* meta = object != nullptr ? object->getMeta() : nullptr;
  if (meta == nullptr) return;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    Core::kwMetaField* field = meta->getMetaField(i);
    Core::kwMetaEnum* values = nullptr;
    int value = 0;
    if (auto* bits = dynamic_cast<Core::kwBitFieldMetaField*>(field)) {
      auto* e = dynamic_cast<Core::kwEnumMetaField*>(bits->_assignmentMetaField);
      if (e == nullptr || bits->_storageMetaField == nullptr) continue;
      values = e->getMetaEnum();
      value = bits->getValue(object);
    } else if (auto* e = dynamic_cast<Core::kwEnumMetaField*>(field)) {
      // The copy below reads exactly one 32-bit value from the object, so arrays, static fields
      // and enums of other sizes are passed over.
      if (e->getArrayCount() != 1 || e->getStatic() || e->_size != sizeof(int32_t)) continue;
      values = e->getMetaEnum();
      int32_t stored = 0;
      std::memcpy(&stored, e->valueIn(object), sizeof stored);
      value = stored;
    } else {
      continue;
    }
    // A bit field can be wider than its enum needs: _uMirror has two bits and can hold 3, but
    // AnimatedFrameMirror ends at 2, so a stored 3 is reported and reset to kMirrorNone.
    if (values == nullptr || values->getIndexForValue(value) >= 0) continue;
    KW_REPORT_BREAK(Core::kwReportError("Vfx: %s %s holds %d, which is no %s; the default is used.",
                                        meta->getName().c_str(), field->_fieldName.c_str(), value,
                                        values->_name.c_str()));
    field->resetField(object);
  }
  // Stray bits: those of each storage field that no bit field covers.
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    Core::kwMetaField* storage = meta->getMetaField(i);
    uint64_t covered = 0;
    bool hasBits = false;
    for (int j = 0; j < meta->getMetaFieldCount(); ++j) {
      auto* bits = dynamic_cast<Core::kwBitFieldMetaField*>(meta->getMetaField(j));
      if (bits == nullptr || bits->_storageMetaField != storage) continue;
      hasBits = true;
      // The mask is shifted up to the field's place in the storage. For kwVfxAnimatedFrame the
      // union is 0x0FFF, so a stored 0xF001 has stray bits 0xF000 and is written back as 0x0001.
      covered |= bits->getMask() << bits->_shift;
    }
    const int width = storage->_size;
    // Fields that back no bit field must be skipped: their covered mask is 0, so every set bit
    // would count as stray and an ordinary value would be wiped.
    if (!hasBits || (width != 1 && width != 2 && width != 4)) continue;
    uint32_t stored = 0;
    std::memcpy(&stored, storage->valueIn(object), static_cast<size_t>(width));
    const uint32_t stray = stored & ~static_cast<uint32_t>(covered);
    if (stray == 0) continue;
    KW_REPORT_BREAK(Core::kwReportError("Vfx: %s %s holds bits 0x%x that carry no field; they are cleared.",
                                        meta->getName().c_str(), storage->_fieldName.c_str(), stray));
    stored &= static_cast<uint32_t>(covered);
    std::memcpy(storage->valueIn(object), &stored, static_cast<size_t>(width));
  }
}

}  // namespace Vfx
