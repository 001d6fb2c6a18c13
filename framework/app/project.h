#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/containers/singleton.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/object/meta/named_object.h"
#include "core/runtime/text/string_ref.h"
#include "framework/entity/tags/entity_tag.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "script/system/system_object.h"
#include "script/vm/method_call.h"

class CameraSystem;
class CameraStyleList;
class GameData;
class Level;
class LoamfastCallbacks;
class PhysicsFilterMatrix;
class RendererSettings;

// The project: its settings root (ProjectData) with the framework settings
// (PyrewellSettings), the script-overridable callbacks (CallbackManager with
// its DeviceCallbacks and LevelCallbacks), the physics filters, the
// renderer settings, the camera styles and the game's data object.
//
// Callback classes are script classes: a script subclass overrides the
// events it wants, and each native operation calls that override (see
// framework/callbacks/script_override.h) or does nothing.

// Application lifecycle events.
class DeviceCallbacks : public DotNet::Object {
  KW_CLASS_MEMBERS(DeviceCallbacks, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
 public:
  virtual void applicationWillResignActive();
  virtual void applicationDidEnterBackground();
  virtual void applicationWillEnterForeground();
  virtual void applicationDidBecomeActive();

  // The script methods' native bodies: each does nothing and returns 3.
  static int applicationWillResignActive_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);
  static int applicationDidEnterBackground_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*,
                                                    DotNet::DotNetData*);
  static int applicationWillEnterForeground_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*,
                                                     DotNet::DotNetData*);
  static int applicationDidBecomeActive_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);
};

// Level events. updateCamera is raised by no framework code; scripts may.
class LevelCallbacks : public DotNet::Object {
  KW_CLASS_MEMBERS(LevelCallbacks, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
 public:
  virtual void updateCamera(CameraSystem* cameraSystem);
  virtual void setOnScreenEntities(Level* level);

  static int updateCamera_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);
  static int setOnScreenEntities_Internal(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*);
};

#define KW_FIELDS_CallbackManager(F)                                                   \
  F(_deviceCallbacks, Core::kwObjectRefMetaField, Core::kwRefersTo<DeviceCallbacks>()) \
  F(_levelCallbacks, Core::kwObjectRefMetaField, Core::kwRefersTo<LevelCallbacks>())   \
  F(_loamfastCallbacks, Core::kwObjectRefMetaField, Core::kwRefersTo<LoamfastCallbacks>())

class CallbackManager : public DotNet::Object {
  KW_CLASS_MEMBERS(CallbackManager, DotNet::Object, DotNet::Object, KW_FIELDS_CallbackManager)
 public:
  void userRelease() override;

  DeviceCallbacks* _deviceCallbacks = nullptr;      // counted
  LevelCallbacks* _levelCallbacks = nullptr;        // counted
  LoamfastCallbacks* _loamfastCallbacks = nullptr;  // counted
};

// `_levelFile` names a file the data does not depend on (a
// FileDependencyAttribute of false); `_inputManagerFile` one it depends on,
// installed as "kwz".
#define KW_FIELDS_PyrewellSettings(F)                                                        \
  F(_drawDebugGui, Core::kwBoolMetaField, Core::kwDefault(true))                             \
  F(_autoLoadLevel, Core::kwBoolMetaField)                                                   \
  F(_levelFile, Core::kwStringMetaField,                                                     \
    Core::kwFieldAttribute<FileDependencyAttribute>{[](FileDependencyAttribute* a) { a->_value = false; }}) \
  F(_startInRunMode, Core::kwBoolMetaField)                                                  \
  F(_autoLoadArchetypes, Core::kwBoolMetaField, Core::kwDefault(true))                       \
  F(_forwardAxis, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(0.0f, 1.0f, 0.0f)))  \
  F(_upAxis, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(0.0f, 0.0f, 1.0f)))       \
  F(_inputManagerFile, Core::kwStringMetaField, Core::kwDefault("system:/InputManager.kwx"), \
    Core::kwFieldAttribute<InstalledExtensionAttribute>{[](InstalledExtensionAttribute* a) {  \
      a->_value = Core::kwStringRef("kwz");                                                  \
    }},                                                                                      \
    Core::kwFieldAttribute<FileDependencyAttribute>{})                                       \
  F(_timerResolution, Core::kwFloatMetaField, Core::kwDefault(1.0f))                         \
  F(_streamBudget, Core::kwFloatMetaField, Core::kwDefault(0.05f))

