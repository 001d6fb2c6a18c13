/*
 * Drives the movie codec through opening, scene building, playback, seeking and closing, using
 * movies written in memory. Time stands still unless a test moves gNow, and sound lands in a
 * recording sink, so frames and samples can be compared exactly. A typical test opens a movie,
 * creates its scene, starts it, then alternates updateMovie with steps of the clock. The last test
 * replaces the sink with a real audio kit system that has a clock of its own, and both clocks then
 * have to be moved together.
 */
#include "movie/codec/bink_movie_codec.h"

#include <gtest/gtest.h>

#include "tests/support/test_string_pool.h"

#include <cmath>
#include <set>
#include <vector>

#include <array>
#include <cstring>
#include <string>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/heap_memory_pool.h"
#include "gfx/device/vertex_buffer.h"
#include "gfx/device/vertex_format.h"
#include "gfx/image/image2.h"
#include "gfx/image/meta_image.h"
#include "render/attrs/geometry_attr.h"
#include "render/attrs/matrix_attrs.h"
#include "render/attrs/shader_attrs.h"
#include "render/attrs/state_attrs.h"
#include "render/attrs/texture_attrs.h"
#include "render/scene/scene_nodes.h"
#include "tests/support/report_capture.h"

namespace {

using namespace Movie;

// The time the movie kit sees, in seconds. It is shared by the whole program, so SetUp sets it
// back to 10 before each test, and tests only add to it.
double gNow = 0;
double fakeClock(void*) { return gNow; }

// Records what the codec hands out as sound. Samples of all tracks go into one list in order of
// arrival, so their values mean something only for a movie with a single track; tests with several
// tracks look at ids instead.
struct Tracks : mk::SoundSink {
  std::set<uint32_t> ids;
  std::vector<int16_t> samples;
  void sound(uint32_t id, const int16_t* s, uint32_t frames, uint32_t channels, uint32_t) override {
    ids.insert(id);
    // The samples are interleaved, so there are frames * channels of them. Widening frames first
    // keeps the product from wrapping at 32 bits.
    samples.insert(samples.end(), s, s + size_t{frames} * channels);
  }
};

// A movie of the given size and frames, each track saying its index.
std::vector<uint8_t> movieBytes(uint32_t w, uint32_t h, uint32_t frames, uint32_t tracks = 0, uint32_t rate = 10,
                                bool alpha = false) {
  mk::MovieLayout layout{w, h, rate, 1, alpha, {}};
  for (uint32_t t = 0; t < tracks; ++t) layout.tracks.push_back({t, 8000, 1});
  mk::Writer writer(layout);
  std::vector<std::vector<int16_t>> sound;
  // One sample per track, handed in again with each frame: track 0 carries 1000, track 1 carries
  // 2000 and so on.
  for (uint32_t t = 0; t < tracks; ++t) sound.push_back({static_cast<int16_t>(1000 * (t + 1))});
  for (uint32_t f = 0; f < frames; ++f) writer.addFrame(nullptr, nullptr, nullptr, nullptr, sound);
  return writer.finish();
}

// What a movie's scene holds: the attribute set, its attributes' classes,
// the projection, and the quad's vertices (position, texture coordinates).
struct Scene {
  Sg::kwAttrSet* set = nullptr;
  std::vector<std::string> kinds;
  Attrs::kwProjectionMatrixAttr* projection = nullptr;
  std::vector<std::array<float, 5>> vertices;
  int primitive = -1;
};
// Stops at the first thing that is not as expected and returns what it has gathered so far. A
// caller therefore has to check set and the number of vertices before using them; a missing quad
// shows as an empty list, not as a crash.
Scene sceneOf(const kwMovieInfo& movie) {
  Scene out;
  if (movie._sceneInfo == nullptr || movie._sceneInfo->_sceneGraph == nullptr) return out;
  out.set = static_cast<Sg::kwAttrSet*>(movie._sceneInfo->_sceneGraph);
  for (int i = 0; i < out.set->_attributes->getCount(); ++i) {
    Attrs::kwAttr* a = out.set->_attributes->getAt(i);
    out.kinds.push_back(a->getMeta()->getName().c_str());
    if (a->getMeta() == Attrs::kwProjectionMatrixAttr::getClassMetaSafe())
      out.projection = static_cast<Attrs::kwProjectionMatrixAttr*>(a);
  }
  if (out.set->_childList == nullptr || out.set->_childList->getCount() != 1) return out;
  auto* geometry = static_cast<Sg::kwGeometry*>(out.set->_childList->getAt(0));
  auto* quad = static_cast<Attrs::kwGeometryAttr*>(geometry->_attributes->getAt(0));
  Gfx::kwVertexBuffer* buffer = quad->_vertexBuffer;
  out.primitive = quad->getPrimitiveType();
  Gfx::kwVertexLock lock;
  // A lock answers 0 on success. After that the function must reach the unlock below, so no return
  // may be added in between.
  if (buffer == nullptr || buffer->lock(lock, Gfx::kwVertexLock::kLockRead) != 0) return out;
  const Gfx::kwVertexFormat* f = buffer->_format;
  const Gfx::kwVertexElement* position = f->findElement(Gfx::KW_VERTEX_USAGE_POSITION);
  const Gfx::kwVertexElement* uv = f->findElement(Gfx::KW_VERTEX_USAGE_TEXCOORD);
  for (unsigned v = 0; v < 4; ++v) {
    std::array<float, 5> vertex{};
    // Three position floats (12 bytes) fill places 0 to 2 and two texture coordinates (8 bytes)
    // fill 3 and 4. Each element is read through its own stream, so the check does not depend on
    // how the format lays them out.
    std::memcpy(vertex.data(), f->getElementPointer(position, v, lock._streams[position->_stream]), 12);
    std::memcpy(vertex.data() + 3, f->getElementPointer(uv, v, lock._streams[uv->_stream]), 8);
    out.vertices.push_back(vertex);
  }
  buffer->unlock(lock);
  return out;
}

// Formats are compared by pointer, so this has to return the platform's own entry for the format,
// the one the textures refer to.
Gfx::kwMetaImage* a8() {
  return Gfx::kwMetaImageInfo::getMetaImage(Core::kwStringRef("a8"))->getPlatformMetaImage(Gfx::KW_GFX_PLATFORM_QUERN);
}

class BinkCodecTest : public ::testing::Test {
 protected:
  // Declared first, so it is built before the codec, the sink and the report capture and destroyed
  // after them.
  Core::kwTestStringPoolScope strings;  // the movies' names and paths
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    // Clock and sink are in place before a test can open a movie, so its timing starts from gNow.
    gNow = 10;
    mk::setClock(fakeClock, nullptr);
    kwOglBinkMovieCodec::setSoundSink(&sink);
  }
  void TearDown() override {
    // The sink is a member of the fixture while the setter is static. Without this the codec would
    // keep a pointer to an object that dies with the test; the clock is put back for the next user
    // in the same way.
    kwOglBinkMovieCodec::setSoundSink(nullptr);
    mk::setClock(nullptr, nullptr);
    Core::kwCoreShutdown();
  }
  // Opens (blocking) from memory.
  bool open(kwMovieInfo& movie, const std::vector<uint8_t>& bytes) {
    // The movie gets a bare pointer, so a test must keep its bytes alive and unchanged for as long
    // as the movie is open.
    movie._data = bytes.data();
    movie._dataSize = bytes.size();
    return codec.openMovie(&movie, kBlocking);
  }
  kwBinkMovieData* data(kwMovieInfo& movie) { return static_cast<kwBinkMovieData*>(movie._userdata); }
  kwOglBinkMovieCodec codec;
  Tracks sink;
  Core::kwReportCapture capture;
};

