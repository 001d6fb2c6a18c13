// HTTP tasks and the account credential requests, against the HTTPS
// stand-in on loopback, and the parsers of the account answers.

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "online/services/config/online_config.h"
#include "online/services/config/title_config.h"
#include "online/services/network/network_error.h"
#include "online/services/network/player_monitor.h"
#include "online/services/platform/lf_identity.h"
#include "online/services/tasks/http_tasks.h"
#include "online/services/network/lsg_connection.h"
#include "online/testing/account_scripts.h"
#include "online/testing/test_https_server.h"
#include "online/testing/test_lobby_server.h"
#include "platform/shell/device_identifiers.h"
#include "platform/shell/user_defaults.h"
#include "tests/online/services/store_test_support.h"

using namespace loamfast;

namespace {

// Notes each report by name in the order of arrival. Tests compare the whole list, so a missing,
// repeated or unexpected report fails them. The name is the lobby user name or the account's user
// id, whichever came last.
struct Reports : lfCredentialsReceiver {
  std::vector<std::string> calls;
  std::string name;
  void onLsgCredentials(lfNetworkTask*, lfNetworkUserCredentials* c) override {
    calls.push_back("lsg");
    name = c->_name.getBuffer();
  }
  void onAccountCredentials(lfNetworkTask*, lfNetworkYrLoginCredentials* c) override {
    calls.push_back("account");
    name = c->_userId.getBuffer();
  }
  void onRequestDropped(lfNetworkTask*) override { calls.push_back("dropped"); }
  void onRegisteredLoginFailed(lfNetworkTask*) override { calls.push_back("registeredFailed"); }
  void onTokenRejected(lfNetworkTask*) override { calls.push_back("rejected"); }
};

// Tests queue a task on the layer's default manager, and run() drives the context until it
// finishes, against an HTTPS server on loopback that answer() scripts. Results are read from the
// task, from the reports and from the recorded error codes.
class HttpTaskTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    open();
    // The server's certificate comes from its own authority, so without this bundle the requests
    // would fail at the handshake.
    setCaBundlePath(server.authorityPath().c_str());
    lfServerSettings settings;
    // The port is known only once the server is up, so the domain is put together here. Domain and
    // environment both have to be set before buildServerPaths, since credentialsUrl() reads the
    // paths it builds.
    settings.domains[0] = "127.0.0.1:" + std::to_string(server.port());
    setServerSettings(settings);
    lfNetworkContext::get()->getRegistry().setEnvironment(0);
    buildServerPaths();
    lfCredentialsReceiver::set(&reports);
    // A fixed device id keeps the anonymous account independent of the machine the test runs on.
    PlatformShell::DeviceIdentifiers::setOverride(PlatformShell::DeviceIdentifiers::VENDOR, 0, kId);
    lfNetworkContext::get()->getDispatcher().addCallback(&recordErrors, this);
  }
  void TearDown() override {
    // The tasks are released first, while the server paths, the settings and the layer they ran on
    // still exist.
    kept.clear();
    // The receiver is a member of the fixture and must be unregistered before it is destroyed.
    lfCredentialsReceiver::set(nullptr);
    PlatformShell::DeviceIdentifiers::clearOverrides();
    freeServerPaths();
    // Settings, paths and the bundle path are shared by the process, so they are put back. A later
    // test would otherwise still aim at this server's port.
    setServerSettings(lfServerSettings{});
    setCaBundlePath("/etc/ssl/certs/ca-certificates.crt");
    StoreTest::TearDown();
  }
  static void recordErrors(lfNetworkEvent* event, void* self) {
    // The type is tested before the cast, because the dispatcher also hands over events that are
    // not errors. The fixture arrives as the untyped pointer given to addCallback.
    if (event->_type == LF_EVENT_ERROR) {
      static_cast<HttpTaskTest*>(self)->errors.push_back(static_cast<lfNetworkEventError*>(event)->_error->_code);
    }
  }
  static void done(lfNetworkTask* task) { *static_cast<bool*>(task->_creatorWord) = true; }
  // Runs the task on the default manager until it has finished.
  bool run(lfNetworkTask* task) {
    // Taken before the task is queued, so the test can still read its results after the manager
    // has let go of it. The fixture holds the reference until TearDown.
    kept.push_back(nhReference<lfNetworkTask>(task));
    // A task has one completion callback. The one set by its constructor is saved and called
    // first, so that its reports are made before the task counts as finished.
    lfTaskCallback own = task->_completionCallback;
    // The callback is a plain function pointer, so the lambda cannot capture the saved one and
    // reads it from here. The slot holds one value per thread, which means that only one run() may
    // be active at a time on a thread.
    static thread_local lfTaskCallback chained = nullptr;
    chained = own;
    bool finished = false;
    task->_creatorWord = &finished;
    task->_completionCallback = [](lfNetworkTask* t) {
      if (chained) chained(t);
      done(t);
    };
    lfNetworkContext::get()->getDefaultTaskManager().addTask(task);
    // The limit is in real time, not on the fixture's clock, because the loop waits for a server
    // that it does not pump itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!finished && std::chrono::steady_clock::now() < deadline) {
      lfNetworkContext::get()->update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Events are queued, so they are delivered here; otherwise the error list could still be empty
    // when the test reads it.
    lfNetworkContext::get()->getDispatcher().flush();
    return finished;
  }
  void answer(int status, const std::string& body) {
    // Status and body are captured by value, because the handler is used after answer() has
    // returned. It gives the same answer to each request, whatever its path, until it is replaced.
    server.setHandler([status, body](const httptest::RecordedRequest&) {
      httptest::Response r;
      r.status = status;
      r.body = body;
      r.headers.push_back({"Content-Type", "application/json"});
      return r;
    });
  }
  std::string credentialsUrl() const { return getServerPathText(LF_SERVER_PATH_GET_LSG_CREDENTIALS); }

  static constexpr uint8_t kId[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  httptest::TestHttpsServer server;
  Reports reports;
  std::vector<int32_t> errors;
  // One reference for each task given to run(), held until TearDown.
  std::vector<nhReference<lfNetworkTask>> kept;
};

