#pragma once

#include "core/object/containers/singleton.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"

// The project: its settings root (ProjectData) with the framework settings
// (PyrewellSettings) and the script-overridable callbacks (CallbackManager
// with its DeviceCallbacks).
//
// First form: the project data holds only the callback manager and the
// framework settings, and the settings only the fields start-up and the
// frame read; the device callbacks are the native defaults (no script
// overrides). The project and callback parts complete them (tags, physics
// filters, game data, renderer settings, camera styles, the override call).

class DeviceCallbacks : public Core::kwObject {
  KW_CLASS(DeviceCallbacks, Core::kwObject, KW_NO_FIELDS)
 public:
  explicit DeviceCallbacks(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  virtual void applicationWillResignActive() {}
  virtual void applicationDidEnterBackground() {}
  virtual void applicationWillEnterForeground() {}
  virtual void applicationDidBecomeActive() {}
};

#define KW_FIELDS_CallbackManager(F) \
  F(_deviceCallbacks, Core::kwObjectRefMetaField, Core::kwRefersTo<DeviceCallbacks>())

class CallbackManager : public Core::kwObject {
  KW_CLASS(CallbackManager, Core::kwObject, KW_FIELDS_CallbackManager)
 public:
  explicit CallbackManager(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;

  DeviceCallbacks* _deviceCallbacks = nullptr;  // counted
};

#define KW_FIELDS_PyrewellSettings(F)                                          \
  F(_drawDebugGui, Core::kwBoolMetaField, Core::kwDefault(true))               \
  F(_autoLoadLevel, Core::kwBoolMetaField)                                     \
  F(_levelFile, Core::kwStringMetaField)                                       \
  F(_startInRunMode, Core::kwBoolMetaField)                                    \
  F(_autoLoadArchetypes, Core::kwBoolMetaField, Core::kwDefault(true))         \
  F(_timerResolution, Core::kwFloatMetaField, Core::kwDefault(1.0f))           \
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
  float _timerResolution = 1.0f;
  float _streamBudget = 0.05f;
};

#define KW_FIELDS_ProjectData(F)                                                             \
  F(_callbackManager, Core::kwObjectRefMetaField, Core::kwRefersTo<CallbackManager>())       \
  F(_pyrewellSettings, Core::kwObjectRefMetaField, Core::kwRefersTo<PyrewellSettings>())

class ProjectData : public Core::kwObject {
  KW_CLASS(ProjectData, Core::kwObject, KW_FIELDS_ProjectData)
 public:
  explicit ProjectData(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;

  CallbackManager* _callbackManager = nullptr;    // counted
  PyrewellSettings* _pyrewellSettings = nullptr;  // counted
};

#define KW_FIELDS_Project(F) F(_projectData, Core::kwObjectRefMetaField, Core::kwRefersTo<ProjectData>())

class Project : public Core::kwTSingleton<Project> {
  KW_CLASS_VIA(Project, Core::kwSingleton, Core::kwTSingleton<Project>, KW_FIELDS_Project)
 public:
  static constexpr const char* kProjectDataPath = "project:/ProjectData.kwz";

  explicit Project(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  void userRelease() override;

  // Takes the project data of the loaded "project:/ProjectData.kwz" (never
  // loads it); true when there was some. Missing settings get defaults.
  virtual bool initialize();
  virtual void deinitialize();
  // Whether the project exists and holds project data (never creates it).
  static bool isInitialized();
  // Takes the project data directly (tests, tools); counted.
  void setProjectData(ProjectData* data);

  CallbackManager* getCallbackManager() const { return _projectData ? _projectData->_callbackManager : nullptr; }
  PyrewellSettings* getPyrewellSettings() const { return _projectData ? _projectData->_pyrewellSettings : nullptr; }

  ProjectData* _projectData = nullptr;  // counted
};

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
