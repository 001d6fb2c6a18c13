/*
 * Carries out the achievement requests against the platform's game service and keeps the cached
 * list in `GameCenter` up to date. Service completions do not touch script objects directly: they
 * post to the main run loop, where `callDelegate` picks the delegate method for the message. The
 * handlers at the end turn the platform's data into script objects, update the cache and then
 * notify `GameCenter`. A submit depends on the cached list, so without one the manager loads it
 * first and then submits again.
 */
#include "framework/game_center/game_center_manager.h"

#include <cctype>
#include <utility>

#include "core/runtime/text/report.h"
#include "framework/app/platform_bridge.h"
#include "framework/app/pyrewell_view_controller.h"
#include "framework/game_center/game_center.h"
#include "platform/shell/application.h"

using PlatformGameKit::GameKitService;
using PlatformGameKit::GKAchievement;
using PlatformGameKit::GKError;

namespace {

// Posts the work instead of running it in place, so whatever it captures has to outlive the
// caller. The lambdas here therefore capture by value.
void onMainLoop(std::function<void()> work) { PlatformShell::Application::shared().runLoop().post(std::move(work)); }

// The error as a script error (one reference), or null.
GameCenterError* convert(const std::optional<GKError>& error) {
  // No error gives null, which the handlers below take as success. Otherwise they own the
  // reference and release it after notifying.
  return error ? GameCenterError::create(error->code, error->localizedDescription.c_str()) : nullptr;
}

}  // namespace

// Orders version texts by comparing runs of digits as numbers and other characters one by one,
// giving -1, 0 or 1. "4.10" comes after "4.9" because 10 has more digits than 9, and "4.01" equals
// "4.1". A null text counts as empty.
int compareVersionNumbers(const char* a, const char* b) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  while (*a != '\0' || *b != '\0') {
    const bool digitA = std::isdigit(static_cast<unsigned char>(*a)) != 0;
    const bool digitB = std::isdigit(static_cast<unsigned char>(*b)) != 0;
    if (digitA && digitB) {
      while (*a == '0') ++a;
      while (*b == '0') ++b;
      const char* endA = a;
      const char* endB = b;
      while (std::isdigit(static_cast<unsigned char>(*endA)) != 0) ++endA;
      while (std::isdigit(static_cast<unsigned char>(*endB)) != 0) ++endB;
      // With leading zeros gone, the longer run is the larger number. Comparing lengths and then
      // digits avoids converting to an integer, so a long run cannot overflow.
      if (endA - a != endB - b) return endA - a < endB - b ? -1 : 1;
      for (; a < endA; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
      }
      // Both pointers are now past runs of equal length. Runs made only of zeros, such as "0" and
      // "00", also end up here as equal.
      continue;
    }
    // The end of a text is character 0 and sorts before everything else, so "4.1" comes before
    // "4.1.2". Equal characters here cannot both be the end, since the loop would have stopped, so
    // the steps below stay inside the texts.
    if (*a != *b) return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? -1 : 1;
    ++a;
    ++b;
  }
  return 0;
}

// Needs both the player class and system version 4.1 or later; 4.1 itself passes because equal
// versions compare as 0.
bool GameCenterManager::isGameCenterAvailable() {
  return GameKitService::shared().hasLocalPlayerClass() &&
         compareVersionNumbers(PlatformBridge::getOsVersion().c_str(), "4.1") >= 0;
}

void GameCenterManager::authenticateLocalUser() {
  GameKitService& service = GameKitService::shared();
  // A player who is already signed in gets no new request, and no callback follows.
  if (service.isAuthenticated() == 1) return;
  // Stays set until `processGameCenterAuth` clears it when the result is delivered.
  Shell::authenticationInProgress = true;
  // The completion holds a shared pointer so that the manager survives until the service answers.
  // `shared_from_this` requires that a shared pointer already owns the manager.
  std::shared_ptr<GameCenterManager> self = shared_from_this();
  service.authenticate([self](const std::optional<GKError>& error) {
    self->callDelegateOnMainThread(GameCenterMessage::kAuth, std::nullopt, error);
  });
}

