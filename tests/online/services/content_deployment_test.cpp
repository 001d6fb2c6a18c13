/*
 * Drives the content deployment manager through checks, activations and rollbacks over a scratch
 * key-value store and a loopback server. A check downloads the user resources, takes the manifest
 * name from the store, fetches the manifest with its files and leaves the result under pending
 * keys. Activation moves those to the active keys, and the next start settles a manifest still on
 * trial. Tests prepare keys and files, run these steps, then read back keys, cache files, event
 * codes, reports and log lines. The connection, report, clock, free space and log hooks are
 * static, so the fixture sets and clears them around each test.
 */
#include <openssl/sha.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "online/content/analytics.h"
#include "online/content/content_download_sequence.h"
#include "online/content/deployment_manager.h"
#include "online/services/front/log_subscriber.h"
#include "online/services/platform/lf_device.h"
#include "online/testing/test_https_server.h"
#include "tests/online/services/store_test_support.h"
#include "tests/online/services/sha1_hex.h"

using namespace loamfast;

namespace {

bool gConnected = true;
// Answers through the output flag and hands out no connection, which is why tests store the
// manifest name themselves instead of having a lobby deliver it.
lfNetworkLSGConnection* fakeConnection(uint64_t, uint32_t, bool* connectedToAll) {
  *connectedToAll = gConnected;
  return nullptr;
}
// The largest possible value, so results do not depend on how full the disk of the test machine
// is.
uint64_t unlimitedSpace() { return UINT64_MAX; }

// The reports the manager sends to analytics: "event name=value" or
// "user name=value".
std::vector<std::string> gReports;
bool gAnalyticsStarted = true;  // else every report answers 1
// Keeps the value of the first pair and drops its name, since the event name already identifies
// the report; with no pairs the value is left empty. A nonzero answer tells the manager that the
// report was not taken.
int32_t recordEvent(const char* name, const char* const (*pairs)[2], uint32_t count) {
  if (!gAnalyticsStarted) return 1;
  gReports.push_back(std::string("event ") + name + "=" + (count ? pairs[0][1] : ""));
  return 0;
}
// User reports have no event name, so here the name of the first pair is kept beside its value.
int32_t recordUser(const char* const (*pairs)[2], uint32_t count) {
  if (!gAnalyticsStarted) return 1;
  gReports.push_back(std::string("user ") + (count ? pairs[0][0] + std::string("=") + pairs[0][1] : ""));
  return 0;
}
const lfContentDeploymentManager::Reports kRecorder{&recordEvent, &recordUser};

// The layer's log lines.
std::vector<std::string> gLines;
void captureLine(const char* line) { gLines.push_back(line); }
// Both pieces must stand in the same line, in either order; two separate lines with one piece each
// do not count.
bool logged(const std::string& a, const std::string& b) {
  for (const std::string& line : gLines) {
    if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) return true;
  }
  return false;
}

// Time stands still until a test adds to it. The name of a user resources download is made from
// this clock, so a test that needs two distinct files moves it on between them; otherwise both
// would be called urdat_2025_12_27_17_34_56.json.
struct FixedClock : lfWallClock {
  uint64_t getMilliseconds() override { return milliseconds; }
  uint64_t milliseconds = 1766856896000ull;  // 2025-12-27 17:34:56 UTC
};

