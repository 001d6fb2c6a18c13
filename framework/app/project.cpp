/*
 * Holds the project's data object for the framework and for scripts, and passes lifecycle and
 * level events on to script overrides. Project::initialize looks the data up and hands it to
 * setProjectData, which takes a reference and fills gaps; the getters, the two find functions and
 * the script accessors then read through that one pointer. Before initialize and after
 * deinitialize they answer null, while getActivePyrewellSettings answers with defaults. The native
 * tables tie script method names to the static functions here, and the owning classes drop their
 * references in userRelease.
 */
#include "framework/app/project.h"

#include "components/physics/physics_filters.h"
#include "core/io/objects/object_directory.h"
#include "core/object/meta/attributes.h"
#include "core/runtime/memory/pool_ids.h"
#include "framework/app/build_data.h"
#include "framework/callbacks/script_override.h"
#include "framework/game/game.h"
#include "framework/localization/localization.h"
#include "framework/systems/data_loading.h"
#include "framework/game/game_data.h"
#include "online/services/loamfast/loamfast_callbacks.h"
#include "render/framework/renderer_settings.h"
#include "script/bindings/binding_support.h"
#include "script/system/native_tables.h"
#include "script/vm/script_meta_object.h"

using namespace DotNet;

// ---- Callbacks ----

int DeviceCallbacks::applicationWillResignActive_Internal(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  return kDotNetExitReturnVoid;
}
int DeviceCallbacks::applicationDidEnterBackground_Internal(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  return kDotNetExitReturnVoid;
}
int DeviceCallbacks::applicationWillEnterForeground_Internal(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  return kDotNetExitReturnVoid;
}
int DeviceCallbacks::applicationDidBecomeActive_Internal(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  return kDotNetExitReturnVoid;
}

// The call gets the script method's name and the same native body that the table below lists under
// that name. Renaming an event means changing the string here and its table row together.
void DeviceCallbacks::applicationWillResignActive() {
  ScriptOverride::call(this, "applicationWillResignActive", &applicationWillResignActive_Internal);
}
void DeviceCallbacks::applicationDidEnterBackground() {
  ScriptOverride::call(this, "applicationDidEnterBackground", &applicationDidEnterBackground_Internal);
}
void DeviceCallbacks::applicationWillEnterForeground() {
  ScriptOverride::call(this, "applicationWillEnterForeground", &applicationWillEnterForeground_Internal);
}
void DeviceCallbacks::applicationDidBecomeActive() {
  ScriptOverride::call(this, "applicationDidBecomeActive", &applicationDidBecomeActive_Internal);
}

int LevelCallbacks::updateCamera_Internal(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  return kDotNetExitReturnVoid;
}
int LevelCallbacks::setOnScreenEntities_Internal(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  return kDotNetExitReturnVoid;
}

// The argument is one value on this stack frame, passed by address with a count of 1, so it must
// not be kept past the call.
void LevelCallbacks::updateCamera(CameraSystem* cameraSystem) {
  DotNetData argument = ScriptOverride::object(cameraSystem);
  ScriptOverride::call(this, "updateCamera", &updateCamera_Internal, &argument, 1);
}
void LevelCallbacks::setOnScreenEntities(Level* level) {
  DotNetData argument = ScriptOverride::object(level);
  ScriptOverride::call(this, "setOnScreenEntities", &setOnScreenEntities_Internal, &argument, 1);
}

