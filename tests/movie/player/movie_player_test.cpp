/*
 * Drives a movie player with a scripted codec class and checks the path of a movie from addMovie
 * through open, scene, start and end to its removal. The player creates codecs from a class name,
 * so the fake codec is a registered class and the tests steer it through static members, not
 * through an instance. addMovie attaches a codec; the work after that happens inside update(),
 * which the tests call by hand, so the steps come in a fixed order. The fixture starts the core
 * before a test body and shuts it down after it. The two tests at the end use kwMovieInfo alone
 * and check how setState waits for an open in progress.
 */
#include "movie/player/movie_player.h"

#include <gtest/gtest.h>

#include "tests/support/test_string_pool.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/settings/registry.h"
#include "gfx/display/window.h"
#include "render/attrs/texture_attrs.h"
#include "movie/codec/bink_movie_codec.h"
#include "movie/player/movie_registration.h"
#include "tests/support/report_capture.h"

namespace {

using namespace Movie;

// Counts of the class-level start and stop functions. They stand at namespace scope because those
// functions are plain function pointers and have no object to keep a count in.
int gInits = 0;
int gReleases = 0;

}  // namespace

// A codec class that records what the player asks of it; the test sets how
// it answers.
class FakeCodec : public Movie::kwMovieCodec {
  KW_CLASS(FakeCodec, Movie::kwMovieCodec, KW_NO_FIELDS)
  FakeCodec() = default;

  // Static because the player makes the instances itself: a test has to set the answers before a
  // codec exists and read the counts after it is gone.
  static inline int made = 0;
  static inline bool openResult = true;
  static inline bool sceneResult = true;
  static inline int scenes = 0;
  static inline int starts = 0;
  static inline int updates = 0;
  static inline int closes = 0;
  static inline bool reentrant = false;
  static inline int sceneWidth = 0, sceneHeight = 0;  // the window size of the last scene
  // Asked once of each codec the player makes.
  bool isReentrant() override {
    ++made;
    return reentrant;
  }
  // A refusal leaves the movie's state alone, so the reporting and the change to ENDED seen in the
  // tests are the player's work. Success sets LOADED before returning, which lets the same
  // update() go on to the scene and the start.
  bool openMovie(Movie::kwMovieInfo* movie, Movie::kwBlockingType) override {
    if (!openResult) return false;
    movie->_width = 4;
    movie->_height = 4;
    movie->setState(Movie::KW_MOVIE_LOADED);
    return true;
  }
  bool closeMovie(Movie::kwMovieInfo* movie) override {
    ++closes;
    // Gives up the texture list that createScene made and clears the pointer, so isSceneValid is
    // false afterwards.
    Core::kwObjectReleaseAndClear(movie->_runtimeTextures);
    return true;
  }
  bool startMovie(Movie::kwMovieInfo* movie) override {
    ++starts;
    movie->setState(Movie::KW_MOVIE_PLAY);
    return true;
  }
  bool pauseMovie(Movie::kwMovieInfo* movie, Movie::KW_MOVIE_STATE state) override {
    movie->setState(state);
    return true;
  }
  bool createScene(Movie::kwMovieInfo* movie, int width, int height, bool) override {
    ++scenes;
    sceneWidth = width;
    sceneHeight = height;
    // An existing list is kept, so a repeated call adds no second texture. With sceneResult false
    // nothing is made, isSceneValid stays false and a later update can try again.
    if (sceneResult && movie->_runtimeTextures == nullptr) {
      movie->_runtimeTextures = static_cast<Attrs::kwTextureAttr2List*>(
          Attrs::kwTextureAttr2List::getClassMetaSafe()->createInstance(nullptr));
      auto* texture =
          static_cast<Attrs::kwTextureAttr2*>(Attrs::kwTextureAttr2::getClassMetaSafe()->createInstance(nullptr));
      movie->_runtimeTextures->append(texture);
      // Gives back the creation reference, and does so after the append so that the texture is
      // never without an owner.
      texture->release();
    }
    return sceneResult;
  }
  bool isSceneValid(Movie::kwMovieInfo* movie) override {
    return movie->_runtimeTextures != nullptr && movie->_runtimeTextures->getCount() > 0;
  }
  void updateMovie(Movie::kwMovieInfo*) override { ++updates; }
};

