#pragma once

#include "core/io/objects/info.h"
#include "core/object/containers/memory_block.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

// The navigation data of a level: one tile of navigation-mesh data as the
// navigation library builds it, the info of its object file. The
// navigation-mesh component finds it among the loaded files and hands it to
// the level's AI system, which builds its mesh on a copy of the data: the
// block stays here, unchanged, for as long as the info lives.

#define KW_FIELDS_NavigationMeshInfo(F)                                                              \
  F(_navData, Core::kwMemoryRefMetaField, Core::kwElementsOf<Core::kwUnsignedCharMetaField>(), Core::kwDestruct()) \
  F(_navDataSize, Core::kwIntMetaField)                                                              \
  F(_navDataVersion, Core::kwIntMetaField)

class NavigationMeshInfo : public Core::kwInfo {
  KW_CLASS(NavigationMeshInfo, Core::kwInfo, KW_FIELDS_NavigationMeshInfo)
 public:
  NavigationMeshInfo() = default;

  Core::kwMemory _navData;     // the mesh data, as the navigation library writes it
  int32_t _navDataSize = 0;    // bytes of _navData that hold the mesh
  int32_t _navDataVersion = 0; // version of the data (not read by the framework)
};
