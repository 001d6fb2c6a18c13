// One 640 x 480 movie frame: decoded by the movie kit into the codec's
// power-of-two frame buffers and its three planes (Y 1024 x 512, Cr and Cb
// 512 x 256) uploaded into their "a8" textures on headless Mesa.
//
// - Ours/DecodeAndUpload: one frame as the player and the draw run it: the
//   codec's updateMovie (the kit's doFrame into the registered buffers, the
//   scene's picture textures pointed at them, the move to the next frame),
//   then each texture's upload as its bind does it (a video-source texture
//   takes its texels from the plane block), then glFinish. The kit's clock
//   makes one frame due per iteration.
// - Peer/TexSubImage: glTexSubImage2D of the same three planes' bytes
//   (already in memory, two frames' worth taken in turn as ours takes its
//   two buffers) into textures of the same sizes, then glFinish.
// - Floor/CopyAndTexSubImage: the least work any player that decodes into
//   the codec's buffers does: the frame's three planes copied row by row out
//   of the same movie bytes into two sets of power-of-two buffers in turn (the
//   kit's decode done by hand), then the peer's three uploads from them and
//   glFinish. Ours/floor is the engine's own cost over that; floor/peer is
//   the decode's copy, which the peer never makes.
//
// - Peer/DecodeAndTexSubImage: the same frame decoded by the same kit
//   (doFrame into two sets of power-of-two buffers in turn), then the
//   naive upload: glTexSubImage2D of the three whole padded planes, then
//   glFinish: a player doing the same work with nothing but the kit and GL.
//
// Ours sends only the picture's part of each plane after the first upload
// (640 x 480 and 320 x 240 where the driver takes GL_UNPACK_ROW_LENGTH, the
// picture's rows at the planes' width elsewhere).
//
// Goals: ours/Peer_DecodeAndTexSubImage at most 1.0 (the old goal, ours
// within 1.2 of the bare upload of planes the peer never decodes, is kept
// as a row). After the rows, the four again by turns in this process, each
// turn 30 frames (best of nine turns per side): ours against the decoding
// peer, the floor against the bare upload, and ours against the decoding
// peer uploading into alpha textures, the format ours uses (the other
// peers' textures are luminance).

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/best_of_turns.h"
#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "gfx/device/visual_context.h"
#include "gfx/display/window.h"
#include "movie/codec/bink_movie_codec.h"
#include "platform/eagl/eagl.h"
#include "render/attrs/texture_attrs.h"