TEST_F(BinkCodecTest, PowerOfTwoTexturesAndTheirCoordinates) {
  const auto bytes = movieBytes(320, 240, 1);
  for (bool flip : {false, true}) {
    kwMovieInfo movie;
    movie._name.assign("intro");
    ASSERT_TRUE(open(movie, bytes));
    EXPECT_EQ(movie.getState(), KW_MOVIE_LOADED);
    EXPECT_EQ(movie._width, 320);
    // Each side is rounded up to a power of two: 320 x 240 becomes 512 x 256, and the halved
    // chroma planes of 160 x 120 become 256 x 128.
    EXPECT_EQ(data(movie)->_YASize, 512u * 256u);
    EXPECT_EQ(data(movie)->_cRcBSize, 256u * 128u);
    EXPECT_EQ(data(movie)->_copyFlags, 3u);
    // An open movie has no scene yet; validity begins with createScene.
    EXPECT_FALSE(codec.isSceneValid(&movie));
    ASSERT_TRUE(codec.createScene(&movie, 640, 480, flip));
    ASSERT_NE(movie._runtimeTextures, nullptr);
    ASSERT_EQ(movie._runtimeTextures->getCount(), 3);
    const int sizes[3][2] = {{512, 256}, {256, 128}, {256, 128}};
    for (int i = 0; i < 3; ++i) {
      Attrs::kwTextureAttr2* texture = movie._runtimeTextures->getAt(i);
      ASSERT_NE(texture->_image, nullptr);
      EXPECT_EQ(texture->_image->_width, sizes[i][0]);
      EXPECT_EQ(texture->_image->_height, sizes[i][1]);
      EXPECT_EQ(texture->_image->_format, a8());
      EXPECT_EQ(texture->_source, Gfx::KW_GFX_TEXTURE_SOURCE_VIDEO);
      EXPECT_TRUE(texture->_readOnlyCopy);
      EXPECT_EQ(texture->_wrapS, 0);
      EXPECT_EQ(texture->_wrapT, 0);
    }
    EXPECT_TRUE(codec.isSceneValid(&movie));
    const Scene scene = sceneOf(movie);
    ASSERT_NE(scene.set, nullptr);
    EXPECT_STREQ(movie._sceneInfo->_name.c_str(), "intro");
    // The attribute set's attributes in order, the binds naming units 0-2.
    const std::vector<std::string> kinds = {"kwVertexPipelineModeAttr", "kwPixelPipelineModeAttr",
                                            "kwVertexShaderBindAttr",   "kwPixelShaderBindAttr",
                                            "kwBlendStateAttr",         "kwProjectionMatrixAttr",
                                            "kwModelViewMatrixAttr",    "kwTextureBindAttr2",
                                            "kwTextureBindAttr2",       "kwTextureBindAttr2"};
    EXPECT_EQ(scene.kinds, kinds);
    for (int i = 0; i < 3; ++i) {
      // The casts here and below are unchecked and rely on the order just compared: seven
      // attributes come first, so the binds sit at 7, 8 and 9. Adding an attribute in front means
      // changing these indices as well.
      auto* bind = static_cast<Attrs::kwTextureBindAttr2*>(scene.set->_attributes->getAt(7 + i));
      EXPECT_EQ(bind->_unitID, i);
      EXPECT_EQ(bind->_texture, movie._runtimeTextures->getAt(i));
    }
    auto* vertexBind = static_cast<Attrs::kwVertexShaderBindAttr*>(scene.set->_attributes->getAt(2));
    auto* vertex = static_cast<Attrs::kwVertexShaderAttr*>(vertexBind->_vertexShader);
    ASSERT_NE(vertex->_stateList, nullptr);
    ASSERT_EQ(vertex->_stateList->getCount(), 1);
    EXPECT_STREQ(vertex->_stateList->getAt(0)->getName().c_str(), "kw_matrix_mvp");
    EXPECT_STREQ(vertex->_stateList->getAt(0)->_parameterName.c_str(), "matMVP");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(vertex->_binaryDefinition->getData()),
                          static_cast<size_t>(vertex->_binaryDefinition->getCount())),
              kwOglBinkMovieCodec::vertexShaderText());
    EXPECT_TRUE(static_cast<Attrs::kwBlendStateAttr*>(scene.set->_attributes->getAt(4))->_enabled);
    // Only part of each texture holds the picture, so the coordinates stop at 320 / 512 = 0.625
    // and 240 / 256 = 0.9375 instead of 1.
    const float t = 240.0f / 256.0f, s = 320.0f / 512.0f;
    const float expected[4][2] = {{0, 0}, {0, t}, {s, 0}, {s, t}};
    // Flipping exchanges 0 and t within each pair of vertices that share an x. Positions and s
    // stay the same, so the strip keeps its winding.
    const float flipped[4][2] = {{0, t}, {0, 0}, {s, t}, {s, 0}};
    const float corners[4][2] = {{0, 240}, {0, 0}, {320, 240}, {320, 0}};
    ASSERT_EQ(scene.vertices.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(scene.vertices[i][0], corners[i][0]);
      EXPECT_FLOAT_EQ(scene.vertices[i][1], corners[i][1]);
      EXPECT_FLOAT_EQ(scene.vertices[i][3], flip ? flipped[i][0] : expected[i][0]);
      EXPECT_FLOAT_EQ(scene.vertices[i][4], flip ? flipped[i][1] : expected[i][1]);
    }
    EXPECT_EQ(scene.primitive, Gfx::KW_GFX_DRAW_TRIANGLE_STRIP);
    EXPECT_FLOAT_EQ(s, 0.625f);
    EXPECT_FLOAT_EQ(t, 0.9375f);
    // Centred: the projection maps the movie's corner (x = 160) to the left.
    const Math::kwMatrix44f& projection = scene.projection->_m;
    // The 320 wide movie is centred on a 640 wide screen: left is -(640 - 320) / 2 = -160 and
    // right is 639 further on, at 479. The movie's x = 0 lands at -319 / 639 and x = 320 at 321 /
    // 639, about half the screen either side of the middle.
    EXPECT_FLOAT_EQ(projection.m[0][0], 2.0f / 639.0f);
    EXPECT_FLOAT_EQ(projection.m[3][0], -(-160.0f + 479.0f) / 639.0f);
    // Depth 0 to 1 is mapped to -1 to 1, as 2 * z - 1.
    EXPECT_FLOAT_EQ(projection.m[2][2], 2.0f);
    EXPECT_FLOAT_EQ(projection.m[3][2], -1.0f);
    // A texture of another size no longer fits.
    Gfx::kwImage2* other = static_cast<Gfx::kwImage2*>(Gfx::kwImage2::getClassMetaSafe()->createInstance(nullptr));
    ASSERT_NE(other->allocate(128, 128, 1, 1, 1, a8()), 0);
    movie._runtimeTextures->getAt(1)->setImage(other);
    // The test gives up its own reference once the texture has the image, which must outlive this
    // call for the validity check that follows.
    other->release();
    EXPECT_FALSE(codec.isSceneValid(&movie));
    EXPECT_TRUE(codec.closeMovie(&movie));
    EXPECT_EQ(movie._width, -1);
    EXPECT_EQ(movie._runtimeTextures, nullptr);
    EXPECT_EQ(movie._sceneInfo, nullptr);
  }
}

