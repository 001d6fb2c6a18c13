#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The program's online run (--online): the loopback lobby, authentication
// and HTTPS stand-ins started in the process, the online layer's settings
// pointed at them (server domain, lobby hosts and port, the stand-in's
// certificate authority) and serving the data root's title configuration
// and client parameters. The framework's online manager starts, updates and
// shuts down the layer: the run edits its settings to switch the layer on
// for the stand-ins' title. Each frame the lobby and authentication
// stand-ins are pumped and player 0's status read (the HTTPS stand-in runs
// on its own thread). A second lobby stand-in with its
// own authentication serves the title tier and the client parameters. The
// lobbies also serve the downloadable content of "content/" as publisher
// files, announced by "user_resources.json"; the run waits for the content
// update to become pending.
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

  // Starts the stand-ins and hands the online manager its settings edit;
  // the files are read from `onlineFolder` ("title.xml" and
  // "parameters.xml"). False with a message in `error` when a file cannot
  // be read or a stand-in cannot listen.
  bool start(const std::string& onlineFolder, std::string& error);
  // One frame's step; nothing before start or after shutDown.
  void frame();
  // Player 0 is logged on anonymously (status 3) and, once the scripts have
  // read a user-cache value back, the analytics collector has received an
  // event (or kEventFrames frames went by since the read); without a read,
  // kSettleFrames frames went by online. Or the layer was not started by
  // the first frame (reported). With a read, the scripts' save slot is
  // also given until it came back (within the same kEventFrames).
  bool finished() const;
  // Player 0's status and user id (as the last frame left them once shut down).
  int32_t status() const;
  uint64_t userId() const;
  // The named events the analytics collector received (as it left them
  // once shut down); their names are printed at shut-down.
  size_t analyticsEventsReceived() const;
  // ", content M F files": the pending (else active) manifest's name and
  // its files in the download cache, as the last frame online saw them.
  std::string contentSummary() const;
  // ", emergency message on" while the layer had an active emergency
  // message at the last frame, else ", emergency message off".
  std::string emergencySummary() const;
  // The settings edit withdrawn, the stand-ins stopped and the layer's
  // settings restored (the manager has shut the layer down by then).
  void shutDown();

  // The title the program logs on as.
  static constexpr const char* kTitleName = "pyrewell";
  static constexpr const char* kAppVersion = "1.00";
  // Frames the scripts are given once player 0 is online.
  static constexpr int kSettleFrames = 120;
  // Frames an event is given to reach the collector after the read.
  static constexpr int kEventFrames = 180;
  // Frames the content download is given once player 0 is online.
  static constexpr int kContentFrames = 900;

 private:
  // Serves the save slots uploaded to the title lobby for their downloads.
  void storeUploadedSlots();
  void installScriptCallbacks();
  struct StandIns;
  bool serveContent(const std::string& folder, std::string& error);
  void readContent();
  std::unique_ptr<StandIns> _standIns;
  bool _started = false;
  int32_t _lastStatus = 0;
  uint64_t _lastUserId = 0;
  bool _emergencyOn = false;
  bool _callbacksInstalled = false;
  int _framesOnline = 0;
  int _framesSinceRead = 0;
  size_t _analyticsEvents = 0;
  bool _layerMissing = false;
  bool _contentExpected = false;
  bool _contentPending = false;
  bool _contentBusy = false;
  std::string _contentName;
  int _contentFiles = 0;
  const void* _trustedConnection = nullptr;  // the title lobby connection whose transfers trust the stand-in
};

}  // namespace GameProgram
