#pragma once

#include <cstdio>
#include <type_traits>

#include "core/object/containers/smart_pointer.h"
#include "core/object/handles/handle.h"
#include "core/object/handles/name.h"
#include "core/object/meta/meta_field.h"
#include "core/runtime/text/string_ref.h"

// How the type-free operations of a hash table (object files, item editing)
// see one key or value type T of a kwTUHashTable.
//
// Object elements: T is a pointer to a reflected class or a smart pointer
// of one. Their untyped form is the object pointer itself, and object files
// write them as reference texts. Every other T is a text element: its
// untyped form is a zero-terminated text that the element meta field of the
// table (the `_memType` of its `_keys` or `_values` field) parses and
// prints.
//
// Names and handles have their own text form here (a name's text, "0x%x" for
// a name that has a hash only; a handle's "namespace.name" form), so that
// their tables read and write without the name and handle field kinds. The
// texts agree with those kinds' value texts.
//
// The callers' own texts (const char* keys) are not owned by the table: a
// key that arrives as text from outside (a file, an item edit) is interned
// and keeps that reference for the lifetime of the string pool, since the
// text it came from (an XML document, a caller's buffer) does not outlive
// the table.

namespace Core {

template <class T>
struct kwHashElement {
  static constexpr bool kIsObject = false;
  static kwObject* toObject(const T&) { return nullptr; }
  static void fromObject(T&, kwObject*) {}
  // Fills value (which holds the type's empty value) from text through the
  // element meta field; the number of characters parsed is not looked at.
  // A field whose values are not of T's size (a table whose element kind is
  // not registered yet keeps the raw-byte kind) converts nothing, so the
  // value stays empty and the text gives no entry.
  static void fromText(T& value, const char* text, kwMetaField* field) {
    if (fits(field) && text != nullptr) field->parseValue(&value, text, nullptr);
  }
  static void toText(kwStringRef& out, const T& value, kwMetaField* field) {
    if (fits(field)) field->valueToString(out, &value, nullptr);
  }
  static bool fits(kwMetaField* field) {
    return field != nullptr && field->getTypeSize() == static_cast<int>(sizeof(T));
  }
};

// Plain pointers to reflected classes.
template <class X>
  requires std::is_base_of_v<kwObject, X>
struct kwHashElement<X*> {
  static constexpr bool kIsObject = true;
  static kwObject* toObject(X* const& value) { return value; }
  static void fromObject(X*& value, kwObject* object) { value = static_cast<X*>(object); }
  static void fromText(X*&, const char*, kwMetaField*) {}
  static void toText(kwStringRef&, X* const&, kwMetaField*) {}
};

// Counted references to reflected classes.
template <class X>
struct kwHashElement<kwSmartPointer<X>> {
  static constexpr bool kIsObject = true;
  static kwObject* toObject(const kwSmartPointer<X>& value) { return value.get(); }
  static void fromObject(kwSmartPointer<X>& value, kwObject* object) { value = static_cast<X*>(object); }
  static void fromText(kwSmartPointer<X>&, const char*, kwMetaField*) {}
  static void toText(kwStringRef&, const kwSmartPointer<X>&, kwMetaField*) {}
};

template <>
struct kwHashElement<kwName> {
  static constexpr bool kIsObject = false;
  static kwObject* toObject(const kwName&) { return nullptr; }
  static void fromObject(kwName&, kwObject*) {}
  static void fromText(kwName& value, const char* text, kwMetaField*);
  static void toText(kwStringRef& out, const kwName& value, kwMetaField*);
};

template <>
struct kwHashElement<kwHandle> {
  static constexpr bool kIsObject = false;
  static kwObject* toObject(const kwHandle&) { return nullptr; }
  static void fromObject(kwHandle&, kwObject*) {}
  static void fromText(kwHandle& value, const char* text, kwMetaField*) { value.fromString(text); }
  static void toText(kwStringRef& out, const kwHandle& value, kwMetaField*) {
    out = const_cast<kwHandle&>(value).toString();
  }
};

template <>
struct kwHashElement<const char*> {
  static constexpr bool kIsObject = false;
  static kwObject* toObject(const char* const&) { return nullptr; }
  static void fromObject(const char*&, kwObject*) {}
  static void fromText(const char*& value, const char* text, kwMetaField*);
  static void toText(kwStringRef& out, const char* const& value, kwMetaField*) { out = kwStringRef(value); }
};

// Converts one untyped element into a T: the object itself for object
// elements (with T's reference handling), else the text parsed into T's
// empty value.
template <class T>
void kwHashTableTypeFromMemory(T& out, const void* element, kwMetaField* field) {
  if constexpr (kwHashElement<T>::kIsObject) {
    kwHashElement<T>::fromObject(out, static_cast<kwObject*>(const_cast<void*>(element)));
  } else {
    kwHashElement<T>::fromText(out, static_cast<const char*>(element), field);
  }
}

}  // namespace Core
