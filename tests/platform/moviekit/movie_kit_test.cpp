/*
 * Exercises the movie library through its public calls, on movies that makeTestPattern or Writer
 * builds in memory. The usual path is to open, register the caller's planes, decode the current
 * frame with doFrame, step on with nextFrame and close; sound reaches the sink during doFrame.
 * Time moves only when a test changes gNow. The clock, the memory callbacks and the last error
 * belong to the library rather than to one movie, so what one test sets must be put back before
 * the next.
 */
#include "platform/moviekit/movie_kit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// In seconds: for a movie of 10 frames a second, adding 0.1 makes one more frame due.
double gNow = 0;
double fakeClock(void*) { return gNow; }

// Holds the frame buffers a caller registers, with power-of-two pitches.
struct Buffers {
  mk::FrameBuffers fb;
  // Owns the memory that fb points into, so this object must outlive the movie's decoding. Growing
  // the outer vector moves the inner ones without moving their bytes, so pointers handed out
  // earlier stay good.
  std::vector<std::vector<uint8_t>> blocks;
  explicit Buffers(mk::Movie* movie) {
    mk::getFrameBuffersInfo(movie, &fb);
    // Rounds up to a power of two: 5 gives 8, 3 gives 4, and 8 stays 8. Zero gives 1.
    auto p2 = [](uint32_t n) {
      uint32_t p = 1;
      while (p < n) p <<= 1;
      return p;
    };
    for (uint32_t i = 0; i < fb.totalFrames; ++i) {
      // The order matters below: entries 0 and 3, luma and alpha, take the full-size dimensions,
      // and the two between them take the chroma ones.
      mk::Plane* planes[4] = {&fb.frames[i].y, &fb.frames[i].cr, &fb.frames[i].cb, &fb.frames[i].a};
      for (int p = 0; p < 4; ++p) {
        if (planes[p]->allocate == 0) continue;
        const bool luma = p == 0 || p == 3;
        const uint32_t pitch = p2(luma ? fb.yaWidth : fb.crcbWidth);
        // The 0xEE fill marks bytes the decoder has not written, which lets a test see a write
        // past a row's width.
        blocks.emplace_back(size_t{pitch} * p2(luma ? fb.yaHeight : fb.crcbHeight), 0xEE);
        planes[p]->buffer = blocks.back().data();
        planes[p]->pitch = pitch;
      }
    }
  }
};

struct Collect : mk::SoundSink {
  std::vector<int16_t> samples;
  void sound(uint32_t, const int16_t* s, uint32_t frames, uint32_t channels, uint32_t) override {
    // The count is per channel, so two stereo frames append four interleaved values.
    samples.insert(samples.end(), s, s + size_t{frames} * channels);
  }
};

// The caller's vector stays alive until the movie is closed in these tests, as only its pointer
// and size are passed on. The settings come by value, so setting the size leaves the caller's copy
// alone.
mk::Movie* openMemory(const std::vector<uint8_t>& bytes, uint32_t flags = 0, mk::OpenSettings settings = {}) {
  settings.memorySize = bytes.size();
  return mk::open(bytes.data(), flags | mk::kOpenFromMemory, settings);
}

class MovieKit : public ::testing::Test {
 protected:
  void SetUp() override {
    gNow = 100;
    mk::setClock(fakeClock, nullptr);
  }
  // Unhooks fakeClock, because the setting would otherwise outlast the test.
  void TearDown() override { mk::setClock(nullptr, nullptr); }
};