TEST_F(BinkCodecTest, FrameBuffersComeFromTheMoviesPoolAlignedAndGoBack) {
  // The block itself promises only 16 byte alignment, so the 32 bytes checked further down have to
  // come from how the buffers are requested. Being static keeps a megabyte off the stack.
  alignas(16) static uint64_t memory[1024 * 1024 / 8];
  Core::kwHeapMemoryPool pool;
  pool.setMemory(memory, sizeof memory);
  ASSERT_EQ(pool.activate(), 0);
  const auto bytes = movieBytes(100, 60, 2, 0, 10, true);
  {
    // The inner scope destroys the movie before the pool it points to is deactivated.
    kwMovieInfo movie;
    movie._bufferMemoryPool = &pool;
    ASSERT_TRUE(open(movie, bytes));
    const mk::FrameBuffers* fb = data(movie)->_buffers;
    ASSERT_NE(fb, nullptr);
    EXPECT_TRUE(pool.contains(fb));
    // Two buffers of Y, Cr, Cb and alpha, and the description itself.
    EXPECT_EQ(pool._blocksAllocated, 9u);
    for (const mk::FrameBuffer& f : fb->frames)
      for (const mk::Plane* p : {&f.y, &f.cr, &f.cb, &f.a}) {
        ASSERT_NE(p->buffer, nullptr);
        EXPECT_TRUE(pool.contains(p->buffer));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p->buffer) % 32, 0u);
        EXPECT_EQ(static_cast<const uint8_t*>(p->buffer)[0], 0);
      }
    // Rows are padded as the textures are: 100 becomes 128, and the chroma width of 50 becomes 64.
    EXPECT_EQ(fb->frames[0].y.pitch, 128u);
    EXPECT_EQ(fb->frames[0].cr.pitch, 64u);
    EXPECT_TRUE(codec.closeMovie(&movie));
    // The blocks must be back as soon as the movie is closed, without waiting for its destructor.
    EXPECT_EQ(pool._blocksAllocated, 0u);
  }
  pool.deactivate();
}

