#pragma once

// Search-and-insert helpers shared by vectors and lists. A container offers
// getCount(), operator[](int) const, append(value) and insert(index, value)
// (each returning 0 on success).
//
// Order: kwLess(a, b), found by argument-dependent lookup, so that element
// types with an order of their own (interned strings sort by kwStrcmp) bring
// their overload; the default is operator<.

namespace Core {

template <class T>
bool kwLess(const T& a, const T& b) {
  return a < b;
}

// The first position whose element is not less than value (binary search;
// the container is kept sorted).
template <class C, class T>
int kwLowerBound(const C& container, const T& value) {
  int low = 0;
  int high = container.getCount();
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (kwLess(container[mid], value)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

// The equality of kwAppendUnique, also found by argument-dependent lookup:
// element types whose stored form is resolved before it is compared (handles
// collapse their redirects in place) bring their overload; the default is
// operator==.
template <class A, class B>
bool kwSameElement(A& stored, B& value) {
  return stored == value;
}

// Position of the first element equal to value; else value is appended and
// the new last position returned (-1 when the container could not grow).
// The search may resolve the stored elements and the caller's value in place
// (see kwSameElement).
template <class C, class T>
int kwAppendUnique(C& container, T&& value) {
  const int n = container.getCount();
  for (int i = 0; i < n; ++i) {
    if (kwSameElement(container[i], value)) return i;
  }
  if (container.append(value) != 0) return -1;
  return container.getCount() - 1;
}

// Inserts value before the first element not less than it (equal elements
// already present stay after it); returns its position, -1 when the
// container could not grow.
template <class C, class T>
int kwSortedInsert(C& container, const T& value) {
  const int at = kwLowerBound(container, value);
  const int result = at == container.getCount() ? container.append(value) : container.insert(at, value);
  return result == 0 ? at : -1;
}

// As kwSortedInsert, but when an equal element (neither less than the
// other) is found there, its position is returned and nothing is inserted.
template <class C, class T>
int kwSortedInsertUnique(C& container, const T& value) {
  const int at = kwLowerBound(container, value);
  if (at < container.getCount() && !kwLess(value, container[at])) return at;
  const int result = at == container.getCount() ? container.append(value) : container.insert(at, value);
  return result == 0 ? at : -1;
}

}  // namespace Core