namespace {

using namespace Movie;

// The engine and a display window whose visual context both sides use.
struct Context {
  Eagl::EAGLLayer layer;
  Display::kwWindow* window = nullptr;
  Gfx::kwVisualContext* device = nullptr;
  bool ok = false;
  Context() {
    setenv("EGL_PLATFORM", "surfaceless", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    Gfx::kwRegisterStartupGraphicsClasses();
    window = static_cast<Display::kwWindow*>(Display::kwWindow::getClassMetaSafe()->createInstance(nullptr));
    if (window == nullptr) return;
    layer.setBounds(16, 16);
    layer.setCapturesFrames(false);
    window->setNativeWindowHandle(&layer);
    Gfx::kwVideoFormat format;
    format._width = format._height = 16;
    format._colorFormat = "r8g8b8a8";
    format._depthFormat = "d24s8";
    if (!window->open(&format)) return;
    device = window->getVisualContext();
    ok = device != nullptr;
    if (ok) device->makeCurrent();
  }
};
Context& context() {
  static Context c;
  return c;
}

// The kit's clock: iteration k runs half a frame after frame k is due.
double gNow = 0;
double benchClock(void*) { return gNow; }

const std::vector<uint8_t>& movieBytes() {
  static const std::vector<uint8_t> bytes = mk::makeTestPattern(640, 480, 2, 30, false, 0);
  return bytes;
}

void Ours_DecodeAndUpload(benchmark::State& state) {
  if (!context().ok) {
    state.SkipWithError("no OpenGL ES context");
    return;
  }
  gNow = 0;
  mk::setClock(benchClock, nullptr);
  kwOglBinkMovieCodec codec;
  codec.setWindow(context().window);
  kwMovieInfo movie;
  movie._data = movieBytes().data();
  movie._dataSize = movieBytes().size();
  movie._loop = true;
  if (!codec.openMovie(&movie, kBlocking) || !codec.createScene(&movie, 640, 480, false) || !codec.startMovie(&movie)) {
    state.SkipWithError("the movie did not open");
    mk::setClock(nullptr, nullptr);
    return;
  }
  Attrs::kwTextureAttr2List* textures = movie._runtimeTextures;
  const double period = 1.0 / 30;
  int64_t frame = 0;
  int stale = 0;
  for (auto _ : state) {
    gNow = (static_cast<double>(frame++) + 0.5) * period;
    const int before = codec.getCurrentFrame(&movie);
    codec.updateMovie(&movie);
    for (int i = 0; i < textures->getCount(); ++i) textures->getAt(i)->getTextureHandle(context().device);
    glFinish();
    if (codec.getCurrentFrame(&movie) == before) ++stale;
  }
  if (stale != 0 || movie.getState() != KW_MOVIE_PLAY) state.SkipWithError("a frame was not decoded");
  state.SetBytesProcessed(state.iterations() * (1024 * 512 + 2 * 512 * 256));
  context().device->makeCurrent();
  codec.closeMovie(&movie);
  mk::setClock(nullptr, nullptr);
}
BENCHMARK(Ours_DecodeAndUpload)->Unit(benchmark::kMicrosecond);

// The kit's decode alone (the part of ours that the peer does not do).
void Ours_DecodeOnly(benchmark::State& state) {
  mk::OpenSettings settings;
  settings.memorySize = movieBytes().size();
  mk::Movie* m = mk::open(movieBytes().data(), mk::kOpenFromMemory, settings);
  mk::FrameBuffers fb;
  mk::getFrameBuffersInfo(m, &fb);
  std::vector<std::vector<uint8_t>> blocks;
  for (auto& f : fb.frames) {
    mk::Plane* planes[3] = {&f.y, &f.cr, &f.cb};
    for (int p = 0; p < 3; ++p) {
      const uint32_t w = p == 0 ? 1024 : 512, h = p == 0 ? 512 : 256;
      blocks.emplace_back(size_t{w} * h);
      planes[p]->buffer = blocks.back().data();
      planes[p]->pitch = w;
    }
  }
  mk::registerFrameBuffers(m, &fb);
  // The movie's two frames in turn, as playback decodes them.
  for (auto _ : state) {
    mk::doFrame(m);
    benchmark::ClobberMemory();
    if (mk::record(m).frameNum < mk::record(m).frames) {
      mk::nextFrame(m);
    } else {
      mk::gotoFrame(m, 1, mk::kGotoQuick);
    }
  }
  mk::close(m);
}
BENCHMARK(Ours_DecodeOnly)->Unit(benchmark::kMicrosecond);

void Peer_TexSubImage(benchmark::State& state) {
  if (!context().ok) {
    state.SkipWithError("no OpenGL ES context");
    return;
  }
  const int sizes[3][2] = {{1024, 512}, {512, 256}, {512, 256}};
  // Two frames' planes uploaded in turn, as ours uploads its two buffers.
  std::vector<uint8_t> planes[2][3];
  GLuint textures[3];
  glGenTextures(3, textures);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int i = 0; i < 3; ++i) {
    for (int f = 0; f < 2; ++f) planes[f][i].assign(size_t(sizes[i][0]) * sizes[i][1], static_cast<uint8_t>(40 * i + 16 + f));
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, textures[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, sizes[i][0], sizes[i][1], 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                 planes[0][i].data());
  }
  int frame = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>* frameplanes = planes[frame++ & 1];
    for (int i = 0; i < 3; ++i) {
      glActiveTexture(GL_TEXTURE0 + i);
      glBindTexture(GL_TEXTURE_2D, textures[i]);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sizes[i][0], sizes[i][1], GL_LUMINANCE, GL_UNSIGNED_BYTE,
                      frameplanes[i].data());
    }
    glFinish();
  }
  state.SetBytesProcessed(state.iterations() * (1024 * 512 + 2 * 512 * 256));
  glDeleteTextures(3, textures);
}
BENCHMARK(Peer_TexSubImage)->Unit(benchmark::kMicrosecond);

