#pragma once

#include "core/object/meta/object.h"

// Counted object fields of the effect runtime's records: setting one keeps
// a reference, taking one out drops it.

namespace Vfx::Counted {

// Keeps a counted reference to object in the field.
template <class T>
void hold(T*& field, T* object) {
  Core::kwObjectReplaceRef(field, object);
  field = object;
}

// Clears the field, dropping its reference, and gives the object.
template <class T>
T* takeOut(T*& field) {
  T* object = field;
  field = nullptr;
  if (object != nullptr) object->release();
  return object;
}

}  // namespace Vfx::Counted
