/*
 * Feeds decoded movie samples to one audio stream per track id. The first samples of an id create
 * and start its stream, and later ones go to the same stream; pausing and ending act on the tracks
 * made so far. Sounds that play are held until the destructor releases them.
 */
#include "movie/codec/movie_stream_voice.h"

#include "core/runtime/text/report.h"

namespace Movie {

kwMovieStreamVoice::~kwMovieStreamVoice() {
  for (Track& t : _tracks) {
    if (t.sound != nullptr) _system->soundRelease(t.sound);
  }
}

void kwMovieStreamVoice::sound(uint32_t trackId, const int16_t* samples, uint32_t frames, uint32_t channels,
                               uint32_t sampleRate) {
  if (_system == nullptr || samples == nullptr || frames == 0) return;
  Track* track = nullptr;
  for (Track& t : _tracks) {
    if (t.id == trackId) track = &t;
  }
  if (track == nullptr) {
    // The entry is stored before the stream is made and stays with a null sound if that fails, so
    // the warning comes once and later samples of this id are ignored.
    _tracks.push_back(Track{trackId, nullptr, 0, channels, sampleRate});
    track = &_tracks.back();
    ak::CreateSoundInfo info;
    info.cbsize = sizeof info;
    info.numchannels = static_cast<int>(channels);
    info.defaultfrequency = static_cast<int>(sampleRate);
    info.decodebuffersize = sampleRate;  // a second held
    const ak::Result made = _system->createSound("movie sound", ak::kModeCallerFed | ak::kMode2D, &info, &track->sound);
    if (made != ak::kOk || _system->playSound(ak::kChannelFree, track->sound, _paused, &track->channel) != ak::kOk) {
      Core::kwReportWarning("The movie sound track %u (%u channels at %u Hz) cannot play.", trackId, channels,
                            sampleRate);
      if (track->sound != nullptr) _system->soundRelease(track->sound);
      track->sound = nullptr;
    }
  }
  // A track whose layout changes keeps the one it started with.
  if (track->sound == nullptr || track->channels != channels || track->rate != sampleRate) return;
  unsigned taken = 0;
  _system->soundFeed(track->sound, samples, frames, &taken);
}

void kwMovieStreamVoice::setPaused(bool paused) {
  // Kept as well as applied, so a track that first appears during a pause starts paused.
  _paused = paused;
  for (Track& t : _tracks) {
    if (t.sound != nullptr) _system->channelSetPaused(t.channel, paused);
  }
}

void kwMovieStreamVoice::end() {
  for (Track& t : _tracks) {
    if (t.sound != nullptr) _system->soundFeedEnd(t.sound);
  }
}

}  // namespace Movie
