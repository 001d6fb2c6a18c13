/*
 * Runs the loaded levels and controls when they may load or release resources. Frame updates,
 * resets, mode switches and asset notifications all go through walkLevels, which works on a
 * snapshot so that an operation may add or unload levels. The level list owns the levels; creating
 * and loading put them there, and unloading empties a level before taking it out. Work that can
 * destroy levels mostly runs inside a loading scope, whose class-wide count decides when the
 * render context is acquired and released.
 */
#include "framework/game/game.h"

#include <cassert>

#include "core/io/file_path.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_utils.h"
#include "framework/memory/memory_system.h"
#include "framework/systems/data_loading.h"
#include "framework/systems/kilnworks_systems.h"

KW_REGISTER_CLASS(LevelList, KW_NO_FIELDS, Core::kwHolds<Level>{})
KW_REGISTER_CLASS(Game, KW_FIELDS_Game)

namespace {

Core::kwMemoryPool* persistentPool() { return Core::kwGetMemoryPool(kPoolIdPyrewellPersistent); }

// A path object in the temporary pool, released with the holder.
struct TemporaryPath {
  TemporaryPath() : path(Core::kwFilePath::instantiate(Core::kwGetMemoryPool(kPoolIdPyrewellTemporary))) {}
  ~TemporaryPath() { Core::kwObjectRelease(path); }
  TemporaryPath(const TemporaryPath&) = delete;
  TemporaryPath& operator=(const TemporaryPath&) = delete;
  Core::kwFilePath* path;
};

}  // namespace

// The snapshot holds references of its own, so a level unloaded during the walk lives until the
// snapshot is cleared. That clearing may drop the last reference and destroy the level, which is
// why clearInScope can put it inside a loading scope.
template <class Op>
void Game::walkLevels(Op op, bool clearInScope) {
  if (_levels == nullptr || _levelsToUpdate == nullptr) return;
  // A walk started from inside a walk (a script resetting the game during
  // a frame) takes a snapshot of its own, so the outer one is not cleared
  // under it.
  if (_levelsToUpdate->getCount() > 0) {
    LevelList* own = LevelList::instantiateFromPool(Core::kwGetMemoryPool(kPoolIdPyrewellTemporary));
    if (own == nullptr) return;
    own->concatenate(_levels);
    for (int i = 0; i < own->getCount(); ++i) op(own->getAt(i));
    if (clearInScope) {
      LoadingScope scope;
      Core::kwObjectRelease(own);
    } else {
      Core::kwObjectRelease(own);
    }
    return;
  }
  _levelsToUpdate->concatenate(_levels);
  for (int i = 0; i < _levelsToUpdate->getCount(); ++i) op(_levelsToUpdate->getAt(i));
  // The snapshot must end up empty: a count above 0 is how the next call recognises that a walk is
  // already running.
  if (clearInScope) {
    LoadingScope scope;
    _levelsToUpdate->removeAll();
  } else {
    _levelsToUpdate->removeAll();
  }
}

// The snapshot keeps the levels alive while their entities go and the main list is emptied.
// Clearing it last drops its references while the loading scope is still open.
void Game::deinitialize() {
  {
    LoadingScope scope;
    if (_levels != nullptr && _levelsToUpdate != nullptr) {
      _levelsToUpdate->concatenate(_levels);
      for (int i = _levelsToUpdate->getCount() - 1; i >= 0; --i) _levelsToUpdate->getAt(i)->removeAllEntities();
      _levels->removeAll();
      _levelsToUpdate->removeAll();
    }
  }
  _isRunning = false;
}

void Game::update(float step, int state) {
  const auto liveState = static_cast<ELiveEditState>(state);
  walkLevels(
      [&](Level* level) {
        // The flag is read when the level's turn comes, so a level disabled by an earlier one in
        // the same frame already misses this update.
        if (level->_enabled) level->onUpdate(step, liveState);
        level->updateLoading();
      },
      false);
}

void Game::reset() {
  walkLevels([](Level* level) { level->resetAllEntities(); }, true);
}
void Game::onRun() {
  walkLevels([](Level* level) { level->onRun(); }, true);
}
void Game::onEdit() {
  walkLevels([](Level* level) { level->onEdit(); }, true);
}
void Game::notifyPreAssetUpdate(const char* path) {
  walkLevels([path](Level* level) { level->onPreAssetUpdate(path); }, true);
}
void Game::notifyPostAssetUpdate(const char* path) {
  walkLevels([path](Level* level) { level->onPostAssetUpdate(path); }, true);
}

// Two nested scopes take the count through 1, 2, 1, 0: the context is acquired before the first
// step up and released after the last step down.
void Game::setLoadingAllowed(bool enter) {
  if (enter) {
    if (_loadingCount == 0) acquireRenderContext();
    ++_loadingCount;
    return;
  }
  // A leave without its enter is a caller's fault: it asserts, and the
  // count stays at 0 so that the next scope still acquires.
  assert(_loadingCount > 0 && "Game::setLoadingAllowed(false) without a matching enter");
  if (_loadingCount <= 0) return;
  if (--_loadingCount == 0) releaseRenderContext();
}

// Without a registry the flag stays false, which counts as not running, so loading is allowed
// whatever the scope count is.
bool Game::isLoadingAllowed() {
  bool running = false;
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent(); registry != nullptr) {
    registry->getBool("Pyrewell/@isRunning", running, 0);
  }
  return running ? _loadingCount > 0 : true;
}

