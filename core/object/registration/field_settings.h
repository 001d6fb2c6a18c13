#pragma once

#include <cstdint>

#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"

// The settings a field list entry may apply to its new field, between the
// field's creation and its naming (F(member, kind, settings...) in a field
// list; see class_registration.h). Each setting is a small value with an
// apply(kind*) member; a setting that names another class also gives it as
// kwHookClass, and that class joins the hook table (registered right after
// the class that refers to it).
//
// A setting that does not fit the field's kind fails to compile.

namespace Core {

class kwMetaEnum;

// The kind's default setter (zero rule or always, per kind).
template <class V>
struct kwDefaultSetting {
  V value;
  template <class K>
  void apply(K* field) const {
    field->setDefault(value);
  }
};
template <class V>
constexpr kwDefaultSetting<V> kwDefault(V value) {
  return {value};
}

// Property edits (bits of kwMetaField::_properties).
struct kwNotPersistent {
  void apply(kwMetaField* field) const { field->setPersistent(false); }
};
struct kwConstructKindIs {
  uint32_t kind;
  void apply(kwMetaField* field) const { field->setConstructKind(kind); }
};
struct kwShallowCopy {
  uint32_t kind;
  void apply(kwMetaField* field) const { field->setShallowCopyKind(kind); }
};
struct kwDeepCopy {
  uint32_t kind;
  void apply(kwMetaField* field) const { field->setDeepCopyKind(kind); }
};
struct kwSetProperties {
  uint32_t bits;
  void apply(kwMetaField* field) const { field->_properties |= bits; }
};
// An explicit alignment byte (struct kinds and fields whose registration
// fixes the alignment).
struct kwAlignment {
  int bytes;
  void apply(kwMetaField* field) const { field->setAlignmentByte(bytes); }
};
// The memory pool of the values the field allocates.
struct kwFieldPool {
  const char* name;
  void apply(kwMetaField* field) const { field->setPoolName(kwStringRef(name)); }
};

// Reference flags of the reference kinds.
struct kwConstruct {
  template <class K>
  void apply(K* field) const {
    field->_construct = true;
  }
};
struct kwDestruct {
  template <class K>
  void apply(K* field) const {
    field->_destruct = true;
  }
};
struct kwNoDestruct {
  template <class K>
  void apply(K* field) const {
    field->_destruct = false;
  }
};
struct kwReconstruct {
  template <class K>
  void apply(K* field) const {
    field->_reconstruct = true;
  }
};
struct kwNotCounted {
  template <class K>
  void apply(K* field) const {
    field->_refCounted = false;
  }
};

// The class of the objects an object-reference (or handle) field refers to;
// an unregistered class gets a placeholder meta in its cell.
template <class Y>
struct kwRefersTo {
  using kwHookClass = Y;
  template <class K>
  void apply(K* field) const {
    field->setMetaObject(&Y::_classMeta, nullptr);
  }
};

// A vector of counted references to objects of class Y.
template <class Y>
struct kwVectorOfRefsTo {
  using kwHookClass = Y;
  template <class K>
  void apply(K* field) const {
    field->beginElementSetup(1);
    field->setElementMeta(0, &Y::_classMeta, nullptr, 2);
  }
};

// A vector of values of kind E.
template <class E>
struct kwVectorOf {
  template <class K>
  void apply(K* field) const {
    field->beginElementSetup(1);
    field->setElementMetaField(0, E::getGenericMetaFieldSafe(), 0);
  }
};

// The element kind E of a memory-reference field.
template <class E>
struct kwElementsOf {
  template <class K>
  void apply(K* field) const {
    field->setElementKind(E::getGenericMetaFieldSafe());
  }
};

// A struct field's size and alignment from its C++ type.
template <class T>
struct kwStructOf {
  template <class K>
  void apply(K* field) const {
    field->_typeSize = static_cast<uint16_t>(sizeof(T));
    field->setTypeAlignment(static_cast<int>(alignof(T)));
  }
};
// A struct field of a given size and alignment.
struct kwStructSize {
  int size;
  int alignment;
  template <class K>
  void apply(K* field) const {
    field->_typeSize = static_cast<uint16_t>(size);
    field->setTypeAlignment(alignment);
  }
};

// The element count of an array kind (before its default, which fills
// every element).
struct kwNum {
  constexpr explicit kwNum(int n) : count(n) {}
  int count;
  template <class K>
  void apply(K* field) const {
    field->_num = count > 0 ? count : 1;
    field->_size = static_cast<uint16_t>(field->getTypeSize());
  }
};

// The enum of an enum field: the enum's getter (it registers the enum on
// first call).
struct kwEnumOf {
  kwMetaEnum* (*getter)();
  template <class K>
  void apply(K* field) const {
    field->_getMetaEnumFunction = getter;
  }
};

// Any other edit: a function of the field.
template <class K>
struct kwFieldStep {
  void (*function)(K* field);
  void apply(K* field) const { function(field); }
};

}  // namespace Core