TEST_F(BinkCodecTest, TrackSelectionPerAudioTypeAndVolumes) {
  const auto bytes = movieBytes(8, 8, 1, 6);
  struct Case {
    int type, audioType, channel, volume;
    std::set<uint32_t> tracks;
    int kitVolume;
    int channelAfter;
  };
  // Track 0 plays in each case that has sound. An explicit channel adds its own track, the 5.1
  // type takes tracks 0 to 3 and the 7.1 type 0 to 4. An unset channel of -1 becomes 0, except for
  // a video-only movie, which selects nothing and leaves both channel and volume as they were.
  // Volume is in percent of 32768, so 50 gives 16384, and -1 means full.
  const Case cases[] = {
      {KW_MOVIE_TYPE_DEFAULT, KW_MOVIE_AUDIO_TYPE_DEFAULT, -1, 50, {0}, 16384, 0},
      {KW_MOVIE_TYPE_DEFAULT, KW_MOVIE_AUDIO_TYPE_DEFAULT, 3, -1, {0, 3}, 32768, 3},
      {KW_MOVIE_TYPE_DEFAULT, KW_MOVIE_AUDIO_TYPE_5POINT1, -1, 100, {0, 1, 2, 3}, 32768, 0},
      {KW_MOVIE_TYPE_DEFAULT, KW_MOVIE_AUDIO_TYPE_7POINT1, -1, 100, {0, 1, 2, 3, 4}, 32768, 0},
      {KW_MOVIE_TYPE_VIDEO, KW_MOVIE_AUDIO_TYPE_DEFAULT, -1, 50, {}, 32768, -1},
  };
  for (const Case& c : cases) {
    kwMovieInfo movie;
    movie._type = c.type;
    movie._audioType = c.audioType;
    movie._audioChannel = c.channel;
    movie._audioVolume = c.volume;
    ASSERT_TRUE(open(movie, bytes));
    EXPECT_EQ(movie._audioChannel, c.channelAfter);
    // Track 5 is selected by none of the cases, so it shows that the volume goes to unselected
    // tracks too.
    EXPECT_EQ(mk::volume(data(movie)->_bink, 5), c.kitVolume) << "more than 2 tracks: every track gets it";
    // The sink is shared by all the cases; ids of the previous one would otherwise count here.
    sink.ids.clear();
    ASSERT_TRUE(codec.createScene(&movie, 8, 8, false));
    ASSERT_TRUE(codec.startMovie(&movie));
    codec.updateMovie(&movie);
    EXPECT_EQ(sink.ids, c.tracks);
    codec.closeMovie(&movie);
  }
  EXPECT_EQ(kwMovieKitVolume(50), 16384);
  EXPECT_EQ(kwMovieKitVolume(-1), 32768);
}

