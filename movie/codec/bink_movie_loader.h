#pragma once

#include "core/io/objects/object_loader.h"

// The object loader of movie files (".bik"): a movie file becomes a movie
// record, named "movie" in the directory, that a movie player can play with
// the codec "kwBinkMovieCodec". The file itself is only checked to exist:
// the codec opens and reads it when the movie plays.

namespace Movie {

class kwBinkMovieLoader : public Core::kwObjectLoader {
  KW_CLASS(kwBinkMovieLoader, Core::kwObjectLoader, KW_NO_FIELDS)
  kwBinkMovieLoader() = default;

  // 0 on success; 1 when the file cannot be found or the record not made.
  // The record comes from the parameters' target pool, else the pool bound
  // to "Video".
  int read(Core::kwObjectDirectory* directory, const char* path, Core::kwBlockingType blocking,
           const Core::kwObjectLoadParameters* parameters) override;
  const char* getExtension() const override { return "bik"; }
  const char* getName() const override { return "Bink"; }
  const char* getPlatformName() const override { return "Movie"; }
};

}  // namespace Movie
