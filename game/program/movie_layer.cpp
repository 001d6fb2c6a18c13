#include "game/program/movie_layer.h"

#include "components/media/media_components.h"
#include "framework/app/framework.h"
#include "movie/player/movie_registration.h"

namespace GameProgram {

void installMovieLayer() {
  Framework::setModuleRegistration(Framework::kModuleMovie, &Movie::kwRegisterMovieModule);
  registerMediaComponentClasses();
}

}  // namespace GameProgram