TEST_F(HttpTaskTest, ResponseCodesDecideSuccess) {
  // The values sit at the edges of the range: 200 and 299 succeed, 300 is the first that fails.
  // The code is kept on the task in both cases.
  for (const auto& [status, succeeded] : {std::pair<int, bool>{200, true}, {299, true}, {300, false}, {404, false}}) {
    answer(status, "x");
    char buffer[16] = {};
    // The task writes the answer into the caller's buffer, which therefore has to last until run()
    // returns.
    auto* task = nhNew<lfNetworkTaskHttp>(server.url("/page").c_str(), buffer, sizeof(buffer));
    ASSERT_TRUE(run(task)) << status;
    EXPECT_EQ(task->getCompletedSuccessfully(), succeeded) << status;
    EXPECT_EQ(task->getResponseCode(), status);
  }
  // No server at all: code 0, a failure.
  char buffer[16];
  auto* refused = nhNew<lfNetworkTaskHttp>("https://127.0.0.1:1/none", buffer, sizeof(buffer));
  ASSERT_TRUE(run(refused));
  EXPECT_FALSE(refused->getCompletedSuccessfully());
  EXPECT_EQ(refused->getResponseCode(), 0);
  // A method that is neither GET nor POST fails to start.
  auto* odd = nhNew<lfNetworkTaskHttp>();
  odd->_url = server.url("/page").c_str();
  ASSERT_TRUE(run(odd));
  EXPECT_EQ(odd->_errorCode, lfNetworkTask::kStartFailedError);
}

