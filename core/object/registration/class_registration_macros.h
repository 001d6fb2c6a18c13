#pragma once

#include "core/object/meta/object.h"

// The in-class half of generated registration: the declarations that
// KW_CLASS puts into a reflected class's body (see class_registration.h for
// the whole shape and the source-file half, KW_REGISTER_CLASS).

namespace Core {
class kwMetaObject;
class kwMetaField;
class kwMemoryPool;
struct kwCallbackList;
kwMetaObject* kwEnsureMetaRegistered(kwMetaObject** cell, kwCallbackList* (*registerFunction)());
}  // namespace Core

// The generated members of a class whose C++ base Base forwards the no-init
// tag to its registered parent Parent (Base is Parent itself, or a template
// between them such as kwTDataList<T>, kwObjectListBase or kwTSingleton<T>);
// everything but getMeta.
#define KW_CLASS_MEMBERS(X, Parent, Base, FIELDS)                                                    \
 public:                                                                                            \
  using kwSelf = X;                                                                                 \
  using kwParent = Parent;                                                                          \
  explicit X(::Core::kwNoInit tag) : Base(tag) {}                                                   \
  inline static ::Core::kwMetaObject* _classMeta = nullptr;                                         \
  static ::Core::kwMetaObject* getClassMetaBase() { return _classMeta; }                            \
  static ::Core::kwMetaObject* getClassMetaSafe() {                                                 \
    return ::Core::kwEnsureMetaRegistered(&_classMeta, &X::registerClassMeta);                      \
  }                                                                                                 \
  [[maybe_unused]] static X* instantiateFromPool(::Core::kwMemoryPool* pool);                       \
  static ::Core::kwCallbackList* registerClassMeta();                                               \
  static void registerClassFields();                                                                \
  static void finishClassMeta();                                                                    \
  FIELDS(KW_DECLARE_FIELD_CELL)

// Inside the class body: declares the generated members and one static cell
// per own field (`<member>MetaField`). Leaves the access at public.
#define KW_CLASS(X, Parent, FIELDS)                                                                  \
  KW_CLASS_MEMBERS(X, Parent, Parent, FIELDS)                                                       \
  ::Core::kwMetaObject* getMeta() const override { return _classMeta; }

// The same for a class whose C++ base is a template between it and its
// registered parent.
#define KW_CLASS_VIA(X, Parent, Base, FIELDS)                                                        \
  KW_CLASS_MEMBERS(X, Parent, Base, FIELDS)                                                         \
  ::Core::kwMetaObject* getMeta() const override { return _classMeta; }

// A meta-field kind additionally keeps its generic field.
#define KW_FIELD_KIND(X, Parent, FIELDS)                                         \
  KW_CLASS(X, Parent, FIELDS)                                                    \
  inline static ::Core::kwMetaField* _genericMetaField = nullptr;                \
  ::Core::kwMetaField* getGenericMetaField() const override { return _genericMetaField; } \
  static ::Core::kwMetaField* getGenericMetaFieldSafe() {                        \
    if (_genericMetaField == nullptr) getClassMetaSafe();                        \
    return _genericMetaField;                                                    \
  }

// A class without own fields.
#define KW_NO_FIELDS(F)

#define KW_DECLARE_FIELD_CELL(member, kind, ...) inline static ::Core::kwMetaField* member##MetaField = nullptr;
