#pragma once

#include "core/object/meta/meta_object.h"

// The class of an object-reference field whose class belongs to a library
// the framework does not link (graphics, render): the field names the
// class's meta cell (a placeholder until the class registers), but, unlike
// kwRefersTo, registering the framework class does not register it; the
// class registers with its own library (the module registration the
// program installs).
template <class Y>
struct RefersToLater {
  template <class K>
  void apply(K* field) const {
    field->setMetaObject(&Y::_classMeta, nullptr);
  }
};
