#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "game/program/online_settings.h"

// The program's online run: --online starts the loopback services in the
// program (online_services.h) and points the online layer at them;
// --online-settings FILE points it at the servers the file names
// (online_settings.h) and starts no service. Either way the framework's
// online manager starts, updates and shuts down the layer: the run edits
// its settings to switch the layer on for the title. Each frame the
// in-process services step and player 0's status is read; once player 0 is
// online the content check is followed, and the active content, once its
// required files are whole in the download cache, is confirmed (so that it
// is not rolled back at the next start). A log-on that ends offline, or
// that does not complete within kLogOnSeconds, is reported and fails the
// run. Main thread only.

namespace GameProgram {

class OnlineServices;

// The framework's local-notification calls forward to the online layer's.
void installOnlineNotificationLayer();

class OnlineRun {
 public:
  OnlineRun();
  ~OnlineRun();
  OnlineRun(const OnlineRun&) = delete;
  OnlineRun& operator=(const OnlineRun&) = delete;

  // Starts the loopback services over `onlineFolder` and hands the online
  // manager its settings edit. False with a message in `error` when a file
  // cannot be read or a service cannot listen.
  bool start(const std::string& onlineFolder, std::string& error);
  // The same against the servers of a settings file (read by the caller).
  bool startWithSettings(const OnlineSettings& settings, std::string& error);
  // One frame's step; nothing before start or after shutDown.
  void frame();
  // Player 0 is logged on anonymously (status 3), the content check has
  // ended (whatever its outcome; or kContentFrames frames went by online)
  // and, once the scripts have read a user-cache value back, the analytics
  // collector has received an event and the scripts' save slot came back
  // (or kEventFrames frames went by since the read); without a read,
  // kSettleFrames frames went by online. Or the run failed.
  bool finished() const;
  // The layer was not started by the first frame, or the log-on ended
  // offline or did not complete in time: reported on standard error; the
  // program's status is then 1.
  bool failed() const { return _failed; }
  // Player 0's status and user id (as the last frame left them once shut down).
  int32_t status() const;
  uint64_t userId() const;
  // ", analytics N received": the named events the program's collector
  // received (their names are printed at shut-down); empty against servers
  // of a settings file, whose collector the program does not see.
  std::string analyticsSummary() const;
  // ", content M F files": the pending (else active) manifest's name and
  // its files in the download cache, as the last frame online saw them.
  std::string contentSummary() const;
  // ", emergency message on" while the layer had an active emergency
  // message at the last frame, else ", emergency message off".
  std::string emergencySummary() const;
  // The settings edit withdrawn, the services stopped and the layer's
  // settings restored (the manager has shut the layer down by then).
  void shutDown();

  // Frames the scripts are given once player 0 is online.
  static constexpr int kSettleFrames = 120;
  // Frames an event is given to reach the collector after the read.
  static constexpr int kEventFrames = 180;
  // Frames the content check is given once player 0 is online.
  static constexpr int kContentFrames = 900;
  // Seconds of real time the log-on is given from the first frame.
  static constexpr double kLogOnSeconds = 45.0;

 private:
  bool begin(std::string& error);
  void installScriptCallbacks();
  void readContent();
  void confirmActiveContent(const std::string& name);
  void fail(const std::string& why);
  std::unique_ptr<OnlineServices> _services;  // the in-process services, or none
  bool _ownServices = false;                   // the collector is the program's
  bool _started = false;
  bool _failed = false;
  int32_t _lastStatus = 0;
  uint64_t _lastUserId = 0;
  bool _everOnline = false;
  bool _emergencyOn = false;
  bool _callbacksInstalled = false;
  int _framesOnline = 0;
  int _framesSinceRead = 0;
  size_t _analyticsEvents = 0;
  bool _contentExpected = false;
  bool _contentPending = false;
  bool _contentChecked = false;  // a content check has ended and none runs
  bool _contentConfirmed = false;
  std::string _contentName;
  int _contentFiles = 0;
  std::chrono::steady_clock::time_point _began{};  // the log-on limit counts from the start
};

}  // namespace GameProgram