TEST_F(BinkCodecTest, PlaysToTheEndOrLoops) {
  // At 8 frames a second a frame lasts 0.125 s, which a double holds exactly, so repeated steps
  // land on the due time without drift.
  const auto bytes = movieBytes(4, 4, 3, 0, 8);
  for (bool loop : {false, true}) {
    kwMovieInfo movie;
    movie._loop = loop;
    ASSERT_TRUE(open(movie, bytes));
    ASSERT_TRUE(codec.createScene(&movie, 4, 4, false));
    ASSERT_TRUE(codec.startMovie(&movie));
    std::vector<int> frames;
    // The limit of five steps ends the looping run, whose state stays at PLAY. The other run
    // leaves the loop by itself after its third frame.
    for (int step = 0; step < 5 && movie.getState() == KW_MOVIE_PLAY; ++step) {
      frames.push_back(codec.getCurrentFrame(&movie));
      codec.updateMovie(&movie);
      codec.updateMovie(&movie);  // not due yet: nothing moves
      gNow += 0.125;
    }
    if (loop) {
      EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 1, 2}));
      EXPECT_EQ(movie.getState(), KW_MOVIE_PLAY);
    } else {
      EXPECT_EQ(frames, (std::vector<int>{1, 2, 3}));
      EXPECT_EQ(movie.getState(), KW_MOVIE_ENDED);
    }
    EXPECT_NE(movie._runtimeTextures->getAt(0)->_videoBuffer, nullptr);
    codec.closeMovie(&movie);
  }
}

