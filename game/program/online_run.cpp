#include "game/program/online_run.h"

#include <cstdio>
#include <cstring>

#include "core/object/meta/meta_registry.h"
#include "framework/app/project.h"
#include "game/program/online_services.h"
#include "online/content/content_manifest.h"
#include "online/content/deployment_manager.h"
#include "online/services/front/flat_interface.h"
#include "online/services/front/front.h"
#include "online/services/loamfast/local_notifications.h"
#include "online/services/loamfast/loamfast_callbacks.h"
#include "online/services/loamfast/loamfast_interface.h"
#include "online/services/loamfast/loamfast_manager.h"
#include "online/services/loamfast/loamfast_settings.h"
#include "online/services/store/key_value_store.h"

namespace GameProgram {

namespace {

int scheduleThroughTheLayer(const lfLocalNotificationSettings* settings, const char* const* pairs, int pairCount) {
  return loamfast::lfScheduleLocalNotification(settings, pairs, pairCount);
}

constexpr lfLocalNotificationLayer kNotificationLayer{&loamfast::lfGetDefaultLocalNotification,
                                                      &scheduleThroughTheLayer, &loamfast::lfIsLocalNotificationOn};

// The settings the run's edit gives the layer.
OnlineSettings gSettings;

// The sample's online settings as the run uses them: the layer on, with the
// title and the analytics collector of the settings.
void editSettings(LoamfastSettings* settings) {
  if (settings == nullptr) return;
  settings->_swrveAnalyticsUrl = Core::kwStringRef(gSettings.analyticsUrl.c_str());
  settings->_swrveABUrl = Core::kwStringRef(gSettings.abUrl.c_str());
  settings->_enableLoamfast = true;
  settings->_useProductionServers = false;
  settings->_titleName = Core::kwStringRef(gSettings.title.c_str());
  settings->_appVersion = Core::kwStringRef(gSettings.appVersion.c_str());
}

}  // namespace

void installOnlineNotificationLayer() { lfInstallLocalNotificationLayer(&kNotificationLayer); }

OnlineRun::OnlineRun() = default;

OnlineRun::~OnlineRun() { shutDown(); }

bool OnlineRun::start(const std::string& onlineFolder, std::string& error) {
  if (_started) return true;
  _services = std::make_unique<OnlineServices>();
  if (!_services->start(onlineFolder, error)) {
    _services.reset();
    return false;
  }
  _contentExpected = _services->servesContent();
  _ownServices = true;
  gSettings = _services->settings();
  return begin(error);
}

bool OnlineRun::startWithSettings(const OnlineSettings& settings, std::string& error) {
  if (_started) return true;
  // The servers' content is not known here: the run follows the content
  // check whatever it finds.
  _contentExpected = true;
  gSettings = settings;
  return begin(error);
}

bool OnlineRun::begin(std::string& error) {
  (void)error;
  applyOnlineSettings(gSettings);
  // The framework's online manager starts the layer from its settings:
  // they are switched on and name the title.
  LoamfastManager::setSettingsEdit(&editSettings);
  _started = true;
  _began = std::chrono::steady_clock::now();
  return true;
}

void OnlineRun::fail(const std::string& why) {
  if (_failed) return;
  _failed = true;
  std::fprintf(stderr, "pyrewell: the online log-on failed: %s (status %d)\n", why.c_str(), _lastStatus);
  std::fflush(stderr);
}

void OnlineRun::readContent() {
  loamfast::lfKeyValueStore* store = loamfast::lfKeyValueStore::getInstance();
  loamfast::lfContentDeploymentManager* manager = loamfast::lfContentDeploymentManager::getInstance();
  if (store == nullptr || manager == nullptr) {
    _contentChecked = true;  // no content deployment: nothing to wait for
    return;
  }
  _contentChecked = !manager->isBusy() && manager->getChecksEnded() > 0;
  _contentPending = manager->isUpdatePending();
  nhString active;
  store->getStringValue("ActiveContentManifestName", active, loamfast::LF_STORAGE_PERSISTENT);
  if (active.getLength() != 0 && !_contentConfirmed) confirmActiveContent(active.getBuffer());
  nhString name;
  if (store->getStringValue("PendingManifestName", name, loamfast::LF_STORAGE_PERSISTENT) != 0 ||
      name.getLength() == 0) {
    name = active;
  }
  _contentName = name.getBuffer();
  _contentFiles = 0;
  if (_contentName.empty()) return;
  loamfast::lfManifestEntry rows[30];
  for (uint32_t offset = 0;;) {
    uint32_t count = 0;
    if (store->queryManifestEntries(_contentName.c_str(), nullptr, nullptr, 0, 0, rows, 30, &count, offset) != 0) {
      break;
    }
    for (uint32_t i = 0; i < count; ++i) _contentFiles += store->verifyFileHash(rows[i].cacheFileName) ? 1 : 0;
    offset += count;
    if (count < 30) break;
  }
}

// The content activated at the start (the device system mounted it and
// put it on trial) is read once its required files are whole in the
// download cache: it is then confirmed, so that the next start keeps it.
// A game confirms its content the same way once it has mounted and used
// it (Loamfast.lfContentUnmarkActiveManifestForDeleteOnActivateWrapped).
void OnlineRun::confirmActiveContent(const std::string& name) {
  loamfast::lfKeyValueStore* store = loamfast::lfKeyValueStore::getInstance();
  loamfast::lfManifestEntry rows[30];
  for (uint32_t offset = 0;;) {
    uint32_t count = 0;
    if (store->queryManifestEntries(name.c_str(), nullptr, nullptr, loamfast::LF_CONTENT_POLICY_REQUIRED, 0, rows, 30,
                                    &count, offset) != 0) {
      return;
    }
    for (uint32_t i = 0; i < count; ++i) {
      if (!store->verifyFileHash(rows[i].cacheFileName)) return;
    }
    offset += count;
    if (count < 30) break;
  }
  if (loamfast::lfContentUnmarkActiveManifestForDeleteOnActivate() != 0) return;
  _contentConfirmed = true;
  std::printf("online content confirmed: %s\n", name.c_str());
}

std::string OnlineRun::contentSummary() const {
  return ", content " + (_contentName.empty() ? std::string("none") : _contentName) + " " +
         std::to_string(_contentFiles) + " files";
}

std::string OnlineRun::emergencySummary() const {
  return _emergencyOn ? ", emergency message on" : ", emergency message off";
}

std::string OnlineRun::analyticsSummary() const {
  if (!_ownServices) return std::string();
  return ", analytics " + std::to_string(_analyticsEvents) + " received";
}

// The project data is read before the script libraries, so it cannot name
// a script class: the sample's online callbacks (the script class
// "Sample.OnlineCallbacks") go into the project's callback manager once the
// scripts are there, unless the data gave one.
void OnlineRun::installScriptCallbacks() {
  if (_callbacksInstalled || !Project::isInitialized()) return;
  Project* project = Project::findInstance();
  CallbackManager* callbacks = project != nullptr ? project->getCallbackManager() : nullptr;
  if (callbacks == nullptr) return;
  _callbacksInstalled = true;
  if (callbacks->_loamfastCallbacks != nullptr) return;
  Core::kwMetaObject* meta = Core::kwFindMetaObject("Sample.OnlineCallbacks");
  Core::kwObject* made = meta != nullptr ? meta->createInstance(nullptr) : nullptr;
  if (made != nullptr && !made->isOfType(LoamfastCallbacks::getClassMetaSafe())) {
    Core::kwObjectRelease(made);
    made = nullptr;
  }
  if (made == nullptr) {
    std::fprintf(stderr, "pyrewell: the script class \"Sample.OnlineCallbacks\" cannot be made\n");
    return;
  }
  callbacks->_loamfastCallbacks = static_cast<LoamfastCallbacks*>(made);  // the made reference
}

void OnlineRun::frame() {
  if (!_started) return;
  installScriptCallbacks();
  if (_services) _services->step();
  // The manager starts the layer during start-up, before the first frame.
  if (!loamfast::lfIsStarted()) {
    fail("the online manager did not start the online layer");
    return;
  }
  // Without its main database the layer keeps nothing (a read-only or
  // full documents folder): its report names the file.
  loamfast::lfKeyValueStore* store = loamfast::lfKeyValueStore::getInstance();
  if (store == nullptr || !store->isMainDatabaseOpen()) {
    fail("the online layer's database cannot be opened");
    return;
  }
  _lastStatus = loamfast::lfGetUserConnectionStatus();
  _lastUserId = loamfast::lfGetUserId();
  _framesOnline = _lastStatus == 3 ? _framesOnline + 1 : 0;
  if (_lastStatus == 3) _everOnline = true;
  // Offline is where the log-on ends when it cannot go on (the servers
  // cannot be reached, the account cannot be had, the title configuration
  // is refused); the layer's reports name the reason.
  if (!_everOnline && (_lastStatus == 5 || _lastStatus == 6)) {
    fail("player 0 is offline");
    return;
  }
  if (!_everOnline) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - _began).count();
    if (seconds > kLogOnSeconds) {
      char why[96];
      std::snprintf(why, sizeof why, "player 0 was not online within %.0f s", kLogOnSeconds);
      fail(why);
      return;
    }
  }
  _framesSinceRead = LoamfastInterface::getUserCacheReads() > 0 ? _framesSinceRead + 1 : 0;
  if (_services) _analyticsEvents = _services->analyticsEventNames().size();
  char emergency[8];
  uint32_t emergencySize = sizeof(emergency);
  const int32_t emergencyStatus = loamfast::lfGetEmergencyMessage("en", emergency, &emergencySize);
  _emergencyOn = emergencyStatus == 0 || emergencyStatus == 5;
  if (_lastStatus == 3 && _contentExpected) readContent();
}

bool OnlineRun::finished() const {
  if (_failed) return true;
  if (_lastStatus != 3) return false;
  const bool contentSettled = !_contentExpected || _contentChecked || _framesOnline >= kContentFrames;
  if (!contentSettled) return false;
  if (LoamfastInterface::getUserCacheReads() > 0) {
    const bool eventIn = !_ownServices || _analyticsEvents > 0;
    return (eventIn && LoamfastInterface::getCloudPulls() > 0) || _framesSinceRead >= kEventFrames;
  }
  return _framesOnline >= kSettleFrames;
}

int32_t OnlineRun::status() const { return _lastStatus; }

uint64_t OnlineRun::userId() const { return _lastUserId; }

void OnlineRun::shutDown() {
  if (_started) {
    LoamfastManager::setSettingsEdit(nullptr);
    restoreOnlineSettings();
    if (_services) {
      const std::vector<std::string> names = _services->analyticsEventNames();
      _analyticsEvents = names.size();
      for (const std::string& name : names) std::printf("online analytics received \"%s\"\n", name.c_str());
    }
    if (_contentPending) std::printf("online content update pending: %s\n", _contentName.c_str());
    _started = false;
  }
  _services.reset();
}

}  // namespace GameProgram
