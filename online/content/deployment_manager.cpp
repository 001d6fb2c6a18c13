#include <cstring>
#include <string>
#include <vector>

#include "online/content/analytics.h"
#include "online/content/content_download_sequence.h"
#include "online/content/deployment_manager.h"
#include "online/content/user_resources.h"
#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/services/config/online_config.h"
#include "online/services/network/lsg_manager.h"
#include "online/services/network/network_context.h"
#include "online/services/platform/lf_text.h"
#include "online/services/store/key_value_store.h"

namespace loamfast {

namespace {

constexpr int32_t P = LF_STORAGE_PERSISTENT;
constexpr int32_t R = LF_STORAGE_REMOTE_VARIABLE;
constexpr const char* kManifestDeletedEvent = "Loamfast.ContentDeployment.ManifestDeleted";
constexpr const char* kActiveManifestEvent = "Loamfast.ContentDeployment.ActiveManifest";

lfNetworkLSGConnection* lobbyConnection(uint64_t userId, uint32_t lobbyIndex, bool* connectedToAll) {
  lfLSGManager* lobbies = lfLSGManager::getInstance();
  *connectedToAll = lobbies && lobbies->isUserConnectedToAllLsgs(userId);
  if (!lobbies) return nullptr;
  // A title without that lobby runs the check on its primary one.
  lfNetworkLSGConnection* connection = lobbies->getUserLsgConnection(userId, lobbyIndex);
  return connection ? connection : lobbies->getUserLsgConnection(userId, 0);
}

int32_t logEventByAnalytics(const char* name, const char* const (*pairs)[2], uint32_t count) {
  return lfAnalyticsLogEvent(name, pairs, count, 0);
}
int32_t setUserInformationByAnalytics(const char* const (*pairs)[2], uint32_t count) {
  return lfAnalyticsSetCustomUserInformation(pairs, count);
}

lfContentDeploymentManager::ConnectionSource gConnections = &lobbyConnection;
const lfContentDeploymentManager::Reports kAnalyticsReports{&logEventByAnalytics, &setUserInformationByAnalytics};
const lfContentDeploymentManager::Reports* gReports = &kAnalyticsReports;

// A stored text; false when absent or unreadable (read failures count as
// absent).
bool text(const char* key, nhString& out, int32_t storageClass = P) {
  out = "";
  lfKeyValueStore* s = lfStore();
  return s && s->getStringValue(key, out, storageClass) == 0;
}
bool has(const char* key, int32_t storageClass = P) {
  lfKeyValueStore* s = lfStore();
  return s && s->exists(key, storageClass);
}
int32_t setText(const char* key, const char* value, int32_t storageClass = P) {
  lfKeyValueStore* s = lfStore();
  return s ? s->setString(key, value, storageClass) : 6;
}
int32_t removeKey(const char* key, int32_t storageClass = P) {
  lfKeyValueStore* s = lfStore();
  return s ? s->removeKey(key, storageClass) : 6;
}
bool same(const nhString& a, const nhString& b) { return std::strcmp(a.getBuffer(), b.getBuffer()) == 0; }

void postEvent(int32_t code) {
  auto* event = nhNew<lfLoamfastEvent>();
  if (!event) return;
  event->_code = code;
  postNetworkEvent(event, nullptr);
}

void deleteFile(const nhString& path) {
  if (path.getLength() && lfStore()) lfStore()->deleteFileAtPath(path.getBuffer());
}

}  // namespace

void lfContentDeploymentManager::setConnectionSource(ConnectionSource source) {
  gConnections = source ? source : &lobbyConnection;
}

void lfContentDeploymentManager::setReports(const Reports* reports) { gReports = reports ? reports : &kAnalyticsReports; }

lfContentDeploymentManager* lfContentDeploymentManager::createInstance() {
  const bool made = getInstance() == nullptr;
  lfContentDeploymentManager* manager = create();
  if (manager && made) manager->applyStartupChecks();
  return manager;
}

lfContentDeploymentManager::lfContentDeploymentManager() = default;

lfContentDeploymentManager::~lfContentDeploymentManager() {
  // The passes' completions point here: they run before the manager goes,
  // and report nothing.
  _closing = true;
  _tasks.cancelAllTasks();
  for (int step = 0; step < 64 && _tasks.update(); ++step) {
  }
}

void lfContentDeploymentManager::getManifestKey(nhString& out) {
  nhString version;
  getStoredAppVersion(version);
  out = (std::string("ContentManifestName-") + version.getBuffer()).c_str();
}

bool lfContentDeploymentManager::remoteManifestName(nhString& out) {
  nhString key;
  getManifestKey(key);
  return text(key.getBuffer(), out, R) || text("ContentManifestName", out, R);
}

void lfContentDeploymentManager::deleteCachedManifest(const char* name) {
  lfKeyValueStore* s = lfStore();
  if (!s || !name || !*name) return;
  nhString path;
  s->getDownloadCachePath(path, name);
  if (path.getLength() == 0) {
    NH_LOG_WARNING("loamfast", "The manifest %s has no cache path; nothing is deleted.", name);
    return;
  }
  s->deleteFileAtPath(path.getBuffer());
}

void lfContentDeploymentManager::report(bool userInformation, const char* name, const char* value) {
  const char* const pairs[1][2] = {{name, value}};
  const int32_t result = userInformation ? gReports->setUserInformation(pairs, 1) : gReports->logEvent(name, pairs, 1);
  // The start checks run before analytics starts: their reports wait.
  constexpr uint32_t kMaxWaiting = 8;
  if (result == 1 && _waitingReports.size() < kMaxWaiting) {
    _waitingReports.push_back(WaitingReport{userInformation, nhString(name), nhString(value)});
  }
}

void lfContentDeploymentManager::update() {
  if (!_waitingReports.empty() && lfAnalyticsManager::getInstance() &&
      lfAnalyticsManager::getInstance()->isStarted()) {
    std::vector<WaitingReport> waiting;
    waiting.swap(_waitingReports);
    for (const WaitingReport& r : waiting) report(r.userInformation, r.name.getBuffer(), r.value.getBuffer());
  }
  _tasks.update();
}

void lfContentDeploymentManager::reportActiveManifest() {
  nhString active;
  text("ActiveContentManifestName", active);
  report(true, kActiveManifestEvent, active.getBuffer());
  report(false, kActiveManifestEvent, active.getBuffer());
}

void lfContentDeploymentManager::applyStartupChecks() {
  lfKeyValueStore* s = lfStore();
  if (!s) return;
  int32_t onTrial = 0;
  if (s->getInt("DeleteActiveManifest", &onTrial, P) == 0 && onTrial > 0) {
    nhString active, validated;
    const bool hasActive = text("ActiveContentManifestName", active);
    const bool hasValidated = text("LastValidatedManifestName", validated);
    if (hasActive && (!hasValidated || !same(active, validated))) {
      NH_LOG_WARNING("loamfast", "The content manifest %s was never confirmed; it is rolled back.", active.getBuffer());
      deleteCachedManifest(active.getBuffer());
      setText("LastFailedManifestName", active.getBuffer());
      report(false, kManifestDeletedEvent, active.getBuffer());
      s->restoreRemoteVariables();
      s->clearRemoteVariableBackup();
      removeKey("ActiveUserResourceFilename");
      removeKey("ActiveUserResourceFileHash");
      revertToPreviousManifest();
      reportActiveManifest();
    }
    s->setInt("DeleteActiveManifest", 0, P);
  }
  nhString invalid;
  if (text("RemoteInvalidManifestName", invalid, R)) {
    nhString pending, active;
    if (text("PendingManifestName", pending) && same(pending, invalid)) {
      deleteCachedManifest(pending.getBuffer());
      removeKey("PendingManifestName");
    }
    if (text("ActiveContentManifestName", active) && same(active, invalid)) {
      deleteCachedManifest(active.getBuffer());
      removeKey("ActiveContentManifestName");
    }
  }
}

int32_t lfContentDeploymentManager::revertToPreviousManifest() {
  nhString previous, active;
  int32_t result = 0;
  if (!text("PreviousContentManifestName", previous)) {
    removeKey("ActiveContentManifestName");
  } else {
    const bool hadActive = text("ActiveContentManifestName", active);
    removeKey("ActiveContentManifestName");
    if (hadActive && !same(active, previous) && setText("ActiveContentManifestName", previous.getBuffer()) != 0) {
      result = 6;
    }
  }
  removeKey("PreviousContentManifestName");
  return result;
}

void lfContentDeploymentManager::deletePreviousManifest() {
  nhString previous;
  if (text("PreviousContentManifestName", previous)) deleteCachedManifest(previous.getBuffer());
  removeKey("PreviousContentManifestName");
}

void lfContentDeploymentManager::cleanupUnusedContent() {
  lfKeyValueStore* s = lfStore();
  if (!s) return;
  std::vector<nhString> kept;
  auto keep = [&](const nhString& name) {
    for (const nhString& k : kept) {
      if (same(k, name)) return false;
    }
    kept.push_back(name);
    return true;
  };
  nhString name;
  if (text("ActiveContentManifestName", name)) keep(name);
  if (text("PendingManifestName", name)) keep(name);
  if (text("PreviousContentManifestName", name)) keep(name);
  nhString key;
  getManifestKey(key);
  if (!(text(key.getBuffer(), name, R) && keep(name)) && text("ContentManifestName", name, R)) keep(name);
  std::vector<const char*> names;
  for (const nhString& k : kept) names.push_back(k.getBuffer());
  s->deleteUnusedCacheFiles(names.data(), uint32_t(names.size()));
}

void lfContentDeploymentManager::finish(int32_t eventCode) {
  endCheck();
  if (eventCode && !_closing) postEvent(eventCode);
}

void lfContentDeploymentManager::endCheck() {
  if (_busy) ++_checksEnded;
  _busy = false;
}

int32_t lfContentDeploymentManager::startUpdate(uint64_t userId, uint32_t lobbyIndex) {
  bool connected = false;
  lfNetworkLSGConnection* connection = gConnections(userId, lobbyIndex, &connected);
  if (_busy || !connected) return 6;
  _busy = true;
  _connection = connection;
  auto* sequence = nhNew<lfUserResourcesDownloadSequence>(userId);
  sequence->setLsgConnection(connection);
  sequence->_creatorWord = this;
  sequence->_completionCallback = &onUserResourcesDone;
  _tasks.addTask(sequence);
  return 0;
}

void lfContentDeploymentManager::onUserResourcesDone(lfNetworkTask* task) {
  auto* self = static_cast<lfContentDeploymentManager*>(task->_creatorWord);
  auto* sequence = static_cast<lfUserResourcesDownloadSequence*>(task);
  if (task->_cancelled) {  // the module is going away
    self->endCheck();
    return;
  }
  nhString remote, active, failed;
  self->remoteManifestName(remote);
  text("ActiveContentManifestName", active);
  text("LastFailedManifestName", failed);
  const bool failedAgain = !has("IgnoreFailedManifest") && remote.getLength() && same(remote, failed);
  const bool unchanged = same(active, remote);
  if ((!unchanged && !failedAgain) || sequence->_newFile) {
    self->checkManifest();
    return;
  }
  nhString latest;
  if (text("LatestUserResourceFilename", latest)) deleteFile(latest);
  removeKey("LatestUserResourceFilename");
  postEvent(6);
  // Nothing new: the lazy files of the active manifest that an earlier
  // check could not fetch are fetched now.
  if (unchanged && remote.getLength() && self->hasMissingFiles(remote.getBuffer(), LF_CONTENT_POLICY_LAZY)) {
    self->queuePass(remote.getBuffer(), LF_CONTENT_POLICY_LAZY);
    return;
  }
  self->endCheck();
}

void lfContentDeploymentManager::checkManifest() {
  nhString remote, active, failed;
  if (!remoteManifestName(remote)) {
    promoteLatestToPending();
    endCheck();
    return;
  }
  if (text("LastFailedManifestName", failed) && same(remote, failed) && !has("IgnoreFailedManifest")) {
    finish(6);
    return;
  }
  if (text("ActiveContentManifestName", active) && same(remote, active)) {
    promoteLatestToPending();
    if (_busy && hasMissingFiles(remote.getBuffer(), LF_CONTENT_POLICY_LAZY)) {
      queuePass(remote.getBuffer(), LF_CONTENT_POLICY_LAZY);
      return;
    }
    endCheck();
    return;
  }
  queuePass(remote.getBuffer(), LF_CONTENT_POLICY_REQUIRED);
}

bool lfContentDeploymentManager::hasMissingFiles(const char* manifestName, uint32_t policy) {
  lfKeyValueStore* s = lfStore();
  if (!s) return false;
  constexpr uint32_t kPage = 30;
  lfManifestEntry rows[kPage];
  for (uint32_t offset = 0;;) {
    uint32_t count = 0;
    if (s->queryManifestEntries(manifestName, nullptr, nullptr, policy, 0, rows, kPage, &count, offset) != 0) {
      return false;
    }
    for (uint32_t i = 0; i < count && i < kPage; ++i) {
      if (!rows[i].cacheFileName[0] || !s->verifyFileHash(rows[i].cacheFileName)) return true;
    }
    if (count < kPage) return false;
    offset += count;
  }
}

void lfContentDeploymentManager::queuePass(const char* manifestName, uint32_t policy) {
  auto* pass = nhNew<lfDownloadManifestFilesSequence>();
  pass->_manifestName = manifestName;
  pass->_downloadPolicy = policy;
  pass->setLsgConnection(_connection);
  pass->_creatorWord = this;
  pass->_completionCallback = &onDownloadManifestFilesDone;
  _busy = true;
  _tasks.addTask(pass);
}

void lfContentDeploymentManager::onDownloadManifestFilesDone(lfNetworkTask* task) {
  auto* self = static_cast<lfContentDeploymentManager*>(task->_creatorWord);
  auto* pass = static_cast<lfDownloadManifestFilesSequence*>(task);
  if (task->_cancelled || !pass->getCompletedSuccessfully()) {
    self->finish(7);
    return;
  }
  if (self->_closing) return;
  if (pass->_downloadPolicy == LF_CONTENT_POLICY_LAZY) {
    self->endCheck();
    return;
  }
  self->promoteLatestToPending();
  self->queuePass(pass->_manifestName.getBuffer(), LF_CONTENT_POLICY_LAZY);
}

void lfContentDeploymentManager::promoteLatestToPending() {
  nhString pendingFile, latestFile, latestHash, activeFile;
  nhString remote, pending, active;
  // An update names its manifest: user resources without one are refused
  // (what is pending or active stays).
  if (!remoteManifestName(remote) || remote.getLength() == 0) {
    NH_LOG_WARNING("loamfast", "The user resources name no content manifest; no update is made pending.");
    if (text("LatestUserResourceFilename", latestFile) &&
        !(text("PendingUserResourceFilename", pendingFile) && same(pendingFile, latestFile)) &&
        !(text("ActiveUserResourceFilename", activeFile) && same(activeFile, latestFile))) {
      deleteFile(latestFile);
    }
    removeKey("LatestUserResourceFilename");
    finish(7);
    return;
  }
  const bool hasPendingFile = text("PendingUserResourceFilename", pendingFile);
  text("LatestUserResourceFilename", latestFile);
  text("LatestUserResourceFileHash", latestHash);
  if (hasPendingFile && !same(pendingFile, latestFile)) {
    if (!(text("ActiveUserResourceFilename", activeFile) && same(activeFile, pendingFile))) deleteFile(pendingFile);
  }
  setText("PendingUserResourceFilename", latestFile.getBuffer());
  setText("PendingUserResourceFileHash", latestHash.getBuffer());
  removeKey("LatestUserResourceFilename");

  const bool hadPending = text("PendingManifestName", pending);
  if (!hadPending || !same(pending, remote)) {
    if (setText("PendingManifestName", remote.getBuffer()) != 0) {
      finish(7);
      return;
    }
    text("ActiveContentManifestName", active);
    if (hadPending && !same(pending, active)) deleteCachedManifest(pending.getBuffer());
  }
  postEvent(6);
}

int32_t lfContentDeploymentManager::activatePendingUpdate() {
  lfKeyValueStore* s = lfStore();
  if (!s) return 6;
  applyStartupChecks();
  s->backupRemoteVariables();
  nhString active, pending, failed;
  const bool hasActive = text("ActiveContentManifestName", active);
  if (hasActive) setText("PreviousContentManifestName", active.getBuffer());
  const bool hasPending = text("PendingManifestName", pending);
  if (hasPending && !has("IgnoreFailedManifest") && text("LastFailedManifestName", failed) && same(failed, pending)) {
    removeKey("PendingManifestName");
    removeKey("PendingUserResourceFilename");
    removeKey("PendingUserResourceFileHash");
    return 0;
  }
  removeKey("IgnoreFailedManifest");
  nhString pendingFile;
  const int32_t read = s->getStringValue("PendingUserResourceFilename", pendingFile, P);
  if (read != 0) return read;
  // An empty pending name means the update brought no new user resources:
  // the active ones stay applied.
  if (pendingFile.getLength()) {
    // The pending file is applied before it becomes the active one: a file
    // that cannot be read (damaged since its download) activates nothing
    // and the active content stays as it is.
    if (int32_t r = applyUserResourcesFile(pendingFile.getBuffer())) {
      NH_LOG_WARNING("loamfast", "The pending user resources %s cannot be read; the update is not activated.",
                     pendingFile.getBuffer());
      return r;
    }
    nhString activeFile;
    const bool hadActiveFile = text("ActiveUserResourceFilename", activeFile);
    if (int32_t r = setText("ActiveUserResourceFilename", pendingFile.getBuffer())) return r;
    if (hadActiveFile && !same(activeFile, pendingFile)) deleteFile(activeFile);
    nhString hash;
    if (text("PendingUserResourceFileHash", hash)) {
      setText("ActiveUserResourceFileHash", hash.getBuffer());
      removeKey("PendingUserResourceFileHash");
    }
  }
  if (int32_t r = removeKey("PendingUserResourceFilename")) return r;
  if (int32_t r = removeKey("PendingUserResourceFileHash")) return r;
  if (pending.getLength() && (!hasActive || !same(pending, active))) {
    if (int32_t r = setText("ActiveContentManifestName", pending.getBuffer())) return r;
    removeKey("PendingManifestName");
    reportActiveManifest();
    cleanupUnusedContent();
  }
  return 0;
}

void lfContentDeploymentManager::markActiveManifestForDeleteOnActivate() {
  if (lfKeyValueStore* s = lfStore()) s->setInt("DeleteActiveManifest", 1, P);
}

void lfContentDeploymentManager::unmarkActiveManifestForDeleteOnActivate() {
  lfKeyValueStore* s = lfStore();
  if (!s) return;
  s->setInt("DeleteActiveManifest", 0, P);
  nhString active;
  if (!text("ActiveContentManifestName", active)) return;
  setText("LastValidatedManifestName", active.getBuffer());
  s->clearRemoteVariableBackup();
  deletePreviousManifest();
  cleanupUnusedContent();
}

bool lfContentDeploymentManager::isUpdatePending() {
  nhString pending, active, pendingFile, activeFile;
  text("ActiveContentManifestName", active);
  if (text("PendingManifestName", pending) && pending.getLength() && !same(pending, active)) return true;
  text("ActiveUserResourceFilename", activeFile);
  return text("PendingUserResourceFilename", pendingFile) && pendingFile.getLength() && !same(pendingFile, activeFile);
}

int32_t lfContentDeploymentManager::getActiveManifestFiles(const char* contentGroup, const char* fileId,
                                                           uint32_t downloadPolicy, uint32_t downloadStatus,
                                                           lfContentManifestFile* records, uint32_t capacity,
                                                           uint32_t offset, uint32_t* count) {
  if (count) *count = 0;
  lfKeyValueStore* s = lfStore();
  if (!s) return 6;
  nhString active;
  const int32_t read = s->getStringValue("ActiveContentManifestName", active, P);
  if (read != 0) return read;
  if (!records || !count || capacity == 0) return 3;
  // Read a page at a time: the caller's capacity is not allocated.
  constexpr uint32_t kPage = 30;
  lfManifestEntry page[kPage];
  uint32_t filled = 0;
  while (filled < capacity) {
    const uint32_t wanted = capacity - filled < kPage ? capacity - filled : kPage;
    uint32_t got = 0;
    const int32_t result = s->queryManifestEntries(active.getBuffer(), contentGroup, fileId, downloadPolicy,
                                                   downloadStatus, page, wanted, &got, offset + filled);
    if (result != 0) return result;
    for (uint32_t i = 0; i < got && i < wanted; ++i) {
      lfStrCpy(page[i].fileId, records[filled + i].fileId, sizeof(records[0].fileId));
      lfStrCpy(page[i].cacheFileName, records[filled + i].cacheFileName, sizeof(records[0].cacheFileName));
    }
    filled += got < wanted ? got : wanted;
    if (got < wanted) break;
  }
  *count = filled;
  return 0;
}

int32_t lfContentDeploymentManager::resetContentDeployment() {
  lfKeyValueStore* s = lfStore();
  if (!s) return 6;
  nhString versioned;
  getManifestKey(versioned);
  struct Step {
    const char* key;
    int32_t storageClass;
  };
  const Step steps[] = {
      {"ActiveContentManifestName", P}, {"PreviousContentManifestName", P}, {"PendingManifestName", P},
      {versioned.getBuffer(), R},       {"ContentManifestName", R},        {"ActiveUserResourceFilename", P},
      {"LatestUserResourceFileHash", P}, {"ActiveUserResourceFileHash", P}, {"PendingUserResourceFilename", P},
      {"PendingUserResourceFileHash", P}, {"LatestUserResourceFilename", P}, {"RemoteInvalidManifestName", R},
      {"DeleteActiveManifest", P},      {"LastValidatedManifestName", P},  {"IgnoreFailedManifest", P},
      {"LastFailedManifestName", P},
  };
  int32_t first = 0;
  for (const Step& step : steps) {
    const int32_t r = s->removeKey(step.key, step.storageClass);
    if (r != 0 && first == 0) first = r;
  }
  const int32_t reset = s->resetContentManifest();
  return reset != 0 ? reset : first;
}

}  // namespace loamfast
