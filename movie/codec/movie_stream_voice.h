#pragma once

#include <cstdint>
#include <vector>

#include "platform/audiokit/audio_kit.h"
#include "platform/moviekit/movie_kit.h"

namespace Movie {

// A movie's sound in the mix: each of its tracks plays as a caller-fed
// stream of the audio kit, made when the track's first samples come and
// handed every decoded frame's samples. Main thread (where frames decode).
class kwMovieStreamVoice final : public mk::SoundSink {
 public:
  explicit kwMovieStreamVoice(ak::System* system) : _system(system) {}
  ~kwMovieStreamVoice() override;  // stops and releases the streams
  kwMovieStreamVoice(const kwMovieStreamVoice&) = delete;
  kwMovieStreamVoice& operator=(const kwMovieStreamVoice&) = delete;

  void sound(uint32_t trackId, const int16_t* samples, uint32_t frames, uint32_t channels,
             uint32_t sampleRate) override;
  // Pauses or resumes every track's channel.
  void setPaused(bool paused);
  // The streams end once what they hold has played.
  void end();

  struct Track {
    uint32_t id = 0;
    ak::Sound* sound = nullptr;
    ak::ChannelId channel = 0;
    uint32_t channels = 0;
    uint32_t rate = 0;
  };
  const std::vector<Track>& tracks() const { return _tracks; }

 private:
  ak::System* _system;
  std::vector<Track> _tracks;
  bool _paused = false;
};

}  // namespace Movie