void GameCenterManager::loadAchievements() {
  GameCenter* center = GameCenter::getInstance();
  if (center != nullptr && center->getAchievementList() != nullptr) {
    // Runs the script callback inside this call, so a script must be ready for the result before
    // its own load call returns.
    center->notifyLoadAchievementsSuccess();
    return;
  }
  std::shared_ptr<GameCenterManager> self = shared_from_this();
  GameKitService::shared().loadAchievements(
      [self](const std::vector<GKAchievement>& achievements, const std::optional<GKError>& error) {
        if (error) {
          self->callDelegateOnMainThread(GameCenterMessage::kLoaded, std::nullopt, error);
          return;
        }
        // The list is rebuilt in the main-loop delivery, right before the
        // result message.
        onMainLoop([self, achievements] {
          self->loadPyrewellAchievements(achievements);
          self->callDelegate(GameCenterMessage::kLoaded, std::nullopt, std::nullopt);
        });
      });
}

// Fills a new list completely before it replaces the cached one, so scripts do not see a
// half-built list. If the list cannot be created, the old one stays.
void GameCenterManager::loadPyrewellAchievements(const std::vector<GKAchievement>& achievements) {
  GameCenterAchievementList* list = GameCenterAchievementList::create();
  if (list == nullptr) return;
  for (const GKAchievement& a : achievements) {
    GameCenterAchievement* entry =
        GameCenterAchievement::create(a.identifier.c_str(), static_cast<float>(a.percentComplete), a.completed);
    if (entry == nullptr) continue;
    list->append(entry);
    // The list keeps the entry from here on, so the reference from its creation is given up.
    Core::kwObjectRelease(entry);
  }
  if (GameCenter* center = GameCenter::getInstance()) center->setAchievementList(list);
  Core::kwObjectRelease(list);
}

// Reports only progress over the cached value. With 40 stored, a submit of 60 is reported; with 60
// stored, another 60 is dropped, and so is anything once 100 is stored. A dropped submit produces
// no callback. An identifier missing from the list is reported whatever its percentage.
void GameCenterManager::submitAchievement(const std::string& identifier, double percent, bool showBanner) {
  GameCenter* center = GameCenter::getInstance();
  if (center == nullptr) return;
  if (center->getAchievementList() == nullptr) {
    loadThenSubmit(identifier, percent, showBanner);
    return;
  }
  if (const GameCenterAchievement* entry = center->findAchievement(identifier.c_str())) {
    const double stored = static_cast<double>(entry->_percentComplete);
    if (!(stored < 100.0 && stored < percent)) return;
  }
  report(identifier, percent, showBanner);
}

void GameCenterManager::report(const std::string& identifier, double percent, bool showBanner) {
  GKAchievement achievement;
  achievement.identifier = identifier;
  achievement.percentComplete = percent;
  // Completion follows from the percentage: 99.9 is not complete, 100 is.
  achievement.completed = percent >= 100.0;
  achievement.showsCompletionBanner = showBanner;
  std::shared_ptr<GameCenterManager> self = shared_from_this();
  // The completion keeps a copy of what was sent, because the service passes back only an error
  // and the result handler needs the identifier and percentage.
  GameKitService::shared().reportAchievement(achievement, [self, achievement](const std::optional<GKError>& error) {
    self->callDelegateOnMainThread(GameCenterMessage::kSubmitted, achievement, error);
  });
}

// A failed load ends the submit and reaches the scripts as a load failure, while a successful one
// is not announced. Every submit made before a list is cached starts a load of its own.
void GameCenterManager::loadThenSubmit(const std::string& identifier, double percent, bool showBanner) {
  std::shared_ptr<GameCenterManager> self = shared_from_this();
  GameKitService::shared().loadAchievements([self, identifier, percent, showBanner](
                                                const std::vector<GKAchievement>& achievements,
                                                const std::optional<GKError>& error) {
    if (error) {
      self->callDelegateOnMainThread(GameCenterMessage::kLoaded, std::nullopt, error);
      return;
    }
    onMainLoop([self, achievements, identifier, percent, showBanner] {
      self->loadPyrewellAchievements(achievements);
      // With the list now in place, this second pass goes on to the progress check instead of
      // loading again.
      self->submitAchievement(identifier, percent, showBanner);
    });
  });
}

void GameCenterManager::resetAchievements() {
  // The cache goes before the service answers and is not restored if the reset fails, so a later
  // load or submit fetches the current state.
  if (GameCenter* center = GameCenter::getInstance()) center->setAchievementList(nullptr);
  std::shared_ptr<GameCenterManager> self = shared_from_this();
  GameKitService::shared().resetAchievements([self](const std::optional<GKError>& error) {
    self->callDelegateOnMainThread(GameCenterMessage::kResetResult, std::nullopt, error);
  });
}