// The configured bundle decides trust; downloaded certificates add to it
// only while overrides are allowed.
TEST_F(HttpTaskTest, TrustComesFromTheConfiguredBundle) {
  answer(200, "ok");
  std::ifstream authority(server.authorityPath());
  const std::string pem((std::istreambuf_iterator<char>(authority)), std::istreambuf_iterator<char>());
  const std::string other = "/etc/ssl/certs/ca-certificates.crt";  // real authorities, none of them the test's
  nhReference<lfCertificateOverride> certificates(nhNew<lfCertificateOverride>());
  certificates->configure(18459);
  ASSERT_TRUE(certificates->storeDownloaded(pem.data(), uint32_t(pem.size())));
  // Installed for all the cases, so the last two rows differ only in the limit that allows
  // overrides. That limit alone turns the failure into a success.
  lfNetworkTaskHttp::setCertificateOverride(certificates.get());
  struct Case {
    const char* name;
    bool ownAuthority;
    bool allowOverride;
    bool succeeds;
  };
  const Case cases[] = {
      {"the bundle holds the authority", true, false, true},
      {"another bundle", false, false, false},
      {"another bundle and a downloaded authority, overrides off", false, false, false},
      {"another bundle and a downloaded authority, overrides on", false, true, true},
  };
  for (const Case& test : cases) {
    setCaBundlePath(test.ownAuthority ? server.authorityPath().c_str() : other.c_str());
    // Each case begins with default limits and changes this one field, so nothing carries over
    // from the case before.
    lfConfigLimits limits;
    limits.allowCertificateOverride = test.allowOverride;
    setConfigLimits(limits);
    char buffer[16] = {};
    auto* task = nhNew<lfNetworkTaskHttp>(server.url("/page").c_str(), buffer, sizeof(buffer));
    ASSERT_TRUE(run(task)) << test.name;
    EXPECT_EQ(task->getCompletedSuccessfully(), test.succeeds) << test.name;
  }
  // The override and the limits are global. The pointer is taken out before the local reference to
  // the certificates ends.
  lfNetworkTaskHttp::setCertificateOverride(nullptr);
  setConfigLimits(lfConfigLimits{});
  certificates->reset();
}

TEST_F(HttpTaskTest, AnonymousCredentialsOnLoopback) {
  // The answer's keys differ in case from the usual spelling and are still matched, "%20" in the
  // user name becomes a space, and an unknown key is ignored.
  answer(200, R"({"CipherTextTicket":"ticket","USERNAME":"Jane%20Q%20Doe","clientkey":"key","other":1})");
  // The text is stored just before the task is made and removed just after. The request still
  // carries it, so it is read in the constructor and not when the request is sent.
  PlatformShell::UserDefaults::standard().setString("UserAgent", "loamfast-test/1");
  auto* task = nhNew<lfTaskGetAnonymousYrLsgCredentials>(credentialsUrl().c_str());
  PlatformShell::UserDefaults::standard().remove("UserAgent");
  // The constructor already moves the player's status, before the task is queued.
  EXPECT_EQ(monitor()->getStatus(0), LF_LOGGING_IN_ANONYMOUSLY);
  ASSERT_TRUE(run(task));
  ASSERT_EQ(reports.calls, std::vector<std::string>{"lsg"});
  EXPECT_EQ(reports.name, "Jane Q Doe");
  EXPECT_STREQ(task->_credentials->_ticket, "ticket");
  EXPECT_STREQ(task->_credentials->_clientKey, "key");
  // The body the service received is the device's account, as JSON.
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/php/utils/getLsgTicket.php");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].header("User-Agent"), "loamfast-test/1");  // the user defaults' text
  // The expected account is computed again from the same fixed device id, so the test needs no
  // literal name or password.
  char name[64] = {}, password[64] = {};
  getAnonymousUserName(name, sizeof(name));
  getAnonymousPassword(password, sizeof(password));
  cJSON* body = cJSON_Parse(requests[0].body.c_str());
  ASSERT_NE(body, nullptr);
  EXPECT_STREQ(cJSON_GetObjectItem(body, "username")->valuestring, name);
  EXPECT_STREQ(cJSON_GetObjectItem(body, "password")->valuestring, password);
  // The strings compared above belong to the parsed tree, so it is freed only after the checks.
  cJSON_Delete(body);
}

// The HTTP request itself succeeds with 200, but an answer without one of the needed values counts
// as a failed login: one dropped report, one connect error, and the anonymous player goes offline.
TEST_F(HttpTaskTest, AnswerWithoutClientKeyFails) {
  answer(200, R"({"ciphertextTicket":"ticket","username":"jane"})");
  auto* task = nhNew<lfTaskGetAnonymousYrLsgCredentials>(credentialsUrl().c_str());
  ASSERT_TRUE(run(task));
  EXPECT_EQ(reports.calls, std::vector<std::string>{"dropped"});
  EXPECT_EQ(task->_errorCode, 1);
  EXPECT_EQ(errors, std::vector<int32_t>{LF_ERROR_CONNECT});
  EXPECT_EQ(monitor()->getStatus(0), LF_LOGGED_IN_ANONYMOUSLY_OFFLINE);
}