TEST_F(MovieKit, DecodesPlanesIntoRegisteredBuffersWithTheirPitch) {
  const auto bytes = mk::makeTestPattern(5, 3, 2, 30, true, 0);
  mk::Movie* movie = openMemory(bytes, mk::kOpenAlphaPlane);
  ASSERT_NE(movie, nullptr) << mk::lastError();
  const mk::MovieRecord& r = mk::record(movie);
  EXPECT_EQ(r.width, 5u);
  EXPECT_EQ(r.height, 3u);
  EXPECT_EQ(r.frames, 2u);
  EXPECT_EQ(r.frameNum, 1u);
  Buffers b(movie);
  // Chroma is half size rounded up: 5 by 3 gives 3 by 2.
  EXPECT_EQ(b.fb.crcbWidth, 3u);
  EXPECT_EQ(b.fb.crcbHeight, 2u);
  EXPECT_EQ(b.fb.frames[0].a.allocate, 1);
  ASSERT_TRUE(mk::registerFrameBuffers(movie, &b.fb));
  ASSERT_TRUE(mk::doFrame(movie));
  mk::FrameBuffers now;
  mk::getFrameBuffersInfo(movie, &now);
  const mk::FrameBuffer& fb = now.frames[now.frameNum];
  const auto* y = static_cast<const uint8_t*>(fb.y.buffer);
  EXPECT_EQ(fb.y.pitch, 8u);
  for (uint32_t row = 0; row < 3; ++row) {
    for (uint32_t c = 0; c < 5; ++c) EXPECT_EQ(y[row * 8 + c], 16 + c);
    EXPECT_EQ(y[row * 8 + 5], 0xEE) << "bytes past the plane's width stay untouched";
  }
  EXPECT_EQ(static_cast<const uint8_t*>(fb.cr.buffer)[0], 160);
  // Chroma 3 wide gets a pitch of 4, so this is row 1, column 2, the last sample of the plane.
  EXPECT_EQ(static_cast<const uint8_t*>(fb.cb.buffer)[4 + 2], 96);
  EXPECT_EQ(static_cast<const uint8_t*>(fb.a.buffer)[2 * 8], 255);
  // The next frame goes to the other buffer and moves the ramp by one.
  mk::nextFrame(movie);
  ASSERT_TRUE(mk::doFrame(movie));
  mk::FrameBuffers second;
  mk::getFrameBuffersInfo(movie, &second);
  EXPECT_NE(second.frameNum, now.frameNum);
  EXPECT_EQ(static_cast<const uint8_t*>(second.frames[second.frameNum].y.buffer)[0], 17);
  mk::close(movie);
}

TEST_F(MovieKit, RefusesBuffersWithoutBlockOrTooSmallPitch) {
  const auto bytes = mk::makeTestPattern(16, 8, 1, 30, false, 0);
  mk::Movie* movie = openMemory(bytes);
  ASSERT_NE(movie, nullptr);
  Buffers b(movie);
  EXPECT_EQ(b.fb.frames[0].a.allocate, 0) << "a movie without alpha has no alpha plane";
  mk::FrameBuffers bad = b.fb;
  // Chroma of a 16 wide movie is 8 wide, so a pitch of 4 cannot hold a row. Copying b.fb afresh
  // for the next case keeps one fault at a time.
  bad.frames[1].cb.pitch = 4;
  EXPECT_FALSE(mk::registerFrameBuffers(movie, &bad));
  bad = b.fb;
  bad.frames[0].y.buffer = nullptr;
  EXPECT_FALSE(mk::registerFrameBuffers(movie, &bad));
  EXPECT_TRUE(mk::registerFrameBuffers(movie, &b.fb));
  mk::close(movie);
}

TEST_F(MovieKit, TimingFollowsTheClockAndAdvisesSkips) {
  const auto bytes = mk::makeTestPattern(4, 4, 10, 10, false, 0);
  mk::Movie* movie = openMemory(bytes);
  ASSERT_NE(movie, nullptr);
  EXPECT_FALSE(mk::wait(movie)) << "frame 1 is due at once";
  mk::nextFrame(movie);
  EXPECT_TRUE(mk::wait(movie));
  gNow += 0.1;
  EXPECT_FALSE(mk::wait(movie));
  EXPECT_FALSE(mk::shouldSkip(movie));
  // The clock is now 0.35 s past the start; frame 2 was due at 0.1 and frame 3 at 0.2.
  gNow += 0.25;
  EXPECT_TRUE(mk::shouldSkip(movie)) << "frame 3 is due as well";
  mk::pause(movie, true);
  EXPECT_TRUE(mk::wait(movie));
  EXPECT_FALSE(mk::shouldSkip(movie));
  mk::pause(movie, false);
  EXPECT_FALSE(mk::wait(movie)) << "resuming makes the current frame due";
  // A target past the end is clamped to the last frame, 10.
  mk::gotoFrame(movie, 99, mk::kGotoQuickSound);
  EXPECT_EQ(mk::record(movie).frameNum, 10u);
  mk::nextFrame(movie);
  EXPECT_EQ(mk::record(movie).frameNum, 10u) << "the last frame stays without loop";
  mk::setWillLoop(movie, true);
  mk::nextFrame(movie);
  EXPECT_EQ(mk::record(movie).frameNum, 1u);
  mk::close(movie);
}