// The manager over a scratch store, with a loopback HTTP server for the
// user resources (the analytics module's URL), manifests and files; the
// Loamfast event codes posted are recorded.
class DeploymentTest : public StoreTest {
 protected:
  // Puts the hooks in place but creates no manager: its start checks read the store when it is
  // made, so each test first writes the keys it wants found and then calls start().
  void SetUp() override {
    StoreTest::SetUp();
    open();
    gConnected = true;
    gAnalyticsStarted = true;
    // The recording vectors are globals and outlive a test, so what an earlier one left has to go.
    gReports.clear();
    lfWallClock::set(&clock);
    lfContentDeploymentManager::setConnectionSource(&fakeConnection);
    lfContentDeploymentManager::setReports(&kRecorder);
    lfDownloadManifestFilesSequence::setFreeSpaceSource(&unlimitedSpace);
    lfLogSubscriber::instance();
    gLines.clear();
    lfLogSubscriber::setStandardOutputSink(&captureLine);
    registration = lfNetworkContext::get()->getDispatcher().addCallback(&recordCode, this);
    // The client fields are filled in directly and the module is not initialized, which is enough
    // for the manager to build the download URL from them:
    // "/ab/user_resources?api_key=key&user=u1". Being created is thus not the same as being
    // started, a difference the late report test depends on.
    lfAnalyticsManager* analytics = lfAnalyticsManager::create();
    analytics->_primaryClient._enabled = true;
    std::snprintf(analytics->_primaryClient._abUrl, sizeof analytics->_primaryClient._abUrl, "%s",
                  server.url("/ab/").c_str());
    std::snprintf(analytics->_primaryClient._apiKey, sizeof analytics->_primaryClient._apiKey, "key");
    std::snprintf(analytics->_primaryClient._overrideUserName, sizeof analytics->_primaryClient._overrideUserName,
                  "u1");
    server.setHandler([this](const httptest::RecordedRequest& request) {
      httptest::Response response;
      // Status 0 means that this handler has no answer, which leaves the request to the files
      // registered with setFile, such as manifests and content.
      response.status = 0;
      if (request.target.rfind("/ab/user_resources", 0) == 0) {
        std::lock_guard<std::mutex> hold(resourcesLock);
        response.status = resourcesStatus;
        response.body = resources;
      }
      return response;
    });
  }
  // The manager goes first, while the hooks it uses are still set, and the store goes last because
  // the manager works on it. The callback has to be removed too, as it carries a pointer to this
  // fixture.
  void TearDown() override {
    lfLogSubscriber::setStandardOutputSink(nullptr);
    lfContentDeploymentManager::destroy();
    lfAnalyticsManager::destroyInstance();
    lfNetworkContext::get()->getDispatcher().removeCallback(registration);
    lfDownloadManifestFilesSequence::setFreeSpaceSource(nullptr);
    lfContentDeploymentManager::setReports(nullptr);
    lfContentDeploymentManager::setConnectionSource(nullptr);
    lfUserResourcesDownloadSequence::setMaxBytes(0);
    lfWallClock::set(nullptr);
    StoreTest::TearDown();
  }
  // A static function, as the dispatcher takes a plain pointer; self brings back the fixture given
  // at registration.
  static void recordCode(lfNetworkEvent* event, void* self) {
    if (event->_type == LF_EVENT_LOAMFAST) {
      static_cast<DeploymentTest*>(self)->codes.push_back(static_cast<lfLoamfastEvent*>(event)->_code);
    }
  }
  // The manager as a new start makes it (the start checks run).
  lfContentDeploymentManager* start() {
    // Stands in for a program restart: what the manager held in memory is lost, while store keys
    // and cached files remain. Pointers from an earlier start() are dead after this.
    lfContentDeploymentManager::destroy();
    return lfContentDeploymentManager::createInstance();
  }
  lfContentDeploymentManager* manager() { return lfContentDeploymentManager::getInstance(); }
  // A failed assertion here returns from this helper and not from the test, so the key is printed
  // to show which write went wrong.
  void set(const char* key, const std::string& value, int32_t storageClass = LF_STORAGE_PERSISTENT) {
    ASSERT_EQ(lfKeyValueStore::getInstance()->setString(key, value.c_str(), storageClass), 0) << key;
  }
  // An absent key gets its own marker, because removing a key and storing an empty value are
  // different results here.
  std::string get(const char* key, int32_t storageClass = LF_STORAGE_PERSISTENT) {
    nhString out;
    if (lfKeyValueStore::getInstance()->getStringValue(key, out, storageClass) != 0) return "<absent>";
    return out.getBuffer();
  }
  int32_t flag(const char* key) {
    int32_t value = -1;
    lfKeyValueStore::getInstance()->getInt(key, &value, LF_STORAGE_PERSISTENT);
    return value;
  }
  // Takes a plain name or a whole URL. Manifests and content files are known by their URL, so the
  // string that serve() returns also leads to the cached copy.
  std::string cachePath(const std::string& name) {
    nhString path;
    lfKeyValueStore::getInstance()->getDownloadCachePath(path, name.c_str());
    return path.getBuffer();
  }
  void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  bool exists(const std::string& path) { return std::filesystem::exists(path); }
  std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Tells a missing file from an empty one.
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("<missing>");
  }
  void serveResources(const std::string& body, int status = 200) {
    // The body and the status change together under the lock, so a request answered meanwhile
    // cannot get the new one with the old other.
    std::lock_guard<std::mutex> hold(resourcesLock);
    resources = body;
    resourcesStatus = status;
  }
  // Serves a file under "/c/<name>_<SHA-1>" and answers its URL.
  std::string serve(const std::string& name, const std::string& content) {
    std::string path = "/c/" + name + "_" + sha1Hex(content);
    server.setFile(path, content);
    return server.url(path);
  }
  // Runs the manager's tasks and the event dispatch until the check ends.
  void runCheck() {
    // A check that hangs makes the expectations fail after 30 seconds instead of stopping the
    // whole test run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Not being busy is not enough to stop: the check may have ended while the lazy files are
    // still loading, so the loop goes on until the task manager has no work left either. Because
    // of the short circuit, the task manager is stepped in the condition just when the manager is
    // no longer busy.
    do {
      manager()->update();
      lfNetworkContext::get()->update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while ((manager()->isBusy() || manager()->getTaskManager().update()) &&
             std::chrono::steady_clock::now() < deadline);
    // The last step of the condition may have posted an event after the dispatch in the loop body;
    // this delivers it.
    lfNetworkContext::get()->update();
  }
  std::vector<std::string> cacheFiles(const std::string& prefix) {
    std::vector<std::string> out;
    // Without the error code, a cache directory that does not exist yet would throw; this way the
    // list is empty.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(documents() + "DownloadCache", ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) == 0) out.push_back(name);
    }
    return out;
  }

  httptest::TestHttpsServer server{false};
  FixedClock clock;
  lfEventCallbackRegistration* registration = nullptr;
  std::vector<int32_t> codes;
  std::mutex resourcesLock;
  std::string resources = "[]";
  int resourcesStatus = 200;
};

