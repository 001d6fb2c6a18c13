/*
 * Drives Game Center through its native function table, much as a script would, and checks what
 * comes back. A call goes through the manager of the root view controller to the GameKit service;
 * its result waits on the run loop until pump() delivers it to the callback object, which adds a
 * line to a log. Comparing whole logs shows missing, extra and misordered results alike. Requests
 * are also counted, to prove that some calls never reach the service.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "framework/app/platform_bridge.h"
#include "framework/app/pyrewell_view_controller.h"
#include "framework/game_center/game_center.h"
#include "framework/game_center/game_center_manager.h"
#include "platform/gamekit/game_kit.h"
#include "platform/shell/application.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/vm/script_meta_object.h"
#include "tests/framework/memory/memory_fixture.h"

// A callback class standing in for a script subclass: it records each
// result as a line.
class kwtestGameCenterCallback : public GameCenterCallback {
  // Overrides the eight results, so that each one leaves a readable line. The log belongs to the
  // class and not to an instance, and therefore outlives a test unless it is cleared.
  KW_CLASS_MEMBERS(kwtestGameCenterCallback, GameCenterCallback, GameCenterCallback, KW_NO_FIELDS)
 public:
  static std::vector<std::string>& log() {
    static std::vector<std::string> lines;
    return lines;
  }
  // An error is written as its code alone, or as "null" when none was passed.
  static std::string of(GameCenterError* e) { return e != nullptr ? std::to_string(e->_code) : "null"; }
  // Written as identifier@percent with the fraction cut off: 75.0 for "half" gives "half@75", and
  // 99.9 would give @99.
  static std::string of(GameCenterAchievement* a) {
    return a != nullptr ? std::string(a->_identifier.c_str()) + "@" + std::to_string(static_cast<int>(a->_percentComplete))
                        : "null";
  }
  void onAuthenticationSuccess() override { log().push_back("auth"); }
  void onAuthenticationFail(GameCenterError* e) override { log().push_back("authFail " + of(e)); }
  void onSubmitAchievementSuccess(GameCenterAchievement* a) override { log().push_back("submit " + of(a)); }
  void onSubmitAchievementFail(GameCenterError* e, GameCenterAchievement* a) override {
    log().push_back("submitFail " + of(e) + " " + of(a));
  }
  void onResetAchievementsSuccess() override { log().push_back("reset"); }
  void onResetAchievementsFail(GameCenterError* e) override { log().push_back("resetFail " + of(e)); }
  void onLoadAchievementsSuccess() override { log().push_back("load"); }
  void onLoadAchievementsFail(GameCenterError* e) override { log().push_back("loadFail " + of(e)); }
};

KW_REGISTER_CLASS(kwtestGameCenterCallback, KW_NO_FIELDS, ::Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{},
                  ::Core::kwOwnMetaField{})

namespace {

using namespace DotNet;
using Log = std::vector<std::string>;
using PlatformGameKit::GameKitService;

// Sets up the whole chain for each test: service, view controller with its manager, and a callback
// registered with Game Center.
class GameCenterTest : public MemorySystemTest {
 protected:
  void SetUp() override {
    startCore();
    service().reset();
    // Must come before loadView, which creates the manager only when the service has a local
    // player class.
    service().setLocalPlayerClass(true);
    controller.loadView(nullptr);
    ASSERT_NE(controller.gameCenterManager(), nullptr);
    // The native functions find the manager through the root view controller; without this their
    // requests would go nowhere.
    Shell::setRootViewController(&controller);
    kwtestGameCenterCallback::log().clear();
    callback = static_cast<kwtestGameCenterCallback*>(
        kwtestGameCenterCallback::getClassMetaSafe()->createInstance(nullptr));
    DotNetData value;
    value.setObject(callback, true);
    call("initialize_Internal", {value});
    // From here on the member is a plain pointer, valid only while Game Center keeps its
    // reference.
    Core::kwObjectRelease(callback);  // the Game Center holds it
  }
  void TearDown() override {
    // Results still queued are delivered first, while the callback and the root controller are in
    // place. Only then is the callback let go and the service reset.
    loop().pump();
    GameCenter::getInstance()->deinitialize();
    Shell::setRootViewController(nullptr);
    service().reset();
    MemorySystemTest::TearDown();
  }

  static GameKitService& service() { return GameKitService::shared(); }
  static PlatformRunLoop::RunLoop& loop() { return PlatformShell::Application::shared().runLoop(); }
  static const Log& log() { return kwtestGameCenterCallback::log(); }

  // Runs a native function directly, with a hand-made frame and no script thread. An unknown name
  // is recorded as a failure and gives a default value, so the test goes on without calling
  // through null.
  DotNetData call(const char* name, std::vector<DotNetData> arguments) {
    Core::kwMetaFunction* function = GameCenter::getClassMetaSafe()->getMetaFunction(name);
    EXPECT_NE(function, nullptr) << name;
    DotNetData result;
    if (function == nullptr) return result;
    // The first word of the function pointer record holds the native address.
    auto native = reinterpret_cast<DotNetNativeFunction>(function->_functionPointer.words[0]);
    DotNetMethodCall frame{};
    // A function without arguments still gets one default slot, so the frame's parameter pointer
    // refers to a real element.
    if (arguments.empty()) arguments.emplace_back();
    frame._parameters = arguments.data();
    native(&frame, nullptr, &result);
    return result;
  }
  // The arguments go in the order the native function reads them: identifier, percent, banner. The
  // banner flag is an int, and 1 asks for the completion banner.
  void submit(const char* identifier, float percent) {
    DotNetData id{Core::kwStringRef(identifier)};
    DotNetData p;
    DotNetData banner;
    p.setFloat(percent);
    banner.setInt(1);
    call("submitAchievement_Internal", {id, p, banner});
  }
  DotNetData find(const char* identifier) { return call("findAchievement_Internal", {DotNetData(Core::kwStringRef(identifier))}); }
  // Puts an achievement into the service's own store, not into the loaded list. It counts as
  // completed from 100 upwards, so 50 gives false and 100 gives true.
  void store(const char* identifier, double percent) {
    service().stored().push_back({identifier, percent, percent >= 100.0, false});
  }
  // Loads the list (two turns) and clears the log.
  void loadList() {
    call("loadAchievements_Internal", {});
    // A single pump runs both turns: the service's answer and the rebuilding of the list that
    // follows it.
    loop().pump();
    ASSERT_EQ(log(), Log{"load"});
    kwtestGameCenterCallback::log().clear();
  }

  PyrewellViewController controller;
  kwtestGameCenterCallback* callback = nullptr;
};

TEST_F(GameCenterTest, ResultsArriveInALaterTurnAndASecondLoadAnswersAtOnce) {
  store("a", 50.0);
  store("b", 100.0);
  call("loadAchievements_Internal", {});
  EXPECT_TRUE(log().empty()) << "nothing inside the call";
  EXPECT_EQ(call("get_AchievementList_Internal", {}).getObject(), nullptr) << "not rebuilt before the main-loop turn";
  loop().pump();
  EXPECT_EQ(log(), Log{"load"});
  auto* list = static_cast<GameCenterAchievementList*>(call("get_AchievementList_Internal", {}).getObject());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->getCount(), 2);
  EXPECT_STREQ(list->getAt(1)->_identifier.c_str(), "b");
  EXPECT_TRUE(list->getAt(1)->_completed);
  // The search hands out the very object in the list, not a copy.
  EXPECT_EQ(find("a").getObject(), list->getAt(0));
  EXPECT_EQ(find("A").getObject(), nullptr) << "case-sensitive";

  // With a list already present, the next load reports success from inside the call. The second
  // "load" is there without a pump, and the request count stands still.
  const int requests = service().requests();
  call("loadAchievements_Internal", {});
  EXPECT_EQ(log(), (Log{"load", "load"})) << "inside the call, the service not asked";
  EXPECT_EQ(service().requests(), requests);
}

TEST_F(GameCenterTest, SubmissionsThatWouldNotRaiseProgressContactNothing) {
  store("half", 50.0);
  store("done", 100.0);
  loadList();
  const int requests = service().requests();
  // Each of these stops at the comparison with the loaded list. 50 is not above 50, 40 is below
  // it, and 120 is dropped although it is larger, because "done" already stands at 100.
  submit("half", 50.0f);   // equal
  submit("half", 40.0f);   // lower
  submit("done", 120.0f);  // stored at 100
  loop().pump();
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(service().requests(), requests);

  // 75 is above the stored 50, and "new" has no entry to be compared with, so both are sent. Their
  // results come in the order of submission.
  submit("half", 75.0f);
  submit("new", 10.0f);
  EXPECT_TRUE(log().empty());
  loop().pump();
  EXPECT_EQ(log(), (Log{"submit half@75", "submit new@10"}));
  // The successful report also updated the loaded entry, so a later submission is measured against
  // 75.
  EXPECT_FLOAT_EQ(static_cast<GameCenterAchievement*>(find("half").getObject())->_percentComplete, 75.0f);
  ASSERT_NE(find("new").getObject(), nullptr) << "appended";
  EXPECT_TRUE(service().reported().back().showsCompletionBanner);

  // The failure applies to the next report only. The callback is given the attempted value, 80,
  // while the list keeps the last accepted one, 75.
  service().failNextReport({3, "offline"});
  submit("half", 80.0f);
  loop().pump();
  EXPECT_EQ(log().back(), "submitFail 3 half@80");
  EXPECT_FLOAT_EQ(static_cast<GameCenterAchievement*>(find("half").getObject())->_percentComplete, 75.0f);
}

TEST_F(GameCenterTest, TheFirstSubmissionLoadsFirstAndItsFailureIsALoadFailure) {
  store("seen", 20.0);
  // No list has been loaded yet, so the submission has to fetch one. It then finds 20 against 20
  // and sends nothing, which leaves the log empty but the list in place.
  submit("seen", 20.0f);  // the load comes first; then equal progress stops it
  loop().pump();
  EXPECT_TRUE(log().empty()) << "no load success on this path";
  ASSERT_NE(find("seen").getObject(), nullptr);

  // Dropping the list brings back the state before the first load, so the next submission has to
  // load again.
  GameCenter::getInstance()->setAchievementList(nullptr);
  service().failNextLoad({3, "no network"});
  // Compared after the failed load: a submission that was waiting for the list is neither sent nor
  // kept for later.
  const size_t reported = service().reported().size();
  submit("seen", 90.0f);
  loop().pump();
  EXPECT_EQ(log(), Log{"loadFail 3"});
  EXPECT_EQ(service().reported().size(), reported) << "the submission is dropped";

  // The failure was used up by the previous load. This time the list arrives, 90 is above the
  // stored 20, and the report goes out.
  submit("seen", 90.0f);
  loop().pump();
  EXPECT_EQ(log().back(), "submit seen@90");
}

TEST_F(GameCenterTest, AResetDropsTheListAtOnceAndALateSubmissionStartsANewOne) {
  store("a", 10.0);
  loadList();
  // Not pumped on purpose: its result is still waiting when the reset is asked for.
  submit("a", 30.0f);  // in flight across the reset
  call("resetAchievements_Internal", {});
  EXPECT_EQ(call("get_AchievementList_Internal", {}).getObject(), nullptr);
  EXPECT_EQ(find("a").getObject(), nullptr);
  loop().pump();
  // Results come in the order of the requests. The submission finds no list and starts one with
  // "a"; the reset result after it does not clear that list, because clearing belongs to the call
  // and not to its answer.
  EXPECT_EQ(log(), (Log{"submit a@30", "reset"}));
  auto* list = GameCenter::getInstance()->getAchievementList();
  ASSERT_NE(list, nullptr) << "the late result made a list";
  EXPECT_EQ(list->getCount(), 1);

  service().failNextReset({6, "not signed in"});
  call("resetAchievements_Internal", {});
  loop().pump();
  EXPECT_EQ(log().back(), "resetFail 6");
}

TEST_F(GameCenterTest, AuthenticationAndThePlayer) {
  EXPECT_FALSE(call("get_Authenticated_Internal", {}).getBool());
  // 2 is non-zero but not equal to 1, the value of YES, so it must not count as signed in.
  service().setAuthenticated(2);
  EXPECT_FALSE(call("get_Authenticated_Internal", {}).getBool()) << "only an exact YES";
  service().setAuthenticated(0);
  // A player without an alias reads as an empty string, not as null.
  EXPECT_STREQ(call("get_LocalPlayerAlias_Internal", {}).getString(), "");
  service().setAlias("Wren");
  EXPECT_STREQ(call("get_LocalPlayerAlias_Internal", {}).getString(), "Wren");

  PlatformShell::Application& app = PlatformShell::Application::shared();
  // Kept for the check after the failed attempt: the end of authentication sets the status bar
  // orientation again. Only a rise is required, not an exact number.
  const int orientationChanges = app.statusBarOrientationChanges();
  service().failNextAuthentication({2, "cancelled"});
  call("authenticateLocalUser_Internal", {});
  // The flag goes up inside the call and comes down with the result, on failure as well.
  EXPECT_TRUE(Shell::authenticationInProgress);
  loop().pump();
  EXPECT_FALSE(Shell::authenticationInProgress);
  EXPECT_EQ(log(), Log{"authFail 2"});
  EXPECT_GT(app.statusBarOrientationChanges(), orientationChanges);

  // The failure was meant for one attempt only, so this one succeeds.
  call("authenticateLocalUser_Internal", {});
  loop().pump();
  EXPECT_EQ(log().back(), "auth");
  EXPECT_TRUE(call("get_Authenticated_Internal", {}).getBool());
  const int requests = service().requests();
  call("authenticateLocalUser_Internal", {});
  loop().pump();
  // The two lines are the earlier "authFail 2" and "auth"; the third call added none and sent no
  // request.
  EXPECT_EQ(log().size(), 2u) << "already authenticated: nothing";
  EXPECT_EQ(service().requests(), requests);

  call("showAchievements_Internal", {});
  EXPECT_EQ(service().viewsPresented(), 1);
}

TEST_F(GameCenterTest, WithoutACallbackOrAManagerResultsAreDropped) {
  // This takes away the callback only. Loading still works and builds the list, but there is
  // nobody to tell.
  call("deinitialize_Internal", {});
  store("a", 1.0);
  call("loadAchievements_Internal", {});
  loop().pump();
  EXPECT_TRUE(log().empty());
  ASSERT_NE(GameCenter::getInstance()->getAchievementList(), nullptr) << "objects are still made";

  // A delegate that answers nothing: the result is logged as missed.
  GameCenterManagerDelegate silent;
  controller.gameCenterManager()->setDelegate(&silent);
  // Neither an error nor an achievement goes with this message, so both optional arguments are
  // empty.
  controller.gameCenterManager()->callDelegate(GameCenterMessage::kLoaded, std::nullopt, std::nullopt);
  // The manager becomes its own delegate again before `silent`, a local, goes out of scope.
  controller.gameCenterManager()->setDelegate(controller.gameCenterManager());

  // The program's service has no player class: unavailable, no manager.
  service().setLocalPlayerClass(false);
  // Availability follows the service as it is now, even though the fixture's controller already
  // has its manager.
  EXPECT_FALSE(call("get_Available_Internal", {}).getBool());
  PyrewellViewController plain;
  plain.loadView(nullptr);
  EXPECT_EQ(plain.gameCenterManager(), nullptr);
  Shell::setRootViewController(&plain);
  // With a root controller that has no manager, both calls below must return quietly and leave
  // this count unchanged.
  const int requests = service().requests();
  call("resetAchievements_Internal", {});
  call("authenticateLocalUser_Internal", {});
  loop().pump();
  EXPECT_EQ(service().requests(), requests);
  // `plain` ends with this test, while TearDown still pumps the loop with a root controller set.
  Shell::setRootViewController(&controller);
}

TEST_F(GameCenterTest, VersionsCompareAsNumbersAndNativeTablesKeepTheirOrder) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // Parts are compared as numbers: "4.10" is above "4.9" because 10 > 9, though as text it would
  // sort below, and "04.1" equals "4.1". A further part wins, as in "4.1.1", and an empty version
  // is below "4.1". "6.1.0-18-amd64" is decided by its first part, 6 against 4.
  const Case cases[] = {{"4.1", "4.1", 0},  {"4.0", "4.1", -1}, {"4.10", "4.9", 1}, {"6.1.0-18-amd64", "4.1", 1},
                        {"3.2.1", "4.1", -1}, {"4.1.1", "4.1", 1}, {"", "4.1", -1}, {"04.1", "4.1", 0}};
  for (const Case& c : cases) {
    const int r = compareVersionNumbers(c.a, c.b);
    // Reduces the result to -1, 0 or 1, so the function is free to return any magnitude.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
  struct Table {
    Core::kwMetaObject* meta;
    std::vector<std::string> names;
  };
  // Functions are also addressed by position, so both the order and the exact number count. A new
  // native function needs its name added here at the same place.
  const Table tables[] = {
      {GameCenter::getClassMetaSafe(),
       {"initialize_Internal", "deinitialize_Internal", "get_Available_Internal", "get_Authenticated_Internal",
        "get_LocalPlayerAlias_Internal", "authenticateLocalUser_Internal", "submitAchievement_Internal",
        "resetAchievements_Internal", "loadAchievements_Internal", "findAchievement_Internal",
        "showAchievements_Internal", "get_AchievementList_Internal"}},
      {GameCenterAchievement::getClassMetaSafe(),
       {"get_Identifier_Internal", "get_PercentComplete_Internal", "get_Completed_Internal"}},
      {GameCenterError::getClassMetaSafe(),
       {"get_Code_Internal", "set_Code_Internal", "get_LocalizedDescription_Internal",
        "set_LocalizedDescription_Internal"}},
      {GameCenterCallback::getClassMetaSafe(),
       {"onAuthenticationSuccess_Internal", "onAuthenticationFail_Internal", "onSubmitAchievementSuccess_Internal",
        "onSubmitAchievementFail_Internal", "onResetAchievementsSuccess_Internal", "onResetAchievementsFail_Internal",
        "onLoadAchievementsSuccess_Internal", "onLoadAchievementsFail_Internal"}},
  };
  for (const Table& t : tables) {
    // Stops on a wrong count before the loop, which keeps the index into names within range.
    ASSERT_EQ(t.meta->getMetaFunctionCount(), static_cast<int>(t.names.size())) << t.meta->getName().c_str();
    for (int i = 0; i < t.meta->getMetaFunctionCount(); ++i) {
      EXPECT_EQ(t.meta->getMetaFunctionByIndex(i)->_functionName.c_str(), t.names[static_cast<size_t>(i)]);
    }
  }
  // Null objects read as neutral values; an error's setters write.
  DotNetData none;
  // Does the lookup of call() for any class, but without a null check; the names used below are
  // among those just verified.
  auto native = [](Core::kwMetaObject* meta, const char* name) {
    return reinterpret_cast<DotNetNativeFunction>(meta->getMetaFunction(name)->_functionPointer.words[0]);
  };
  DotNetData result;
  DotNetMethodCall frame{};
  // The only slot is a default value, so the getter sees a null achievement and must answer 0
  // without reading through it.
  frame._parameters = &none;
  native(GameCenterAchievement::getClassMetaSafe(), "get_PercentComplete_Internal")(&frame, nullptr, &result);
  EXPECT_EQ(result.getFloat(), 0.0f);
  GameCenterError* error = GameCenterError::create(1, "x");
  // For an instance function slot 0 is the object and slot 1 the first argument, so 17 is the new
  // code that replaces 1.
  DotNetData args[2];
  args[0].setObject(error, true);
  args[1].setInt(17);
  frame._parameters = args;
  native(GameCenterError::getClassMetaSafe(), "set_Code_Internal")(&frame, nullptr, &result);
  EXPECT_EQ(error->_code, 17);
  Core::kwObjectRelease(error);
}

}  // namespace
