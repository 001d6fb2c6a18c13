#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/program/online_settings.h"

// The program's loopback online services: a lobby with its HTTPS account
// service on 127.0.0.1 and an authentication server on 127.0.0.2, a second
// lobby with its own authentication server for the title tier (ports of
// the system's choosing), the analytics collector, the social services and
// the content server. They serve an online folder's files: the title
// configuration ("title.xml", where "@TITLE_LOBBY@" stands for the title
// lobby's description) and the client parameters ("parameters.xml") as
// publisher files of the lobbies, the operators' emergency message
// ("emergency_message.json", when there), the analytics service's user
// resources ("user_resources.json", when there) and every file of
// "content/" as the downloadable content. The --online run starts them in
// the program; pyrewell-online-services runs them as a process of their
// own. The HTTPS servers run on threads of their own; the lobbies are
// pumped by step(). Main thread only.

namespace GameProgram {

class OnlineServices {
 public:
  OnlineServices();
  ~OnlineServices();
  OnlineServices(const OnlineServices&) = delete;
  OnlineServices& operator=(const OnlineServices&) = delete;

  // Starts them over the folder's files. False with a message in `error`
  // when a file cannot be read or a server cannot listen.
  bool start(const std::string& onlineFolder, std::string& error);
  // One step: the lobbies read and answer what came; a reported save slot
  // upload is served for its downloads.
  void step();
  // The settings that point the online layer at them.
  const OnlineSettings& settings() const { return _settings; }
  // Whether the folder had user resources (the downloadable content).
  bool servesContent() const { return _servesContent; }
  // The names of the events the analytics collector received, in order.
  std::vector<std::string> analyticsEventNames();

 private:
  struct Servers;
  bool serveContent(const std::string& folder, std::string& error);
  std::unique_ptr<Servers> _servers;
  OnlineSettings _settings;
  bool _servesContent = false;
};

}  // namespace GameProgram