// The flag DeleteActiveManifest marks the active manifest as on trial. At start, a set flag with
// the active name equal to the last validated one is just cleared; with any other name the active
// manifest is recorded as failed and the previous one takes its place. The three parts run on the
// same store, so each builds on the keys the one before left.
TEST_F(DeploymentTest, StartChecksClearAValidatedTrialAndRollBackAnUnconfirmedOne) {
  // Validated: only the flag goes.
  set("ActiveContentManifestName", "X");
  set("LastValidatedManifestName", "X");
  set("PreviousContentManifestName", "W");
  ASSERT_EQ(lfKeyValueStore::getInstance()->setInt("DeleteActiveManifest", 1, LF_STORAGE_PERSISTENT), 0);
  start();
  EXPECT_EQ(flag("DeleteActiveManifest"), 0);
  EXPECT_EQ(get("ActiveContentManifestName"), "X");
  EXPECT_EQ(get("PreviousContentManifestName"), "W");
  EXPECT_EQ(get("LastFailedManifestName"), "<absent>");
  EXPECT_TRUE(gReports.empty());

  // Never validated: X fails, W comes back with the remote variables of
  // the backup, the previous key goes and both reports are sent.
  lfKeyValueStore* store = lfKeyValueStore::getInstance();
  // X is still active and W still previous; taking away the validated name and setting the flag
  // again turns the same state into an unconfirmed trial.
  store->removeKey("LastValidatedManifestName", LF_STORAGE_PERSISTENT);
  set("Color", "old", LF_STORAGE_REMOTE_VARIABLE);
  // The backup knows Color as "old" and does not know Extra. Restoring must therefore do both, put
  // the old value back and drop the key added since.
  ASSERT_EQ(store->backupRemoteVariables(), 0);
  set("Color", "new", LF_STORAGE_REMOTE_VARIABLE);
  set("Extra", "x", LF_STORAGE_REMOTE_VARIABLE);
  set("ActiveUserResourceFilename", "ur");
  set("ActiveUserResourceFileHash", "AB");
  const std::string manifestFile = cachePath("X");
  put(manifestFile, "<manifest/>");
  store->setInt("DeleteActiveManifest", 1, LF_STORAGE_PERSISTENT);
  start();
  EXPECT_EQ(get("LastFailedManifestName"), "X");
  EXPECT_EQ(get("ActiveContentManifestName"), "W");
  EXPECT_EQ(get("PreviousContentManifestName"), "<absent>");
  EXPECT_EQ(get("Color", LF_STORAGE_REMOTE_VARIABLE), "old");
  EXPECT_EQ(get("Extra", LF_STORAGE_REMOTE_VARIABLE), "<absent>");
  EXPECT_EQ(get("ActiveUserResourceFilename"), "<absent>");
  EXPECT_EQ(get("ActiveUserResourceFileHash"), "<absent>");
  EXPECT_EQ(flag("DeleteActiveManifest"), 0);
  EXPECT_FALSE(exists(manifestFile));
  const std::vector<std::string> expected = {"event Loamfast.ContentDeployment.ManifestDeleted=X",
                                             "user Loamfast.ContentDeployment.ActiveManifest=W",
                                             "event Loamfast.ContentDeployment.ActiveManifest=W"};
  // The order counts: first the deletion of X, then W as the user's manifest and as an event.
  EXPECT_EQ(gReports, expected);
  // The backup was emptied: a later restore brings nothing back.
  set("Color", "newer", LF_STORAGE_REMOTE_VARIABLE);
  // A restore replaces the whole set, so with an empty backup even the value written just now
  // disappears.
  store->restoreRemoteVariables();
  EXPECT_EQ(get("Color", LF_STORAGE_REMOTE_VARIABLE), "<absent>");

  // Without a previous manifest the failed one leaves no active one.
  set("ActiveContentManifestName", "Y");
  store->setInt("DeleteActiveManifest", 1, LF_STORAGE_PERSISTENT);
  // The rollback above used up the previous key, so there is nothing to fall back on for Y.
  start();
  EXPECT_EQ(get("LastFailedManifestName"), "Y");
  EXPECT_EQ(get("ActiveContentManifestName"), "<absent>");
}

// The name to be dropped comes from the remote variables and is compared with the pending and the
// active name alike. The cached manifest goes with the key, so it cannot be picked up again from
// disk.
TEST_F(DeploymentTest, ARemoteInvalidNameDropsThePendingOrActiveManifestAtStart) {
  for (const char* key : {"PendingManifestName", "ActiveContentManifestName"}) {
    SCOPED_TRACE(key);
    set(key, "bad.xml");
    set("RemoteInvalidManifestName", "bad.xml", LF_STORAGE_REMOTE_VARIABLE);
    const std::string file = cachePath("bad.xml");
    put(file, "<manifest/>");
    start();
    EXPECT_EQ(get(key), "<absent>");
    EXPECT_FALSE(exists(file));
  }
  // A name that is not the invalid one stays.
  set("ActiveContentManifestName", "good.xml");
  // The remote variable still says "bad.xml" here, so this start does make the comparison and
  // finds no match.
  start();
  EXPECT_EQ(get("ActiveContentManifestName"), "good.xml");
}

TEST_F(DeploymentTest, ActivationOfTheLastFailedManifestOrWithoutUserResources) {
  lfContentDeploymentManager* m = start();
  // The pending manifest is the last failed one and no retry was asked for:
  // the pending keys go, the active manifest stays and is also the previous.
  set("ActiveContentManifestName", "A");
  set("PendingManifestName", "F");
  set("LastFailedManifestName", "F");
  set("PendingUserResourceFilename", "p");
  set("PendingUserResourceFileHash", "H");
  // Answers 0 although no new content is active: discarding a manifest that already failed counts
  // as a completed activation.
  EXPECT_EQ(m->activatePendingUpdate(), 0);
  EXPECT_EQ(get("ActiveContentManifestName"), "A");
  EXPECT_EQ(get("PreviousContentManifestName"), "A");
  EXPECT_EQ(get("PendingManifestName"), "<absent>");
  EXPECT_EQ(get("PendingUserResourceFilename"), "<absent>");
  EXPECT_EQ(get("PendingUserResourceFileHash"), "<absent>");
  EXPECT_FALSE(m->isUpdatePending());

  // A pending manifest without pending user resources: nothing is
  // activated and the store's code comes back.
  set("PendingManifestName", "N");
  // The pending resource keys went in the first part, so N has no resources to go with it. It
  // stays pending, unlike F, which was dropped.
  EXPECT_EQ(m->activatePendingUpdate(), 6);
  EXPECT_EQ(get("ActiveContentManifestName"), "A");
  EXPECT_EQ(get("PendingManifestName"), "N");
}

