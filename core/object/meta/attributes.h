#pragma once

#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/memory/pool_ids.h"

// Attributes: small reflected objects that registration hangs on a class
// (kwMetaObject::_attributes) or on a field (kwMetaField::_attributes). Each
// holder keeps a counted kwObjectList of them, made in the MetaData pool with
// room for one; getAttribute finds the first attribute whose class is exactly
// the one asked for.
//
// The Core's attribute classes:
// - kwRuntimeAttribute: a marker without data. An attribute class that
//   carries one among its own class attributes may be instantiated from the
//   script runtime's attribute records.
// - kwDataInheritanceAttribute (`_value`, bool, default true): a class
//   attribute; true lets a text object element with a base be created as a
//   copy of that base.
// - kwCapacityAttribute (`_value`, int): a field attribute; an
//   object-reference field that creates its value gives a new list or hash
//   table this capacity (kwObjectRefMetaField::applyCapacityAttribute).
// The two attribute classes with data each carry one kwRuntimeAttribute.
//
// Registration code attaches attributes with the settings at the end of
// this file: kwFieldAttribute<A>{setup} / kwCapacity{n} in a field list,
// kwClassAttribute<A>{setup} among a class's options.

namespace Core {

class kwObjectList;

class kwRuntimeAttribute : public kwObject {
  KW_CLASS(kwRuntimeAttribute, kwObject, KW_NO_FIELDS)
  kwRuntimeAttribute() = default;
};

#define KW_FIELDS_kwDataInheritanceAttribute(F) F(_value, kwBoolMetaField, kwDefault(true))

class kwDataInheritanceAttribute : public kwObject {
  KW_CLASS(kwDataInheritanceAttribute, kwObject, KW_FIELDS_kwDataInheritanceAttribute)
  kwDataInheritanceAttribute() = default;

  bool _value = true;
};

#define KW_FIELDS_kwCapacityAttribute(F) F(_value, kwIntMetaField)

class kwCapacityAttribute : public kwObject {
  KW_CLASS(kwCapacityAttribute, kwObject, KW_FIELDS_kwCapacityAttribute)
  kwCapacityAttribute() = default;

  int32_t _value = 0;
};

// The first attribute of a list (any kwObjectList, or null) whose meta is
// exactly attributeClass; null when none or when attributeClass is null.
kwObject* kwFindAttributeIn(const kwObject* list, const kwMetaObject* attributeClass);

// Appends an attribute to the holder's list, creating the list first (a
// kwObjectList in the MetaData pool, capacity 1). The list adds its own
// reference; the caller keeps its own. 1 when no list could be made.
int kwAppendAttribute(kwMetaObject* meta, kwObject* attribute);
int kwAppendAttribute(kwMetaField* field, kwObject* attribute);

// Creates an attribute of class A in the MetaData pool, lets setup store its
// values, appends it to the holder and drops the creation reference.
template <class A, class Holder>
A* kwAddAttribute(Holder* holder, void (*setup)(A*) = nullptr) {
  A* attribute = A::instantiateFromPool(kwGetMemoryPool(kwPoolIdMetaData));
  if (attribute == nullptr) return nullptr;
  if (setup != nullptr) setup(attribute);
  const int failed = kwAppendAttribute(holder, attribute);
  attribute->release();
  return failed != 0 ? nullptr : attribute;
}

// ---- Registration settings ----

// Field setting: an attribute of class A on the field.
template <class A>
struct kwFieldAttribute {
  void (*setup)(A*) = nullptr;
  void apply(kwMetaField* field) const { kwAddAttribute<A>(field, setup); }
};

// Field setting: a kwCapacityAttribute with the given capacity.
struct kwCapacity {
  int value;
  void apply(kwMetaField* field) const {
    if (kwCapacityAttribute* attribute = kwAddAttribute<kwCapacityAttribute>(field)) attribute->_value = value;
  }
};

// Class option: an attribute of class A on the class.
template <class A>
struct kwClassAttribute {
  void (*setup)(A*) = nullptr;
  void applyToClass(kwMetaObject* meta) const { kwAddAttribute<A>(meta, setup); }
};

}  // namespace Core
