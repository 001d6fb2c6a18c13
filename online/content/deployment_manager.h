#pragma once

#include <cstdint>
#include <vector>

#include "online/content/module_instance.h"
#include "online/sdk/nhContainers/nh_string.h"
#include "online/services/platform/lf_files.h"
#include "online/services/tasks/network_task_manager.h"

namespace loamfast {

struct lfManifestEntry;
class lfNetworkLSGConnection;
class lfNetworkTask;

// The record the file query fills for the game.
struct lfContentManifestFile {
  char fileId[240];
  char cacheFileName[kLfPathCapacity];
};

// Delivers downloadable content by manifest. The server names the current
// manifest through remote variables of the user resources; an update check
// downloads the user resources, then the manifest's required files, makes
// the update pending (event 6) and fetches the lazy files in the
// background. Activation switches the active manifest and the remote
// variables in one step and keeps the previous manifest, so that content
// the game never confirmed is rolled back at the next start; a rolled-back
// manifest is not downloaded again unless the game asks for a retry. All
// state lives in the key-value store. Main thread only.
class lfContentDeploymentManager : public lfModuleInstance<lfContentDeploymentManager> {
 public:
  // The lobby connection an update check runs on, and whether the user is
  // connected to every lobby (tests fake it; null restores the lobby
  // manager's).
  using ConnectionSource = lfNetworkLSGConnection* (*)(uint64_t userId, uint32_t lobbyIndex, bool* connectedToAll);
  static void setConnectionSource(ConnectionSource source);
  // Where the manager's two analytics reports go (tests record them; null
  // restores the analytics module's calls).
  struct Reports {
    int32_t (*logEvent)(const char* name, const char* const (*pairs)[2], uint32_t count);
    int32_t (*setUserInformation)(const char* const (*pairs)[2], uint32_t count);
  };
  static void setReports(const Reports* reports);

  // Creates the module, then runs the start checks.
  static lfContentDeploymentManager* createInstance();
  static void destroyInstance() { destroy(); }

  lfContentDeploymentManager();
  ~lfContentDeploymentManager();

  // Runs the module's tasks; reports made before analytics started are
  // sent once it runs.
  void update();
  // Starts an update check for the user on the given lobby: 0, or 6 while
  // one runs or the user is not connected to every lobby.
  int32_t startUpdate(uint64_t userId, uint32_t lobbyIndex);
  bool isUpdatePending();
  int32_t activatePendingUpdate();
  void markActiveManifestForDeleteOnActivate();
  void unmarkActiveManifestForDeleteOnActivate();
  // The active manifest's files matching the filters (a null text or a 0
  // number matches all), by group then file priority, from the offset.
  int32_t getActiveManifestFiles(const char* contentGroup, const char* fileId, uint32_t downloadPolicy,
                                 uint32_t downloadStatus, lfContentManifestFile* records, uint32_t capacity,
                                 uint32_t offset, uint32_t* count);
  int32_t resetContentDeployment();
  // "ContentManifestName-" and the stored application version.
  void getManifestKey(nhString& out);
  void applyStartupChecks();

  lfNetworkTaskManager& getTaskManager() { return _tasks; }
  bool isBusy() const { return _busy; }
  // How many update checks have ended (whatever their outcome: event 6,
  // event 7, or the end of the lazy pass) since the module was made.
  uint32_t getChecksEnded() const { return _checksEnded; }

 private:
  static void onUserResourcesDone(lfNetworkTask* task);
  static void onDownloadManifestFilesDone(lfNetworkTask* task);
  bool remoteManifestName(nhString& out);
  void checkManifest();
  void queuePass(const char* manifestName, uint32_t policy);
  void promoteLatestToPending();
  int32_t revertToPreviousManifest();
  void deletePreviousManifest();
  void cleanupUnusedContent();
  void reportActiveManifest();
  void report(bool userInformation, const char* name, const char* value);
  void deleteCachedManifest(const char* name);
  void finish(int32_t eventCode);
  // The check is over: busy cleared and counted.
  void endCheck();
  // Whether a file of the manifest with the policy is not whole in the
  // download cache.
  bool hasMissingFiles(const char* manifestName, uint32_t policy);

  lfNetworkTaskManager _tasks;
  bool _busy = false;
  bool _closing = false;
  uint32_t _checksEnded = 0;
  struct WaitingReport {
    bool userInformation;
    nhString name;
    nhString value;
  };
  std::vector<WaitingReport> _waitingReports;
  lfNetworkLSGConnection* _connection = nullptr;  // of the running check; not counted
};

}  // namespace loamfast
