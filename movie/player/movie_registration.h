#pragma once

#include "movie/player/movie_player.h"  // the movie enums' metadata

namespace Movie {

// The movie module's start-up registration: its classes and enums, then
// the codec classes the program plays with.
void kwRegisterMovieModule();

}  // namespace Movie