// Follows one manifest through its whole life: activated although it failed before, rolled back by
// a restart during the trial, and then a second one confirmed in time. The retry request is used
// up by the activation, so after another failure the manifest is refused again unless a new
// request is made.
TEST_F(DeploymentTest, ARetriedManifestIsActivatedThenOnTrialRolledBackOrValidated) {
  lfContentDeploymentManager* m = start();
  const std::string resourcesFile = cachePath("urdat_1.json");
  // Activation reads this file and turns its key_value item into a remote variable, so Color
  // changes from "red" to "blue". The red value is backed up on the way, which is what the
  // rollback below relies on.
  put(resourcesFile, R"([{"item_class":"key_value","uid":"Color","value":"blue"}])");
  set("ActiveContentManifestName", "A");
  set("PendingManifestName", "F");
  set("LastFailedManifestName", "F");
  set("IgnoreFailedManifest", "1");
  set("PendingUserResourceFilename", resourcesFile);
  set("PendingUserResourceFileHash", "H1");
  set("Color", "red", LF_STORAGE_REMOTE_VARIABLE);
  EXPECT_TRUE(m->isUpdatePending());
  EXPECT_EQ(m->activatePendingUpdate(), 0);
  EXPECT_EQ(get("ActiveContentManifestName"), "F");
  EXPECT_EQ(get("PreviousContentManifestName"), "A");
  EXPECT_EQ(get("IgnoreFailedManifest"), "<absent>");
  EXPECT_EQ(get("PendingManifestName"), "<absent>");
  EXPECT_EQ(get("ActiveUserResourceFilename"), resourcesFile);
  EXPECT_EQ(get("ActiveUserResourceFileHash"), "H1");
  EXPECT_EQ(get("Color", LF_STORAGE_REMOTE_VARIABLE), "blue");
  EXPECT_FALSE(m->isUpdatePending());
  ASSERT_FALSE(gReports.empty());
  EXPECT_EQ(gReports.back(), "event Loamfast.ContentDeployment.ActiveManifest=F");

  // On trial and the program stops: the next start rolls back to A with
  // the remote variables of before the activation.
  m->markActiveManifestForDeleteOnActivate();
  EXPECT_EQ(flag("DeleteActiveManifest"), 1);
  // The flag is in the store, so the new manager finds the trial unconfirmed, as it would after a
  // crash.
  start();
  EXPECT_EQ(get("ActiveContentManifestName"), "A");
  EXPECT_EQ(get("LastFailedManifestName"), "F");
  EXPECT_EQ(get("Color", LF_STORAGE_REMOTE_VARIABLE), "red");

  // Confirmed once: never rolled back.
  set("ActiveContentManifestName", "B");
  set("PreviousContentManifestName", "A");
  const std::string previousFile = cachePath("A");
  put(previousFile, "<manifest/>");
  manager()->markActiveManifestForDeleteOnActivate();
  // Confirming records B as validated and gives up the way back: the previous key and its cached
  // manifest both go. Since the flag no longer stands, the following start leaves B alone.
  manager()->unmarkActiveManifestForDeleteOnActivate();
  EXPECT_EQ(get("LastValidatedManifestName"), "B");
  EXPECT_EQ(get("PreviousContentManifestName"), "<absent>");
  EXPECT_FALSE(exists(previousFile));
  start();
  EXPECT_EQ(get("ActiveContentManifestName"), "B");
}

// Two things make an update pending: a pending manifest other than the active one, or a pending
// resource file other than the active one. With the manifest at A on both sides, "old.json"
// against "old.json" is no update, while "new.json" against "old.json" is one.
TEST_F(DeploymentTest, UpdatePendingWithOnlyNewUserResources) {
  lfContentDeploymentManager* m = start();
  EXPECT_FALSE(m->isUpdatePending());
  set("ActiveContentManifestName", "A");
  set("PendingManifestName", "A");
  EXPECT_FALSE(m->isUpdatePending()) << "the pending manifest is the active one";
  set("ActiveUserResourceFilename", "old.json");
  set("PendingUserResourceFilename", "old.json");
  EXPECT_FALSE(m->isUpdatePending());
  set("PendingUserResourceFilename", "new.json");
  EXPECT_TRUE(m->isUpdatePending());
  set("PendingUserResourceFilename", "");
  EXPECT_FALSE(m->isUpdatePending());
}