void Floor_CopyAndTexSubImage(benchmark::State& state) {
  if (!context().ok) {
    state.SkipWithError("no OpenGL ES context");
    return;
  }
  // The movie's two frame records (no sound tracks): after the header and
  // the frame table, each frame's Y, Cr and Cb planes packed.
  const std::vector<uint8_t>& bytes = movieBytes();
  const uint32_t pictureWidth[3] = {640, 320, 320}, pictureHeight[3] = {480, 240, 240};
  const size_t frameBytes = 640 * 480 + 2 * 320 * 240;
  const size_t first = mk::kHeaderBytes + 2 * 4;
  if (bytes.size() < first + 2 * frameBytes) {
    state.SkipWithError("the movie has not two plain frames");
    return;
  }
  const int sizes[3][2] = {{1024, 512}, {512, 256}, {512, 256}};
  std::vector<uint8_t> buffers[2][3];
  GLuint textures[3];
  glGenTextures(3, textures);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int i = 0; i < 3; ++i) {
    for (auto& set : buffers) set[i].assign(size_t(sizes[i][0]) * sizes[i][1], 0);
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, textures[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, sizes[i][0], sizes[i][1], 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                 buffers[0][i].data());
  }
  int frame = 0;
  for (auto _ : state) {
    const int f = frame++ & 1;
    const uint8_t* in = bytes.data() + first + f * frameBytes;
    for (int i = 0; i < 3; ++i) {
      uint8_t* out = buffers[f][i].data();
      for (uint32_t row = 0; row < pictureHeight[i]; ++row)
        std::memcpy(out + size_t{row} * sizes[i][0], in + size_t{row} * pictureWidth[i], pictureWidth[i]);
      in += size_t{pictureWidth[i]} * pictureHeight[i];
    }
    for (int i = 0; i < 3; ++i) {
      glActiveTexture(GL_TEXTURE0 + i);
      glBindTexture(GL_TEXTURE_2D, textures[i]);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sizes[i][0], sizes[i][1], GL_LUMINANCE, GL_UNSIGNED_BYTE,
                      buffers[f][i].data());
    }
    glFinish();
  }
  state.SetBytesProcessed(state.iterations() * (1024 * 512 + 2 * 512 * 256));
  glDeleteTextures(3, textures);
}
BENCHMARK(Floor_CopyAndTexSubImage)->Unit(benchmark::kMicrosecond);

// The kit's decode into two sets of power-of-two buffers, the movie's two
// frames in turn (as Ours_DecodeOnly).
struct KitDecoder {
  mk::Movie* movie = nullptr;
  mk::FrameBuffers fb;
  std::vector<std::vector<uint8_t>> blocks;
  bool open() {
    mk::OpenSettings settings;
    settings.memorySize = movieBytes().size();
    movie = mk::open(movieBytes().data(), mk::kOpenFromMemory, settings);
    if (movie == nullptr) return false;
    mk::getFrameBuffersInfo(movie, &fb);
    blocks.reserve(6);
    for (auto& f : fb.frames) {
      mk::Plane* planes[3] = {&f.y, &f.cr, &f.cb};
      for (int p = 0; p < 3; ++p) {
        const uint32_t w = p == 0 ? 1024 : 512, h = p == 0 ? 512 : 256;
        blocks.emplace_back(size_t{w} * h);
        planes[p]->buffer = blocks.back().data();
        planes[p]->pitch = w;
      }
    }
    mk::registerFrameBuffers(movie, &fb);
    return true;
  }
  // Decodes the next frame; the buffer set that holds it.
  const mk::FrameBuffer& decode() {
    mk::doFrame(movie);
    const mk::FrameBuffer& f = fb.frames[mk::record(movie).frameNum % mk::kMaxFrameBuffers];
    if (mk::record(movie).frameNum < mk::record(movie).frames) {
      mk::nextFrame(movie);
    } else {
      mk::gotoFrame(movie, 1, mk::kGotoQuick);
    }
    return f;
  }
  ~KitDecoder() {
    if (movie != nullptr) mk::close(movie);
  }
};

