#pragma once

#include "components/component/component.h"
#include "core/object/fields/string_kind.h"
#include "core/object/meta/attributes.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "framework/app/build_data.h"

// The navigation mesh component: tells its level's AI system which
// navigation mesh to use. It names an object file; when it is initialised,
// when that file is updated live and when the name changes, it finds the
// file among the loaded object directories (it never loads one), takes the
// file's NavigationMeshInfo and hands it to the AI system, which builds its
// mesh and query from the data.
//
// Nothing happens while the game is not running (Game::_isRunning). The
// component has no deinitialisation: the AI system keeps the mesh until
// something unloads or replaces it; of several components in one level the
// last one initialised wins. Nothing is reported: a file that is not
// loaded, holds no info, or carries data the AI system refuses leaves the
// system without a mesh.
//
// Main thread only.

#define KW_FIELDS_NavigationMeshComponent(F)                                                     \
  F(_navigationMeshFilename, Core::kwStringMetaField,                                            \
    Core::kwFieldAttribute<InstalledExtensionAttribute>{[](InstalledExtensionAttribute* a) {     \
      a->_value = Core::kwStringRef("kwz");                                                     \
    }},                                                                                          \
    Core::kwFieldAttribute<FileDependencyAttribute>{})

class NavigationMeshComponent : public Component {
  KW_CLASS(NavigationMeshComponent, Component, KW_FIELDS_NavigationMeshComponent)
 public:
  explicit NavigationMeshComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}

  // While running and with an AI system: unloads its mesh, then loads.
  void onInitialize() override;
  // When the asset is this component's file (paths compared by their
  // case-insensitive hashes) and the game runs: unloads the AI system's mesh.
  void onPreAssetUpdate(const char* assetPath) override;
  // When the asset is this component's file: loads the mesh again.
  void onPostAssetUpdate(const char* assetPath) override;

  // `_navigationMeshFilename` as an engine path with the extension "kwz";
  // empty when the field is.
  Core::kwStringRef getNavigationMeshPath() const;
  // Hands the loaded file's NavigationMeshInfo to the level's AI system
  // (nothing without a name, while not running, without the file or its
  // info, or without an AI system).
  void loadNavigationMesh();
  // The change callback of `_navigationMeshFilename`: while running,
  // unloads the AI system's mesh, then loads.
  static void navigationMeshFilenameChanged(Core::kwObject* object);

  Core::kwStringRef _navigationMeshFilename;

 private:
  bool matchesAsset(const char* assetPath) const;
  void unloadFromAISystem() const;
};
