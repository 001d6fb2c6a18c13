#include "game/program/online_run.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/object/meta/meta_registry.h"
#include "framework/app/project.h"
#include "online/content/deployment_manager.h"
#include "online/sdk/nhLobby/nhContentStreaming/nh_content_streaming.h"
#include "online/services/config/online_config.h"
#include "online/services/front/flat_interface.h"
#include "online/services/front/front.h"
#include "online/services/loamfast/local_notifications.h"
#include "online/services/loamfast/loamfast_callbacks.h"
#include "online/services/loamfast/loamfast_interface.h"
#include "online/services/loamfast/loamfast_manager.h"
#include "online/services/loamfast/loamfast_settings.h"
#include "online/services/network/lsg_connection.h"
#include "online/services/network/lsg_manager.h"
#include "online/services/platform/lf_identity.h"
#include "online/services/store/key_value_store.h"
#include "online/testing/account_scripts.h"
#include "online/testing/analytics_service.h"
#include "online/testing/lobby_services.h"
#include "online/testing/social_services.h"
#include "online/testing/test_https_server.h"
#include "online/testing/test_lobby_server.h"
#include "online/testing/tier_lobby.h"

namespace GameProgram {

namespace {

// The stand-ins' files are small: anything larger is refused before it is
// read.
constexpr std::streamoff kMaxFileBytes = 256 * 1024;
// The title tier lobby's id, and where the title configuration names it.
constexpr uint32_t kTitleLobbyId = 19001;
constexpr const char* kTitleLobbyPlace = "@TITLE_LOBBY@";

bool readFile(const std::string& path, std::string& out, std::string& error) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) {
    error = "the online file \"" + path + "\" cannot be read";
    return false;
  }
  const std::streamoff size = file.tellg();
  if (size < 0 || size > kMaxFileBytes) {
    error = "the online file \"" + path + "\" is larger than 256 KiB";
    return false;
  }
  file.seekg(0);
  std::ostringstream text;
  text << file.rdbuf();
  out = text.str();
  return true;
}

int scheduleThroughTheLayer(const lfLocalNotificationSettings* settings, const char* const* pairs, int pairCount) {
  return loamfast::lfScheduleLocalNotification(settings, pairs, pairCount);
}

constexpr lfLocalNotificationLayer kNotificationLayer{&loamfast::lfGetDefaultLocalNotification,
                                                      &scheduleThroughTheLayer, &loamfast::lfIsLocalNotificationOn};

// The analytics collector's bases on the HTTPS stand-in.
std::string gAnalyticsUrl;
std::string gAbUrl;

// The sample's online settings as the run uses them: the layer on, with the
// title the stand-ins serve and the analytics collector.
void editSettings(LoamfastSettings* settings) {
  if (settings == nullptr) return;
  settings->_swrveAnalyticsUrl = Core::kwStringRef(gAnalyticsUrl.c_str());
  settings->_swrveABUrl = Core::kwStringRef(gAbUrl.c_str());
  settings->_enableLoamfast = true;
  settings->_useProductionServers = false;
  settings->_titleName = Core::kwStringRef(OnlineRun::kTitleName);
  settings->_appVersion = Core::kwStringRef(OnlineRun::kAppVersion);
}

}  // namespace

void installOnlineNotificationLayer() { lfInstallLocalNotificationLayer(&kNotificationLayer); }

struct OnlineRun::StandIns {
  lobbytest::TestServer lobby{lobbytest::TestServer::Mode::Lobby};
  // The authentication stand-in on 127.0.0.2, handing out the lobby's port.
  lobbytest::TestServer authentication{lobbytest::TestServer::Mode::Auth, 0x7F000002u, lobby.port()};
  lobbytest::LobbyServices services;
  lobbytest::TierLobby title{authentication};
  httptest::TestHttpsServer https;
  httptest::AccountScripts scripts;
  httptest::AnalyticsService analytics;
  // The social services and the emergency message document.
  httptest::SocialServices social;
  // The bytes of the lobbies' content publisher files.
  httptest::TestHttpsServer content{false};
  std::string caBundle;  // the bundle in force before the run
};

OnlineRun::OnlineRun() = default;

OnlineRun::~OnlineRun() { shutDown(); }

