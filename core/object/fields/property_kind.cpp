/*
 * Carries a property's value between the owner's get and set callbacks, because the field itself
 * has no storage. Copies, parsing and printing each go through a temporary whose form follows the
 * inner kind: an object pointer, a kwStringRef, or a zeroed buffer of the inner type size. One
 * side fills the temporary, either a getter or the inner kind's parser, and the other side then
 * reads it. Missing callbacks, a missing inner kind or a failed allocation end the operation
 * early.
 */
#include "core/object/fields/property_kind.h"

#include <cstring>

#include "core/object/meta/meta_object.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"

namespace Core {

KW_REGISTER_CLASS(kwPropertyFieldMetaField, KW_FIELDS_kwPropertyFieldMetaField)

namespace {

// A zeroed temporary of the inner type size: on the stack for the common
// small values, else from the Temporary pool.
class InnerValue {
 public:
  // A size of 64 stays in the object's own buffer and 65 goes to a pool. Sizes of zero or less
  // count as 0, so get() still returns a usable address for them.
  explicit InnerValue(int size) : _size(size > 0 ? static_cast<size_t>(size) : 0) {
    if (_size > sizeof(_small)) {
      _pool = kwGetMemoryPool(kwPoolIdTemporary);
      if (_pool == nullptr) _pool = kwGetMemoryPool(kwPoolIdDefault);
      // Allocation can fail, and then get() returns null. Callers test it before they pass the
      // address to a callback.
      _data = _pool != nullptr ? _pool->allocate(_size) : nullptr;
    } else {
      _data = _small;
    }
    if (_data != nullptr) std::memset(_data, 0, _size);
  }
  ~InnerValue() {
    if (_data != _small && _data != nullptr) _pool->free(_data);
  }
  // A copy would share the pool block and free it twice, or point into another object's _small.
  InnerValue(const InnerValue&) = delete;
  InnerValue& operator=(const InnerValue&) = delete;
  void* get() const { return _data; }

 private:
  alignas(16) unsigned char _small[64];
  size_t _size;
  kwMemoryPool* _pool = nullptr;
  void* _data = nullptr;
};

}  // namespace

bool kwPropertyFieldMetaField::innerIsObject() const {
  return dynamic_cast<const kwObjectRefMetaField*>(_innerMetaField) != nullptr;
}
bool kwPropertyFieldMetaField::innerIsString() const {
  return dynamic_cast<const kwStringMetaField*>(_innerMetaField) != nullptr;
}

void kwPropertyFieldMetaField::setValue(kwObject* obj, const void* value) {
  if (innerIsObject() || _setCallbackFunction == nullptr) return;
  _setCallbackFunction(obj, value);
}

void kwPropertyFieldMetaField::getValue(const kwObject* obj, void* value) const { getValueThroughAccessor(obj, value); }

void kwPropertyFieldMetaField::getValueThroughAccessor(const kwObject* obj, void* out) const {
  if (innerIsObject() || _getCallbackFunction == nullptr) return;
  _getCallbackFunction(obj, out);
}

void kwPropertyFieldMetaField::copyThroughAccessors(kwObject* destination, kwPropertyFieldMetaField* sourceField,
                                                    const kwObject* source) {
  // The getter comes from the source's field and the setter from this one, so two different
  // properties can be copied into each other. The inner kind of this field decides the temporary
  // for both.
  kwPropertyGetFunction get = sourceField != nullptr ? sourceField->_getCallbackFunction : nullptr;
  kwPropertySetFunction set = _setCallbackFunction;
  if (get == nullptr || set == nullptr || _innerMetaField == nullptr) return;
  if (innerIsObject()) {
    kwObject* object = nullptr;
    get(source, &object);
    set(destination, &object);
    // The getter's pointer is treated as carrying a reference that belongs to this function. It is
    // given back after the setter has run, so a setter that keeps the object needs a reference of
    // its own.
    kwObjectRelease(object);
    return;
  }
  if (innerIsString()) {
    kwStringRef text;
    get(source, &text);
    set(destination, &text);
    return;
  }
  InnerValue temporary(_innerMetaField->getTypeSize());
  if (temporary.get() == nullptr) return;
  get(source, temporary.get());
  set(destination, temporary.get());
}

void kwPropertyFieldMetaField::setValueFromField(kwObject* obj, kwMetaField* sourceField, const kwObject* source) {
  auto* property = dynamic_cast<kwPropertyFieldMetaField*>(sourceField);
  if (property != nullptr) {
    copyThroughAccessors(obj, property, source);
    return;
  }
  // A source of another kind has real storage, so the base class reads it.
  kwMetaField::setValueFromField(obj, sourceField, source);
}

int kwPropertyFieldMetaField::setFieldFromString(kwObject* obj, const char* text, kwDirectory*) {
  if (innerIsObject() || _innerMetaField == nullptr || _setCallbackFunction == nullptr) return 0;
  if (innerIsString()) {
    const kwStringRef interned(text);
    _setCallbackFunction(obj, &interned);
    // A string takes the whole text, so the count is its full length, and 0 for null.
    return text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
  }
  InnerValue temporary(_innerMetaField->getTypeSize());
  if (temporary.get() == nullptr) return 0;
  const int consumed = _innerMetaField->parseValue(temporary.get(), text, nullptr);
  _setCallbackFunction(obj, temporary.get());
  return consumed;
}

void kwPropertyFieldMetaField::getFieldString(kwStringRef& out, const kwObject* obj, kwDirectory*) {
  if (innerIsObject() || _innerMetaField == nullptr) {
    out.assign("(null)");
    return;
  }
  if (_getCallbackFunction == nullptr) {
    // Without a getter the text is empty, which differs from the "(null)" of an inert property.
    out = kwStringRef();
    return;
  }
  if (innerIsString()) {
    kwStringRef text;
    _getCallbackFunction(obj, &text);
    out = text;
    return;
  }
  InnerValue temporary(_innerMetaField->getTypeSize());
  if (temporary.get() == nullptr) {
    out = kwStringRef();
    return;
  }
  _getCallbackFunction(obj, temporary.get());
  _innerMetaField->valueToString(out, temporary.get(), nullptr);
}

}  // namespace Core
