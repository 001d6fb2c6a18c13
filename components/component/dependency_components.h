#pragma once

#include "components/component/component.h"
#include "framework/app/build_data.h"

// The dependency records of an entity's data: the files it was built from
// and the files it needs at run time. They travel with the level files;
// nothing in the running game reads them.

#define KW_FIELDS_BuildDependencyComponent(F) \
  F(_dependencyList, Core::kwObjectRefMetaField, Core::kwRefersTo<BuildDependencyList>(), Core::kwDestruct())

class BuildDependencyComponent : public Component {
  KW_CLASS(BuildDependencyComponent, Component, KW_FIELDS_BuildDependencyComponent)
 public:
  explicit BuildDependencyComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  BuildDependencyList* _dependencyList = nullptr;  // counted
};

#define KW_FIELDS_FileDependencyComponent(F) \
  F(_dependencyList, Core::kwObjectRefMetaField, Core::kwRefersTo<FileDependencyList>(), Core::kwDestruct())

class FileDependencyComponent : public Component {
  KW_CLASS(FileDependencyComponent, Component, KW_FIELDS_FileDependencyComponent)
 public:
  explicit FileDependencyComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  FileDependencyList* _dependencyList = nullptr;  // counted
};