TEST_F(MovieKit, SoundOfSelectedTracksReachesTheSinkAtItsVolume) {
  mk::MovieLayout layout{4, 2, 25, 1, false, {{7, 8000, 1}, {9, 8000, 2}}};
  mk::Writer writer(layout);
  writer.addFrame(nullptr, nullptr, nullptr, nullptr, {{1000, -1000, 32767}, {5, 6, 7, 8}});
  const auto bytes = writer.finish();
  struct Case {
    std::vector<uint32_t> tracks;
    bool select;
    int volume;
    std::vector<int16_t> expected;
  };
  // Without the flag the first track plays; with it, exactly the listed ones, so an empty list is
  // silence. Tracks are chosen by index, while setVolume below takes the id, 7 for index 0. Volume
  // 16384 halves the samples, and 32767 becomes 16383 because the fraction is dropped.
  const Case cases[] = {
      {{}, false, mk::kMaxVolume, {1000, -1000, 32767}},
      {{1}, true, mk::kMaxVolume, {5, 6, 7, 8}},
      {{0}, true, 16384, {500, -500, 16383}},
      {{}, true, mk::kMaxVolume, {}},
  };
  for (const Case& c : cases) {
    mk::OpenSettings settings;
    settings.soundTracks = c.tracks;
    mk::Movie* movie = openMemory(bytes, c.select ? uint32_t{mk::kOpenSoundTracks} : 0u, settings);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(mk::record(movie).numTracks, 2u);
    EXPECT_EQ(mk::record(movie).trackIds[1], 9u);
    Collect sink;
    mk::setSoundSink(movie, &sink);
    mk::setVolume(movie, 7, c.volume);
    // No planes are registered here, and the decode still succeeds and delivers sound.
    ASSERT_TRUE(mk::doFrame(movie));
    EXPECT_EQ(sink.samples, c.expected);
    mk::close(movie);
  }
}

TEST_F(MovieKit, StatusRecordCountsTheReadBuffer) {
  const auto bytes = mk::makeTestPattern(8, 8, 4, 30, false, 0);
  const uint32_t frame = 8 * 8 + 2 * 16;
  mk::OpenSettings settings;
  // A frame is 64 luma bytes plus two chroma planes of 16, 96 in all. The buffer of 193 bytes
  // holds two whole frames, 192 bytes, and the spare byte is not counted as filled.
  settings.ioBufferSize = 2 * frame + 1;
  mk::Movie* movie = openMemory(bytes, mk::kOpenIoBufferSize, settings);
  ASSERT_NE(movie, nullptr);
  mk::Realtime rt;
  mk::getRealtime(movie, &rt);
  EXPECT_EQ(rt.words[11], 2 * frame + 1);
  EXPECT_EQ(rt.words[12], 2 * frame);
  EXPECT_EQ(rt.words[3], 2u);
  mk::gotoFrame(movie, 4, 0);
  mk::getRealtime(movie, &rt);
  // Nothing follows the last frame, so nothing is counted as read ahead.
  EXPECT_EQ(rt.words[12], 0u);
  mk::backgroundControl(movie, mk::kBackgroundSuspend);
  EXPECT_EQ(mk::backgroundState(movie), mk::kBackgroundSuspend);
  mk::close(movie);
}

TEST_F(MovieKit, OpensFromAFileAtAnOffset) {
  const auto bytes = mk::makeTestPattern(6, 4, 3, 30, false, 0.05);
  // The process id keeps test runs going on side by side from sharing a file.
  const std::string path = "/tmp/moviekit_" + std::to_string(getpid()) + ".bik";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite("PADDING!", 1, 8, f);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  EXPECT_EQ(mk::open(path.c_str(), 0, {}), nullptr) << "the padding is no movie";
  EXPECT_TRUE(mk::lastErrorIsFormat());
  EXPECT_EQ(mk::open("/nonexistent/movie.bik", 0, {}), nullptr);
  EXPECT_FALSE(mk::lastErrorIsFormat()) << "a file not reached may be there at the next attempt";
  mk::OpenSettings settings;
  settings.fileOffset = 8;
  mk::Movie* movie = mk::open(path.c_str(), mk::kOpenFileOffset, settings);
  ASSERT_NE(movie, nullptr) << mk::lastError();
  Buffers b(movie);
  ASSERT_TRUE(mk::registerFrameBuffers(movie, &b.fb));
  Collect sink;
  mk::setSoundSink(movie, &sink);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(mk::doFrame(movie));
    mk::nextFrame(movie);
  }
  // 22050 times 0.05 is 1102.5, cut to 1102 whole samples.
  EXPECT_EQ(sink.samples.size(), 1102u) << "0.05 s of a 22050 Hz tone";
  mk::close(movie);
  std::remove(path.c_str());
}