void Peer_DecodeAndTexSubImage(benchmark::State& state) {
  if (!context().ok) {
    state.SkipWithError("no OpenGL ES context");
    return;
  }
  KitDecoder decoder;
  if (!decoder.open()) {
    state.SkipWithError("the movie did not open");
    return;
  }
  const int sizes[3][2] = {{1024, 512}, {512, 256}, {512, 256}};
  GLuint textures[3];
  glGenTextures(3, textures);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int i = 0; i < 3; ++i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, textures[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, sizes[i][0], sizes[i][1], 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                 decoder.blocks[size_t(i)].data());
  }
  for (auto _ : state) {
    const mk::FrameBuffer& f = decoder.decode();
    const mk::Plane* planes[3] = {&f.y, &f.cr, &f.cb};
    for (int i = 0; i < 3; ++i) {
      glActiveTexture(GL_TEXTURE0 + i);
      glBindTexture(GL_TEXTURE_2D, textures[i]);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sizes[i][0], sizes[i][1], GL_LUMINANCE, GL_UNSIGNED_BYTE,
                      planes[i]->buffer);
    }
    glFinish();
  }
  state.SetBytesProcessed(state.iterations() * (1024 * 512 + 2 * 512 * 256));
  glDeleteTextures(3, textures);
}
BENCHMARK(Peer_DecodeAndTexSubImage)->Unit(benchmark::kMicrosecond);

// ---- by turns: each side keeps its state between its turns ----

constexpr int kTurnFrames = 30;

