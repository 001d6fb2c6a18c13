#include "online/services/front/front.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>

#include "online/content/web.h"
#include "online/content/website_interaction.h"
#include "online/services/config/online_config.h"
#include "online/services/front/log_subscriber.h"
#include "online/services/network/event_proxy.h"
#include "online/services/network/lsg_data.h"
#include "online/services/network/lsg_manager.h"
#include "online/services/network/lsg_service.h"
#include "online/services/network/network_context.h"
#include "online/services/network/player_monitor.h"
#include "online/services/platform/lf_device.h"
#include "online/services/platform/lf_files.h"
#include "online/services/store/key_value_store.h"

namespace loamfast {

namespace {

constexpr uint32_t kPrimaryTitleId = 18459;
constexpr uint32_t kPrimaryReceiveBytes = 131072;
constexpr int32_t kLogFileCount = 20;

lfPrimaryLobbySettings gPrimaryLobby;
lfLSGDataRegistration* gRegistration = nullptr;

void* curlMalloc(size_t size) { return nhMemory::allocate(size); }
void curlFree(void* pointer) { nhMemory::deallocate(pointer); }
void* curlRealloc(void* pointer, size_t size) { return nhMemory::reallocate(pointer, size); }
char* curlStrdup(const char* text) { return ::nhStrdup(text); }
void* curlCalloc(size_t count, size_t size) { return ::nhCallocate(count, size); }

// The activation log's file number: the stored index plus one, modulo 20.
void openActivationLog(lfKeyValueStore* store) {
  int32_t index = 0;
  if (!store || store->getInt("LogFileIndex", &index, LF_STORAGE_ANALYTICS) != 0) index = 0;
  index = (index + 1) % kLogFileCount;
  if (index < 0) index += kLogFileCount;
  if (store) store->setInt("LogFileIndex", index, LF_STORAGE_ANALYTICS);
  char name[20];
  std::snprintf(name, sizeof(name), "emberlin-%i.log", int(index));
  const std::string path = std::string(getDocumentsDirectory()) + name;
  lfLogSubscriber::openActivationLog(path.c_str());
}

}  // namespace

void setPrimaryLobbySettings(const lfPrimaryLobbySettings& settings) { gPrimaryLobby = settings; }
const lfPrimaryLobbySettings& getPrimaryLobbySettings() { return gPrimaryLobby; }

bool lfIsStarted() { return lfNetworkContext::get() != nullptr; }

lfLSGDataRegistration* getLsgDataRegistration() { return lfIsStarted() ? gRegistration : nullptr; }

int32_t lfGetDefaultInitParameters(lfInitParameters* parameters) {
  if (!parameters) return 0;
  std::memset(static_cast<void*>(parameters), 0, sizeof(*parameters));
  parameters->anonymousLogonEnabled = 1;
  parameters->registeredLogonEnabled = 1;
  parameters->localNotificationsEnabled = 1;
  parameters->remoteNotificationsEnabled = 1;
  parameters->appVersionCheckEnabled = 1;
  parameters->logDetailLevel = lfLogSubscriber::getDetailLevel();
  return parameters->logDetailLevel;
}

int32_t lfInitialize(const lfInitParameters* record) {
  if (lfIsStarted()) return 0;
  if (!record || record->environment > 2 || record->titleName[0] == '\0') return 3;
  // The record's texts are used cut to their fields.
  lfInitParameters parameters = *record;
  auto terminate = [](char* text, size_t size) { text[size - 1] = '\0'; };
  terminate(parameters.titleName, sizeof(parameters.titleName));
  terminate(parameters.appVersion, sizeof(parameters.appVersion));
  terminate(parameters.logonRewardUrl, sizeof(parameters.logonRewardUrl));
  terminate(parameters.facebookAppId, sizeof(parameters.facebookAppId));
  terminate(parameters.resourceDirectory, sizeof(parameters.resourceDirectory));

  lfLogSubscriber::instance();
  lfLogSubscriber::silentInstance();
  lfLogSubscriber::setDetailLevel(parameters.logDetailLevel);
  lfNetworkContext::create(parameters);
  curl_global_init_mem(CURL_GLOBAL_SSL, &curlMalloc, &curlFree, &curlRealloc, &curlStrdup, &curlCalloc);
  setUpDirectories(&parameters);
  if (parameters.resourceDirectory[0]) setResourceDirectory(parameters.resourceDirectory);

  lfLSGSettings settings;
  settings.retryDelay = 2.0f;
  settings.maxRetries = 5;
  settings.pumpInterval = 0.0f;
  nhReference<lfNetworkLSGData> primary(nhNew<lfNetworkLSGData>());
  if (primary) {
    primary->_titleId = kPrimaryTitleId;
    primary->_port = gPrimaryLobby.port;
    primary->_maxReceiveMessageSize = kPrimaryReceiveBytes;
    for (uint32_t environment = 0; environment < 3; ++environment) {
      if (gPrimaryLobby.authHosts[environment].empty()) continue;
      primary->setAuthHost(gPrimaryLobby.authHosts[environment].c_str(), environment);
      primary->setLobbyHost(gPrimaryLobby.lobbyHosts[environment].c_str(), environment);
    }
    settings.lobbies.pushBack(primary);
  }
  lfNetworkContext* context = lfNetworkContext::get();
  lfNetworkServiceRegistry& registry = context->getRegistry();
  registry.addService(LF_SERVICE_LSG);
  const uint32_t version = getVersionNumber();

  lfKeyValueStore::create();
  lfKeyValueStore::registerWithDispatcher();
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  buildServerPaths();
  if (parameters.activationLogEnabled) openActivationLog(store);

  registry.addService(LF_SERVICE_WEBSITE_INTERACTION);
  lfServiceWebsiteInteraction* web = getWebsiteInteractionService();
  if (web) {
    web->_layerVersion = version;
    web->_titleName = parameters.titleName;
    web->_facebookConfigured = parameters.facebookAppId[0] != '\0';
  }
  registry.startServices(settings);
  context->getDispatcher().addHandler(&lfEventProxy::getInstance());

  lfLSGManager::create();
  if (lfLSGManager* manager = lfLSGManager::getInstance()) {
    manager->configure(parameters, primary.get());
    if (web) web->_lobbyManager = manager;
  }

  bool contentReset = false;
  uint32_t stored = 0;
  const int32_t readResult = getStoredLoamfastVersion(&stored);
  if (readResult != 0 || stored != version) {
    if (readResult == 0) {
      upgradeFromVersion(stored);
      contentReset = true;
    }
    storeLoamfastVersion();
  }
  nhString storedApp;
  if (parameters.appVersionCheckEnabled && getStoredAppVersion(storedApp) == 0 && !(storedApp == parameters.appVersion)) {
    contentReset = true;
  }
  storeAppVersion(parameters.appVersion);

  createContentModules(parameters, contentReset);
  if (!gRegistration) gRegistration = nhNew<lfLSGDataRegistration>();
  if (gRegistration) gRegistration->reapply();
  lfUpdate();
  if (lfNetworkServicePlayerMonitor* monitor = getPlayerMonitorService()) {
    monitor->logOn(0, parameters.registeredLogonEnabled != 0, parameters.anonymousLogonEnabled != 0);
  }
  (void)store;
  return 0;
}

int32_t lfUpdate() {
  if (!lfIsStarted()) return 1;
  if (lfLSGManager* manager = lfLSGManager::getInstance()) manager->update();
  lfNetworkContext::get()->update();
  updateContentModules();
  return 0;
}

int32_t lfShutdown() {
  if (!lfIsStarted()) return 1;
  lfNetworkContext* context = lfNetworkContext::get();
  context->getDispatcher().removeHandler(&lfEventProxy::getInstance());
  context->shutdownServices();
  destroyContentModules();
  if (lfLSGManager* manager = lfLSGManager::getInstance()) manager->unconfigure();
  lfLSGManager::destroy();
  destroyLateContentModules();
  if (gRegistration) {
    gRegistration->unregister();
    nhDelete(gRegistration);
    gRegistration = nullptr;
  }
  destroyMailModule();
  closeWebViewController();
  lfKeyValueStore::unregisterFromDispatcher();
  lfKeyValueStore::destroy();
  releaseDirectories();
  curl_global_cleanup();
  freeServerPaths();
  lfLogSubscriber::closeActivationLog();
  lfLogSubscriber::setThreshold(0);
  lfLogSubscriber::setDetailLevel(2);
  lfNetworkContext::destroy();
  return 0;
}

}  // namespace loamfast