namespace {

Keel::kwResult fakeInitialize(Core::kwMemoryPool*) {
  ++gInits;
  return Keel::kSuccess;
}
void fakeRelease(Core::kwMemoryPool*) { ++gReleases; }
// Hangs both functions on the class's meta object, so the player can call them for the class
// before it has an instance.
void addFakeFunctions(Core::kwMetaObject* meta) { Movie::kwAddMovieCodecFunctions(meta, &fakeInitialize, &fakeRelease); }

}  // namespace

// Makes the class known under the name that setup() writes into _codecType. The class step runs
// addFakeFunctions on its meta object.
KW_REGISTER_CLASS(FakeCodec, KW_NO_FIELDS, Core::kwClassStep{&addFakeFunctions})

namespace {

using namespace Movie;

class MoviePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Order matters: services first, then the core, then the classes that are registered in it.
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    kwRegisterMovieModule();
    // The result is dropped; the call is made so that the fake's meta object exists before a
    // player looks the class up by name.
    FakeCodec::getClassMetaSafe();
    FakeCodec::made = FakeCodec::scenes = FakeCodec::starts = FakeCodec::closes = 0;
    FakeCodec::openResult = FakeCodec::sceneResult = true;
    FakeCodec::reentrant = false;
    gInits = gReleases = 0;
  }
  // Runs after the test body's locals are destroyed, so players and movies on the stack are gone
  // before the core shuts down.
  void TearDown() override { Core::kwCoreShutdown(); }
  static void setup(kwMovieInfo& m, const char* name, int type = KW_MOVIE_TYPE_DEFAULT) {
    m._name.assign(std::string(name).c_str());
    m._codecType.assign("FakeCodec");
    m._type = type;
  }
  // As a fixture member it is constructed before SetUp and destroyed after TearDown, so reports
  // made during startup count too.
  Core::kwReportCapture capture;
};

TEST_F(MoviePlayerTest, AddsAMovieOnceAndRefusesWithoutCodecType) {
  kwMovieInfo a;  // outlives the player, which removes it
  kwMoviePlayer player;
  setup(a, "a");
  EXPECT_TRUE(player.addMovie(&a));
  EXPECT_EQ(a.getState(), KW_MOVIE_LOAD);
  EXPECT_NE(a._codec, nullptr);
  // The same movie again, then null, then a movie with an empty codec type: three refusals, and
  // the count of 1 below shows that none of them left an entry.
  EXPECT_FALSE(player.addMovie(&a));
  EXPECT_FALSE(player.addMovie(nullptr));
  kwMovieInfo none;
  EXPECT_FALSE(player.addMovie(&none));
  EXPECT_EQ(player._movieList->getCount(), 1);
}

TEST_F(MoviePlayerTest, UnknownCodecClassIsReportedAndRefused) {
  kwMovieInfo a;  // outlives the player, which removes it
  kwMoviePlayer player;
  setup(a, "a");
  a._codecType.assign("NoSuchCodec");
  // The class name is resolved when the movie is added, so an unknown one fails here and not in a
  // later update().
  EXPECT_FALSE(player.addMovie(&a));
  ASSERT_EQ(capture.count(Core::kError), 1);
  EXPECT_EQ(capture.reports()[0].text, "ERROR: Could not create a codec of type \"NoSuchCodec\".\n");
}

TEST_F(MoviePlayerTest, FailedOpenIsReportedEndedAndRemovedInTheSameUpdate) {
  FakeCodec::openResult = false;
  kwMovieInfo a;  // outlives the player, which removes it
  kwMoviePlayer player;
  setup(a, "intro");
  ASSERT_TRUE(player.addMovie(&a));
  // One update covers the whole failure: openMovie returns false, the error names the movie, the
  // state becomes ENDED, and the movie leaves the list and loses its codec.
  player.update();
  EXPECT_EQ(player._movieList->getCount(), 0);
  EXPECT_EQ(a.getState(), KW_MOVIE_ENDED);
  EXPECT_EQ(a._codec, nullptr);
  ASSERT_EQ(capture.count(Core::kError), 1);
  EXPECT_EQ(capture.reports()[0].text, "ERROR: Failed to play movie info \"intro\".\n");
}

