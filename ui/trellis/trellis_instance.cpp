/*
 * Ties the lifetime of the UI's root object to the file it is loaded from, holding a counted
 * reference between initialize and cleanup or userRelease.
 */
#include "ui/trellis/trellis_instance.h"

#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/object/meta/meta_object.h"
#include "framework/systems/data_loading.h"

KW_REGISTER_CLASS(TrellisInstance, KW_FIELDS_TrellisInstance)
KW_REGISTER_CLASS(TrellisRoot, KW_NO_FIELDS)

namespace {

// Adding before releasing matters when root is already the held object: releasing first could drop
// its last reference and destroy it.
void setRoot(TrellisInstance& ui, TrellisRoot* root) {
  Core::kwObjectAddRef(root);
  Core::kwObjectRelease(ui._root);
  ui._root = root;
}

}  // namespace

int TrellisInstance::initialize(const char* rootFile) {
  _rootFile = Core::kwStringRef(rootFile);
  // A root file that is not there gives an empty root, without a report.
  Core::kwObjectDirectory* directory =
      rootFile != nullptr && Core::kwFileExists(rootFile) ? loadObjectDirectory(rootFile, nullptr, true) : nullptr;
  if (directory != nullptr) {
    setRoot(*this, static_cast<TrellisRoot*>(directory->getObjectByType(TrellisRoot::getClassMetaSafe(), 0)));
  }
  if (_root == nullptr) {
    // Without a root file the UI runs with no domains.
    _root = static_cast<TrellisRoot*>(TrellisRoot::getClassMetaSafe()->createInstance(getMemoryPool()));
  }
  _initialized = true;
  return 0;
}

// The root's reference goes before its file is unloaded. Clearing _initialized keeps a second
// cleanup from unloading the file again.
void TrellisInstance::cleanup() {
  setRoot(*this, nullptr);
  if (_initialized && !_rootFile.isEmpty()) unloadObjectDirectory(_rootFile.c_str());
  _initialized = false;
}

void TrellisInstance::userRelease() {
  setRoot(*this, nullptr);
  kwTSingleton::userRelease();
}
