#include "core/object/fields/bit_field_kind.h"

#include <cstring>

#include "core/object/registration/field_settings.h"

namespace Core {

KW_REGISTER_CLASS(kwBitFieldMetaField, KW_FIELDS_kwBitFieldMetaField)

namespace {

bool validWidth(int width) { return width == 1 || width == 2 || width == 4 || width == 8; }

uint64_t loadUnsigned(const void* p, int width) {
  uint64_t v = 0;
  std::memcpy(&v, p, static_cast<size_t>(width));  // little-endian host
  return v;
}

void storeUnsigned(void* p, int width, uint64_t v) { std::memcpy(p, &v, static_cast<size_t>(width)); }

}  // namespace

int kwBitFieldMetaField::getStorageWidth() const {
  return _storageMetaField != nullptr ? _storageMetaField->getTypeSize() : 0;
}

int kwBitFieldMetaField::getAssignmentWidth() const {
  return _assignmentMetaField != nullptr ? _assignmentMetaField->getTypeSize() : 0;
}

void kwBitFieldMetaField::getValue64(const void* storage, void* out) const {
  const int sw = getStorageWidth();
  const int aw = getAssignmentWidth();
  if (!validWidth(sw) || !validWidth(aw) || storage == nullptr) return;
  const uint64_t raw = loadUnsigned(storage, sw);
  // Shifts past the storage width give 0.
  const uint64_t shifted = _shift >= static_cast<uint32_t>(sw * 8) ? 0 : raw >> _shift;
  storeUnsigned(out, aw, shifted & getMask());
}

int kwBitFieldMetaField::getValue(const void* object) const {
  const int aw = getAssignmentWidth();
  if (object == nullptr || (aw != 1 && aw != 2 && aw != 4) || !validWidth(getStorageWidth())) return 0;
  uint64_t out = 0;
  getValue64(static_cast<const uint8_t*>(object) + _offset, &out);
  return static_cast<int>(static_cast<uint32_t>(out));
}

void kwBitFieldMetaField::setValue(void* storage, const void* value) const {
  const int sw = getStorageWidth();
  const int aw = getAssignmentWidth();
  if (!validWidth(sw) || !validWidth(aw) || storage == nullptr || value == nullptr) return;
  uint64_t v = loadUnsigned(value, aw);
  if (!(aw == 8 && sw == 8)) v &= 0xFFFFFFFFu;
  const uint64_t bits = static_cast<uint64_t>(sw) * 8;
  const uint64_t mask = _shift >= bits ? 0 : getMask() << _shift;
  const uint64_t placed = _shift >= bits ? 0 : (v & getMask()) << _shift;
  const uint64_t old = loadUnsigned(storage, sw);
  storeUnsigned(storage, sw, (old & ~mask) | (placed & mask));
}

void kwBitFieldMetaField::setValueFromInt(void* object, int value) const {
  const int sw = getStorageWidth();
  if (object == nullptr || (sw != 1 && sw != 2 && sw != 4)) return;
  const uint64_t bits = static_cast<uint64_t>(sw) * 8;
  const uint64_t v = static_cast<uint32_t>(value);
  const uint64_t mask = _shift >= bits ? 0 : getMask() << _shift;
  void* storage = static_cast<uint8_t*>(object) + _offset;
  const uint64_t old = loadUnsigned(storage, sw);
  storeUnsigned(storage, sw, (old & ~mask) | (((v & getMask()) << (_shift & 63)) & mask));
}

void kwBitFieldMetaField::constructField(kwObject* obj) {
  if (obj == nullptr) return;
  const uint64_t value = _hasDefault ? _defaultValue : 0;
  setValue(valueIn(obj), &value);
}

void kwBitFieldMetaField::setDefault(const void* value) {
  if (value == nullptr) {
    _hasDefault = false;
    _defaultValue = 0;
    return;
  }
  const int aw = getAssignmentWidth();
  _defaultValue = 0;
  if (validWidth(aw)) std::memcpy(&_defaultValue, value, static_cast<size_t>(aw));
  _hasDefault = true;
}

void kwBitFieldMetaField::setDefaultWide(unsigned int value) {
  // Given as an unsigned int; kept in the assignment width.
  uint64_t v = value;
  const int aw = getAssignmentWidth();
  if (aw > 0 && aw < 8) v &= (uint64_t{1} << (aw * 8)) - 1;
  _defaultValue = v;
  _hasDefault = true;
}

int kwBitFieldMetaField::parseValue(void* value, const char* text, kwDirectory*) {
  const int aw = getAssignmentWidth();
  if (!validWidth(aw) || _assignmentMetaField == nullptr) return 0;
  uint64_t temporary = 0;
  const int n = _assignmentMetaField->parseValue(&temporary, text, nullptr);
  setValue(value, &temporary);  // a text that does not parse clears the group
  return n;
}

void kwBitFieldMetaField::valueToString(kwStringRef& out, const void* value, kwDirectory*) {
  if (!validWidth(getAssignmentWidth()) || _assignmentMetaField == nullptr) {
    out = kwStringRef();
    return;
  }
  uint64_t temporary = 0;
  getValue64(value, &temporary);
  _assignmentMetaField->valueToString(out, &temporary, nullptr);
}

void kwBitFieldMetaField::setStorageMetaField(const void* storageSlot, const void* const slots[],
                                              kwMetaField* const fields[], unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    if (slots[i] == storageSlot) {
      bindStorage(fields[i]);
      return;
    }
  }
}

void kwBitFieldMetaField::setStorageMetaFieldByName(kwMetaField* const fields[], int count, const kwStringRef& name) {
  for (int i = 0; i < count; ++i) {
    if (fields[i] != nullptr && fields[i]->_fieldName == name) {
      bindStorage(fields[i]);
      return;
    }
  }
}

void kwBitFieldMetaField::bindStorage(kwMetaField* storage) {
  _storageMetaField = storage;
  if (storage != nullptr) _offset = storage->_offset;
}

void kwBitFieldMetaField::userRelease() {
  kwObjectReleaseAndClear(_assignmentMetaField);
  kwMetaField::userRelease();
}

void kwBitFieldMetaField::setAssignmentMetaField(kwMetaField* assignment) {
  kwObjectReplaceRef(_assignmentMetaField, assignment);
  _assignmentMetaField = assignment;
}

}  // namespace Core