TEST_F(MoviePlayerTest, OpenedMovieGetsItsSceneStartsAndEnds) {
  kwMovieInfo a;  // outlives the player, which removes it
  kwMoviePlayer player;
  // The display window: its size is the scene's.
  auto* window = static_cast<Display::kwWindow*>(Display::kwWindow::getClassMetaSafe()->createInstance(nullptr));
  window->_width = 320;
  window->_height = 240;
  player.setWindow(window);
  // The test gives up its reference here, yet update() below still reads 320 by 240 from the
  // window, so the player has to hold one of its own.
  window->release();
  EXPECT_EQ(player._window, window);
  setup(a, "a");
  ASSERT_TRUE(player.addMovie(&a));
  // The fake opens at once, so a single update goes from LOAD through LOADED and the scene to
  // PLAY.
  player.update();
  EXPECT_EQ(FakeCodec::scenes, 1);
  EXPECT_EQ(FakeCodec::sceneWidth, 320);
  EXPECT_EQ(FakeCodec::sceneHeight, 240);
  EXPECT_EQ(FakeCodec::starts, 1);
  EXPECT_EQ(a.getState(), KW_MOVIE_PLAY);
  player.update();
  EXPECT_EQ(FakeCodec::scenes, 1) << "a valid scene is kept";
  // Plays the part of a codec that reached the end of its film. The next update takes the movie
  // off the list and closes it once.
  a.setState(KW_MOVIE_ENDED);
  player.update();
  EXPECT_EQ(player._movieList->getCount(), 0);
  EXPECT_EQ(FakeCodec::closes, 1);
}

TEST_F(MoviePlayerTest, FailedSceneLeavesTheMovieLoadedForTheNextUpdate) {
  FakeCodec::sceneResult = false;
  kwMovieInfo a;  // outlives the player, which removes it
  kwMoviePlayer player;
  setup(a, "pic");
  ASSERT_TRUE(player.addMovie(&a));
  player.update();
  // Unlike a failed open, a failed scene does not end the movie: it stays LOADED and unstarted,
  // and the next update asks for the scene again.
  EXPECT_EQ(a.getState(), KW_MOVIE_LOADED);
  EXPECT_EQ(FakeCodec::starts, 0);
  EXPECT_EQ(capture.reports().at(0).text, "ERROR: Failed to create the scene for movie \"pic\".\n");
  FakeCodec::sceneResult = true;
  player.update();
  EXPECT_EQ(a.getState(), KW_MOVIE_PLAY);
}

TEST_F(MoviePlayerTest, AudioOnlyMovieStartsWithoutAScene) {
  kwMovieInfo a;  // outlives the player, which removes it
  kwMoviePlayer player;
  // The audio type makes the player pass over createScene, while startMovie is still called.
  setup(a, "music", KW_MOVIE_TYPE_AUDIO);
  ASSERT_TRUE(player.addMovie(&a));
  player.update();
  EXPECT_EQ(FakeCodec::scenes, 0);
  EXPECT_EQ(FakeCodec::starts, 1);
  // Without picture textures it is still driven (its sound decodes with its
  // frames, and so it ends).
  EXPECT_EQ(FakeCodec::updates, 1);
  player.update();
  EXPECT_EQ(FakeCodec::updates, 2);
}

TEST_F(MoviePlayerTest, TwoPlayersShareTheStaticResourcesOfAClass) {
  {
    // Held by pointer so that this player can be destroyed while the second one still uses the
    // class.
    auto first = std::make_unique<kwMoviePlayer>();
    kwMoviePlayer second;
    Core::kwMetaObject* fake = FakeCodec::getClassMetaSafe();
    EXPECT_EQ(first->getCodecType("FakeCodec"), fake);
    // Asking again through the same player must not count twice: three lookups by two players
    // leave _id at 2.
    EXPECT_EQ(first->getCodecType("FakeCodec"), fake);
    EXPECT_EQ(second.getCodecType("FakeCodec"), fake);
    EXPECT_EQ(gInits, 1);
    // _id serves as the number of players using the class. It goes 2, 1, 0 here, and the release
    // function runs at the step to 0, not when the first player goes.
    EXPECT_EQ(fake->_id, 2);
    first.reset();
    EXPECT_EQ(gReleases, 0);
    EXPECT_EQ(fake->_id, 1);
  }
  EXPECT_EQ(gReleases, 1);
  EXPECT_EQ(FakeCodec::getClassMetaSafe()->_id, 0);
}