TEST_F(MovieKit, DamagedOrForeignFilesFailTheOpenWithAReport) {
  const auto good = mk::makeTestPattern(4, 4, 2, 30, false, 0.02);
  // Returns a copy of the good movie with one 32-bit field overwritten, low byte first: 5000 at
  // offset 8 writes 0x88, 0x13, 0, 0. The original stays intact for the next case.
  auto patch = [&](size_t at, uint32_t v) {
    auto b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* report;
  };
  std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
  std::vector<uint8_t> foreign = {'B', 'I', 'K', 'i', 0, 0, 0, 0};
  // Long enough that the refusal must come from the content and not from the length.
  foreign.resize(200);
  // The two frame counts fail at different checks: 0xFFFFFFFF is refused as a count, while 1000
  // passes that but needs 4000 bytes of table, more than the file has. The last case puts 10 in
  // the first table entry, where the planes of a 4 by 4 frame alone take 24 bytes.
  const Case cases[] = {
      {"foreign", foreign, "not a movie"},
      {"short", std::vector<uint8_t>(good.begin(), good.begin() + 20), "too short"},
      {"version", patch(4, 2), "version"},
      {"width", patch(8, 5000), "picture size"},
      {"height 0", patch(12, 0), "picture size"},
      {"rate 0", patch(16, 0), "frame rate"},
      {"frames", patch(24, 0xFFFFFFFF), "frame count"},
      {"tracks", patch(32, 9), "sound tracks"},
      {"channels", patch(44 + 8, 0), "track 0"},
      {"truncated", truncated, "cut off"},
      {"frame table", patch(24, 1000), "cut off"},
      {"frame too small", patch(56, 10), "smaller"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(openMemory(c.bytes), nullptr) << c.what;
    EXPECT_TRUE(mk::lastErrorIsFormat()) << c.what;
    EXPECT_NE(mk::lastError().find(c.report), std::string::npos) << c.what << ": " << mk::lastError();
  }
  // A frame whose sound count runs past its record opens (the table fits) and
  // then fails its decode, and every later one.
  const size_t firstFrame = 44 + 12 + 8;
  // The sound count follows the planes: 16 bytes of luma and two chroma planes of 4.
  auto bad = patch(firstFrame + 16 + 2 * 4, 0x7FFFFFFF);
  mk::Movie* movie = openMemory(bad);
  ASSERT_NE(movie, nullptr) << mk::lastError();
  EXPECT_FALSE(mk::doFrame(movie));
  EXPECT_TRUE(mk::damaged(movie));
  EXPECT_NE(mk::lastError().find("runs past"), std::string::npos);
  mk::nextFrame(movie);
  EXPECT_FALSE(mk::doFrame(movie));
  mk::close(movie);
}


// Blocks counted per callback pair, to see where a movie's blocks go back.
int gTakenA = 0;
void* allocA(size_t size) {
  ++gTakenA;
  // aligned_alloc wants a size that is a multiple of the alignment, so 33 becomes 64.
  return std::aligned_alloc(32, (size + 31) & ~size_t{31});
}
void freeA(void* block) {
  // The count returns to zero only if each block is freed once through this function.
  --gTakenA;
  std::free(block);
}

TEST_F(MovieKit, AMovieGivesItsBlocksBackToTheCallbacksItOpenedWith) {
  mk::MovieLayout layout{16, 8, 10, 1, false, {}};
  mk::Writer writer(layout);
  for (int f = 0; f < 2; ++f) writer.addFrame(nullptr, nullptr, nullptr, nullptr, {});
  const std::vector<uint8_t> bytes = writer.finish();
  mk::setMemory(&allocA, &freeA);
  mk::Movie* movie = openMemory(bytes);
  ASSERT_NE(movie, nullptr);
  EXPECT_GT(gTakenA, 0);
  // Switched back to the C library's while the movie is open: its blocks
  // still go back to the pair they came from.
  mk::setMemory(nullptr, nullptr);
  mk::Movie* other = openMemory(bytes);
  ASSERT_NE(other, nullptr);
  mk::close(movie);
  // Reaches zero while the other movie is still open, which shows that one took nothing from this
  // pair. Had close used the callbacks set last, the count would have stayed above zero.
  EXPECT_EQ(gTakenA, 0);
  mk::close(other);
  EXPECT_EQ(gTakenA, 0);
}

}  // namespace