bool OnlineRun::start(const std::string& onlineFolder, std::string& error) {
  if (_started) return true;
  std::string title, parameters;
  const std::string folder = onlineFolder.empty() || onlineFolder.back() == '/' ? onlineFolder : onlineFolder + "/";
  if (!readFile(folder + "title.xml", title, error) || !readFile(folder + "parameters.xml", parameters, error)) {
    return false;
  }
  _standIns = std::make_unique<StandIns>();
  StandIns& s = *_standIns;
  if (!s.lobby.listening() || !s.authentication.listening() || !s.title.listening() || s.https.port() == 0) {
    error = "the online stand-ins cannot listen on the loopback addresses";
    _standIns.reset();
    return false;
  }
  s.services.attach(s.lobby);
  if (const size_t place = title.find(kTitleLobbyPlace); place != std::string::npos) {
    title.replace(place, std::strlen(kTitleLobbyPlace), s.title.lsgElement(kTitleLobbyId, "title"));
  }
  s.services.publisherFiles[std::string(kTitleName) + ".xml"] = title;
  // The client parameters come from the title lobby.
  s.title.services.publisherFiles["parameters.xml"] = parameters;
  s.scripts.attach(s.https, s.authentication);
  s.analytics.attach(s.https);
  s.social.attach(s.https);
  // "emergency_message.json" (when there) is the operators' emergency
  // message document; without it the address answers 404.
  std::error_code noDocument;
  if (std::filesystem::exists(folder + "emergency_message.json", noDocument)) {
    std::string document;
    if (!readFile(folder + "emergency_message.json", document, error)) {
      _standIns.reset();
      return false;
    }
    std::lock_guard<std::mutex> lock(s.social.mutex);
    s.social.emergencyDocument = document;
  }
  if (!serveContent(folder, error)) {
    _standIns.reset();
    return false;
  }
  gAnalyticsUrl = s.analytics.analyticsUrl(s.https);
  gAbUrl = s.analytics.abUrl(s.https);

  s.caBundle = loamfast::getCaBundlePath();
  loamfast::setCaBundlePath(s.https.authorityPath().c_str());
  loamfast::lfServerSettings servers;
  servers.domains[0] = "127.0.0.1:" + std::to_string(s.https.port());
  servers.emergencyAddress = s.social.emergencyAddress();
  loamfast::setServerSettings(servers);
  loamfast::lfPrimaryLobbySettings lobby;
  lobby.authHosts[0] = "127.0.0.2";
  lobby.lobbyHosts[0] = "127.0.0.1";
  lobby.port = s.lobby.port();
  loamfast::setPrimaryLobbySettings(lobby);

  // The framework's online manager starts the layer from its settings:
  // they are switched on and name the stand-ins' title.
  LoamfastManager::setSettingsEdit(&editSettings);
  _started = true;
  return true;
}

// The downloadable content: "user_resources.json" (when there) is the
// analytics service's answer, and every file of "content/" a publisher file
// of both lobbies, its bytes on the content server.
bool OnlineRun::serveContent(const std::string& folder, std::string& error) {
  StandIns& s = *_standIns;
  std::string resources;
  std::error_code missing;
  if (!std::filesystem::exists(folder + "user_resources.json", missing)) return true;
  if (!readFile(folder + "user_resources.json", resources, error)) return false;
  s.analytics.setUserResources(200, resources);
  _contentExpected = true;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder + "content", ignored)) {
    if (!entry.is_regular_file(ignored)) continue;
    std::string bytes;
    if (!readFile(entry.path().string(), bytes, error)) return false;
    const std::string name = entry.path().filename().string();
    s.services.contentPublisherFiles[name] = bytes;
    s.title.services.contentPublisherFiles[name] = bytes;
    s.content.setFile("/pub/" + name, bytes);
  }
  s.services.downloadBase = s.content.url("/pub/");
  s.title.services.downloadBase = s.content.url("/pub/");
  return true;
}

