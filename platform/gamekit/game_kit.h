#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The platform's game service, standing in for the real one: the local
// player (authenticated state, alias, authentication), the player's
// achievements (load, report, reset) and the achievements view.
//
// It is a fake service held in memory. Every request's completion handler
// runs on a later turn of the main run loop (the application's), never
// inside the request. Whoever drives it (tests) decides whether the player
// class exists, what the next request of a kind answers, and reads what was
// asked of it. The program's service has no player class, so the game
// service reads as unavailable. Main thread only.

namespace PlatformGameKit {

struct GKError {
  int code = 0;
  std::string localizedDescription;
};

struct GKAchievement {
  std::string identifier;
  double percentComplete = 0.0;
  bool completed = false;
  bool showsCompletionBanner = false;
};

using ErrorHandler = std::function<void(const std::optional<GKError>&)>;
// The sign-in view the authenticate handler is offered (a record: the
// program presents it; a test ends it with finishSignIn).
struct GKSignInView {
  int serial = 0;
};
using AuthenticateHandler = std::function<void(const std::optional<GKSignInView>&, const std::optional<GKError>&)>;
using FriendsHandler = std::function<void(const std::vector<std::string>&, const std::optional<GKError>&)>;
using LoadHandler = std::function<void(const std::vector<GKAchievement>&, const std::optional<GKError>&)>;

class GameKitService {
 public:
  static GameKitService& shared();

  // Run-time lookup of the local player class.
  bool hasLocalPlayerClass() const { return _playerClass; }
  void setLocalPlayerClass(bool present) { _playerClass = present; }

  // The platform's answer (YES is 1; other values are possible).
  int isAuthenticated() const { return _authenticated; }
  void setAuthenticated(int value) { _authenticated = value; }
  const std::string* alias() const { return _alias ? &*_alias : nullptr; }
  void setAlias(std::optional<std::string> alias) { _alias = std::move(alias); }

  const std::string* playerID() const { return _playerId ? &*_playerId : nullptr; }
  void setPlayerID(std::optional<std::string> id) { _playerId = std::move(id); }

  // Success authenticates the player.
  void authenticate(ErrorHandler handler);
  // The newer form: the handler stays installed. Setting it asks at once
  // (on a later turn): a player not signed in is offered the sign-in view,
  // a signed-in one hears no view. finishSignIn ends the offered view
  // (success signs the player in) and calls the handler again.
  void setAuthenticateHandler(AuthenticateHandler handler);
  bool hasAuthenticateHandler() const { return static_cast<bool>(_authenticateHandler); }
  void finishSignIn(bool success);
  int signInViewsOffered() const { return _signInViews; }
  // The local player's friends (their player ids), as set.
  void loadFriends(FriendsHandler handler);
  std::vector<std::string>& friendIds() { return _friendIds; }
  void failNextFriendsLoad(GKError error) { _friendsError = std::move(error); }
  // The stored achievements in their order.
  void loadAchievements(LoadHandler handler);
  // Success stores the percent (completed at 100 or more).
  void reportAchievement(const GKAchievement& achievement, ErrorHandler handler);
  void resetAchievements(ErrorHandler handler);
  void presentAchievementsView() { ++_viewsPresented; }

  // The friend list as the last load answered it (player ids in order);
  // setFriendList sets what loads answer (as friendIds() does).
  void setFriendList(std::vector<std::string> ids) { _friendIds = std::move(ids); }
  const std::vector<std::string>& friends() const { return _friends; }

  // The next request of a kind fails with the error (once).
  void failNextAuthentication(GKError error) { _authError = std::move(error); }
  void failNextLoad(GKError error) { _loadError = std::move(error); }
  void failNextReport(GKError error) { _reportError = std::move(error); }
  void failNextReset(GKError error) { _resetError = std::move(error); }

  std::vector<GKAchievement>& stored() { return _stored; }
  int requests() const { return _requests; }
  const std::vector<GKAchievement>& reported() const { return _reported; }
  int viewsPresented() const { return _viewsPresented; }
  // Back to the program's service: no player class, nothing stored.
  void reset() { *this = GameKitService(); }

 private:
  bool _playerClass = false;
  int _authenticated = 0;
  std::optional<std::string> _alias;
  std::optional<std::string> _playerId;
  AuthenticateHandler _authenticateHandler;
  int _signInViews = 0;
  std::vector<std::string> _friendIds;
  std::optional<GKError> _friendsError;
  std::vector<GKAchievement> _stored;
  std::vector<GKAchievement> _reported;
  std::optional<GKError> _authError;
  std::optional<GKError> _loadError;
  std::optional<GKError> _reportError;
  std::optional<GKError> _resetError;
  std::vector<std::string> _friends;
  int _requests = 0;
  int _viewsPresented = 0;
};

}  // namespace PlatformGameKit