class PyrewellSettings : public Core::kwObject {
  KW_CLASS(PyrewellSettings, Core::kwObject, KW_FIELDS_PyrewellSettings)
 public:
  explicit PyrewellSettings(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

  bool _drawDebugGui = true;
  bool _autoLoadLevel = false;
  Core::kwStringRef _levelFile;
  bool _startInRunMode = false;
  bool _autoLoadArchetypes = true;
  Math::kwVec3f _forwardAxis{0.0f, 1.0f, 0.0f};
  Math::kwVec3f _upAxis{0.0f, 0.0f, 1.0f};
  Core::kwStringRef _inputManagerFile;
  float _timerResolution = 1.0f;
  float _streamBudget = 0.05f;
};

#define KW_FIELDS_CameraStyle(F)                                                          \
  F(_horizontalFov, Core::kwFloatMetaField, Core::kwDefault(45.0f))                       \
  F(_pitch, Core::kwFloatMetaField, Core::kwDefault(-40.0f))                              \
  F(_yaw, Core::kwFloatMetaField, Core::kwDefault(90.0f))                                 \
  F(_roll, Core::kwFloatMetaField)                                                        \
  F(_screenBorderX, Core::kwFloatMetaField, Core::kwDefault(70.0f))                       \
  F(_screenBorderY, Core::kwFloatMetaField, Core::kwDefault(90.0f))                       \
  F(_nearPlane, Core::kwFloatMetaField, Core::kwDefault(1.0f))                            \
  F(_farPlane, Core::kwFloatMetaField, Core::kwDefault(10000.0f))                         \
  F(_heightRange, Math::kwVec2fMetaField, Core::kwDefault(Math::kwVec2f(600.0f, 1800.0f))) \
  F(_minPitchAngle, Core::kwFloatMetaField, Core::kwDefault(30.0f))                       \
  F(_maxPitchAngle, Core::kwFloatMetaField, Core::kwDefault(-40.0f))                      \
  F(_canZoom, Core::kwBoolMetaField, Core::kwDefault(true))                               \
  F(_orthographic, Core::kwBoolMetaField)                                                 \
  F(_orthographicWidth, Core::kwFloatMetaField, Core::kwDefault(200.0f))

// One camera style of the project: how a game camera frames the level.
// Its texts are not translated. Scripts read each setting through a getter.
class CameraStyle : public Core::kwNamedObject {
  KW_CLASS(CameraStyle, Core::kwNamedObject, KW_FIELDS_CameraStyle)
 public:
  CameraStyle() = default;