// Takes its arguments by value and moves them into the posted work, since the references given to
// a service completion may not last until the loop runs.
void GameCenterManager::callDelegateOnMainThread(GameCenterMessage message, std::optional<GKAchievement> argument,
                                                 std::optional<GKError> error) {
  std::shared_ptr<GameCenterManager> self = shared_from_this();
  onMainLoop([self, message, argument = std::move(argument), error = std::move(error)] {
    self->callDelegate(message, argument, error);
  });
}

void GameCenterManager::callDelegate(GameCenterMessage message, const std::optional<GKAchievement>& argument,
                                     const std::optional<GKError>& error) {
  // A delegate may handle only some of the messages, so it is asked before each delivery.
  if (_delegate == nullptr || !_delegate->responds(message)) {
    Core::kwReportInfo("Missed Method");
    return;
  }
  switch (message) {
    case GameCenterMessage::kAuth:
      _delegate->processGameCenterAuth(error);
      break;
    case GameCenterMessage::kSubmitted:
      _delegate->achievementSubmitted(argument ? *argument : GKAchievement{}, error);
      break;
    case GameCenterMessage::kResetResult:
      _delegate->achievementResetResult(error);
      break;
    case GameCenterMessage::kLoaded:
      _delegate->achievementsLoaded(error);
      break;
  }
}

void GameCenterManager::processGameCenterAuth(const std::optional<GKError>& error) {
  // Cleared before the early return below, so the flag does not stay set when there is no
  // `GameCenter` instance.
  Shell::authenticationInProgress = false;
  if (PyrewellViewController* controller = Shell::rootViewController()) {
    PlatformShell::Application::shared().setStatusBarOrientation(controller->interfaceOrientation(), true);
  }
  GameCenter* center = GameCenter::getInstance();
  if (center == nullptr) return;
  if (GameCenterError* converted = convert(error)) {
    center->notifyAuthenticationFail(converted);
    Core::kwObjectRelease(converted);
  } else {
    center->notifyAuthenticationSuccess();
  }
}

// On success the cache is brought up to date before the scripts hear of it, so a lookup from
// inside the callback finds the new percentage. On failure the cache is left as it was.
void GameCenterManager::achievementSubmitted(const GKAchievement& reported, const std::optional<GKError>& error) {
  GameCenter* center = GameCenter::getInstance();
  if (center == nullptr) return;
  GameCenterAchievement* achievement = GameCenterAchievement::create(
      reported.identifier.c_str(), static_cast<float>(reported.percentComplete), reported.completed);
  if (achievement == nullptr) return;
  if (GameCenterError* converted = convert(error)) {
    center->notifySubmitAchievementFail(converted, achievement);
    Core::kwObjectRelease(converted);
  } else {
    if (GameCenterAchievement* entry = center->findAchievement(achievement->_identifier.c_str())) {
      entry->_percentComplete = achievement->_percentComplete;
      entry->_completed = achievement->_completed;
    } else {
      // A result after a reset dropped the list starts a new one.
      if (center->getAchievementList() == nullptr) {
        GameCenterAchievementList* list = GameCenterAchievementList::create();
        center->setAchievementList(list);
        Core::kwObjectRelease(list);
      }
      // The list gets the same object that the callback receives, whereas an existing entry is
      // updated in place and the callback gets a separate one.
      if (GameCenterAchievementList* list = center->getAchievementList()) list->append(achievement);
    }
    center->notifySubmitAchievementSuccess(achievement);
  }
  Core::kwObjectRelease(achievement);
}

void GameCenterManager::achievementResetResult(const std::optional<GKError>& error) {
  GameCenter* center = GameCenter::getInstance();
  if (center == nullptr) return;
  if (GameCenterError* converted = convert(error)) {
    center->notifyResetAchievementsFail(converted);
    Core::kwObjectRelease(converted);
  } else {
    // The cached list was already dropped when the reset was requested, so only the notification
    // is left to do.
    center->notifyResetAchievementsSuccess();
  }
}

void GameCenterManager::achievementsLoaded(const std::optional<GKError>& error) {
  GameCenter* center = GameCenter::getInstance();
  if (center == nullptr) return;
  if (GameCenterError* converted = convert(error)) {
    center->notifyLoadAchievementsFail(converted);
    Core::kwObjectRelease(converted);
  } else {
    // The new list was installed just before this message, so a script can read it from inside the
    // callback.
    center->notifyLoadAchievementsSuccess();
  }
}