TEST_F(BinkCodecTest, SkipsFramesWhenBehindAndEndsAtTheLast) {
  const auto bytes = movieBytes(4, 4, 10, 0, 10);
  kwMovieInfo movie;
  ASSERT_TRUE(open(movie, bytes));
  ASSERT_TRUE(codec.createScene(&movie, 4, 4, false));
  ASSERT_TRUE(codec.startMovie(&movie));
  // Frame 5 is due at 0.4 s and frame 6 at 0.5 s. One update has to drop the frames in between,
  // show frame 5 and move on to 6.
  gNow += 0.45;  // frame 5 is due
  codec.updateMovie(&movie);
  EXPECT_EQ(codec.getCurrentFrame(&movie), 6);
  // Far past the end, a single update must finish the movie; it does not take one call per
  // remaining frame.
  gNow += 10;
  codec.updateMovie(&movie);
  EXPECT_EQ(movie.getState(), KW_MOVIE_ENDED);
}

TEST_F(BinkCodecTest, TimeDurationSeekAndBufferFillComeFromTheKit) {
  const auto bytes = movieBytes(4, 4, 20, 0, 10);
  kwMovieInfo movie;
  EXPECT_EQ(codec.getDuration(&movie), 0.0f) << "nothing without an open movie";
  EXPECT_EQ(codec.getBufferFill(&movie), 0.0f);
  ASSERT_TRUE(open(movie, bytes));
  EXPECT_FLOAT_EQ(codec.getDuration(&movie), 2.0f);
  // The time counts the current frame as played: frame 1 at 10 frames a second gives 0.1 s, and
  // seeking to 1.0 s gives frame 10. Targets outside the movie are clamped to its first or last
  // frame.
  EXPECT_FLOAT_EQ(codec.getCurrentTime(&movie), 0.1f);
  codec.seek(&movie, 1.0f);
  EXPECT_EQ(codec.getCurrentFrame(&movie), 10);
  codec.seek(&movie, 99.0f);
  EXPECT_EQ(codec.getCurrentFrame(&movie), 20);
  codec.seek(&movie, -3.0f);
  EXPECT_EQ(codec.getCurrentFrame(&movie), 1);
  // The default read buffer holds every later frame: full.
  EXPECT_FLOAT_EQ(codec.getBufferFill(&movie), 1.0f);
  movie._loop = true;
  // A 4 x 4 frame takes 16 bytes of Y and two chroma planes of 4 bytes, 24 in all. A looping movie
  // does not count as full once its last frame is buffered, so the fill is the plain ratio of the
  // 19 later frames, 456 bytes, to the buffer size.
  const uint32_t frameBytes = 16 + 2 * 4;
  EXPECT_FLOAT_EQ(codec.getBufferFill(&movie), 19.0f * frameBytes / mk::kDefaultIoBufferSize);
  codec.setBackgroundReading(&movie, false);
  EXPECT_EQ(mk::backgroundState(data(movie)->_bink), mk::kBackgroundSuspend);
  codec.closeMovie(&movie);
}

