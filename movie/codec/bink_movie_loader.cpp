/*
 * Turns a movie path into a record that a player can open later: the path is checked, a record is
 * made in a pool and filled in, and the directory receives it.
 */
#include "movie/codec/bink_movie_loader.h"

#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"
#include "movie/player/movie_player.h"

namespace Movie {

int kwBinkMovieLoader::read(Core::kwObjectDirectory* directory, const char* path, Core::kwBlockingType,
                            const Core::kwObjectLoadParameters* parameters) {
  if (directory == nullptr || path == nullptr) return 1;
  if (!Core::kwFileExists(path)) {
    Core::kwReportError("Movie: the movie file \"%s\" cannot be opened.", path);
    return 1;
  }
  Core::kwMemoryPool* pool = parameters != nullptr && parameters->_targetMemoryPool != nullptr
                                 ? parameters->_targetMemoryPool
                                 : Core::kwGetMemoryPool(Core::kwPoolIdVideo);
  auto* movie = static_cast<kwMovieInfo*>(kwMovieInfo::getClassMetaSafe()->createInstance(pool));
  if (movie == nullptr) return 1;
  movie->_name.assign("movie");
  // The player looks this name up as given and then with "Movie::" in front.
  movie->_codecType.assign("kwBinkMovieCodec");
  movie->_path.assign(path);
  const int added = directory->addObject(movie, "", "movie");
  // Drops the reference held here whether or not the directory took the record, so a failed add
  // does not keep it alive.
  movie->release();
  return added == 0 ? 0 : 1;
}

}  // namespace Movie
