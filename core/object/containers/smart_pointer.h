#pragma once

#include "core/object/meta/object.h"

// kwSmartPointer<T>: one counted reference to a T (any kwObject-derived
// class) for the lifetime of the holder, or null.
//
// Assignment adds a reference to the new object before dropping the old
// one, so assigning an object to itself keeps it alive. Destruction drops
// the reference and leaves the stored pointer as it was. The reference
// operations are atomic; the smart pointer itself is not: two threads must
// not assign the same smart pointer at once.
//
// One pointer wide; all-zero bytes are the null pointer, so it can be an
// element of vectors and lists of counted elements.

namespace Core {

template <class T>
class kwSmartPointer {
 public:
  kwSmartPointer() = default;
  kwSmartPointer(T* object) : _object(object) { kwObjectAddRef(object); }  // NOLINT: implicit by design
  kwSmartPointer(const kwSmartPointer& other) : _object(other._object) { kwObjectAddRef(_object); }
  template <class U>
  kwSmartPointer(const kwSmartPointer<U>& other) : _object(other.get()) {  // NOLINT
    kwObjectAddRef(_object);
  }
  ~kwSmartPointer() { kwObjectRelease(_object); }

  kwSmartPointer& operator=(T* object) {
    kwObjectReplaceRef(_object, object);
    _object = object;
    return *this;
  }
  kwSmartPointer& operator=(const kwSmartPointer& other) { return *this = other._object; }

  T* get() const { return _object; }
  T* operator->() const { return _object; }
  T& operator*() const { return *_object; }
  explicit operator bool() const { return _object != nullptr; }
  bool operator==(const kwSmartPointer& other) const { return _object == other._object; }
  bool operator==(const T* object) const { return _object == object; }
  bool operator<(const kwSmartPointer& other) const { return _object < other._object; }

 private:
  T* _object = nullptr;
};

}  // namespace Core
