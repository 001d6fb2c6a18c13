/*
 * Exercises opening movies on a separate thread: the bounded queue that feeds it, players that
 * share it, refusal when the queue is full, and a movie abandoned while its open is blocked.
 * Openers push requests and the thread pops them one at a time, so a single blocked open holds up
 * all those behind it. Two tests use this by pointing movies at a named pipe, where opening for
 * reading waits until a writer appears. A helper thread then opens and closes the write end until
 * the blocked opens have failed. Static resources are set up before a codec is used directly and
 * released at the end, which also ends the thread.
 */
#include <gtest/gtest.h>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "movie/player/movie_registration.h"
#include "tests/support/test_string_pool.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "core/runtime/settings/registry.h"
#include "gfx/display/window.h"
#include "movie/codec/bink_movie_codec.h"
#include "render/attrs/texture_attrs.h"
#include "movie/player/movie_player.h"
#include "tests/support/report_capture.h"

namespace {

using namespace Movie;

// The requests are engine objects: these cases run with the Core started
// (each in a process of its own).
struct CoreScope {
  // Declared ahead of the engine objects in a test, the scope is destroyed after them, so they are
  // released while the Core still runs.
  CoreScope() {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
  }
  ~CoreScope() { Core::kwCoreShutdown(); }
};

TEST(MovieOpenQueue, HoldsFourRequestsAndANullOneEndsTheReader) {
  CoreScope core;
  kwMovieOpenQueue queue;
  auto request = [] { return static_cast<kwBinkMovieData*>(kwBinkMovieData::getClassMetaSafe()->createInstance(nullptr)); };
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(queue.tryPush(request()));
  kwBinkMovieData* fifth = request();
  EXPECT_FALSE(queue.tryPush(fifth)) << "a fifth request is refused";
  // A refused request stays with the caller, which has to release it; the reader releases those
  // that were accepted.
  fifth->release();
  int taken = 0;
  std::thread reader([&] {
    // A null request makes pop return null and ends the loop. It is queued behind the four real
    // ones, so all four are taken first.
    while (kwBinkMovieData* r = queue.pop()) {
      r->release();
      ++taken;
    }
  });
  queue.push(nullptr);  // waits for room
  reader.join();
  // Reading taken without a lock is correct here because join has already ordered the reader's
  // writes before it.
  EXPECT_EQ(taken, 4);
  EXPECT_EQ(queue.pending(), 0u);
}

// Three good movies and one of foreign bytes go through one player. The player must start the
// three, drop the fourth and, when it is destroyed at the end of the inner block, stop the open
// thread.
TEST(MovieOpenThread, PlayersOpenMoviesOnTheOpenThread) {
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  kwRegisterMovieModule();
  Core::kwReportCapture capture;
  const std::vector<uint8_t> bytes = mk::makeTestPattern(16, 16, 4, 30, false, 0);
  // 128 bytes of 'x' are no movie, so this open fails on the thread and not in addMovie, which
  // still succeeds.
  std::vector<uint8_t> foreign(128, 'x');
  {
    kwMovieInfo good[3], bad;  // outlive the player, which removes them
    kwMoviePlayer player;
    auto* window = static_cast<Display::kwWindow*>(Display::kwWindow::getClassMetaSafe()->createInstance(nullptr));
    window->_width = window->_height = 64;
    player.setWindow(window);
    window->release();
    for (kwMovieInfo& m : good) {
      m._codecType.assign("kwBinkMovieCodec");
      m._block = kNonBlocking;
      m._data = bytes.data();
      m._dataSize = bytes.size();
      ASSERT_TRUE(player.addMovie(&m));
    }
    bad._name.assign("bad");
    bad._codecType.assign("kwBinkMovieCodec");
    bad._block = kNonBlocking;
    bad._data = foreign.data();
    bad._dataSize = foreign.size();
    ASSERT_TRUE(player.addMovie(&bad));
    EXPECT_TRUE(kwOglBinkMovieCodec::openThreadRunning());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
      // The opens finish on the other thread, but the player acts on them in update, so it has to
      // be called repeatedly.
      player.update();
      bool playing = true;
      for (kwMovieInfo& m : good) playing = playing && m.getState() == KW_MOVIE_PLAY;
      // Playing alone isn't enough: the list must also have shrunk from four to three, which shows
      // that the failed movie was removed. If that never happens the loop ends after 20 seconds
      // and the checks below fail, so the test doesn't hang.
      if (playing && player._movieList->getCount() == 3) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (kwMovieInfo& m : good) {
      EXPECT_EQ(m.getState(), KW_MOVIE_PLAY);
      EXPECT_EQ(m._width, 16);
      ASSERT_NE(m._runtimeTextures, nullptr);
      EXPECT_EQ(m._runtimeTextures->getCount(), 3);
    }
    EXPECT_EQ(player._movieList->getCount(), 3) << "the movie whose open failed is gone";
    EXPECT_EQ(bad.getState(), KW_MOVIE_ERROR);
  }
  EXPECT_FALSE(kwOglBinkMovieCodec::openThreadRunning()) << "the last player's release ends the thread";
  Core::kwCoreShutdown();
}

// Five opens can be outstanding at once: one that the thread is working on and four in the queue.
// The sixth movie is the fifth to wait, and it is refused at once with its state set to error.
TEST(MovieOpenThread, WithFourOpensPendingAFifthIsRefused) {
  Core::kwTestStringPoolScope strings;
  CoreScope core;
  Core::kwReportCapture capture;
  ASSERT_TRUE(kwOglBinkMovieCodec::initializeStaticResources());
  // The first open blocks the thread on a pipe until the test writes to it.
  const std::string fifo = "/tmp/movie_open_" + std::to_string(getpid());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  kwOglBinkMovieCodec codec;
  kwMovieInfo movies[6];
  for (kwMovieInfo& m : movies) m._path.assign(std::string(fifo).c_str());
  ASSERT_TRUE(codec.openMovie(&movies[0], kNonBlocking));
  while (kwOglBinkMovieCodec::openQueue()->pending() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 1; i < 5; ++i) EXPECT_TRUE(codec.openMovie(&movies[i], kNonBlocking)) << i;
  EXPECT_FALSE(codec.openMovie(&movies[5], kNonBlocking));
  EXPECT_EQ(movies[5].getState(), KW_MOVIE_ERROR);
  // Each blocked open reads an empty pipe (three attempts each) and fails.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    while (!done) {
      // With O_NONBLOCK, opening a pipe for writing fails at once when no reader is there, so the
      // loop just tries again. When it succeeds it releases the reader blocked in its own open,
      // and closing without a write gives that reader end of file.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // One limit covers all five movies, since the thread fails them one after another.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (int i = 0; i < 5; ++i)
    while (movies[i].getState() != KW_MOVIE_ERROR && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(movies[i].getState(), KW_MOVIE_ERROR) << i;
  // With all five failed, no open needs the writer any more, so it may stop before the open thread
  // is ended.
  done = true;
  kwOglBinkMovieCodec::releaseStaticResources();
  writer.join();
  std::remove(fifo.c_str());
}

}  // namespace

namespace {

// A movie whose wait runs out while its open is still blocked, and which its
// owner then gives up, lives until the open is done; the late open hands it
// nothing.
TEST(MovieOpenThread, AMovieGivenUpAfterTheWaitOutlivesItsOpen) {
  Core::kwTestStringPoolScope strings;
  CoreScope core;
  Core::kwReportCapture capture;
  Core::kwRegistry registry;
  // A wait of 0.02 seconds runs out long before the pipe gets a writer, since the writer thread
  // starts only after the state has been checked.
  ASSERT_EQ(registry.load("<registry><Movie openWaitSeconds='0.02'/></registry>"), 0);
  Core::kwRegistry::setCurrent(&registry);
  ASSERT_TRUE(kwOglBinkMovieCodec::initializeStaticResources());
  const std::string fifo = "/tmp/movie_given_up_" + std::to_string(getpid());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  kwOglBinkMovieCodec codec;
  // On the heap with a count of 1, so that its lifetime follows the count. The pending open adds a
  // second, which gives the 2 checked below.
  auto* movie = new kwMovieInfo;  // its owner's count
  movie->_name.assign("given up");
  movie->_path.assign(std::string(fifo).c_str());
  ASSERT_TRUE(codec.openMovie(movie, kNonBlocking));
  while (kwOglBinkMovieCodec::openQueue()->pending() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Asking for play while the open is pending waits for it, here for 20 ms at most, and then turns
  // the movie to error. The thread is still blocked on the pipe at that point.
  movie->setState(KW_MOVIE_PLAY);  // the wait runs out
  EXPECT_EQ(movie->getState(), KW_MOVIE_ERROR);
  EXPECT_EQ(movie->getRefCount(), 2u) << "the open still holds it";
  std::atomic<bool> done{false};
  std::thread writer([&] {
    while (!done) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The count falling back to 1 is the sign that the open thread has let go of the movie.
  while (movie->getRefCount() != 1 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(movie->getRefCount(), 1u) << "the open gave its count back";
  done = true;
  writer.join();
  kwOglBinkMovieCodec::releaseStaticResources();  // the open thread has ended
  // The open that finished late must not have changed the state or attached its data. Both are
  // read after the thread has ended, so nothing can still be writing to them.
  EXPECT_EQ(movie->getState(), KW_MOVIE_ERROR);
  EXPECT_EQ(movie->_userdata, nullptr);
  delete movie;
  std::remove(fifo.c_str());
  // The registry is a local object, so it is withdrawn as the current one before it goes out of
  // scope.
  Core::kwRegistry::setCurrent(nullptr);
}

}  // namespace