void OnlineRun::readContent() {
  loamfast::lfKeyValueStore* store = loamfast::lfKeyValueStore::getInstance();
  loamfast::lfContentDeploymentManager* manager = loamfast::lfContentDeploymentManager::getInstance();
  if (store == nullptr || manager == nullptr) return;
  _contentBusy = manager->isBusy();
  _contentPending = manager->isUpdatePending();
  nhString name;
  if (store->getStringValue("PendingManifestName", name, loamfast::LF_STORAGE_PERSISTENT) != 0 ||
      name.getLength() == 0) {
    store->getStringValue("ActiveContentManifestName", name, loamfast::LF_STORAGE_PERSISTENT);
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

std::string OnlineRun::contentSummary() const {
  return ", content " + (_contentName.empty() ? std::string("none") : _contentName) + " " +
         std::to_string(_contentFiles) + " files";
}

std::string OnlineRun::emergencySummary() const {
  return _emergencyOn ? ", emergency message on" : ", emergency message off";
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
  _standIns->lobby.pump();
  _standIns->authentication.pump();
  _standIns->title.pump();
  // The manager starts the layer during start-up, before the first frame.
  if (!loamfast::lfIsStarted() && !_layerMissing) {
    std::fprintf(stderr, "pyrewell: the online manager did not start the online layer\n");
    _layerMissing = true;
  }
  _lastStatus = loamfast::lfIsStarted() ? loamfast::lfGetUserConnectionStatus() : 0;
  _lastUserId = loamfast::lfIsStarted() ? loamfast::lfGetUserId() : 0;
  _framesOnline = _lastStatus == 3 ? _framesOnline + 1 : 0;
  storeUploadedSlots();
  _framesSinceRead = LoamfastInterface::getUserCacheReads() > 0 ? _framesSinceRead + 1 : 0;
  _analyticsEvents = _standIns->analytics.eventNames().size();
  char emergency[8];
  uint32_t emergencySize = sizeof(emergency);
  const int32_t emergencyStatus =
      loamfast::lfIsStarted() ? loamfast::lfGetEmergencyMessage("en", emergency, &emergencySize) : 6;
  _emergencyOn = emergencyStatus == 0 || emergencyStatus == 5;
  if (_lastStatus == 3 && _contentExpected) readContent();
}

bool OnlineRun::finished() const {
  if (_layerMissing) return true;
  if (_lastStatus != 3) return false;
  // The content download ends with the update pending and its lazy files in
  // (or, with content activated at the start, with the check over).
  const bool contentSettled = !_contentExpected || (!_contentBusy && !_contentName.empty()) ||
                              _framesOnline >= kContentFrames;
  if (!contentSettled) return false;
  if (LoamfastInterface::getUserCacheReads() > 0)
    return (_analyticsEvents > 0 && LoamfastInterface::getCloudPulls() > 0) || _framesSinceRead >= kEventFrames;
  return _framesOnline >= kSettleFrames;
}

size_t OnlineRun::analyticsEventsReceived() const { return _analyticsEvents; }

void OnlineRun::storeUploadedSlots() {
  // The title lobby keeps the player's save slots: an upload goes to the
  // HTTPS stand-in's "/slots/up", and once reported it is served under
  // its name for the downloads.
  StandIns& s = *_standIns;
  lobbytest::LobbyServices& slots = s.title.services;
  // Downloads come from the one download base: the content stand-in's when
  // the sample serves content (the slots are served there too), else the
  // HTTPS stand-in's.
  if (slots.uploadUrl.empty()) {
    slots.uploadUrl = s.https.url("/slots/up");
    if (slots.downloadBase.empty()) slots.downloadBase = s.https.url("/slots/");
  }
  slots.uploadOwner = _lastUserId;
  // The title lobby's file transfers trust the HTTPS stand-in (set once per
  // connection, before its first transfer).
  loamfast::lfLSGManager* lobbies = loamfast::lfLSGManager::getInstance();
  loamfast::lfNetworkLSGConnection* title =
      lobbies != nullptr && _lastUserId != 0 ? lobbies->getUserLsgConnection(_lastUserId, 2) : nullptr;
  if (title != nullptr && title != _trustedConnection) {
    if (nhContentStreaming* streaming = title->getLobbyService().getContentStreaming()) {
      streaming->getHTTPClient().setCertificatePath(s.https.authorityPath().c_str());
      _trustedConnection = title;
    }
  }
  for (lobbytest::LobbyServices::UserFile& file : slots.userFiles) {
    if (!file.data.empty() || !s.https.hasFile("/slots/up")) continue;
    file.data = s.https.file("/slots/up");
    s.https.setFile("/slots/" + file.name, file.data);
    s.content.setFile("/pub/" + file.name, file.data);
  }
}

int32_t OnlineRun::status() const { return _lastStatus; }

uint64_t OnlineRun::userId() const { return _lastUserId; }

void OnlineRun::shutDown() {
  if (_started) {
    LoamfastManager::setSettingsEdit(nullptr);
    _started = false;
  }
  if (_standIns) {
    const std::vector<std::string> names = _standIns->analytics.eventNames();
    _analyticsEvents = names.size();
    for (const std::string& name : names) std::printf("online analytics received \"%s\"\n", name.c_str());
    if (_contentPending) std::printf("online content update pending: %s\n", _contentName.c_str());
    loamfast::setPrimaryLobbySettings(loamfast::lfPrimaryLobbySettings{});
    loamfast::setServerSettings(loamfast::lfServerSettings{});
    loamfast::setCaBundlePath(_standIns->caBundle.c_str());
    _standIns.reset();
  }
}

}  // namespace GameProgram
