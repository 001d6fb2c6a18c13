#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gamekit/game_kit.h"

// The platform side of the game service, owned by the root view controller
// (made when it loads its view, only when the service is available then).
// It calls the platform's game service and turns every completion into one
// of four result messages, delivered to its delegate on a later turn of the
// main run loop; the delegate is the manager itself unless set otherwise.
//
// The cached list is rebuilt inside the main-loop delivery, never in the
// service's completion handler, so main-thread readers never race with it.

class GameCenterManager;

enum class GameCenterMessage { kAuth, kSubmitted, kResetResult, kLoaded };

// Receives the result messages; each is optional (responds() says which).
class GameCenterManagerDelegate {
 public:
  virtual ~GameCenterManagerDelegate() = default;
  virtual bool responds(GameCenterMessage) const { return false; }
  virtual void processGameCenterAuth(const std::optional<PlatformGameKit::GKError>&) {}
  virtual void achievementSubmitted(const PlatformGameKit::GKAchievement&, const std::optional<PlatformGameKit::GKError>&) {}
  virtual void achievementResetResult(const std::optional<PlatformGameKit::GKError>&) {}
  virtual void achievementsLoaded(const std::optional<PlatformGameKit::GKError>&) {}
};

class GameCenterManager : public GameCenterManagerDelegate, public std::enable_shared_from_this<GameCenterManager> {
 public:
  GameCenterManager() : _delegate(this) {}

  // The player class exists and the system version is at least "4.1"
  // (compared as numbers).
  static bool isGameCenterAvailable();

  void authenticateLocalUser();
  void loadAchievements();
  void submitAchievement(const std::string& identifier, double percent, bool showBanner);
  void resetAchievements();
  // A new list of the platform's achievements, set on the Game Center.
  void loadPyrewellAchievements(const std::vector<PlatformGameKit::GKAchievement>& achievements);

  // Delivers on a later turn of the main run loop (also from it), keeping
  // the manager and the values alive until then.
  void callDelegateOnMainThread(GameCenterMessage message, std::optional<PlatformGameKit::GKAchievement> argument,
                                std::optional<PlatformGameKit::GKError> error);
  void callDelegate(GameCenterMessage message, const std::optional<PlatformGameKit::GKAchievement>& argument,
                    const std::optional<PlatformGameKit::GKError>& error);

  GameCenterManagerDelegate* delegate() const { return _delegate; }
  void setDelegate(GameCenterManagerDelegate* delegate) { _delegate = delegate; }

  // The manager's own handling of the four messages.
  bool responds(GameCenterMessage) const override { return true; }
  void processGameCenterAuth(const std::optional<PlatformGameKit::GKError>& error) override;
  void achievementSubmitted(const PlatformGameKit::GKAchievement& achievement,
                            const std::optional<PlatformGameKit::GKError>& error) override;
  void achievementResetResult(const std::optional<PlatformGameKit::GKError>& error) override;
  void achievementsLoaded(const std::optional<PlatformGameKit::GKError>& error) override;

 private:
  // The load a submission starts when no list is held: it rebuilds the list
  // and submits again, or reports the load's failure.
  void loadThenSubmit(const std::string& identifier, double percent, bool showBanner);
  void report(const std::string& identifier, double percent, bool showBanner);

  GameCenterManagerDelegate* _delegate;  // not owned
};

// Numeric comparison of version texts ("4.10" after "4.9"): <0, 0 or >0.
int compareVersionNumbers(const char* a, const char* b);