namespace {

// A row holds the native's exported name, its function, the script method it belongs to and that
// method's parameter types.
constexpr NativeEntry kDeviceCallbacksEntries[] = {
    {"applicationWillResignActive_Internal", &DeviceCallbacks::applicationWillResignActive_Internal,
     "applicationWillResignActive", ""},
    {"applicationDidEnterBackground_Internal", &DeviceCallbacks::applicationDidEnterBackground_Internal,
     "applicationDidEnterBackground", ""},
    {"applicationWillEnterForeground_Internal", &DeviceCallbacks::applicationWillEnterForeground_Internal,
     "applicationWillEnterForeground", ""},
    {"applicationDidBecomeActive_Internal", &DeviceCallbacks::applicationDidBecomeActive_Internal,
     "applicationDidBecomeActive", ""},
};
KW_BINDING_NATIVE_TABLE(kDeviceCallbacksNatives, "DeviceCallbacks", kDeviceCallbacksEntries);

// The parameter type in a row has to agree with what the raising method passes: updateCamera wraps
// one CameraSystem, setOnScreenEntities one Level.
constexpr NativeEntry kLevelCallbacksEntries[] = {
    {"updateCamera_Internal", &LevelCallbacks::updateCamera_Internal, "updateCamera", "CameraSystem"},
    {"setOnScreenEntities_Internal", &LevelCallbacks::setOnScreenEntities_Internal, "setOnScreenEntities", "Level"},
};
KW_BINDING_NATIVE_TABLE(kLevelCallbacksNatives, "LevelCallbacks", kLevelCallbacksEntries);

}  // namespace

// The two callback classes name their native tables here, so the tables have to be defined above.
// CallbackManager has fields but no natives of its own.
KW_REGISTER_CLASS(DeviceCallbacks, KW_NO_FIELDS, KW_BINDING_META, ::Core::kwOwnMetaField{},
                  KW_BINDING_NATIVES(kDeviceCallbacksNatives))
KW_REGISTER_CLASS(LevelCallbacks, KW_NO_FIELDS, KW_BINDING_META, ::Core::kwOwnMetaField{},
                  KW_BINDING_NATIVES(kLevelCallbacksNatives))
KW_REGISTER_CLASS(CallbackManager, KW_FIELDS_CallbackManager, KW_BINDING_META, ::Core::kwOwnMetaField{})

void CallbackManager::userRelease() {
  // Any of the three may still be null, as the fields start that way and data need not set them.
  // The fields are cleared before the base class runs, so no released pointer stays behind in the
  // object.
  Core::kwObjectRelease(_deviceCallbacks);
  Core::kwObjectRelease(_levelCallbacks);
  Core::kwObjectRelease(_loamfastCallbacks);
  _deviceCallbacks = nullptr;
  _levelCallbacks = nullptr;
  _loamfastCallbacks = nullptr;
  DotNet::Object::userRelease();
}

// ---- Settings ----

KW_REGISTER_CLASS(PyrewellSettings, KW_FIELDS_PyrewellSettings)
KW_REGISTER_CLASS(CameraStyleList, KW_NO_FIELDS, Core::kwHolds<CameraStyle>{})
KW_REGISTER_CLASS(CameraStyleManager, KW_FIELDS_CameraStyleManager)
KW_REGISTER_CLASS(ProjectData, KW_FIELDS_ProjectData)
KW_REGISTER_CLASS(Project, KW_FIELDS_Project)

void CameraStyleManager::userRelease() {
  // Drops the reference that came with the list made for this manager, then leaves the rest to the
  // base class.
  Core::kwObjectRelease(_styles);
  _styles = nullptr;
  Core::kwObject::userRelease();
}

void ProjectData::userRelease() {
  // Project's getters add no reference, so a pointer fetched through them earlier may dangle after
  // this unless its user took a reference of their own.
  Core::kwObjectRelease(_callbackManager);
  Core::kwObjectRelease(_entityTagManager);
  Core::kwObjectRelease(_physicsFilters);
  Core::kwObjectRelease(_pyrewellSettings);
  Core::kwObjectRelease(_gameData);
  Core::kwObjectRelease(_rendererSettings);
  Core::kwObjectRelease(_cameraStyleManager);
  _callbackManager = nullptr;
  _entityTagManager = nullptr;
  _physicsFilters = nullptr;
  _pyrewellSettings = nullptr;
  _gameData = nullptr;
  _rendererSettings = nullptr;
  _cameraStyleManager = nullptr;
  Core::kwObject::userRelease();
}

