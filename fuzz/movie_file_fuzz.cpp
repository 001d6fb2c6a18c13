// libFuzzer target: movie files through the movie codec and its kit. Input:
// one byte of switches (bit 0 loop, bit 1 video only, bit 2 audio only,
// bit 3 5.1 sound, bit 4 vertical flip), then the movie's bytes, opened from
// memory. A movie that opens gets its scene, plays every frame on a clock
// that advances a frame at a time (its sound decoded too), answers the
// status queries, seeks and closes: damaged, truncated or foreign data must
// fail the open or end the movie, never read past a plane.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "movie/codec/bink_movie_codec.h"

namespace {

double gNow = 0;
double fakeClock(void*) { return gNow; }

struct Sink : mk::SoundSink {
  uint64_t sum = 0;
  void sound(uint32_t, const int16_t* s, uint32_t frames, uint32_t channels, uint32_t) override {
    for (size_t i = 0; i < size_t{frames} * channels; ++i) sum += static_cast<uint16_t>(s[i]);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A movie's scene is made of engine objects: the Core runs for the run.
  static const bool ready = [] {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  const uint8_t switches = data[0];
  // A copy of its own size, so that a read past the movie's bytes is caught.
  std::vector<uint8_t> bytes(data + 1, data + size);
  mk::setClock(fakeClock, nullptr);
  Sink sink;
  Movie::kwOglBinkMovieCodec::setSoundSink(&sink);
  Movie::kwOglBinkMovieCodec codec;
  Movie::kwMovieInfo movie;
  movie._data = bytes.data();
  movie._dataSize = bytes.size();
  movie._loop = (switches & 1) != 0;
  movie._type = (switches & 2) != 0 ? Movie::KW_MOVIE_TYPE_VIDEO
                : (switches & 4) != 0 ? Movie::KW_MOVIE_TYPE_AUDIO
                                      : Movie::KW_MOVIE_TYPE_DEFAULT;
  movie._audioType = (switches & 8) != 0 ? Movie::KW_MOVIE_AUDIO_TYPE_5POINT1 : Movie::KW_MOVIE_AUDIO_TYPE_DEFAULT;
  movie._audioVolume = 50;
  if (codec.openMovie(&movie, Movie::kBlocking)) {
    auto* open = static_cast<Movie::kwBinkMovieData*>(movie._userdata);
    const mk::MovieRecord& r = mk::record(open->_bink);
    // Keep the work per input small: big movies open but are not played.
    if (uint64_t{r.width} * r.height * r.frames <= (1u << 22)) {
      if (movie._type != Movie::KW_MOVIE_TYPE_AUDIO && codec.createScene(&movie, 64, 48, (switches & 16) != 0) &&
          !codec.isSceneValid(&movie))
        __builtin_trap();  // a scene just made fits its movie
      codec.startMovie(&movie);
      const double period = static_cast<double>(r.frameRateDiv) / r.frameRate;
      for (uint32_t f = 0; f < r.frames + 2 && movie.getState() == Movie::KW_MOVIE_PLAY; ++f) {
        codec.updateMovie(&movie);
        (void)codec.getBufferFill(&movie);
        (void)codec.getCurrentTime(&movie);
        gNow += period;
      }
      codec.seek(&movie, codec.getDuration(&movie) / 2);
      codec.setBackgroundReading(&movie, false);
      (void)codec.getCurrentFrame(&movie);
    }
    codec.closeMovie(&movie);
  }
  Movie::kwOglBinkMovieCodec::setSoundSink(nullptr);
  return 0;
}
