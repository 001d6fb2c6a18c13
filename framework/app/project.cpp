#include "framework/app/project.h"

#include "core/io/objects/object_directory.h"
#include "framework/systems/data_loading.h"

KW_REGISTER_CLASS(DeviceCallbacks, KW_NO_FIELDS)
KW_REGISTER_CLASS(CallbackManager, KW_FIELDS_CallbackManager)
KW_REGISTER_CLASS(PyrewellSettings, KW_FIELDS_PyrewellSettings)
KW_REGISTER_CLASS(ProjectData, KW_FIELDS_ProjectData)
KW_REGISTER_CLASS(Project, KW_FIELDS_Project)

void CallbackManager::userRelease() {
  Core::kwObjectRelease(_deviceCallbacks);
  _deviceCallbacks = nullptr;
  Core::kwObject::userRelease();
}

void ProjectData::userRelease() {
  Core::kwObjectRelease(_callbackManager);
  Core::kwObjectRelease(_pyrewellSettings);
  _callbackManager = nullptr;
  _pyrewellSettings = nullptr;
  Core::kwObject::userRelease();
}

void Project::userRelease() {
  deinitialize();
  kwTSingleton::userRelease();
}

void Project::setProjectData(ProjectData* data) {
  Core::kwObjectAddRef(data);
  Core::kwObjectRelease(_projectData);
  _projectData = data;
  if (_projectData != nullptr && _projectData->_pyrewellSettings == nullptr) {
    _projectData->_pyrewellSettings =
        static_cast<PyrewellSettings*>(PyrewellSettings::getClassMetaSafe()->createInstance(getMemoryPool()));
  }
}

bool Project::initialize() {
  Core::kwObjectDirectory* directory = findObjectDirectory(kProjectDataPath);
  ProjectData* data = nullptr;
  if (directory != nullptr) {
    data = static_cast<ProjectData*>(directory->getObjectByType(ProjectData::getClassMetaSafe(), 0));
  }
  setProjectData(data);
  return data != nullptr;
}

void Project::deinitialize() { setProjectData(nullptr); }

bool Project::isInitialized() {
  const Project* project = findInstance();
  return project != nullptr && project->_projectData != nullptr;
}

ActivePyrewellSettings getActivePyrewellSettings() {
  ActivePyrewellSettings active;
  const Project* project = Project::findInstance();
  const PyrewellSettings* settings = project != nullptr ? project->getPyrewellSettings() : nullptr;
  if (settings == nullptr) return active;
  active.drawDebugGui = settings->_drawDebugGui;
  active.autoLoadLevel = settings->_autoLoadLevel;
  active.levelFile = settings->_levelFile;
  active.startInRunMode = settings->_startInRunMode;
  active.timerResolution = settings->_timerResolution;
  active.streamBudget = settings->_streamBudget;
  return active;
}
