#include "framework/systems/kilnworks_systems.h"

#include "core/object/containers/object_list.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/platform/stat_handle_meta_field.h"
#include "core/runtime/platform/timer.h"
#include "core/utils/net/socket_storage_device.h"

using namespace Core;

KW_REGISTER_CLASS(KilnworksSystems, KW_FIELDS_KilnworksSystems)
KW_REGISTER_CLASS(KilnworksDataLoader, KW_FIELDS_KilnworksDataLoader)

int KilnworksSystems::initialize() { return 0; }
void KilnworksSystems::initializeRenderer() {}
int KilnworksSystems::finishInitialization() { return 0; }
void KilnworksSystems::initializeUI() {}
void KilnworksSystems::setSmokeTestList(const char*) {}
void KilnworksSystems::initializeSmokeTests() {}
void KilnworksSystems::update(float) {}
void KilnworksSystems::render(float) {}
void KilnworksSystems::finishGraphics() {}
int KilnworksSystems::setFileRoots() { return 0; }
int KilnworksSystems::openInfoDirectories() { return 0; }
void KilnworksSystems::shutdown() {}
int KilnworksSystems::setSocketStorageDevice(Utils::kwSocketStorageDevice*) { return 0; }
void KilnworksSystems::setHostDataEnabled(bool) {}
void KilnworksSystems::setLocalDataRoot(const char*) {}
const char* KilnworksSystems::getLocalDataRoot() { return "data/"; }
void KilnworksSystems::removeFileRoots() {}
void KilnworksSystems::updateHostStorage() {}
void KilnworksSystems::collectSmokeTests(const char*, bool) {}
void KilnworksDataLoader::unloadAll() {}

const FileRoot& getFileRoot(int index) {
  static const FileRoot kNone{"", ""};
  (void)index;
  return kNone;
}
