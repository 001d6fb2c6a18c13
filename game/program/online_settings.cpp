/*
 * Turns "key = value" text into an OnlineSettings, writes one back in the same form and installs
 * one in the online layer. readOnlineSettings loads a file and hands its text to
 * parseOnlineSettings, which checks a line by the rule of its key and fills the caller's struct
 * only once the whole text has passed. applyOnlineSettings and restoreOnlineSettings work on
 * process-wide state: the first apply saves the CA bundle path, and restore puts that path back
 * and returns the lobby and server settings to their defaults.
 */
#include "game/program/online_settings.h"

#include <arpa/inet.h>

#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "online/services/config/online_config.h"
#include "online/services/front/front.h"
#include "online/services/platform/lf_identity.h"
#include "online/services/platform/lf_text.h"

namespace GameProgram {

namespace {

// Counted in bytes after trimming. The parser's message spells the number out, so the two change
// together.
constexpr size_t kLongestValue = 511;
constexpr std::streamoff kLongestFile = 64 * 1024;

// Text of blanks alone comes out empty. The casts matter: std::isspace on a negative char is
// undefined.
std::string trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  return text.substr(first, last - first);
}

// Checks characters and length only; nothing is looked up. A colon fails, so an IPv6 literal has
// to go through isIpv6.
bool isHost(const std::string& text) {
  if (text.empty() || text.size() > 253) return false;
  for (char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  }
  return true;
}

// The number must fill the whole text: "443x" stops at the "x" and fails, "70000" is read but lies
// above the range, and a sign or a blank is refused. `port` is written on success only.
bool readPort(const std::string& text, uint32_t& port) {
  uint32_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) return false;
  port = value;
  return true;
}

// INET6_ADDRSTRLEN counts the closing NUL, so the text itself must be shorter.
bool isIpv6(const std::string& text) {
  in6_addr address{};
  return !text.empty() && text.size() < INET6_ADDRSTRLEN && inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// A host for a socket: a name, an IPv4 address or an IPv6 literal (bare or
// in brackets, answered without them); empty when it is none.
std::string socketHost(const std::string& text) {
  if (text.size() > 2 && text.front() == '[' && text.back() == ']' && isIpv6(text.substr(1, text.size() - 2))) {
    return text.substr(1, text.size() - 2);
  }
  return isHost(text) || isIpv6(text) ? text : std::string();
}

// host or host:port, the host an IPv6 literal in brackets ([::1]:443).
bool isHostAndPort(const std::string& text) {
  uint32_t port = 0;
  if (!text.empty() && text[0] == '[') {
    // For "[::1]:443" the bracket closes at 4, the address is the 3 characters from 1 and the port
    // starts at 6.
    const size_t close = text.find(']');
    if (close == std::string::npos || !isIpv6(text.substr(1, close - 1))) return false;
    return close + 1 == text.size() || (text[close + 1] == ':' && readPort(text.substr(close + 2), port));
  }
  // An IPv6 literal without brackets fails here: "::1" leaves an empty host before its first
  // colon.
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return isHost(text);
  return isHost(text.substr(0, colon)) && readPort(text.substr(colon + 1), port);
}

// A value as a message quotes it: what would not print is escaped (a NUL
// byte cuts no message short).
std::string quoted(const std::string& text) {
  std::string shown(1, '"');
  shown += loamfast::lfEscapeUnprintable(text, false);
  shown += '"';
  return shown;
}

// An https address on a host (with an optional port) and a path.
bool isHttpsUrl(const std::string& text) {
  constexpr const char* kScheme = "https://";
  if (text.compare(0, 8, kScheme) != 0) return false;
  const size_t slash = text.find('/', 8);
  if (slash == std::string::npos) return false;
  for (char c : text) {
    if (std::iscntrl(static_cast<unsigned char>(c)) || c == ' ') return false;
  }
  return isHostAndPort(text.substr(8, slash - 8));
}

// The previous CA bundle, restored with the server settings.
std::string gPreviousCaBundle;
// True while gPreviousCaBundle holds a path that is still to be put back.
bool gApplied = false;

}  // namespace