TEST_F(MoviePlayerTest, CodecClassesAreFoundByNameAndTheBinkOneMakesTheOglCodec) {
  kwMoviePlayer player;
  // The chain of the movie codec, and the class the short name yields.
  Core::kwMetaObject* bink = player.getCodecType("kwBinkMovieCodec");
  ASSERT_NE(bink, nullptr);
  EXPECT_EQ(bink, kwBinkMovieCodec::getClassMetaSafe());
  EXPECT_EQ(kwOglBinkMovieCodec::getClassMetaSafe()->getParent(), kwShaderBinkMovieCodec::getClassMetaSafe());
  EXPECT_EQ(kwShaderBinkMovieCodec::getClassMetaSafe()->getParent(), kwFrameBufferBinkMovieCodec::getClassMetaSafe());
  EXPECT_EQ(kwFrameBufferBinkMovieCodec::getClassMetaSafe()->getParent(), bink);
  EXPECT_EQ(bink->getParent(), kwMovieCodec::getClassMetaSafe());
  EXPECT_EQ(bink->_id, 1);
  // No codec instance has been made yet: looking the class up was enough to bring up the open
  // thread.
  EXPECT_TRUE(kwOglBinkMovieCodec::openThreadRunning());
  // Asking the base Bink class for an instance yields the class three steps further down the
  // chain. The cast gives null for a null pointer too, so the check also covers a failed creation.
  Core::kwObject* made = bink->createInstance(nullptr);
  EXPECT_NE(dynamic_cast<kwOglBinkMovieCodec*>(made), nullptr);
  Core::kwObjectRelease(made);
  // The base codec is abstract; its meta functions do nothing and succeed.
  Core::kwMetaObject* base = player.getCodecType("Movie::kwMovieCodec");
  ASSERT_NE(base, nullptr);
  // The lookup accepts the abstract class although it cannot be instantiated; createInstance
  // answers null without an error report.
  EXPECT_EQ(base->createInstance(nullptr), nullptr);
  ASSERT_NE(base->getMetaFunction("initializeStaticResources"), nullptr);
  ASSERT_NE(base->getMetaFunction("releaseStaticResources"), nullptr);
  EXPECT_EQ(capture.count(Core::kError), 0);
  // A class that is no codec is refused like an unknown one.
  EXPECT_EQ(player.getCodecType("Movie::kwMovieInfo"), nullptr);
  EXPECT_EQ(capture.count(Core::kError), 1);
}

TEST_F(MoviePlayerTest, APlayerOfTheObjectModelHasItsListsAndHoldsItsMovies) {
  Core::kwMetaObject* meta = kwMoviePlayer::getClassMetaSafe();
  EXPECT_EQ(meta->getParent(), Core::kwNamedObject::getClassMetaSafe());
  std::vector<std::string> own;
  // The meta object also lists inherited fields, so those declared by another class are skipped.
  // The comparison then fixes both the names and their order.
  for (int i = 0; i < meta->getMetaFieldCount(); ++i)
    if (meta->getMetaField(i)->getParentMetaObject() == meta) own.push_back(meta->getMetaField(i)->_fieldName.c_str());
  EXPECT_EQ(own, (std::vector<std::string>{"_window", "_vflip", "_movieList", "_codecList", "_codecTypeList"}));
  // Made through the meta object, not by the constructor call the other tests use; the three lists
  // have to exist this way as well.
  auto* player = static_cast<kwMoviePlayer*>(meta->createInstance(nullptr));
  ASSERT_NE(player, nullptr);
  ASSERT_NE(player->_movieList, nullptr);
  ASSERT_NE(player->_codecList, nullptr);
  ASSERT_NE(player->_codecTypeList, nullptr);
  // A movie only the player holds lives while it is in the player.
  auto* movie = static_cast<kwMovieInfo*>(kwMovieInfo::getClassMetaSafe()->createInstance(nullptr));
  setup(*movie, "held");
  ASSERT_TRUE(player->addMovie(movie));
  // From here the player holds the one remaining reference, so reading movie is valid just until
  // the player is released.
  movie->release();
  player->update();
  EXPECT_EQ(movie->getState(), KW_MOVIE_PLAY);
  EXPECT_EQ(player->_codecTypeList->getCount(), 1);
  EXPECT_EQ(gInits, 1);
  // Its release removes the movie and gives the codec class back.
  player->release();
  EXPECT_EQ(FakeCodec::closes, 1);
  EXPECT_EQ(gReleases, 1);
  EXPECT_EQ(FakeCodec::getClassMetaSafe()->_id, 0);
}

