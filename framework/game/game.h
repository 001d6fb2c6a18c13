#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/containers/singleton.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"

// The root of the framework's object tree: the game with its levels, each
// level with its camera system.
//
// First form: a level is a name, the file it was loaded from and a camera
// system that only remembers that it set up its default camera; loading a
// level checks that its file exists and reads nothing from it; the frame,
// run and edit calls are counted. The game, level, sub-level and camera
// system parts complete them (sub-levels, entities, per-level systems).

#define KW_FIELDS_CameraSystem(F) F(_defaultCameraReady, Core::kwBoolMetaField, Core::kwNotPersistent())

class CameraSystem : public Core::kwObject {
  KW_CLASS(CameraSystem, Core::kwObject, KW_FIELDS_CameraSystem)
 public:
  explicit CameraSystem(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  virtual void setupDefaultCamera() { _defaultCameraReady = true; }

  bool _defaultCameraReady = false;
};

#define KW_FIELDS_Level(F)                                                                       \
  F(_name, Core::kwStringMetaField)                                                              \
  F(_fileName, Core::kwStringMetaField, Core::kwNotPersistent())                                 \
  F(_cameraSystem, Core::kwObjectRefMetaField, Core::kwRefersTo<CameraSystem>(), Core::kwNotPersistent())

class Level : public Core::kwObject {
  KW_CLASS(Level, Core::kwObject, KW_FIELDS_Level)
 public:
  explicit Level(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;

  Core::kwStringRef _name;
  Core::kwStringRef _fileName;
  CameraSystem* _cameraSystem = nullptr;  // counted
};

class LevelList : public Core::kwTObjectList<Level> {
  KW_CLASS_VIA(LevelList, Core::kwObjectList, Core::kwTObjectList<Level>, KW_NO_FIELDS)
  explicit LevelList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<Level>(pool) {}
};

#define KW_FIELDS_Game(F)                                                                               \
  F(_levels, Core::kwObjectRefMetaField, Core::kwRefersTo<LevelList>(), Core::kwConstruct(), Core::kwReconstruct()) \
  F(_levelsToUpdate, Core::kwObjectRefMetaField, Core::kwRefersTo<LevelList>(), Core::kwConstruct(),     \
    Core::kwReconstruct())                                                                              \
  F(_updateCount, Core::kwIntMetaField, Core::kwNotPersistent())                                        \
  F(_runCount, Core::kwIntMetaField, Core::kwNotPersistent())

class Game : public Core::kwTSingleton<Game> {
  KW_CLASS_VIA(Game, Core::kwSingleton, Core::kwTSingleton<Game>, KW_FIELDS_Game)
 public:
  explicit Game(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}

  virtual void initialize() { _isRunning = true; }
  // Releases every level.
  virtual void deinitialize();
  virtual void update(float step, int state);
  virtual void onRun() { ++_runCount; }

  // Loading scopes nest; the outermost holds the render context.
  static void setLoadingAllowed(bool enter);
  static int getLoadingCount() { return _loadingCount; }

  // The level whose name equals the clean name of the text (ignoring case).
  Level* getLevel(const char* name) const;
  // A new level (with its camera system) of the clean name of the text.
  Level* createLevel(const char* name);
  // A new level named by the clean name of the level name (the file's when
  // none is given), when the file exists; null otherwise.
  virtual Level* loadLevel(const char* fileName, const char* levelName, bool load);
  Level* loadLevel(const char* fileName, bool load) { return loadLevel(fileName, fileName, load); }
  static Core::kwStringRef getCleanName(const char* text);

  // Class-wide.
  static inline bool _isRunning = false;
  static inline int _loadingCount = 0;

  LevelList* _levels = nullptr;          // created
  LevelList* _levelsToUpdate = nullptr;  // created
  int _updateCount = 0;
  int _runCount = 0;
};