// The check still downloads the user resources, since their hash can be compared only afterwards.
// With the same hash and the same manifest name it deletes the new file and ends with event 6,
// leaving nothing pending.
TEST_F(DeploymentTest, AnUnchangedCheckPostsSixAndLeavesNoLatestFile) {
  lfContentDeploymentManager* m = start();
  const std::string body = R"([{"item_class":"key_value","uid":"ContentManifestName","value":"M.xml"}])";
  serveResources(body);
  set("ActiveUserResourceFileHash", sha1Hex(body));
  set("ActiveContentManifestName", "M.xml");
  set("ContentManifestName", "M.xml", LF_STORAGE_REMOTE_VARIABLE);
  // A download that was never promoted is deleted by the next check.
  const std::string stale = cachePath("urdat_stale.json");
  put(stale, "[]");
  set("LatestUserResourceFilename", stale);
  ASSERT_EQ(m->startUpdate(7, 2), 0);
  // This 6 is the return value of a refused call, not an event. The refusal posts nothing itself,
  // so the code list below still holds a single entry.
  EXPECT_EQ(m->startUpdate(7, 2), 6) << "one check at a time";
  runCheck();
  EXPECT_EQ(codes, std::vector<int32_t>{6});
  EXPECT_FALSE(m->isBusy());
  EXPECT_TRUE(cacheFiles("urdat_").empty());
  EXPECT_EQ(get("LatestUserResourceFilename"), "<absent>");
  EXPECT_FALSE(m->isUpdatePending());
  // The user resources were asked for by the analytics module's URL.
  bool asked = false;
  for (const auto& r : server.requests()) asked |= r.target == "/ab/user_resources?api_key=key&user=u1";
  EXPECT_TRUE(asked);
  // Not connected to every lobby: no check.
  gConnected = false;
  // The connection is asked about at the start of a check, so losing it gives the same return
  // value as a check already running.
  EXPECT_EQ(m->startUpdate(7, 2), 6);
}

// The full path of an update: check, pending keys, activation, file table, an unchanged second
// check and finally a reset. The three groups differ in policy, so it also shows which files a
// check fetches by itself.
TEST_F(DeploymentTest, ANewManifestBecomesPendingThenActiveWithItsFiles) {
  lfContentDeploymentManager* m = start();
  const std::string required = "required bytes", lazy = "lazy bytes", onDemand = "on demand bytes";
  // Each URL ends in the SHA-1 of its content, and the same URL names the file in the manifest and
  // in the cache.
  const std::string u1 = serve("req", required), u2 = serve("lazy", lazy), u3 = serve("demand", onDemand);
  // The size has to be the true length of the content, so it is passed in from the string being
  // served.
  auto element = [](const char* id, const std::string& url, size_t size, int priority) {
    return "<file name=\"" + std::string(id) + "\" priority=\"" + std::to_string(priority) + "\" size=\"" +
           std::to_string(size) + "\">" + url + "</file>";
  };
  // The manifest's own URL carries the hash of its text, so the text must be complete before
  // serve() is called.
  const std::string manifest =
      serve("manifest.xml",
            "<manifest formatVersion=\"1\"><platform ios=\"true\">"
            "<content_group download_policy=\"required\" name=\"base\" group_priority=\"1\">" +
                element("req", u1, required.size(), 2) +
                "</content_group><content_group download_policy=\"lazy\" name=\"late\" group_priority=\"2\">" +
                element("lazy", u2, lazy.size(), 1) +
                "</content_group><content_group download_policy=\"on-demand\" name=\"ask\" group_priority=\"3\">" +
                element("demand", u3, onDemand.size(), 1) + "</content_group></platform></manifest>");
  const std::string body =
      R"([{"item_class":"key_value","uid":"ContentManifestName","value":")" + manifest +
      R"("},{"item_class":"key_value","uid":"Color","value":"green"}])";
  serveResources(body);
  // The names of the user resources reach the store through the lobby's
  // parse step; without a lobby here the test stores the name itself.
  set("ContentManifestName", manifest, LF_STORAGE_REMOTE_VARIABLE);
  ASSERT_EQ(m->startUpdate(7, 2), 0);
  runCheck();
  // One event for the whole check: a lazy pass that succeeds adds none, while one that fails adds
  // a 7.
  EXPECT_EQ(codes, std::vector<int32_t>{6});
  EXPECT_EQ(get("PendingManifestName"), manifest);
  EXPECT_TRUE(m->isUpdatePending());
  EXPECT_EQ(contents(cachePath(u1)), required);
  EXPECT_EQ(contents(cachePath(u2)), lazy) << "the lazy pass ran in the background";
  EXPECT_FALSE(exists(cachePath(u3))) << "on-demand files wait for the game";
  const std::string latest = get("PendingUserResourceFilename");
  // The name is the fixed clock's time in UTC, one field after another.
  EXPECT_EQ(latest, cachePath("urdat_2025_12_27_17_34_56.json"));
  EXPECT_EQ(contents(latest), body);
  EXPECT_EQ(get("PendingUserResourceFileHash"), sha1Hex(body));
  // Success moves the download from the latest keys to the pending ones, so the next check does
  // not delete it as a leftover.
  EXPECT_EQ(get("LatestUserResourceFilename"), "<absent>");

  // Color becomes a remote variable now; the check itself left it in the downloaded file.
  EXPECT_EQ(m->activatePendingUpdate(), 0);
  EXPECT_EQ(get("ActiveContentManifestName"), manifest);
  EXPECT_EQ(get("Color", LF_STORAGE_REMOTE_VARIABLE), "green");
  EXPECT_FALSE(m->isUpdatePending());
  lfContentManifestFile files[4];
  uint32_t count = 0;
  // With no group name the table lists the files of all groups in manifest order, including the
  // on-demand file that has not been downloaded.
  ASSERT_EQ(m->getActiveManifestFiles(nullptr, nullptr, 0, 0, files, 4, 0, &count), 0);
  ASSERT_EQ(count, 3u);
  EXPECT_STREQ(files[0].fileId, "req");
  EXPECT_EQ(std::string(files[0].cacheFileName), cachePath(u1));
  EXPECT_STREQ(files[2].fileId, "demand");
  ASSERT_EQ(m->getActiveManifestFiles("late", nullptr, 0, 0, files, 4, 0, &count), 0);
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(files[0].fileId, "lazy");
  // Room for one entry and a start index of 1 give the second of the three files, so the list can
  // be read in pages.
  ASSERT_EQ(m->getActiveManifestFiles(nullptr, nullptr, 0, 0, files, 1, 1, &count), 0);
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(files[0].fileId, "lazy");

  // The same user resources again: unchanged, event 6.
  set("ActiveUserResourceFileHash", sha1Hex(body));
  codes.clear();
  ASSERT_EQ(m->startUpdate(7, 2), 0);
  runCheck();
  EXPECT_EQ(codes, std::vector<int32_t>{6});
  EXPECT_FALSE(m->isUpdatePending());

  // Reset: every key and the table go.
  EXPECT_EQ(m->resetContentDeployment(), 0);
  EXPECT_EQ(get("ActiveContentManifestName"), "<absent>");
  EXPECT_EQ(get("ContentManifestName", LF_STORAGE_REMOTE_VARIABLE), "<absent>");
  // With no active manifest left there is no table, which is reported as an error and not as an
  // empty list.
  EXPECT_EQ(m->getActiveManifestFiles(nullptr, nullptr, 0, 0, files, 4, 0, &count), 6);
}

