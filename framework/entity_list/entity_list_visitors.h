#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/text/string_ref.h"
#include "framework/entity/entity.h"
#include "framework/entity_list/entity_list.h"

// Visitors of EntityList::safeForEach.

// Appends every entity that has a component of the type.
struct AddEntityWithComponent {
  EntityList* _list;
  const Core::kwMetaObject* _meta;
  bool operator()(Entity* entity) {
    if (entity->getComponent(_meta) != nullptr) _list->append(entity);
    return true;
  }
};

// Appends every entity that has a component of every listed type (the test
// stops at the first missing one; an empty list accepts every entity).
struct AddEntityWithComponents {
  EntityList* _list;
  const Core::kwObjectList* _metas;
  bool operator()(Entity* entity) {
    for (int i = 0; i < _metas->getCount(); ++i) {
      if (entity->getComponent(static_cast<const Core::kwMetaObject*>(_metas->getAt(i))) == nullptr) return true;
    }
    _list->append(entity);
    return true;
  }
};

// The first entity whose name is the interned name; stops the walk there.
struct GetEntityWithName {
  Core::kwStringRef _name;
  Entity* _result = nullptr;
  bool operator()(Entity* entity) {
    if (_name.isEmpty() || !(entity->_name == _name)) return true;
    _result = entity;
    return false;
  }
};
