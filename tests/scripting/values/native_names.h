#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"

// Every string of one to four of the letters, shortest first, the first
// letter varying fastest.
inline std::vector<std::string> swizzleNames(const char* letters) {
  const int n = static_cast<int>(std::strlen(letters));
  std::vector<std::string> names;
  for (int length = 1, count = n; length <= 4; ++length, count *= n) {
    for (int k = 0; k < count; ++k) {
      std::string s;
      for (int j = 0, rest = k; j < length; ++j, rest /= n) s += letters[rest % n];
      names.push_back(s + "Wrapped_Internal");
    }
  }
  return names;
}

// The names of the functions a class registered, in their order.
inline std::vector<std::string> registeredNames(Core::kwMetaObject* meta) {
  std::vector<std::string> names;
  for (int i = 0; i < meta->getMetaFunctionCount(); ++i) {
    names.emplace_back(meta->getMetaFunctionByIndex(i)->_functionName.c_str());
  }
  return names;
}
