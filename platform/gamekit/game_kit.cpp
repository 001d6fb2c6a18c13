/*
 * Answers game service requests from state held in memory. A request counts itself, uses up any
 * error planned for it, applies its effect at once on success and posts the completion to the run
 * loop with the answer captured by value. State read straight after a request therefore shows the
 * effect before the handler has run. The installed authenticate handler differs: its first call is
 * posted, but finishSignIn calls it directly.
 */
#include "platform/gamekit/game_kit.h"

#include <utility>

#include "platform/shell/application.h"

namespace PlatformGameKit {

namespace {

void later(std::function<void()> work) { PlatformShell::Application::shared().runLoop().post(std::move(work)); }

std::optional<GKError> take(std::optional<GKError>& cell) {
  // Moving from an optional leaves it engaged, so the reset below is what limits a planned failure
  // to one request.
  std::optional<GKError> error = std::move(cell);
  cell.reset();
  return error;
}

}  // namespace

GameKitService& GameKitService::shared() {
  static GameKitService service;
  return service;
}

void GameKitService::authenticate(ErrorHandler handler) {
  ++_requests;
  std::optional<GKError> error = take(_authError);
  if (!error) _authenticated = 1;
  later([handler = std::move(handler), error] { handler(error); });
}

void GameKitService::setAuthenticateHandler(AuthenticateHandler handler) {
  ++_requests;
  _authenticateHandler = std::move(handler);
  const bool signedIn = _authenticated == 1;
  if (!signedIn) ++_signInViews;
  // Fixed now, so a later offer cannot change the number this view carries; the first offer gets
  // 1.
  const int serial = _signInViews;
  // The handler is looked up when the turn comes: one installed in the meantime is called instead,
  // and a cleared one is not called.
  later([this, signedIn, serial] {
    if (!_authenticateHandler) return;
    // A copy is called, so the running function stays alive if it installs another handler.
    AuthenticateHandler handler = _authenticateHandler;
    handler(signedIn ? std::nullopt : std::optional<GKSignInView>(GKSignInView{serial}), std::nullopt);
  });
}

void GameKitService::finishSignIn(bool success) {
  if (success) _authenticated = 1;
  if (!_authenticateHandler) return;
  AuthenticateHandler handler = _authenticateHandler;
  handler(std::nullopt, success ? std::nullopt : std::optional<GKError>(GKError{2, "sign-in cancelled"}));
}

void GameKitService::loadFriends(FriendsHandler handler) {
  ++_requests;
  std::optional<GKError> error = take(_friendsError);
  // A failed load keeps the list of the last successful one, although its handler receives an
  // empty list.
  if (!error) _friends = _friendIds;
  std::vector<std::string> ids = error ? std::vector<std::string>{} : _friendIds;
  later([handler = std::move(handler), ids = std::move(ids), error] { handler(ids, error); });
}

void GameKitService::loadAchievements(LoadHandler handler) {
  ++_requests;
  std::optional<GKError> error = take(_loadError);
  std::vector<GKAchievement> achievements = error ? std::vector<GKAchievement>{} : _stored;
  later([handler = std::move(handler), achievements = std::move(achievements), error] { handler(achievements, error); });
}

void GameKitService::reportAchievement(const GKAchievement& achievement, ErrorHandler handler) {
  ++_requests;
  // Recorded before the outcome is known, so failed reports appear here too.
  _reported.push_back(achievement);
  std::optional<GKError> error = take(_reportError);
  if (!error) {
    GKAchievement* entry = nullptr;
    for (GKAchievement& a : _stored) {
      if (a.identifier == achievement.identifier) entry = &a;
    }
    if (entry == nullptr) {
      _stored.push_back(achievement);
      entry = &_stored.back();
    }
    // On an existing entry only these two fields change. The caller's completed flag is ignored:
    // 100 gives true, 99.9 gives false.
    entry->percentComplete = achievement.percentComplete;
    entry->completed = achievement.percentComplete >= 100.0;
  }
  later([handler = std::move(handler), error] { handler(error); });
}

void GameKitService::resetAchievements(ErrorHandler handler) {
  ++_requests;
  std::optional<GKError> error = take(_resetError);
  if (!error) _stored.clear();
  later([handler = std::move(handler), error] { handler(error); });
}


}  // namespace PlatformGameKit
