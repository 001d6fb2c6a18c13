#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/containers/singleton.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "framework/game/live_edit_state.h"
#include "framework/level/level.h"

class LevelParamsComponent;

// The root of the framework's object tree: the loaded levels, their frame,
// loading and unloading by name, the run/edit switch and asset-update
// notifications for every level, and the loading scope.

class LevelList : public Core::kwTObjectList<Level> {
  KW_CLASS_VIA(LevelList, Core::kwObjectList, Core::kwTObjectList<Level>, KW_NO_FIELDS)
  explicit LevelList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<Level>(pool) {}
};

#define KW_FIELDS_Game(F)                                                                               \
  F(_levels, Core::kwObjectRefMetaField, Core::kwRefersTo<LevelList>(), Core::kwConstruct(), Core::kwReconstruct()) \
  F(_levelsToUpdate, Core::kwObjectRefMetaField, Core::kwRefersTo<LevelList>(), Core::kwConstruct(),     \
    Core::kwReconstruct())

class Game : public Core::kwTSingleton<Game> {
  KW_CLASS_VIA(Game, Core::kwSingleton, Core::kwTSingleton<Game>, KW_FIELDS_Game)
 public:
  explicit Game(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}

  virtual void initialize() { _isRunning = true; }
  // Unloads every level, the last first.
  virtual void deinitialize();
  // One frame of every level: enabled levels update, every level keeps
  // loading.
  virtual void update(float step, int state);
  // Every level's entities back to their masters.
  void reset();
  void onRun();
  void onEdit();
  void notifyPreAssetUpdate(const char* path);
  void notifyPostAssetUpdate(const char* path);

  // Loading scopes nest; the outermost holds the render context.
  static void setLoadingAllowed(bool enter);
  static int getLoadingCount() { return _loadingCount; }
  // True unless "Pyrewell/@isRunning" is set; then only inside a scope.
  static bool isLoadingAllowed();
  bool isLoading() const;

  // The first level whose name equals the clean name of the text (ignoring
  // case); null for a null text.
  Level* getLevel(const char* name) const;
  // A new level with one empty sub-level; null when the name is taken.
  Level* createLevel(const char* name, const char* subLevelName, LevelParamsComponent* params);
  Level* createLevel(const char* name) { return createLevel(name, name, nullptr); }
  // A new level whose first sub-level is loaded from the file; null when the
  // name is taken or the file does not load (the level is removed again).
  virtual Level* loadLevel(const char* fileName, const char* levelName, const char* subLevelName, bool load);
  Level* loadLevel(const char* fileName, const char* levelName, bool load) {
    return loadLevel(fileName, levelName, levelName, load);
  }
  Level* loadLevel(const char* fileName, bool load) { return loadLevel(fileName, fileName, fileName, load); }
  // 0 when the level was found and removed, 1 otherwise.
  int unloadLevel(const char* name);
  int unloadLevel(Level* level);
  void quitGame();

  // "levels:/hub/hub.kwz" gives "hub"; null for null.
  static Core::kwStringRef getCleanName(const char* text);
  // "levels:/hub/hub" gives "levels:/hub/hub.kwz"; null for null.
  static Core::kwStringRef getNormalizedFileName(const char* text);

  // Class-wide.
  static inline bool _isRunning = false;
  static inline int _loadingCount = 0;

  LevelList* _levels = nullptr;          // created
  LevelList* _levelsToUpdate = nullptr;  // created; empty between walks

 private:
  // Snapshot walk: every level of _levels at the start is visited, also when
  // it is unloaded meanwhile; levels created meanwhile wait for the next.
  template <class Op>
  void walkLevels(Op op, bool clearInScope);
};

// A loading scope for the lifetime of the object.
struct LoadingScope {
  LoadingScope() { Game::setLoadingAllowed(true); }
  ~LoadingScope() { Game::setLoadingAllowed(false); }
  LoadingScope(const LoadingScope&) = delete;
  LoadingScope& operator=(const LoadingScope&) = delete;
};
