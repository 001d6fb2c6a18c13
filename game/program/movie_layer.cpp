#include "game/program/movie_layer.h"

#include "audio/context/audio_context.h"
#include "components/media/media_components.h"
#include "framework/app/framework.h"
#include "movie/codec/bink_movie_codec.h"
#include "movie/player/movie_registration.h"

namespace GameProgram {

void installMovieLayer() {
  Framework::setModuleRegistration(Framework::kModuleMovie, &Movie::kwRegisterMovieModule);
  registerMediaComponentClasses();
  // Movies play their sound through the audio context's kit, once it is up.
  Movie::kwOglBinkMovieCodec::setAudioSystemSource(&Audio::kwAudioContext::currentKitSystem);
}

}  // namespace GameProgram
