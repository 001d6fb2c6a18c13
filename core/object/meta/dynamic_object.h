#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration_macros.h"

// kwDynamicObject: the base of objects whose class is made at run time (a
// kwDynamicMetaObject: script types, classes of object files). Each object
// carries its own meta in `_meta` and answers it from getMeta, so objects of
// a run-time class report that class. The class itself is registered
// abstract (its metas are kwDynamicMetaObject instances); run-time classes
// derive from its meta and give it their construct function.
//
// `_meta` is not counted, not saved and never copied (copy kind 4): the
// meta outlives its objects and a copy keeps its own class.

namespace Core {

#define KW_FIELDS_kwDynamicObject(F)                                                          \
  F(_meta, kwObjectRefMetaField, kwRefersTo<kwMetaObject>(), kwNotCounted(), kwNotPersistent(), \
    kwShallowCopy{kwCopySkip}, kwDeepCopy{kwCopySkip})

class kwDynamicObject : public kwObject {
  KW_CLASS_MEMBERS(kwDynamicObject, kwObject, kwObject, KW_FIELDS_kwDynamicObject)
  kwMetaObject* getMeta() const override { return _meta; }

  kwMetaObject* _meta = nullptr;
};

}  // namespace Core