TEST_F(BinkCodecTest, FailedOpenEndsInErrorWithAReport) {
  std::vector<uint8_t> foreign = {'B', 'I', 'K', 'i', 1, 2, 3, 4};
  foreign.resize(256);
  kwMovieInfo movie;
  movie._name.assign("bad");
  EXPECT_FALSE(open(movie, foreign));
  EXPECT_EQ(movie.getState(), KW_MOVIE_ERROR);
  EXPECT_EQ(movie._width, -1);
  // This has to be an ASSERT, because the next line reads the first report.
  ASSERT_EQ(capture.count(Core::kError), 1);
  EXPECT_NE(capture.reports()[0].text.find("not a movie"), std::string::npos);
  // Without the open thread a non-blocking open is refused.
  kwMovieInfo other;
  other._path.assign("/nonexistent.bik");
  EXPECT_FALSE(codec.openMovie(&other, kNonBlocking));
}

TEST_F(BinkCodecTest, DamagedFrameEndsTheMovieWithAReport) {
  auto bytes = movieBytes(4, 4, 2, 1);
  // The first frame's sound count runs past its record.
  const size_t soundCount = 44 + 12 + 8 + 16 + 2 * 4;
  // Read as a little-endian 32 bit count, this sets the top byte and makes the value at least
  // 0x7F000000, far more samples than the file could hold.
  bytes[soundCount + 3] = 0x7F;
  kwMovieInfo movie;
  // Opening still succeeds, since the damage sits in a frame record and is met only when that
  // frame is played. The movie then ends with one report instead of entering the error state.
  ASSERT_TRUE(open(movie, bytes));
  ASSERT_TRUE(codec.createScene(&movie, 4, 4, false));
  ASSERT_TRUE(codec.startMovie(&movie));
  codec.updateMovie(&movie);
  EXPECT_EQ(movie.getState(), KW_MOVIE_ENDED);
  EXPECT_EQ(capture.count(Core::kError), 1);
  codec.closeMovie(&movie);
}

TEST_F(BinkCodecTest, TheMoviesToneReachesTheSoundAtItsVolume) {
  const auto bytes = mk::makeTestPattern(8, 8, 20, 20, false, 0.5);  // one second, half of it a tone
  kwMovieInfo movie;
  movie._audioVolume = 50;
  ASSERT_TRUE(open(movie, bytes));
  ASSERT_TRUE(codec.createScene(&movie, 8, 8, false));
  ASSERT_TRUE(codec.startMovie(&movie));
  // Each step is one frame at 20 frames a second, so no frame is skipped and all of the sound
  // arrives.
  while (movie.getState() == KW_MOVIE_PLAY) {
    codec.updateMovie(&movie);
    gNow += 0.05;
  }
  ASSERT_EQ(sink.samples.size(), 11025u) << "half a second at 22050 Hz";
  double sum = 0;
  int crossings = 0;
  for (size_t i = 0; i < sink.samples.size(); ++i) {
    sum += double(sink.samples[i]) * sink.samples[i];
    // A sine changes sign twice per period, so 440 Hz over half a second gives 440 changes.
    // Together with the RMS this checks pitch and loudness without comparing single samples.
    if (i > 0 && (sink.samples[i - 1] < 0) != (sink.samples[i] < 0)) ++crossings;
  }
  // A 440 Hz sine of amplitude 12000 at half volume: RMS 6000 / sqrt(2).
  EXPECT_NEAR(std::sqrt(sum / sink.samples.size()), 6000 / std::sqrt(2.0), 30);
  EXPECT_NEAR(crossings, 440, 2);
}

}  // namespace