// The cases share a manager and a store, and each starts from the keys the one before left: a
// manifest that is missing on the server, the same name marked as failed, and no name at all.
TEST_F(DeploymentTest, FailedChecks) {
  lfContentDeploymentManager* m = start();
  // A manifest that cannot be fetched: event 7 and nothing pending.
  serveResources(R"([{"a":1}])");
  set("ContentManifestName", server.url("/c/missing_0000000000000000000000000000000000000000"),
      LF_STORAGE_REMOTE_VARIABLE);
  ASSERT_EQ(m->startUpdate(7, 2), 0);
  runCheck();
  EXPECT_EQ(codes, std::vector<int32_t>{7});
  EXPECT_EQ(get("PendingManifestName"), "<absent>");
  EXPECT_FALSE(m->isBusy());

  // The remote manifest is the last failed one: event 6, nothing fetched.
  codes.clear();
  set("LastFailedManifestName", get("ContentManifestName", LF_STORAGE_REMOTE_VARIABLE));
  // Counted beforehand to prove that a known failed manifest is recognized by name: the resources
  // cost one request and the manifest none.
  const size_t before = server.requestCount();
  ASSERT_EQ(m->startUpdate(7, 2), 0);
  runCheck();
  EXPECT_EQ(codes, std::vector<int32_t>{6});
  EXPECT_EQ(server.requestCount(), before + 1) << "only the user resources";

  // No manifest name known: event 7, reported, and no update becomes
  // pending.
  codes.clear();
  gLines.clear();
  lfKeyValueStore::getInstance()->removeKey("ContentManifestName", LF_STORAGE_REMOTE_VARIABLE);
  // Gives the next download a name of its own, urdat_2025_12_27_17_35_01.json.
  clock.milliseconds += 5000;
  ASSERT_EQ(m->startUpdate(7, 2), 0);
  runCheck();
  EXPECT_EQ(codes, std::vector<int32_t>{7});
  EXPECT_FALSE(m->isUpdatePending());
  EXPECT_EQ(get("PendingUserResourceFilename"), "<absent>");
  EXPECT_TRUE(logged("user resources", "name no content manifest"));
}

// A check without new user resources is not a failed check. The download error leaves no file and
// no latest keys, and the check continues with the manifest name already in the store; as that one
// is active, it ends as unchanged.
TEST_F(DeploymentTest, AFailedOrOversizedUserResourcesDownloadLeavesTheKeysAndNoFile) {
  lfContentDeploymentManager* m = start();
  set("ActiveContentManifestName", "M.xml");
  set("ContentManifestName", "M.xml", LF_STORAGE_REMOTE_VARIABLE);
  struct Case {
    int status;
    std::string body;
    uint64_t cap;
  };
  // The second body is 202 bytes against a cap of 100. Spaces before "[]" are valid JSON, so it is
  // the size that gets it refused and not its content.
  for (const Case& c : {Case{404, "gone", 0}, Case{200, std::string(200, ' ') + "[]", 100}}) {
    SCOPED_TRACE(c.status);
    lfUserResourcesDownloadSequence::setMaxBytes(c.cap);
    serveResources(c.body, c.status);
    codes.clear();
    ASSERT_EQ(m->startUpdate(7, 2), 0);
    runCheck();
    EXPECT_TRUE(cacheFiles("urdat_").empty());
    EXPECT_EQ(get("LatestUserResourceFilename"), "<absent>");
    EXPECT_EQ(get("LatestUserResourceFileHash"), "<absent>");
    // The check goes on with the stored name (the active one): promoted
    // with no user resources, event 6.
    EXPECT_EQ(codes, std::vector<int32_t>{6});
    EXPECT_FALSE(m->isUpdatePending());
  }
}

TEST_F(DeploymentTest, TheModuleGoesAwayWhileACheckRuns) {
  lfContentDeploymentManager* m = start();
  set("ContentManifestName", serve("m.xml", "<manifest/>"), LF_STORAGE_REMOTE_VARIABLE);
  ASSERT_EQ(m->startUpdate(7, 2), 0);
  // A few steps put the check under way without letting it finish, so the shut-down meets work in
  // progress.
  for (int i = 0; i < 3; ++i) m->update();
  // From here on m points to a destroyed object and must not be used.
  lfContentDeploymentManager::destroy();
  // Delivers whatever the shut-down may have queued; without this the empty code list would prove
  // nothing.
  lfNetworkContext::get()->update();
  EXPECT_TRUE(codes.empty()) << "a check ended by the shut-down reports nothing";
  EXPECT_EQ(get("PendingManifestName"), "<absent>");
}

