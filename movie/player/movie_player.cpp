/*
 * Keeps a list of movies and moves each through its states, leaving decoding and drawing to a
 * codec chosen by class name. addMovie finds or makes the codec and marks the movie LOAD; update
 * opens it, starts it once LOADED, drives it afterwards and removes it at its end. An open may
 * finish on another thread, so the atomic state in the record is the handover between that thread
 * and the player. Codec classes share static resources across players, counted in the class's meta
 * object.
 */
#include "movie/player/movie_player.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "gfx/display/window.h"
#include "render/attrs/texture_attrs.h"
#include "render/scene/scene_nodes.h"

namespace Movie {

namespace {

// The meta function of that name's native entry, or null.
uintptr_t metaFunction(const Core::kwMetaObject* meta, const char* name) {
  const Core::kwMetaFunction* function = meta->getMetaFunction(name);
  return function != nullptr ? function->_functionPointer.words[0] : 0;
}

float openWaitSeconds() {
  float seconds = 10.0f;
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent(); registry != nullptr)
    registry->getFloat("Movie/@openWaitSeconds", seconds, 0);
  return seconds;
}

}  // namespace

void kwAddMovieCodecFunctions(Core::kwMetaObject* meta, kwMovieCodecInitializeFunction initialize,
                              kwMovieCodecReleaseFunction release) {
  // metaFunction reads only the first of a record's four words, the entry address; the other three
  // are zero.
  const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(initialize)}, {reinterpret_cast<uintptr_t>(release)}};
  static const char* const names[] = {"initializeStaticResources", "releaseStaticResources", nullptr};
  meta->addMetaFunctions(records, names);
}

namespace {

void forgetFrames(Attrs::kwTextureAttr2List* textures) {
  if (textures == nullptr) return;
  for (int i = 0; i < textures->getCount(); ++i)
    if (Attrs::kwTextureAttr2* texture = textures->getAt(i)) texture->_videoBuffer = nullptr;
}

}  // namespace

kwMovieInfo::~kwMovieInfo() {
  forgetFrames(_runtimeTextures);
  Core::kwObjectReleaseAndClear(_runtimeTextures);
  Core::kwObjectReleaseAndClear(_sceneInfo);
  Core::kwObjectReleaseAndClear(_userdata);
}

void kwMovieInfo::userRelease() {
  forgetFrames(_runtimeTextures);
  Core::kwInfo::userRelease();
}