// A 400 means that the token was refused: error 2 and a rejected report. A 401 is treated as any
// failed request: error 1 and a dropped report. Both post an error event, and the player ends up
// registered but offline.
TEST_F(HttpTaskTest, RegisteredLobbyCredentials400Against401) {
  nhReference<lfYrTokenCredentials> token(nhNew<lfYrTokenCredentials>());
  token->_token = "tok";
  token->_userId = "uid";
  token->_corvaneToken = "ctok";
  token->_corvaneId = "cid";
  token->_loginPath = "Corvane";
  answer(400, "{}");
  auto* rejected = nhNew<lfTaskGetRegisteredYrLsgCredentials>(credentialsUrl().c_str(), token.get());
  ASSERT_TRUE(run(rejected));
  EXPECT_EQ(rejected->_errorCode, 2);
  answer(401, "{}");
  auto* dropped = nhNew<lfTaskGetRegisteredYrLsgCredentials>(credentialsUrl().c_str(), token.get());
  ASSERT_TRUE(run(dropped));
  EXPECT_EQ(dropped->_errorCode, 1);
  EXPECT_EQ(reports.calls, (std::vector<std::string>{"rejected", "dropped"}));
  EXPECT_EQ(monitor()->getStatus(0), LF_LOGGED_IN_REGISTERED_OFFLINE);
  EXPECT_EQ(errors.size(), 2u);
  auto requests = server.requests();
  cJSON* body = cJSON_Parse(requests[0].body.c_str());
  ASSERT_NE(body, nullptr);
  EXPECT_STREQ(cJSON_GetObjectItem(body, "corvaneUserId")->valuestring, "cid");
  EXPECT_STREQ(cJSON_GetObjectItem(body, "loginPath")->valuestring, "Corvane");
  cJSON_Delete(body);
}

TEST_F(HttpTaskTest, RegisteredLoginBodyKeepsQuotesAndLength) {
  answer(200, R"({"TOKEN":"t","userid":"u","corvaneId":"c","corvaneToken":"ct","lsgUserId":"l"})");
  // The name holds a quote and a backslash, which break the JSON body unless they are escaped.
  // Parsing the received body must give back the same five characters.
  const std::string user = "a\"b\\c";
  const std::string password(600, 'p');  // longer than any fixed text buffer
  auto* task = nhNew<lfTaskGetRegisteredYrCredentials>(credentialsUrl().c_str(), user.c_str(), password.c_str());
  EXPECT_EQ(monitor()->getStatus(0), LF_LOGGING_IN_REGISTERED);
  ASSERT_TRUE(run(task));
  EXPECT_EQ(reports.calls, std::vector<std::string>{"account"});
  EXPECT_EQ(reports.name, "u");
  cJSON* body = cJSON_Parse(server.requests()[0].body.c_str());
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(std::string(cJSON_GetObjectItem(body, "username")->valuestring), user);
  EXPECT_EQ(std::string(cJSON_GetObjectItem(body, "password")->valuestring), password);
  cJSON_Delete(body);
}

TEST_F(HttpTaskTest, AnswersAreReadOverTheBytesReceived) {
  // A full 1024-byte answer without a terminator.
  std::string answerText = R"({"ciphertextTicket":"t","username":"u","clientKey":"k"})";
  // The padding is spaces, which JSON allows after the value. The copy into a vector has no
  // terminator, so a parser that ignored the length would read past its end.
  answerText.resize(1024, ' ');
  std::vector<char> exact(answerText.begin(), answerText.end());
  nhReference<lfNetworkUserCredentialsYRTicket> parsed(
      lfTaskGetLsgCredentials::parseLsgCredentials(exact.data(), uint32_t(exact.size())));
  ASSERT_TRUE(parsed);
  EXPECT_STREQ(parsed->_name, "u");
  // Damaged answers give nothing.
  for (const char* bad : {"", "{", "[1,2]", R"({"username":5,"ciphertextTicket":"t","clientKey":"k"})", "null"}) {
    nhReference<lfNetworkUserCredentialsYRTicket> none(
        lfTaskGetLsgCredentials::parseLsgCredentials(bad, uint32_t(std::strlen(bad))));
    EXPECT_FALSE(none) << bad;
  }
  nhReference<lfNetworkYrLoginCredentials> missing(
      lfTaskGetRegisteredYrCredentials::parseAccountCredentials(R"({"token":"t","userId":"u"})", 26));
  EXPECT_FALSE(missing);
}

