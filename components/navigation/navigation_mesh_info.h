#pragma once

#include "core/object/containers/memory_block.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

// The navigation data of a level: one tile of navigation-mesh data as the
// navigation library builds it, loaded from an object file.
//
// First form: the info object alone; the navigation-mesh component of the
// components layer completes it (loading it with its file and handing it to
// the level's AI system).

#define KW_FIELDS_NavigationMeshInfo(F)                                                              \
  F(_navData, Core::kwMemoryRefMetaField, Core::kwElementsOf<Core::kwUnsignedCharMetaField>(), Core::kwDestruct()) \
  F(_navDataSize, Core::kwIntMetaField)                                                              \
  F(_navDataVersion, Core::kwIntMetaField)

class NavigationMeshInfo : public Core::kwObject {
  KW_CLASS(NavigationMeshInfo, Core::kwObject, KW_FIELDS_NavigationMeshInfo)
 public:
  explicit NavigationMeshInfo(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

  Core::kwMemory _navData;  // the mesh data; stays here (the mesh does not own it)
  int _navDataSize = 0;     // bytes
  int _navDataVersion = 0;
};
