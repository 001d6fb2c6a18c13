/*
 * Loads and gives back the object file that supplies the input manager singleton. A load converts
 * the path to its installed form, reuses a directory already in memory or reads it, then searches
 * its objects for a manager. loadedPath ties the calls together: a load that reads a file sets it,
 * and unloading consumes it.
 */
#include "components/input/input_manager_file.h"

#include <cstring>

#include "components/input/input_services.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/runtime/text/report.h"
#include "framework/app/project.h"
#include "framework/systems/data_loading.h"

namespace {

bool missingReported = false;
// The installed path of the loaded file, empty when none is loaded.
std::string loadedPath;

const char* settingsPath() {
  Project* project = Project::findInstance();
  const PyrewellSettings* settings = project != nullptr ? project->getPyrewellSettings() : nullptr;
  if (settings != nullptr && !settings->_inputManagerFile.isEmpty()) return settings->_inputManagerFile.c_str();
  return "system:/InputManager.kwx";
}

}  // namespace

std::string installedInputManagerPath(const char* path) {
  std::string installed = path != nullptr ? path : "";
  const std::size_t slash = installed.find_last_of("/:");
  const std::size_t dot = installed.find_last_of('.');
  // A dot counts only after the last slash or colon: "data.v1/input" becomes "data.v1/input.kwz",
  // and "system:/InputManager.kwx" becomes "system:/InputManager.kwz".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) installed.resize(dot);
  return installed + ".kwz";
}

bool loadInputManagerFile(const char* path) {
  const std::string installed = installedInputManagerPath(path != nullptr ? path : settingsPath());
  Core::kwObjectDirectory* directory = findObjectDirectory(installed.c_str());
  if (directory == nullptr) {
    if (!Core::kwFileExists(installed.c_str())) {
      if (!missingReported) {
        missingReported = true;
        Core::kwReportNotice("'%s' is not there; the input manager has no axes.", installed.c_str());
      }
      return false;
    }
    directory = loadObjectDirectory(installed.c_str(), nullptr, true);
    if (directory == nullptr) return false;  // the load reported why
    unloadInputManagerFile();  // a file read before gives way
    loadedPath = installed;
  }
  InputManager* found = nullptr;
  for (int i = 0; i < directory->getObjectCount() && found == nullptr; ++i)
    found = dynamic_cast<InputManager*>(directory->getObject(i));
  if (found == nullptr) {
    Core::kwReportWarning("'%s' holds no input manager; the input manager has no axes.", installed.c_str());
    return false;
  }
  // Finding a manager is not enough: if another instance is the singleton, the result is false.
  return InputManager::findInstance() == found;
}

void unloadInputManagerFile() {
  if (loadedPath.empty()) return;
  // The path moves to a local so that loadedPath is empty before the unload starts. The explicit
  // clear is needed because a moved-from string has an unspecified value.
  const std::string path = std::move(loadedPath);
  loadedPath.clear();
  unloadObjectDirectory(path.c_str());
}