// Runs the download sequence on a task manager of its own, without a deployment manager, so its
// keys can be seen before a check would promote or remove them.
TEST_F(DeploymentTest, UserResourcesEqualToTheActiveOnesAreDeletedAndClearNewFile) {
  const std::string body = R"([{"item_class":"key_value","uid":"Color","value":"red"}])";
  serveResources(body);
  // The sequence is declared before the task manager and so outlives it, and its result fields can
  // still be read once the tasks have ended.
  auto run = [&] {
    nhReference<lfUserResourcesDownloadSequence> sequence = nhNew<lfUserResourcesDownloadSequence>(7);
    lfNetworkTaskManager tasks;
    tasks.addTask(sequence.get());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (tasks.update() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::make_pair(std::string(sequence->_filePath.getBuffer()), sequence->_newFile);
  };
  // New: kept under its UTC name, with its upper-case SHA-1.
  auto [path, isNew] = run();
  EXPECT_EQ(path, cachePath("urdat_2025_12_27_17_34_56.json"));
  EXPECT_TRUE(isNew);
  EXPECT_EQ(contents(path), body);
  EXPECT_EQ(get("LatestUserResourceFilename"), path);
  EXPECT_EQ(get("LatestUserResourceFileHash"), sha1Hex(body));
  // Equal to the active ones (compared in either case): deleted, newFile
  // clear, the latest keys as they were.
  std::string lower = sha1Hex(body);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  set("ActiveUserResourceFileHash", lower);
  set("LatestUserResourceFileHash", "before");
  // One second more gives the second file another name, so the two existence checks below look at
  // two different files.
  clock.milliseconds += 1000;
  auto [again, stillNew] = run();
  EXPECT_FALSE(stillNew);
  EXPECT_FALSE(exists(again));
  // The first run left this path in the latest key, and the second run removed it before storing
  // its own.
  EXPECT_FALSE(exists(path)) << "the earlier download that was never promoted";
  EXPECT_EQ(get("LatestUserResourceFileHash"), "before");
}

// A rollback happens while the manager is being made, which can be before analytics runs. The
// rollback itself does not wait; its reports are kept in memory and sent by a later update().
TEST_F(DeploymentTest, ARollbackBeforeAnalyticsStartsIsReportedOnceItRuns) {
  set("ActiveContentManifestName", "X");
  set("PreviousContentManifestName", "W");
  ASSERT_EQ(lfKeyValueStore::getInstance()->setInt("DeleteActiveManifest", 1, LF_STORAGE_PERSISTENT), 0);
  gAnalyticsStarted = false;
  lfContentDeploymentManager* m = start();
  EXPECT_EQ(get("ActiveContentManifestName"), "W");
  EXPECT_TRUE(gReports.empty());
  gAnalyticsStarted = true;
  m->update();
  // The recorder would accept reports by now, so their absence shows that update() looks at the
  // module's own state and does not just try again.
  EXPECT_TRUE(gReports.empty()) << "the analytics module has not started";
  lfAnalyticsManager::getInstance()->initialize(lfInitParameters{});
  ASSERT_TRUE(lfAnalyticsManager::getInstance()->isStarted());
  m->update();
  const std::vector<std::string> expected = {"event Loamfast.ContentDeployment.ManifestDeleted=X",
                                             "user Loamfast.ContentDeployment.ActiveManifest=W",
                                             "event Loamfast.ContentDeployment.ActiveManifest=W"};
  EXPECT_EQ(gReports, expected);
  m->update();
  EXPECT_EQ(gReports.size(), 3u) << "sent once";
}

// A manifest whose text is cut short (its name still its SHA-1) is
// refused and reported: the check ends with event 7, nothing becomes
// pending and the active content stays.
TEST_F(DeploymentTest, AManifestThatDoesNotParseIsRefusedAndTheActiveContentStays) {
  lfContentDeploymentManager* m = start();
  set("ActiveContentManifestName", "active.xml");
  const std::string whole = "<manifest formatVersion=\"1\"><platform ios=\"true\"><content_group "
                            "download_policy=\"required\" name=\"base\"><file name=\"a\" size=\"1\">x</file>"
                            "</content_group></platform></manifest>";
  // The hash in the name is taken from the shortened text, so the content check passes and the
  // parser is what refuses it.
  const std::string manifest = serve("cut.xml", whole.substr(0, whole.size() / 2));
  set("ContentManifestName", manifest, LF_STORAGE_REMOTE_VARIABLE);
  serveResources("[]");
  const uint32_t ended = m->getChecksEnded();
  ASSERT_EQ(m->startUpdate(7, 2), 0);
  runCheck();
  EXPECT_EQ(codes, std::vector<int32_t>{7});
  // A refused check counts as ended too, so waiting for this counter to move works for failures as
  // well.
  EXPECT_EQ(m->getChecksEnded(), ended + 1);
  EXPECT_EQ(get("PendingManifestName"), "<absent>");
  EXPECT_EQ(get("ActiveContentManifestName"), "active.xml");
  EXPECT_FALSE(m->isUpdatePending());
  EXPECT_TRUE(logged(manifest, "not well-formed"));
  EXPECT_TRUE(logged(manifest, "refused"));
  // Were the cut file to stay in the cache, it could be taken for a finished download.
  EXPECT_FALSE(exists(cachePath(manifest))) << "fetched again by the next check";
}

// A downloaded user-resources file that does not parse is refused as a
// failed download is: deleted, its keys gone, never the pending update.
TEST_F(DeploymentTest, UserResourcesThatDoNotParseAreRefused) {
  start();
  const std::string path = cachePath("urdat_cut.json");
  // Cut off inside a key name, so the text is not valid JSON.
  put(path, R"([{"item_class":"key_value","uid":"ContentManifestName","val)");
  set("LatestUserResourceFilename", path);
  set("LatestUserResourceFileHash", sha1Hex("x"));
  // The parse task is run by hand, and a single update() takes it to its end. It gets just the
  // path; the keys it clears are found in the store.
  lfContentDeploymentTaskParseSwrveDataForManifest parse(path.c_str());
  parse.update();
  EXPECT_FALSE(parse.getCompletedSuccessfully());
  EXPECT_FALSE(exists(path));
  EXPECT_EQ(get("LatestUserResourceFilename"), "<absent>");
  EXPECT_EQ(get("LatestUserResourceFileHash"), "<absent>");
  EXPECT_TRUE(logged(path, "refused"));
}

// A pending user-resources file damaged after its download activates
// nothing: the active manifest and user resources stay.
TEST_F(DeploymentTest, ADamagedPendingUpdateIsNotActivated) {
  lfContentDeploymentManager* m = start();
  const std::string active = cachePath("urdat_active.json"), pending = cachePath("urdat_pending.json");
  put(active, R"([{"item_class":"key_value","uid":"Color","value":"red"}])");
  // Only the pending file is damaged. The file is read before any key is moved, so the failure
  // leaves the active set as a whole, including its file on disk.
  put(pending, R"([{"item_class":"key_va)");
  set("ActiveContentManifestName", "A.xml");
  set("ActiveUserResourceFilename", active);
  set("PendingManifestName", "B.xml");
  set("PendingUserResourceFilename", pending);
  EXPECT_NE(m->activatePendingUpdate(), 0);
  EXPECT_EQ(get("ActiveContentManifestName"), "A.xml");
  EXPECT_EQ(get("ActiveUserResourceFilename"), active);
  EXPECT_TRUE(exists(active));
  EXPECT_TRUE(logged(pending, "not activated"));
}

// Lazy files that failed are fetched again by the next check, also when
// nothing changed since.
TEST_F(DeploymentTest, LazyFilesThatFailedAreRetriedAtTheNextCheck) {
  // Three checks on the same manifest: the lazy file is missing in the first, available in the
  // second and already cached in the third.
  lfContentDeploymentManager* m = start();
  const std::string required = "required bytes", lazy = "lazy bytes";
  const std::string u1 = serve("req", required);
  // The lazy file's address answers 404 until it is served.
  const std::string lazyPath = "/c/lazy_" + sha1Hex(lazy);
  const std::string u2 = server.url(lazyPath);
  auto element = [](const char* id, const std::string& url, size_t size) {
    return "<file name=\"" + std::string(id) + "\" size=\"" + std::to_string(size) + "\">" + url + "</file>";
  };
  const std::string manifest =
      serve("manifest.xml", "<manifest formatVersion=\"1\"><platform ios=\"true\">"
                            "<content_group download_policy=\"required\" name=\"base\">" +
                                element("req", u1, required.size()) +
                                "</content_group><content_group download_policy=\"lazy\" name=\"late\">" +
                                element("lazy", u2, lazy.size()) + "</content_group></platform></manifest>");
  const std::string body = R"([{"item_class":"key_value","uid":"ContentManifestName","value":")" + manifest + "\"}]";
  serveResources(body);
  set("ContentManifestName", manifest, LF_STORAGE_REMOTE_VARIABLE);
  ASSERT_EQ(m->startUpdate(7, 2), 0);
  runCheck();
  // The 6 comes as soon as the required files are there, and the 7 follows from the background
  // pass. The update can be activated all the same, because lazy files are not a condition for it.
  EXPECT_EQ(codes, (std::vector<int32_t>{6, 7})) << "pending, then the lazy pass failed";
  // Holds for a missing file and for one with other content; what is ruled out is a complete copy.
  EXPECT_FALSE(exists(cachePath(u2)) && contents(cachePath(u2)) == lazy);
  ASSERT_EQ(m->activatePendingUpdate(), 0);
  ASSERT_EQ(get("ActiveContentManifestName"), manifest);
  set("ActiveUserResourceFileHash", sha1Hex(body));

  // Nothing changed; the lazy file is there now.
  server.setFile(lazyPath, lazy);
  codes.clear();
  const uint32_t ended = m->getChecksEnded();
  ASSERT_EQ(m->startUpdate(7, 2), 0);
  runCheck();
  // The resource hash and the manifest are unchanged, so the check reports 6 as usual, yet the
  // missing file is fetched as well and nothing extra is posted for it.
  EXPECT_EQ(codes, std::vector<int32_t>{6});
  EXPECT_EQ(contents(cachePath(u2)), lazy);
  EXPECT_EQ(m->getChecksEnded(), ended + 1);
  EXPECT_FALSE(m->isBusy());
  // Once whole, a further check fetches nothing.
  const size_t before = server.requestCount();
  ASSERT_EQ(m->startUpdate(7, 2), 0);
  runCheck();
  EXPECT_EQ(server.requestCount(), before + 1) << "only the user resources";
}

}  // namespace
