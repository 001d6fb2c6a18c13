#pragma once

#include <cstdint>
#include <cstring>

#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"

// Native functions kept as meta functions: a record's first word is the
// function. Utils registers plain functions (no object) this way and calls
// them by name.

namespace Utils {

// The record words of a function (the other three words 0).
template <class F>
constexpr void kwSetFunctionRecord(uintptr_t (&record)[4], F function) {
  record[0] = reinterpret_cast<uintptr_t>(function);
  record[1] = record[2] = record[3] = 0;
}

// The function registered under name on meta itself (its parents are not
// searched, so a platform class never reaches the portable class's entry),
// or null.
template <class F>
F kwFindOwnMetaFunction(const Core::kwMetaObject* meta, const char* name) {
  if (meta == nullptr) return nullptr;
  for (int i = 0; i < meta->getMetaFunctionCount(); ++i) {
    Core::kwMetaFunction* function = meta->getMetaFunctionByIndex(i);
    if (function != nullptr && std::strcmp(function->_functionName.c_str(), name) == 0) {
      return reinterpret_cast<F>(function->_functionPointer.words[0]);
    }
  }
  return nullptr;
}

}  // namespace Utils
