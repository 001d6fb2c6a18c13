#pragma once

#include <cstdlib>

#include "core/io/storage_object.h"
#include "core/runtime/text/string_ref.h"

// A list of interned strings (each element holds one reference).
//
// First form: stands in for the container kwFileNameList (a data list of
// string references); append, setCount and removeAll keep that interface.
// The block comes from the system heap.

namespace Core {

class kwFileNameList : public kwStorageObject {
 public:
  kwFileNameList() = default;
  ~kwFileNameList() override;

  int getCount() const { return _count; }
  const kwStringRef& operator[](int i) const { return _data[i]; }
  const char* getText(int i) const { return _data[i].c_str(); }

  // 1 when memory is short.
  int append(const kwStringRef& text);
  int append(const char* text);
  // Shrinking releases the strings past n; growing adds empty references.
  int setCount(int n);
  void removeAll() { setCount(0); }
  // Removes the last element; 1 when the list is empty.
  int removeLast();
  // The first position whose text equals `text`, or -1.
  int find(const char* text) const;

 private:
  int reserve(int n);

  kwStringRef* _data = nullptr;
  int _count = 0;
  int _capacity = 0;
};

}  // namespace Core
