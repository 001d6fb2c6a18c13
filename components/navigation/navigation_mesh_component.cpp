/*
 * Keeps the AI system's mesh in step with a file name: initialisation, a changed name and a live
 * asset update each clear the old mesh and then look the file up again. Clearing comes first and
 * does not depend on the lookup, so an empty or unmatched name ends with no mesh.
 */
#include "components/navigation/navigation_mesh_component.h"

#include "components/navigation/navigation_mesh_info.h"
#include "core/io/file_path.h"
#include "core/io/objects/object_directory.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/text/hash.h"
#include "framework/game/game.h"
#include "framework/level/level.h"
#include "framework/systems/data_loading.h"
#include "framework/systems_level/ai_system.h"

namespace {

void addChangeCallback(Core::kwMetaObject* meta) {
  // The string must match the field's name; otherwise the lookup gives null and no callback is
  // attached.
  if (Core::kwMetaField* field = meta->getMetaFieldByName("_navigationMeshFilename")) {
    field->setInvFunction(&NavigationMeshComponent::navigationMeshFilenameChanged);
  }
}

bool running() { return Game::_isRunning; }

}  // namespace

KW_REGISTER_CLASS(NavigationMeshComponent, KW_FIELDS_NavigationMeshComponent, Core::kwClassStep{&addChangeCallback})

Core::kwStringRef NavigationMeshComponent::getNavigationMeshPath() const {
  // An empty result also stands for a path that could not be built, and loadNavigationMesh stops
  // on it. The temporary path object is released on success and failure alike, after its text has
  // been read.
  if (_navigationMeshFilename.isEmpty()) return Core::kwStringRef();
  Core::kwFilePath* path = Core::kwFilePath::instantiate(nullptr);
  if (path == nullptr) return Core::kwStringRef();
  Core::kwStringRef result;
  if (path->set(_navigationMeshFilename.c_str()) == 0 && path->setExtension("kwz") == 0) {
    result = Core::kwStringRef(path->getPath());
  }
  Core::kwObjectRelease(path);
  return result;
}

// Clears whatever mesh the level's AI system holds, without checking that this component supplied
// it. It does not test running(), so its callers do.
void NavigationMeshComponent::unloadFromAISystem() const {
  Level* level = getLevel();
  if (level != nullptr && level->_aI != nullptr) level->_aI->clearNavigationMesh();
}

void NavigationMeshComponent::loadNavigationMesh() {
  if (_navigationMeshFilename.isEmpty() || !running()) return;
  const Core::kwStringRef path = getNavigationMeshPath();
  if (path.isEmpty()) return;
  Core::kwObjectDirectory* directory = findObjectDirectory(path.c_str());
  if (directory == nullptr) return;
  // The static_cast relies on the lookup having asked for exactly this type.
  auto* info = static_cast<NavigationMeshInfo*>(directory->getObjectByType(NavigationMeshInfo::getClassMetaSafe(), 0));
  if (info == nullptr) return;
  Level* level = getLevel();
  if (level != nullptr && level->_aI != nullptr) level->_aI->setNavigationMesh(info);
}

void NavigationMeshComponent::navigationMeshFilenameChanged(Core::kwObject* object) {
  auto* self = dynamic_cast<NavigationMeshComponent*>(object);
  if (self == nullptr || !running()) return;
  self->unloadFromAISystem();
  self->loadNavigationMesh();
}

void NavigationMeshComponent::onInitialize() {
  if (running()) unloadFromAISystem();
  loadNavigationMesh();
}

bool NavigationMeshComponent::matchesAsset(const char* assetPath) const {
  if (_navigationMeshFilename.isEmpty() || assetPath == nullptr) return false;
  // Both hashes need the same start value, or equal paths would not compare equal.
  return Core::kwHashFilePath(getNavigationMeshPath().c_str(), 0x811c9dc5u) ==
         Core::kwHashFilePath(assetPath, 0x811c9dc5u);
}

void NavigationMeshComponent::onPreAssetUpdate(const char* assetPath) {
  if (matchesAsset(assetPath) && running()) unloadFromAISystem();
}

void NavigationMeshComponent::onPostAssetUpdate(const char* assetPath) {
  // No running() test is needed, as loadNavigationMesh makes it itself.
  if (matchesAsset(assetPath)) loadNavigationMesh();
}