// The reader is called directly, without a request. Absent values leave age 0 and a null country,
// an unknown gender letter gives 3, and "F" gives 2. The second answer is read into the same
// object and replaces the first.
TEST_F(HttpTaskTest, ProfileAnswers) {
  nhReference<lfYrTokenCredentials> token(nhNew<lfYrTokenCredentials>());
  nhReference<lfTaskGetYRProfileData> profile(nhNew<lfTaskGetYRProfileData>(token.get(), 5));
  const std::string odd = R"({"gender":"X"})";
  profile->readProfile(odd.data(), uint32_t(odd.size()));
  EXPECT_EQ(profile->_gender, 3);
  EXPECT_EQ(profile->_age, 0);
  EXPECT_EQ(profile->_country, nullptr);
  const std::string full = R"({"age":33,"gender":"F","country":"NZ"})";
  profile->readProfile(full.data(), uint32_t(full.size()));
  EXPECT_EQ(profile->_age, 33);
  EXPECT_EQ(profile->_gender, 2);
  EXPECT_STREQ(profile->_country, "NZ");
}

TEST_F(HttpTaskTest, ShortcutsQueueOrRelease) {
  answer(200, "{}");
  EXPECT_EQ(startHttpPostTask(server.url("/post").c_str(), "{}", "application/json", nullptr, nullptr), 0);
  // The shortcut returns no task, so run() cannot be used and the server's request count is
  // watched instead. The limit is 20000 rounds of at least 200 microseconds, about four seconds.
  for (int i = 0; i < 20000 && server.requestCount() == 0; ++i) {
    lfNetworkContext::get()->update();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_EQ(server.requestCount(), 1u);
  // The request has arrived, but its answer may still be on the way. Cancelling and updating once
  // lets the manager drop the task before the fixture is taken down.
  lfNetworkContext::get()->getDefaultTaskManager().cancelAllTasks();
  lfNetworkContext::get()->getDefaultTaskManager().update();
}

// The whole anonymous path on loopback: the account script hands out
// lobby credentials that the authentication stand-in accepts, and the
// lobby connection logs in with them.
TEST_F(HttpTaskTest, AnonymousCredentialsLogIntoTheLobby) {
  lobbytest::TestServer lobbyServer(lobbytest::TestServer::Mode::Lobby);
  lobbytest::TestServer authServer(lobbytest::TestServer::Mode::Auth, 0x7F000002u, lobbyServer.port());
  ASSERT_TRUE(authServer.listening());
  httptest::AccountScripts scripts;
  scripts.attach(server, authServer);
  auto* request = nhNew<lfTaskGetAnonymousYrLsgCredentials>(credentialsUrl().c_str());
  ASSERT_TRUE(run(request));
  ASSERT_TRUE(request->_credentials);
  EXPECT_STREQ(request->_credentials->_name, "anonymous player");

  // The monitor has not run this login itself, so its signed-in flag and credentials are filled in
  // by hand before the connection starts.
  monitor()->_signedIn = true;
  monitor()->_lsgCredentials = request->_credentials.get();
  nhReference<lfNetworkLSGData> lobby(nhNew<lfNetworkLSGData>());
  lobby->_titleId = 18459;
  lobby->_port = lobbyServer.port();
  lobby->setLobbyHost("127.0.0.1", 0);
  lobby->setAuthHost("127.0.0.2", 0);
  nhReference<lfNetworkLSGConnection> connection(nhNew<lfNetworkLSGConnection>(lobby.get()));
  connection->applySettings(lfLSGSettings{}, 0);
  connection->startConnecting(request->_credentials.get(), 0);
  bool connected = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!connected && std::chrono::steady_clock::now() < deadline) {
    lfNetworkContext::get()->update();
    connection->update();
    lobbyServer.pump();
    authServer.pump();
    _clock.advanceMicroseconds(100);
    // Being connected is not enough; the lobby status must have reached 2 as well.
    connected = connection->_state == lfNetworkLSGConnection::CONNECTED && connection->_lastLobbyStatus == 2;
  }
  ASSERT_TRUE(connected);
  EXPECT_EQ(authServer.authRequest.ticket, scripts.ticket);
  EXPECT_TRUE(lobbyServer.login.parsed);
  connection = nullptr;
}

}  // namespace