double wallSeconds(auto&& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void printSideBySide() {
  if (!context().ok) return;
  const int sizes[3][2] = {{1024, 512}, {512, 256}, {512, 256}};
  auto makeTextures = [&](GLuint* names, const std::vector<uint8_t>* initial, GLenum format = GL_LUMINANCE) {
    glGenTextures(3, names);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < 3; ++i) {
      glActiveTexture(GL_TEXTURE0 + i);
      glBindTexture(GL_TEXTURE_2D, names[i]);
      glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), sizes[i][0], sizes[i][1], 0, format, GL_UNSIGNED_BYTE,
                   initial[i].data());
    }
  };
  auto upload = [&](const GLuint* names, const void* const* planes, GLenum format = GL_LUMINANCE) {
    for (int i = 0; i < 3; ++i) {
      glActiveTexture(GL_TEXTURE0 + i);
      glBindTexture(GL_TEXTURE_2D, names[i]);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sizes[i][0], sizes[i][1], format, GL_UNSIGNED_BYTE, planes[i]);
    }
    glFinish();
  };

  // Ours: the codec as Ours_DecodeAndUpload runs it.
  gNow = 0;
  mk::setClock(benchClock, nullptr);
  kwOglBinkMovieCodec codec;
  codec.setWindow(context().window);
  kwMovieInfo movie;
  movie._data = movieBytes().data();
  movie._dataSize = movieBytes().size();
  movie._loop = true;
  if (!codec.openMovie(&movie, kBlocking) || !codec.createScene(&movie, 640, 480, false) || !codec.startMovie(&movie)) {
    std::printf("\nby turns: the movie did not open\n");
    mk::setClock(nullptr, nullptr);
    return;
  }
  int64_t frame = 0;
  auto oursTurn = [&] {
    return wallSeconds([&] {
      for (int n = 0; n < kTurnFrames; ++n) {
        gNow = (static_cast<double>(frame++) + 0.5) / 30;
        codec.updateMovie(&movie);
        Attrs::kwTextureAttr2List* textures = movie._runtimeTextures;
        for (int i = 0; i < textures->getCount(); ++i) textures->getAt(i)->getTextureHandle(context().device);
        glFinish();
      }
    }) / kTurnFrames;
  };

  // The decoding peer.
  KitDecoder decoder;
  decoder.open();
  GLuint peerTextures[3];
  makeTextures(peerTextures, decoder.blocks.data());
  auto peerTurn = [&] {
    return wallSeconds([&] {
      for (int n = 0; n < kTurnFrames; ++n) {
        const mk::FrameBuffer& f = decoder.decode();
        const void* planes[3] = {f.y.buffer, f.cr.buffer, f.cb.buffer};
        upload(peerTextures, planes);
      }
    }) / kTurnFrames;
  };

  // The decoding peer again, into alpha textures, the format of ours (the
  // driver may store luminance and alpha bytes differently).
  KitDecoder alphaDecoder;
  alphaDecoder.open();
  GLuint alphaTextures[3];
  makeTextures(alphaTextures, alphaDecoder.blocks.data(), GL_ALPHA);
  auto alphaPeerTurn = [&] {
    return wallSeconds([&] {
      for (int n = 0; n < kTurnFrames; ++n) {
        const mk::FrameBuffer& f = alphaDecoder.decode();
        const void* planes[3] = {f.y.buffer, f.cr.buffer, f.cb.buffer};
        upload(alphaTextures, planes, GL_ALPHA);
      }
    }) / kTurnFrames;
  };

  // The bare upload and the floor (copy, then the same upload).
  std::vector<uint8_t> bare[2][3];
  for (int i = 0; i < 3; ++i) {
    for (int f = 0; f < 2; ++f) bare[f][i].assign(size_t(sizes[i][0]) * sizes[i][1], static_cast<uint8_t>(40 * i + 16 + f));
  }
  GLuint bareTextures[3];
  makeTextures(bareTextures, bare[0]);
  int bareFrame = 0;
  auto bareTurn = [&] {
    return wallSeconds([&] {
      for (int n = 0; n < kTurnFrames; ++n) {
        const std::vector<uint8_t>* set = bare[bareFrame++ & 1];
        const void* planes[3] = {set[0].data(), set[1].data(), set[2].data()};
        upload(bareTextures, planes);
      }
    }) / kTurnFrames;
  };
  const std::vector<uint8_t>& bytes = movieBytes();
  const uint32_t pictureWidth[3] = {640, 320, 320}, pictureHeight[3] = {480, 240, 240};
  const size_t frameBytes = 640 * 480 + 2 * 320 * 240;
  const size_t first = mk::kHeaderBytes + 2 * 4;
  std::vector<uint8_t> floorBuffers[2][3];
  for (auto& set : floorBuffers) {
    for (int i = 0; i < 3; ++i) set[i].assign(size_t(sizes[i][0]) * sizes[i][1], 0);
  }
  GLuint floorTextures[3];
  makeTextures(floorTextures, floorBuffers[0]);
  int floorFrame = 0;
  const bool plainFrames = bytes.size() >= first + 2 * frameBytes;
  auto floorTurn = [&] {
    return wallSeconds([&] {
      for (int n = 0; n < kTurnFrames && plainFrames; ++n) {
        const int f = floorFrame++ & 1;
        const uint8_t* in = bytes.data() + first + f * frameBytes;
        for (int i = 0; i < 3; ++i) {
          uint8_t* out = floorBuffers[f][i].data();
          for (uint32_t row = 0; row < pictureHeight[i]; ++row)
            std::memcpy(out + size_t{row} * sizes[i][0], in + size_t{row} * pictureWidth[i], pictureWidth[i]);
          in += size_t{pictureWidth[i]} * pictureHeight[i];
        }
        const void* planes[3] = {floorBuffers[f][0].data(), floorBuffers[f][1].data(), floorBuffers[f][2].data()};
        upload(floorTextures, planes);
      }
    }) / kTurnFrames;
  };

  double ours = 0, peer = 0, floor = 0, bareUpload = 0;
  KwBench::bestOfTimedTurns(oursTurn, peerTurn, ours, peer);
  KwBench::bestOfTimedTurns(floorTurn, bareTurn, floor, bareUpload);
  double oursAgain = 0, alphaPeer = 0;
  KwBench::bestOfTimedTurns(oursTurn, alphaPeerTurn, oursAgain, alphaPeer);
  KwBench::printTurns("\nA 640 x 480 frame by turns (%d frames a turn, wall clock): ours %.1f us, the kit's decode with the "
              "naive upload %.1f us, ratio %.2f (goal: at most 1.0)\n",
              kTurnFrames, ours * 1e6, peer * 1e6, peer > 0 ? ours / peer : 0.0);
  std::printf("floor (copy and upload) %.1f us, bare upload %.1f us, floor/bare %.2f; ours/bare %.2f (the old goal "
              "of 1.2)\n",
              floor * 1e6, bareUpload * 1e6, bareUpload > 0 ? floor / bareUpload : 0.0,
              bareUpload > 0 ? ours / bareUpload : 0.0);
  std::printf("the same in alpha textures, ours' format: ours %.1f us, the kit's decode with the naive upload %.1f us, "
              "ratio %.2f (goal: at most 1.0)\n",
              oursAgain * 1e6, alphaPeer * 1e6, alphaPeer > 0 ? oursAgain / alphaPeer : 0.0);
  glDeleteTextures(3, peerTextures);
  glDeleteTextures(3, alphaTextures);
  glDeleteTextures(3, bareTextures);
  glDeleteTextures(3, floorTextures);
  context().device->makeCurrent();
  codec.closeMovie(&movie);
  mk::setClock(nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  printSideBySide();
  benchmark::Shutdown();
  return 0;
}