// ---- Project ----

namespace {

// A new object of T in "PyrewellPersistent" (pool id 44), held by the
// caller; null when the class cannot be made.
template <class T>
T* createPersistent() {
  Core::kwMetaObject* meta = T::getClassMetaSafe();
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(44);
  return meta != nullptr ? static_cast<T*>(meta->createInstance(pool)) : nullptr;
}

// A field that is none gets a new object with its defaults.
template <class T>
void fillGap(T*& field) {
  // The new object's single reference goes straight into the field, without a further add;
  // ProjectData::userRelease gives it back.
  if (field == nullptr) field = createPersistent<T>();
}

}  // namespace

void Project::userRelease() {
  // The data goes first, while this object is still whole, and through the same path as an
  // ordinary deinitialize.
  deinitialize();
  kwTSingleton::userRelease();
}

void Project::setProjectData(ProjectData* data) {
  // The new data is referenced before the old is released. When the same object is set again with
  // a count of 1, the count goes to 2 and back to 1; the other order would reach 0 and destroy the
  // object about to be stored.
  Core::kwObjectAddRef(data);
  Core::kwObjectRelease(_projectData);
  _projectData = data;
  if (_projectData == nullptr) return;
  // Only these three are filled, and in the data object itself, so setting it again finds them
  // present. The callback manager, tag manager, game data and renderer settings can stay null, and
  // callers have to check for that.
  fillGap(_projectData->_pyrewellSettings);
  fillGap(_projectData->_physicsFilters);
  fillGap(_projectData->_cameraStyleManager);
}

bool Project::initialize() {
  Core::kwObjectDirectory* directory = findObjectDirectory(kProjectDataPath);
  ProjectData* data = nullptr;
  if (directory != nullptr) {
    // Index 0 takes the first ProjectData in the directory; further ones are ignored.
    data = static_cast<ProjectData*>(directory->getObjectByType(ProjectData::getClassMetaSafe(), 0));
  }
  // Runs with null as well, so an initialize that finds nothing also drops the data held before
  // and returns false.
  setProjectData(data);
  return data != nullptr;
}

void Project::deinitialize() { setProjectData(nullptr); }

bool Project::isInitialized() {
  const Project* project = findInstance();
  return project != nullptr && project->_projectData != nullptr;
}

// The pointer is borrowed: it holds only as long as the callback manager keeps its reference.
DeviceCallbacks* findProjectDeviceCallbacks() {
  const Project* project = Project::findInstance();
  const CallbackManager* callbacks = project != nullptr ? project->getCallbackManager() : nullptr;
  return callbacks != nullptr ? callbacks->_deviceCallbacks : nullptr;
}

LevelCallbacks* findProjectLevelCallbacks() {
  const Project* project = Project::findInstance();
  const CallbackManager* callbacks = project != nullptr ? project->getCallbackManager() : nullptr;
  return callbacks != nullptr ? callbacks->_levelCallbacks : nullptr;
}

ActivePyrewellSettings getActivePyrewellSettings() {
  // Starts from the struct's own defaults, which repeat those of PyrewellSettings. A default
  // changed in one place has to be changed in the other.
  ActivePyrewellSettings active;
  const Project* project = Project::findInstance();
  const PyrewellSettings* settings = project != nullptr ? project->getPyrewellSettings() : nullptr;
  if (settings == nullptr) return active;
  // The result is a snapshot; a later change to a flag or number in the settings shows only in a
  // new call. The axes, the archetype flag and the input manager file are not carried over.
  active.drawDebugGui = settings->_drawDebugGui;
  active.autoLoadLevel = settings->_autoLoadLevel;
  active.levelFile = settings->_levelFile;
  active.startInRunMode = settings->_startInRunMode;
  active.timerResolution = settings->_timerResolution;
  active.streamBudget = settings->_streamBudget;
  return active;
}