namespace {

// The audio kit's own time, separate from gNow. Moving it decides how much sound the next system
// update mixes.
struct StepClock : ak::Clock {
  double seconds() override { return now; }
  double now = 5.0;
};
// Keeps the front left speaker alone; frames are interleaved with a fixed number of speakers,
// whatever the output format is.
struct MixCapture : ak::Sink {
  void write(const float* frames, unsigned count, int) override {
    for (unsigned k = 0; k < count; ++k) left.push_back(frames[size_t{k} * ak::kSpeakerCount + ak::kSpeakerFrontLeft]);
  }
  std::vector<float> left;
};

// The movie's 440 Hz tone (amplitude 12000 of 32768) reaches the audio
// kit's mix through its stream voice, and pausing the movie pauses it.
TEST_F(BinkCodecTest, TheMovieToneInTheMixedOutput) {
  ak::System* system = nullptr;
  ASSERT_EQ(ak::defaultKit()->systemCreate(&system), ak::kOk);
  ASSERT_EQ(system->setSoftwareFormat(48000, 2, 0, 6, 1), ak::kOk);
  ASSERT_EQ(system->init(32, 0, nullptr), ak::kOk);
  StepClock clock;
  MixCapture mix;
  system->setClock(&clock);
  system->setSink(&mix);
  ASSERT_EQ(system->update(), ak::kOk);
  // The recording sink from SetUp is taken out so that the sound goes to the audio system. Both
  // calls come before the open, because the movie has its voice as soon as it is open.
  kwOglBinkMovieCodec::setSoundSink(nullptr);
  kwOglBinkMovieCodec::setAudioSystem(system);

  const auto bytes = mk::makeTestPattern(16, 16, 10, 10, false, 1.0);
  {
    kwMovieInfo movie;
    ASSERT_TRUE(open(movie, bytes));
    ASSERT_NE(data(movie)->_voice, nullptr);
    // No scene is created here: starting and playing sound do not need one.
    ASSERT_TRUE(codec.startMovie(&movie));
    for (int frame = 0; frame < 6; ++frame) {
      // The movie is updated before the audio system, so the frame's sound is there when its 0.1 s
      // is mixed.
      codec.updateMovie(&movie);  // the frame due now hands in its sound
      gNow += 0.1001;             // the next frame is due by the next update
      clock.now += 0.1;
      ASSERT_EQ(system->update(), ak::kOk);
    }
    ASSERT_EQ(data(movie)->_voice->tracks().size(), 1u);
    EXPECT_EQ(data(movie)->_voice->tracks()[0].rate, 22050u);
    // Past the first block: a sine of amplitude 0.366 at 440 Hz.
    ASSERT_GE(mix.left.size(), 48000u * 6 / 10);
    // The first 0.1 s (4800 samples at 48000 Hz) is left out while the stream starts up. The
    // window ends at 19200, within the 28800 samples asserted above, and starting past 0 keeps the
    // i - 1 below in range.
    const size_t first = 4800, count = 14400;  // 0.3 s
    double sum = 0;
    int crossings = 0;
    for (size_t i = first; i < first + count; ++i) {
      sum += double(mix.left[i]) * mix.left[i];
      crossings += (mix.left[i] < 0) != (mix.left[i - 1] < 0);
    }
    const double rms = std::sqrt(sum / count);
    EXPECT_NEAR(rms, 12000.0 / 32768.0 / std::sqrt(2.0), 0.02);
    // Two sign changes per period over 0.3 s make 264; the tolerance covers the ends of the window
    // and the resampling from 22050 to 48000 Hz.
    EXPECT_NEAR(crossings, 2 * 440 * 0.3, 10);

    // Paused: the mix falls silent.
    ASSERT_TRUE(codec.pauseMovie(&movie, KW_MOVIE_PAUSE));
    // Taken after pausing, so that the tone mixed earlier does not count.
    const size_t before = mix.left.size();
    clock.now += 0.1;
    ASSERT_EQ(system->update(), ak::kOk);
    double paused = 0;
    for (size_t i = before; i < mix.left.size(); ++i) paused = std::max(paused, std::fabs(double(mix.left[i])));
    EXPECT_EQ(paused, 0.0);
    EXPECT_TRUE(codec.closeMovie(&movie));
    EXPECT_EQ(data(movie), nullptr);
  }
  int playing = -1;
  ASSERT_EQ(system->getChannelsPlaying(&playing), ak::kOk);
  EXPECT_EQ(playing, 0);  // the closed movie's stream is gone
  // The codec has to forget the system before it is released, or it would keep a pointer to a dead
  // one for later tests.
  kwOglBinkMovieCodec::setAudioSystem(nullptr);
  system->release();
}

}  // namespace