// Values collect in a local struct that begins with the defaults, so `settings` stays as it was
// when any line fails. The first error ends the reading.
bool parseOnlineSettings(const std::string& text, const std::string& name, OnlineSettings& settings,
                         std::string& error) {
  OnlineSettings read;
  std::set<std::string> seen;
  // A UTF-8 byte-order mark (as some editors write) is not part of the
  // first key.
  const bool marked = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
  std::istringstream lines(marked ? text.substr(3) : text);
  std::string line;
  int number = 0;
  // Returns false so that a check can report and leave in one statement. Blank and comment lines
  // count in the number, as an editor counts them.
  auto fail = [&](const std::string& why) {
    error = name + " line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    // Trimming also drops the carriage return that getline leaves on a CRLF line.
    const std::string content = trimmed(line);
    if (content.empty() || content[0] == '#') continue;
    // The first "=" separates, so a value may hold more of them, as an address with a query does.
    const size_t equals = content.find('=');
    if (equals == std::string::npos) return fail(quoted(content) + " is not \"key = value\"");
    const std::string key = trimmed(content.substr(0, equals));
    const std::string value = trimmed(content.substr(equals + 1));
    const std::string shownKey = loamfast::lfEscapeUnprintable(key, false);
    if (value.size() > kLongestValue) return fail("the value of " + shownKey + " is longer than 511 characters");
    if (!seen.insert(key).second) return fail(shownKey + " is given twice");
    if (key == "services") {
      if (!isHostAndPort(value)) return fail("services " + quoted(value) + " is not HOST[:PORT]");
      read.services = value;
    } else if (key == "auth-host" || key == "lobby-host") {
      // The host is kept without brackets, a form that this check also accepts when formatted
      // settings are read again.
      const std::string host = socketHost(value);
      if (host.empty()) return fail(key + " " + quoted(value) + " is not a host name or address");
      (key == "auth-host" ? read.authHost : read.lobbyHost) = host;
    } else if (key == "lobby-port") {
      if (!readPort(value, read.lobbyPort)) return fail("lobby-port " + quoted(value) + " is not a port (1 to 65535)");
    } else if (key == "ca-bundle") {
      if (value.empty()) return fail("ca-bundle names no file");
      // The overloads taking an error code report failure through it instead of throwing.
      std::error_code ignored;
      const bool there = std::filesystem::exists(value, ignored);
      if (there && !std::filesystem::is_regular_file(value, ignored)) {
        return fail("the CA bundle " + quoted(value) + " is not a file");
      }
      std::ifstream bundle(value, std::ios::binary);
      if (!there || !bundle) return fail("the CA bundle " + quoted(value) + " cannot be read");
      // Peeking needs one byte only; the certificates themselves are not parsed here.
      if (bundle.peek() == std::ifstream::traits_type::eof()) return fail("the CA bundle " + quoted(value) + " is empty");
      read.caBundle = value;
    } else if (key == "emergency-url" || key == "analytics-url" || key == "ab-url") {
      if (!isHttpsUrl(value)) return fail(key + " " + quoted(value) + " is not an https address");
      (key == "emergency-url" ? read.emergencyUrl : key == "analytics-url" ? read.analyticsUrl : read.abUrl) = value;
    } else if (key == "title" || key == "app-version") {
      if (value.empty() || value.size() > 63) return fail(key + " must have 1 to 63 characters");
      for (char c : value) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') {
          return fail(key + " " + quoted(value) + " may hold letters, digits, \".\", \"-\" and \"_\" only");
        }
      }
      (key == "title" ? read.title : read.appVersion) = value;
    } else {
      return fail("unknown key " + quoted(key));
    }
  }
  // A key in `seen` has passed its check by now, so presence alone is enough to test.
  for (const char* required : {"services", "auth-host", "lobby-host", "lobby-port", "ca-bundle"}) {
    if (!seen.count(required)) {
      error = name + ": " + required + " is missing";
      return false;
    }
  }
  if (read.emergencyUrl.empty()) read.emergencyUrl = "https://" + read.services + "/emergency/message.php";
  settings = read;
  return true;
}

bool readOnlineSettings(const std::string& path, OnlineSettings& settings, std::string& error) {
  // Opened at its end, so that tellg() gives the size before anything is read into memory.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) {
    error = "the online settings \"" + path + "\" cannot be read";
    return false;
  }
  const std::streamoff size = file.tellg();
  if (size < 0 || size > kLongestFile) {
    error = "the online settings \"" + path + "\" are larger than 64 KiB";
    return false;
  }
  file.seekg(0);
  std::ostringstream text;
  // An empty file leaves the text empty, and the parser then reports that services is missing.
  text << file.rdbuf();
  return parseOnlineSettings(text.str(), "the online settings \"" + path + "\"", settings, error);
}

std::string formatOnlineSettings(const OnlineSettings& settings) {
  std::string text = "# The servers the online layer logs on to (pyrewell --online-settings FILE).\n";
  auto line = [&text](const char* key, const std::string& value) {
    // Empty values are left out, since a line such as "ca-bundle =" would be refused on reading.
    if (!value.empty()) text += std::string(key) + " = " + value + "\n";
  };
  line("services", settings.services);
  line("auth-host", settings.authHost);
  line("lobby-host", settings.lobbyHost);
  line("lobby-port", std::to_string(settings.lobbyPort));
  line("ca-bundle", settings.caBundle);
  line("emergency-url", settings.emergencyUrl);
  line("analytics-url", settings.analyticsUrl);
  line("ab-url", settings.abUrl);
  line("title", settings.title);
  line("app-version", settings.appVersion);
  return text;
}

// Takes the services, hosts, port, bundle and emergency address; the analytics and user-resource
// addresses, the title and the version are not used here.
void applyOnlineSettings(const OnlineSettings& settings) {
  // Saved on the first call only: a second apply without a restore between would otherwise save
  // the program's own bundle as the previous one.
  if (!gApplied) gPreviousCaBundle = loamfast::getCaBundlePath();
  gApplied = true;
  loamfast::setCaBundlePath(settings.caBundle.c_str());
  loamfast::lfServerSettings servers;
  for (std::string& domain : servers.domains) domain = settings.services;
  servers.emergencyAddress = settings.emergencyUrl;
  loamfast::setServerSettings(servers);
  loamfast::lfPrimaryLobbySettings lobby;
  for (uint32_t environment = 0; environment < 3; ++environment) {
    lobby.authHosts[environment] = settings.authHost;
    lobby.lobbyHosts[environment] = settings.lobbyHost;
  }
  lobby.port = settings.lobbyPort;
  loamfast::setPrimaryLobbySettings(lobby);
}

void restoreOnlineSettings() {
  // Without an apply there is nothing to undo. Clearing the flag lets the next apply save the path
  // afresh.
  if (!gApplied) return;
  gApplied = false;
  loamfast::setPrimaryLobbySettings(loamfast::lfPrimaryLobbySettings{});
  loamfast::setServerSettings(loamfast::lfServerSettings{});
  loamfast::setCaBundlePath(gPreviousCaBundle.c_str());
}

}  // namespace GameProgram