// ---- Script bindings ----

namespace {

// The Project in slot 0: null unless the slot holds an object of that
// class.
Project* thisProject(DotNetMethodCall* call) {
  if (call == nullptr || call->_parameters == nullptr) return nullptr;
  const DotNetData& slot = call->_parameters[0];
  // The element type is tested before the slot is read as an object, and the class before the
  // cast, since a static_cast to the wrong class would be undefined behaviour.
  if (slot.getType().getElementType() != kElementTypeObject) return nullptr;
  Core::kwObject* object = slot.getObject();
  return object != nullptr && object->isOfType(Project::getClassMetaSafe()) ? static_cast<Project*>(object) : nullptr;
}

const Project* existingProject() { return Project::findInstance(); }

// The one native here that goes through getInstance; the state query and the accessors use
// findInstance.
int getProjectInstance(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return returnObject(result, Project::getInstance());
}

int initializeWrapped(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Project* project = thisProject(call);
  // A slot without a Project gives false, the same answer as an initialize that found no data.
  return returnBool(result, project != nullptr && project->initialize());
}

int deinitializeWrapped(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (Project* project = thisProject(call)) project->deinitialize();
  return kDotNetExitReturnVoid;
}

int isInitializedWrapped(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  // The slot is not looked at: the answer is about the singleton, whichever object the script
  // called on.
  return returnBool(result, Project::isInitialized());
}

// The accessors answer through the project that exists (never creating
// it): none without one.
template <auto Accessor>
int accessorWrapped(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  // The getter is a template argument, so each one yields its own plain function with the native
  // signature the table needs. A new getter needs a table row but no new wrapper, provided it is
  // const and takes no arguments.
  const Project* project = existingProject();
  return returnObject(result, project != nullptr ? (project->*Accessor)() : nullptr);
}

constexpr NativeEntry kProjectBindingsEntries[] = {
    {"get_Instance_Internal", &getProjectInstance, "get_Instance", ""},
    {"initializeWrapped_Internal", &initializeWrapped, "initializeWrapped", ""},
    {"deinitializeWrapped_Internal", &deinitializeWrapped, "deinitializeWrapped", ""},
    {"isInitializedWrapped_Internal", &isInitializedWrapped, "isInitializedWrapped", ""},
    {"getCallbackManagerWrapped_Internal", &accessorWrapped<&Project::getCallbackManager>,
     "getCallbackManagerWrapped", ""},
    {"getEntityTagManagerWrapped_Internal", &accessorWrapped<&Project::getEntityTagManager>,
     "getEntityTagManagerWrapped", ""},
    {"getPyrewellSettingsWrapped_Internal", &accessorWrapped<&Project::getPyrewellSettings>,
     "getPyrewellSettingsWrapped", ""},
    {"getGameDataWrapped_Internal", &accessorWrapped<&Project::getGameData>, "getGameDataWrapped", ""},
    {"getPhysicsFiltersWrapped_Internal", &accessorWrapped<&Project::getPhysicsFilters>, "getPhysicsFiltersWrapped",
     ""},
    {"getRendererSettingsWrapped_Internal", &accessorWrapped<&Project::getRendererSettings>,
     "getRendererSettingsWrapped", ""},
    {"getCameraStyleManagerWrapped_Internal", &accessorWrapped<&Project::getCameraStyleManager>,
     "getCameraStyleManagerWrapped", ""},
};
KW_BINDING_NATIVE_TABLE(kProjectBindingsNatives, "ProjectBindings", kProjectBindingsEntries);

}  // namespace

// The natives sit on this separate class and are bound to Project, so Project's own registration
// above lists only its fields.
KW_REGISTER_CLASS(ProjectBindings, KW_NO_FIELDS, KW_BINDING_META, KW_BINDING_NATIVES(kProjectBindingsNatives),
                  KW_BINDING_BINDS(Project, ProjectBindings))
