#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The program's online run (--online): the loopback lobby, authentication
// and HTTPS stand-ins started in the process, the online layer's settings
// pointed at them (server domain, lobby hosts and port, the stand-in's
// certificate authority), the layer started with the data root's title
// configuration and client parameters, and then one step per frame: the
// lobby and authentication stand-ins pumped and the layer updated (the
// HTTPS stand-in runs on its own thread). A second lobby stand-in with its
// own authentication serves the title tier and the client parameters.
// Main thread only.

namespace GameProgram {

// The framework's local-notification calls forward to the online layer's.
void installOnlineNotificationLayer();

class OnlineRun {
 public:
  OnlineRun();
  ~OnlineRun();
  OnlineRun(const OnlineRun&) = delete;
  OnlineRun& operator=(const OnlineRun&) = delete;

  // Starts the stand-ins and the layer; the files are read from
  // `onlineFolder` ("title.xml" and "parameters.xml"). False with a
  // message in `error` when a file cannot be read, a stand-in cannot
  // listen or the layer refuses to start.
  bool start(const std::string& onlineFolder, std::string& error);
  // One frame's step; nothing before start or after shutDown.
  void frame();
  // Player 0's status and user id (as the last frame left them once shut down).
  int32_t status() const;
  uint64_t userId() const;
  // The layer shut down, then the stand-ins stopped; the settings restored.
  void shutDown();

  // The title the program logs on as.
  static constexpr const char* kTitleName = "pyrewell";

 private:
  struct StandIns;
  std::unique_ptr<StandIns> _standIns;
  bool _started = false;
  int32_t _lastStatus = 0;
  uint64_t _lastUserId = 0;
};

}  // namespace GameProgram
