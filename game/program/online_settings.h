#pragma once

#include <cstdint>
#include <string>

// The servers the online layer logs on to, as a settings file names them
// (--online-settings FILE) or as the program's loopback services make them.
//
// The file holds one "key = value" a line; blank lines and lines whose
// first character (after blanks) is "#" are skipped. The keys:
//
//   services = HOST[:PORT]        the account web services (HTTPS), required
//   auth-host = HOST              the primary lobby's authentication server, required
//   lobby-host = HOST             the primary lobby, required
//   lobby-port = PORT             the port of both, required
//   ca-bundle = FILE              the PEM bundle of the authorities the layer trusts, required
//   emergency-url = https://...   the operators' emergency message (default
//                                 https://SERVICES/emergency/message.php)
//   analytics-url = https://...   the analytics collector (default: none)
//   ab-url = https://...          its user-resources service (default: none)
//   title = NAME                  the title the layer logs on as (default pyrewell)
//   app-version = TEXT            its version (default 1.00)
//
// A host is a name or an IPv4 address (letters, digits, "." and "-"); a
// port is 1 to 65535; a relative CA bundle is taken from the working
// folder. Each key at most once, each value at most 511 characters.

namespace GameProgram {

struct OnlineSettings {
  std::string services;  // host[:port]
  std::string authHost;
  std::string lobbyHost;
  uint32_t lobbyPort = 0;
  std::string caBundle;
  std::string emergencyUrl;
  std::string analyticsUrl;
  std::string abUrl;
  std::string title = "pyrewell";
  std::string appVersion = "1.00";
};

// Reads and checks the file; false with a message naming the file and the
// line in `error`.
bool readOnlineSettings(const std::string& path, OnlineSettings& settings, std::string& error);
// Checks settings text as a file would hold it (`name` names it in
// messages).
bool parseOnlineSettings(const std::string& text, const std::string& name, OnlineSettings& settings,
                         std::string& error);
// The settings as a file holds them.
std::string formatOnlineSettings(const OnlineSettings& settings);

// Points the online layer at the servers: the web-service domain and the
// emergency address, the primary lobby's hosts and port and the CA bundle
// (every environment alike).
void applyOnlineSettings(const OnlineSettings& settings);
// The layer's server settings as they were before the program set them.
void restoreOnlineSettings();

}  // namespace GameProgram
