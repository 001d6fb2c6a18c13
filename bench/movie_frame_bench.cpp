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
// Goal: ours/peer within 1.2.

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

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

}  // namespace

BENCHMARK_MAIN();
