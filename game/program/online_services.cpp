#include "game/program/online_services.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "online/testing/account_scripts.h"
#include "online/testing/analytics_service.h"
#include "online/testing/lobby_services.h"
#include "online/testing/social_services.h"
#include "online/testing/test_https_server.h"
#include "online/testing/test_lobby_server.h"
#include "online/testing/tier_lobby.h"

namespace GameProgram {

namespace {

// The services' files are small: anything larger is refused before it is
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

}  // namespace

struct OnlineServices::Servers {
  lobbytest::TestServer lobby{lobbytest::TestServer::Mode::Lobby};
  // The authentication server on 127.0.0.2, handing out the lobby's port.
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
};

OnlineServices::OnlineServices() = default;
OnlineServices::~OnlineServices() = default;

bool OnlineServices::start(const std::string& onlineFolder, std::string& error) {
  if (_servers) return true;
  std::string title, parameters;
  const std::string folder = onlineFolder.empty() || onlineFolder.back() == '/' ? onlineFolder : onlineFolder + "/";
  if (!readFile(folder + "title.xml", title, error) || !readFile(folder + "parameters.xml", parameters, error)) {
    return false;
  }
  _servers = std::make_unique<Servers>();
  Servers& s = *_servers;
  if (!s.lobby.listening() || !s.authentication.listening() || !s.title.listening() || s.https.port() == 0 ||
      s.content.port() == 0) {
    error = "the online stand-ins cannot listen on the loopback addresses";
    _servers.reset();
    return false;
  }
  s.services.attach(s.lobby);
  if (const size_t place = title.find(kTitleLobbyPlace); place != std::string::npos) {
    title.replace(place, std::strlen(kTitleLobbyPlace), s.title.lsgElement(kTitleLobbyId, "title"));
  }
  s.services.publisherFiles[_settings.title + ".xml"] = title;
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
      _servers.reset();
      return false;
    }
    std::lock_guard<std::mutex> lock(s.social.mutex);
    s.social.emergencyDocument = document;
  }
  if (!serveContent(folder, error)) {
    _servers.reset();
    return false;
  }
  // The title lobby keeps the player's save slots: an upload goes to the
  // HTTPS server's "/slots/up"; downloads come from the one download base
  // (the content server's when there is content, else the HTTPS server's).
  lobbytest::LobbyServices& slots = s.title.services;
  slots.uploadUrl = s.https.url("/slots/up");
  if (slots.downloadBase.empty()) slots.downloadBase = s.https.url("/slots/");

  _settings.services = "127.0.0.1:" + std::to_string(s.https.port());
  _settings.authHost = "127.0.0.2";
  _settings.lobbyHost = "127.0.0.1";
  _settings.lobbyPort = s.lobby.port();
  _settings.caBundle = s.https.authorityPath();
  _settings.emergencyUrl = s.social.emergencyAddress();
  _settings.analyticsUrl = s.analytics.analyticsUrl(s.https);
  _settings.abUrl = s.analytics.abUrl(s.https);
  return true;
}

// The downloadable content: "user_resources.json" (when there) is the
// analytics service's answer, and every file of "content/" a publisher file
// of both lobbies, its bytes on the content server.
bool OnlineServices::serveContent(const std::string& folder, std::string& error) {
  Servers& s = *_servers;
  std::string resources;
  std::error_code missing;
  if (!std::filesystem::exists(folder + "user_resources.json", missing)) return true;
  if (!readFile(folder + "user_resources.json", resources, error)) return false;
  s.analytics.setUserResources(200, resources);
  _servesContent = true;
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

void OnlineServices::step() {
  if (!_servers) return;
  Servers& s = *_servers;
  s.lobby.pump();
  s.authentication.pump();
  s.title.pump();
  // An upload's report adds the file of the player the authentication
  // server hands out; once its bytes arrived they are served under its
  // name for the downloads.
  lobbytest::LobbyServices& slots = s.title.services;
  slots.uploadOwner = s.authentication.authReply.userId;
  for (lobbytest::LobbyServices::UserFile& file : slots.userFiles) {
    if (!file.data.empty() || !s.https.hasFile("/slots/up")) continue;
    file.data = s.https.file("/slots/up");
    s.https.setFile("/slots/" + file.name, file.data);
    s.content.setFile("/pub/" + file.name, file.data);
  }
}

std::vector<std::string> OnlineServices::analyticsEventNames() {
  return _servers ? _servers->analytics.eventNames() : std::vector<std::string>{};
}

}  // namespace GameProgram
