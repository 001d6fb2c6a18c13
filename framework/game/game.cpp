#include "framework/game/game.h"

#include "core/io/file_context.h"
#include "core/io/file_path.h"
#include "core/runtime/text/string_utils.h"
#include "framework/systems/data_loading.h"

KW_REGISTER_CLASS(CameraSystem, KW_FIELDS_CameraSystem)
KW_REGISTER_CLASS(Level, KW_FIELDS_Level)
KW_REGISTER_CLASS(LevelList, KW_NO_FIELDS, Core::kwHolds<Level>{})
KW_REGISTER_CLASS(Game, KW_FIELDS_Game)

void Level::userRelease() {
  Core::kwObjectRelease(_cameraSystem);
  _cameraSystem = nullptr;
  Core::kwObject::userRelease();
}

void Game::deinitialize() {
  setLoadingAllowed(true);
  if (_levels != nullptr) _levels->removeAll();
  setLoadingAllowed(false);
  _isRunning = false;
}

void Game::update(float, int) {
  ++_updateCount;
  if (_levels == nullptr || _levelsToUpdate == nullptr) return;
  for (int i = 0; i < _levels->getCount(); ++i) _levelsToUpdate->append(_levels->getAt(i));
  _levelsToUpdate->removeAll();
}

void Game::setLoadingAllowed(bool enter) {
  if (enter) {
    if (_loadingCount == 0) acquireRenderContext();
    ++_loadingCount;
    return;
  }
  // A leave without its enter is ignored, so the count never goes below 0.
  if (_loadingCount <= 0) return;
  if (--_loadingCount == 0) releaseRenderContext();
}

Core::kwStringRef Game::getCleanName(const char* text) {
  if (text == nullptr) return {};
  Core::kwFilePath* path = Core::kwFilePath::instantiate(nullptr);
  if (path == nullptr) return {};
  Core::kwStringRef name(path->set(text) == 0 ? path->getFile() : text);
  Core::kwObjectRelease(path);
  return name;
}

Level* Game::getLevel(const char* name) const {
  if (_levels == nullptr || name == nullptr) return nullptr;
  const Core::kwStringRef clean = getCleanName(name);
  for (int i = 0; i < _levels->getCount(); ++i) {
    Level* level = _levels->getAt(i);
    if (Core::kwStricmp(level->_name.c_str(), clean.c_str()) == 0) return level;
  }
  return nullptr;
}

Level* Game::createLevel(const char* name) {
  if (name == nullptr || _levels == nullptr) return nullptr;
  auto* level = static_cast<Level*>(Level::getClassMetaSafe()->createInstance(getMemoryPool()));
  if (level == nullptr) return nullptr;
  level->_name = getCleanName(name);
  level->_cameraSystem = static_cast<CameraSystem*>(CameraSystem::getClassMetaSafe()->createInstance(getMemoryPool()));
  _levels->append(level);
  Core::kwObjectRelease(level);  // the list holds it
  return level;
}

Level* Game::loadLevel(const char* fileName, const char* levelName, bool) {
  if (fileName == nullptr || !Core::kwFileExists(fileName)) return nullptr;
  Level* level = createLevel(levelName != nullptr ? levelName : fileName);
  if (level != nullptr) level->_fileName = Core::kwStringRef(fileName);
  return level;
}