  float _horizontalFov = 45.0f;
  float _pitch = -40.0f;
  float _yaw = 90.0f;
  float _roll = 0.0f;
  float _screenBorderX = 70.0f;
  float _screenBorderY = 90.0f;
  float _nearPlane = 1.0f;
  float _farPlane = 10000.0f;
  Math::kwVec2f _heightRange{600.0f, 1800.0f};
  float _minPitchAngle = 30.0f;
  float _maxPitchAngle = -40.0f;
  bool _canZoom = true;
  bool _orthographic = false;
  float _orthographicWidth = 200.0f;
};

class CameraStyleList : public Core::kwTObjectList<CameraStyle> {
  KW_CLASS_VIA(CameraStyleList, Core::kwObjectList, Core::kwTObjectList<CameraStyle>, KW_NO_FIELDS)
  explicit CameraStyleList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<CameraStyle>(pool) {}
};

#define KW_FIELDS_CameraStyleManager(F)                                                             \
  F(_defaultStyle, Core::kwStringMetaField)                                                         \
  F(_styles, Core::kwObjectRefMetaField, Core::kwRefersTo<CameraStyleList>(), Core::kwConstruct(), \
    Core::kwReconstruct())

class CameraStyleManager : public Core::kwObject {
  KW_CLASS(CameraStyleManager, Core::kwObject, KW_FIELDS_CameraStyleManager)
 public:
  explicit CameraStyleManager(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;

  Core::kwStringRef _defaultStyle;
  CameraStyleList* _styles = nullptr;  // counted; made with the manager
};

#define KW_FIELDS_ProjectData(F)                                                                        \
  F(_callbackManager, Core::kwObjectRefMetaField, Core::kwRefersTo<CallbackManager>())                  \
  F(_entityTagManager, Core::kwObjectRefMetaField, Core::kwRefersTo<EntityTagManager>())                \
  F(_physicsFilters, Core::kwObjectRefMetaField, Core::kwRefersTo<PhysicsFilterMatrix>(), Core::kwConstruct(), \
    Core::kwReconstruct())                                                                              \
  F(_pyrewellSettings, Core::kwObjectRefMetaField, Core::kwRefersTo<PyrewellSettings>())                \
  F(_gameData, Core::kwObjectRefMetaField, Core::kwRefersTo<GameData>())                                \
  F(_rendererSettings, Core::kwObjectRefMetaField, Core::kwRefersTo<RendererSettings>())                \
  F(_cameraStyleManager, Core::kwObjectRefMetaField, Core::kwRefersTo<CameraStyleManager>())

class ProjectData : public Core::kwObject {
  KW_CLASS(ProjectData, Core::kwObject, KW_FIELDS_ProjectData)
 public:
  explicit ProjectData(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;

  CallbackManager* _callbackManager = nullptr;          // counted
  EntityTagManager* _entityTagManager = nullptr;        // counted
  PhysicsFilterMatrix* _physicsFilters = nullptr;       // counted; made with the data
  PyrewellSettings* _pyrewellSettings = nullptr;        // counted
  GameData* _gameData = nullptr;                        // counted
  RendererSettings* _rendererSettings = nullptr;        // counted
  CameraStyleManager* _cameraStyleManager = nullptr;    // counted
};

#define KW_FIELDS_Project(F) F(_projectData, Core::kwObjectRefMetaField, Core::kwRefersTo<ProjectData>())

class Project : public Core::kwTSingleton<Project> {
  KW_CLASS_VIA(Project, Core::kwSingleton, Core::kwTSingleton<Project>, KW_FIELDS_Project)
 public:
  static constexpr const char* kProjectDataPath = "project:/ProjectData.kwz";

  explicit Project(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  void userRelease() override;

  // Takes the project data of the loaded "project:/ProjectData.kwz" (never
  // loads it); true when there was some. Missing settings, physics filters
  // and camera styles get new objects with their defaults.
  virtual bool initialize();
  virtual void deinitialize();
  // Whether the project exists and holds project data (never creates it).
  static bool isInitialized();
  // Takes the project data directly (tests, tools), filling the same gaps
  // as initialize; counted.
  void setProjectData(ProjectData* data);

  // Each answers none while there is no project data; none adds a
  // reference.
  CallbackManager* getCallbackManager() const { return _projectData ? _projectData->_callbackManager : nullptr; }
  EntityTagManager* getEntityTagManager() const { return _projectData ? _projectData->_entityTagManager : nullptr; }
  PhysicsFilterMatrix* getPhysicsFilters() const { return _projectData ? _projectData->_physicsFilters : nullptr; }
  PyrewellSettings* getPyrewellSettings() const { return _projectData ? _projectData->_pyrewellSettings : nullptr; }
  GameData* getGameData() const { return _projectData ? _projectData->_gameData : nullptr; }
  RendererSettings* getRendererSettings() const { return _projectData ? _projectData->_rendererSettings : nullptr; }
  CameraStyleManager* getCameraStyleManager() const {
    return _projectData ? _projectData->_cameraStyleManager : nullptr;
  }

  ProjectData* _projectData = nullptr;  // counted
};

// The scripts' view of Project: its natives, bound to Project's meta.
class ProjectBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(ProjectBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

// The callback objects of the project in force, or null: the project is
// never created by asking, and a missing link anywhere in the chain gives
// null (the event is then dropped).
DeviceCallbacks* findProjectDeviceCallbacks();
LevelCallbacks* findProjectLevelCallbacks();

// The framework settings in force: the project's, or the defaults of
// PyrewellSettings while there is no project data.
struct ActivePyrewellSettings {
  bool drawDebugGui = true;
  bool autoLoadLevel = false;
  Core::kwStringRef levelFile;
  bool startInRunMode = false;
  float timerResolution = 1.0f;
  float streamBudget = 0.05f;
};
ActivePyrewellSettings getActivePyrewellSettings();