TEST_F(MoviePlayerTest, ReentrantCodecServesLaterMoviesAndOthersGetTheirOwn) {
  for (bool reentrant : {false, true}) {
    FakeCodec::reentrant = reentrant;
    // Statics outlast a pass of the loop. Without the reset the second pass would start from the 2
    // codecs of the first.
    FakeCodec::made = 0;
    kwMovieInfo a, b;  // outlive the player, which removes them
    kwMoviePlayer player;
    setup(a, "a");
    setup(b, "b");
    ASSERT_TRUE(player.addMovie(&a));
    ASSERT_TRUE(player.addMovie(&b));
    EXPECT_EQ(FakeCodec::made, reentrant ? 1 : 2);
    // Separate codecs when not reentrant, one shared codec when reentrant. Removing the first
    // movie must leave the second in the list in both cases, now at index 0.
    EXPECT_EQ(a._codec == b._codec, reentrant);
    EXPECT_TRUE(player.removeMovie(&a));
    EXPECT_FALSE(player.removeMovie(&a));
    EXPECT_EQ(player._movieList->getAt(0), &b);
    EXPECT_TRUE(player.removeAllMovies());
  }
}

TEST(MovieInfoState, WaitWhileLoadingIsBoundedBySetting) {
  // This test does without the fixture and its core startup, so it sets up a string pool for its
  // own duration.
  Core::kwTestStringPoolScope strings;
  Core::kwReportCapture capture;
  Core::kwRegistry registry;
  ASSERT_EQ(registry.load("<registry><Movie openWaitSeconds='0.05'/></registry>"), 0);
  Core::kwRegistry::setCurrent(&registry);
  kwMovieInfo movie;
  movie._name.assign("stuck");
  movie.setState(KW_MOVIE_LOADING);
  const auto start = std::chrono::steady_clock::now();
  // Nobody finishes this open, so the call waits out the 0.05 seconds and stores ERROR in place of
  // PLAY. The limit of 5 seconds is wide on purpose, as it has to tell a bounded wait from an
  // endless one on a slow machine.
  movie.setState(KW_MOVIE_PLAY);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(movie.getState(), KW_MOVIE_ERROR);
  ASSERT_FALSE(capture.reports().empty());
  EXPECT_EQ(capture.reports().back().text, "ERROR: Movie \"stuck\" did not finish opening in time; it is dropped.\n");
  // LOADED and ERROR never wait; a state after the open's result is stored.
  movie.setState(KW_MOVIE_LOADING);
  movie.setState(KW_MOVIE_LOADED);
  movie.setState(KW_MOVIE_PLAY);
  EXPECT_EQ(movie.getState(), KW_MOVIE_PLAY);
  // The registry is a local, so the current pointer is cleared before the object goes out of
  // scope.
  Core::kwRegistry::setCurrent(nullptr);
}

TEST(MovieInfoState, StateChangeWaitsForAnOpenOnAnotherThread) {
  Core::kwTestStringPoolScope strings;
  kwMovieInfo movie;
  movie.setState(KW_MOVIE_LOADING);
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    movie.setState(KW_MOVIE_LOADED);
  });
  // LOADING was set before the thread started, so this call either waits for LOADED or comes after
  // it. Without the wait, LOADED would arrive 20 ms later and overwrite PAUSE.
  movie.setState(KW_MOVIE_PAUSE);
  opener.join();
  EXPECT_EQ(movie.getState(), KW_MOVIE_PAUSE) << "the pause came after the open's result";
}

}  // namespace