bool Game::isLoading() const {
  if (_levels == nullptr) return false;
  for (int i = 0; i < _levels->getCount(); ++i) {
    if (_levels->getAt(i)->isLoading()) return true;
  }
  return false;
}

// If no path object can be made or it rejects the text, the text itself becomes the name. The
// result is built before the holder releases the path it reads from.
Core::kwStringRef Game::getCleanName(const char* text) {
  if (text == nullptr) return {};
  TemporaryPath temp;
  if (temp.path == nullptr || temp.path->set(text) != 0) return Core::kwStringRef(text);
  return Core::kwStringRef(temp.path->getFile());
}

// Failure at any step, including setting the extension, returns the text unchanged.
Core::kwStringRef Game::getNormalizedFileName(const char* text) {
  if (text == nullptr) return {};
  TemporaryPath temp;
  if (temp.path == nullptr || temp.path->set(text) != 0 || temp.path->setExtension("kwz") != 0) {
    return Core::kwStringRef(text);
  }
  return Core::kwStringRef(temp.path->getPath());
}

// The text is reduced to its clean name first, so "levels:/hub/Hub.kwz" finds a level named "hub".
// Empty names compare as "", so an unnamed level matches an empty clean name.
Level* Game::getLevel(const char* name) const {
  if (_levels == nullptr || name == nullptr) return nullptr;
  const Core::kwStringRef clean = getCleanName(name);
  for (int i = 0; i < _levels->getCount(); ++i) {
    Level* level = _levels->getAt(i);
    if (Core::kwStricmp(level->_name.isEmpty() ? "" : level->_name.c_str(), clean.isEmpty() ? "" : clean.c_str()) == 0) {
      return level;
    }
  }
  return nullptr;
}

// The returned pointer carries no reference for the caller: after the release below, the level
// lives only as long as the list or another holder keeps it.
Level* Game::createLevel(const char* name, const char* subLevelName, LevelParamsComponent* params) {
  if (_levels == nullptr || getLevel(name) != nullptr) return nullptr;
  Level* level = Level::instantiateFromPool(persistentPool());
  if (level == nullptr) return nullptr;
  level->_name = getCleanName(name);
  level->onCreate(params);
  level->createSubLevel(subLevelName);
  _levels->append(level);
  Core::kwObjectRelease(level);  // the list holds it
  return level;
}

Level* Game::loadLevel(const char* fileName, const char* levelName, const char* subLevelName, bool load) {
  if (_levels == nullptr || getLevel(levelName) != nullptr) return nullptr;
  Level* level = Level::instantiateFromPool(persistentPool());
  if (level == nullptr) return nullptr;
  level->_name = getCleanName(levelName);
  // The level is listed before its file is read, so getLevel already finds it, and its name is
  // taken, while loading runs.
  _levels->append(level);
  Core::kwObjectRelease(level);  // the list holds it
  // A level any of whose allocations failed is not loaded: it would run
  // with entities, components or tables missing.
  const PoolFailureMark mark;
  const bool loaded = level->loadSubLevel(fileName, subLevelName, load) != nullptr;
  size_t failed = 0;
  Core::kwMemoryPool* full = mark.worstSince(&failed);
  // Both conditions count: a sub-level that loaded while one allocation failed in a pool is still
  // undone below. A load that fails without a pool failure is undone with no report from here.
  if (loaded && full == nullptr) return level;
  if (full != nullptr) {
    const char* setting = full->getBudgetSetting();
    Core::kwReportError("Game: the level '%.300s' does not fit the memory pool \"%s\" (%zu allocations failed)%s%s%s; "
                        "it is not loaded.",
                        fileName != nullptr ? fileName : "", full->getName(), failed,
                        setting != nullptr ? ": raise the setting \"" : "", setting != nullptr ? setting : "",
                        setting != nullptr ? "\" in the project settings" : "");
  }
  LoadingScope scope;
  // Entities go while the list still holds the level; taking it off the list may destroy it, so it
  // is not used afterwards.
  level->removeAllEntities();
  const int at = _levels->find(level);
  if (at >= 0) _levels->remove(at);
  mark.rearmReports();
  return nullptr;
}

int Game::unloadLevel(const char* name) {
  Level* level = name != nullptr ? getLevel(name) : nullptr;
  if (level == nullptr) return 1;
  LoadingScope scope;
  level->removeAllEntities();
  const int at = _levels->find(level);
  if (at >= 0) _levels->remove(at);
  return 0;
}

// The added reference keeps the level valid through both removals, and it is released before the
// scope closes. Any non-null level gives 0, even one that is not in the list.
int Game::unloadLevel(Level* level) {
  LoadingScope scope;
  if (level == nullptr) return 1;
  Core::kwObjectAddRef(level);
  level->removeAllEntities();
  if (_levels != nullptr) {
    const int at = _levels->find(level);
    if (at >= 0) _levels->remove(at);
  }
  Core::kwObjectRelease(level);
  return 0;
}

// Only passes the request on; without a systems instance nothing happens.
void Game::quitGame() {
  if (KilnworksSystems* systems = KilnworksSystems::getInstance(); systems != nullptr) systems->requestQuit();
}
