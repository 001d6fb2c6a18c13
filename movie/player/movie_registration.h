#pragma once

namespace Core {
class kwMetaEnum;
}

namespace Movie {

// The movie enums (registered once, found by name afterwards).
Core::kwMetaEnum* getKW_MOVIE_SIZEMetaEnum();
Core::kwMetaEnum* getKW_MOVIE_AUDIO_TYPEMetaEnum();
Core::kwMetaEnum* getKW_MOVIE_STATEMetaEnum();
Core::kwMetaEnum* getKW_MOVIE_TYPEMetaEnum();

// The movie module's start-up registration: its classes and enums, then
// the codec classes the program plays with.
void kwRegisterMovieModule();

}  // namespace Movie