void kwMovieInfo::setState(KW_MOVIE_STATE state) {
  // These two end a LOADING state, so they must not wait for it: an opening thread would otherwise
  // wait for itself.
  if (state == KW_MOVIE_ERROR || state == KW_MOVIE_LOADED) {
    _state.store(state, std::memory_order_release);
    return;
  }
  if (getState() == KW_MOVIE_LOADING) {
    // A negative setting counts as 0, which gives up at the first check.
    const auto limit = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(std::max(0.0f, openWaitSeconds())));
    while (getState() == KW_MOVIE_LOADING) {
      if (std::chrono::steady_clock::now() >= limit) {
        // The swap succeeds only if the movie is still LOADING, so a result stored since the last
        // check is not turned into ERROR and the requested state follows below. After a timeout
        // the requested state is not stored.
        KW_MOVIE_STATE expected = KW_MOVIE_LOADING;
        if (_state.compare_exchange_strong(expected, KW_MOVIE_ERROR)) {
          Core::kwReportError("Movie \"%s\" did not finish opening in time; it is dropped.", _name.c_str());
          return;
        }
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  _state.store(state, std::memory_order_release);
}

kwMoviePlayer::kwMoviePlayer() {
  _movieList = kwMovieInfoList::instantiateFromPool(nullptr);
  _codecList = kwMovieCodecList::instantiateFromPool(nullptr);
  _codecTypeList = Core::kwMetaObjectList::instantiateFromPool(nullptr);
}

// A player made through the object model releases here (its lists go with
// its fields afterwards); one of the caller's own in its destructor.
void kwMoviePlayer::userRelease() { releaseAll(); }

kwMoviePlayer::~kwMoviePlayer() {
  releaseAll();
  Core::kwObjectReleaseAndClear(_movieList);
  Core::kwObjectReleaseAndClear(_codecList);
  Core::kwObjectReleaseAndClear(_codecTypeList);
  Core::kwObjectReleaseAndClear(_window);
}

void kwMoviePlayer::setWindow(Display::kwWindow* window) {
  Core::kwObjectReplaceRef(_window, window);
  _window = window;
}

void kwMoviePlayer::releaseAll() {
  // Order matters: closing the movies needs their codecs, and the codecs may use the static
  // resources, so those go last.
  removeAllMovies();
  if (_codecList != nullptr) _codecList->removeAll();
  if (_codecTypeList == nullptr) return;
  for (int i = 0; i < _codecTypeList->getCount(); ++i) {
    Core::kwMetaObject* meta = _codecTypeList->getAt(i);
    // With two players holding the class, the first to let go takes the count from 2 to 1 and the
    // second, reaching 0, releases the resources.
    if (--meta->_id <= 0) {
      meta->_id = 0;
      if (auto release = reinterpret_cast<kwMovieCodecReleaseFunction>(metaFunction(meta, "releaseStaticResources")))
        release(getMemoryPool());
    }
  }
  // Both userRelease and the destructor come here; the emptied list keeps a second call from
  // lowering the counts again.
  _codecTypeList->removeAll();
}

namespace {

// The codec class of a name: as given, else in the movie namespace (records
// name codecs by their class's own name).
Core::kwMetaObject* findCodecClass(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  // "kwBinkMovieCodec" is tried as it is, then as "Movie::kwBinkMovieCodec". The second lookup
  // runs only if the first finds nothing, not if it finds a class that is no codec.
  Core::kwMetaObject* meta = Core::kwFindMetaObject(name);
  if (meta == nullptr) meta = Core::kwFindMetaObject((std::string("Movie::") + name).c_str());
  return meta != nullptr && meta->isOfType(kwMovieCodec::getClassMetaSafe()) ? meta : nullptr;
}

}  // namespace

Core::kwMetaObject* kwMoviePlayer::getCodecType(const char* name) {
  if (Core::kwMetaObject* meta = findCodecClass(name)) {
    if (_codecTypeList == nullptr) return nullptr;
    // A player counts once per class, however many of its movies use it.
    if (_codecTypeList->find(meta) >= 0) return meta;
    // Another player has already initialized this class, so it is only counted.
    if (meta->_id > 0) {
      ++meta->_id;
      _codecTypeList->append(meta);
      return meta;
    }
    auto initialize = reinterpret_cast<kwMovieCodecInitializeFunction>(metaFunction(meta, "initializeStaticResources"));
    // A class without the function needs no setup. After a failed setup the count stays 0, so the
    // next request tries again.
    if (initialize == nullptr || initialize(getMemoryPool()) == Keel::kSuccess) {
      meta->_id = 1;
      _codecTypeList->append(meta);
      return meta;
    }
  }
  Core::kwReportError("Could not create a codec of type \"%s\".", name != nullptr ? name : "");
  return nullptr;
}

bool kwMoviePlayer::addMovie(kwMovieInfo* movie) {
  if (movie == nullptr || movie->_codecType.isEmpty()) return false;
  if (_movieList == nullptr || _codecList == nullptr || _movieList->find(movie) >= 0) return false;
  kwMovieCodec* codec = nullptr;
  const Core::kwMetaObject* wanted = findCodecClass(movie->_codecType.c_str());
  // addMovie puts only reentrant codecs in this list, so a match can serve several movies; when
  // more than one fits, the last is taken.
  for (int i = 0; i < _codecList->getCount(); ++i)
    if (wanted != nullptr && _codecList->getAt(i)->getMeta()->isOfType(wanted)) codec = _codecList->getAt(i);
  if (codec == nullptr) {
    Core::kwMetaObject* meta = getCodecType(movie->_codecType.c_str());
    if (meta == nullptr) return false;
    codec = dynamic_cast<kwMovieCodec*>(meta->createInstance(getMemoryPool()));
    if (codec == nullptr) return false;
    if (codec->isReentrant()) {
      _codecList->append(codec);
      codec->release();  // the list holds it
    } else {
      // The count from createInstance stays with this pair until removeMovie releases it.
      _ownCodecs.emplace_back(movie, codec);
    }
  }
  movie->_codec = codec;
  codec->setWindow(_window);
  // Opening is left to the next update. This call can block if the record is still LOADING.
  movie->setState(KW_MOVIE_LOAD);
  _movieList->append(movie);
  return true;
}

bool kwMoviePlayer::removeMovie(kwMovieInfo* movie) {
  const int at = movie != nullptr && _movieList != nullptr ? _movieList->find(movie) : -1;
  if (at < 0) return false;
  Core::kwObjectAddRef(movie);  // alive to the end even when the list held its last count
  if (kwMovieCodec* codec = movie->_codec; codec != nullptr) {
    // The codec is paused and closed while the movie still points to it; a codec of the movie's
    // own is released only after that.
    codec->pauseMovie(movie, KW_MOVIE_ENDED);
    codec->closeMovie(movie);
  }
  movie->_codec = nullptr;
  _movieList->remove(at);
  std::erase_if(_ownCodecs, [movie](const auto& own) {
    if (own.first != movie) return false;
    own.second->release();
    return true;
  });
  Core::kwObjectRelease(movie);
  return true;
}

bool kwMoviePlayer::removeAllMovies() {
  // Each removal shifts the list down, so the next movie is again at index 0.
  while (_movieList != nullptr && _movieList->getCount() > 0)
    if (!removeMovie(_movieList->getAt(0))) return false;
  return true;
}

void kwMoviePlayer::startMovie(kwMovieInfo* movie) {
  kwMovieCodec* codec = movie->_codec;
  const bool needScene = !codec->isSceneValid(movie) && movie->_type != KW_MOVIE_TYPE_AUDIO;
  if (needScene) {
    int width = 0, height = 0;
    if (_window != nullptr) _window->getSize(&width, &height);
    if (!codec->createScene(movie, width, height, _vflip)) {
      Core::kwReportError("Failed to create the scene for movie \"%s\".", movie->_name.c_str());
      return;
    }
  }
  if (!codec->startMovie(movie)) Core::kwReportError("Failed to start movie \"%s\".", movie->_name.c_str());
}

void kwMoviePlayer::update() {
  // Runs from the end because a removal shifts later entries down: with three movies, removing
  // index 1 moves the one at 2, which has been handled already.
  for (int i = _movieList != nullptr ? _movieList->getCount() : 0; i-- > 0;) {
    kwMovieInfo* movie = _movieList->getAt(i);
    kwMovieCodec* codec = movie->_codec;
    if (movie->getState() == KW_MOVIE_LOAD) {
      if (!codec->openMovie(movie, static_cast<kwBlockingType>(movie->_block))) {
        Core::kwReportError("Failed to play movie info \"%s\".", movie->_name.c_str());
        movie->setState(KW_MOVIE_ENDED);
        removeMovie(movie);
        continue;
      }
    }
    if (movie->getState() == KW_MOVIE_LOADED) startMovie(movie);
    // Read again, since the open and the start can change it: a blocking open may go from LOAD to
    // started in this one pass.
    const KW_MOVIE_STATE state = movie->getState();
    if (state == KW_MOVIE_LOADING) continue;
    // The width starts at -1 and is looked at only after LOADING has ended, because an opening
    // thread may still be writing it. The test covers audio-only movies too, so a codec must give
    // those a width of 0 or more to keep them.
    if (movie->_width < 0 || state == KW_MOVIE_ENDED) {
      removeMovie(movie);
    } else if ((movie->_runtimeTextures != nullptr && movie->_runtimeTextures->getCount() > 0) ||
               movie->_type == KW_MOVIE_TYPE_AUDIO) {
      // An audio-only movie has no pictures but is driven all the same: its
      // sound decodes frame by frame, and it ends.
      codec->updateMovie(movie);
    }
  }
}

}  // namespace Movie
