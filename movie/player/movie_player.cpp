#include "movie/player/movie_player.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"

namespace Movie {

namespace {

std::mutex& classMutex() {
  static std::mutex m;
  return m;
}
std::vector<kwMovieCodecClass*>& classes() {
  static std::vector<kwMovieCodecClass*> list;
  return list;
}

kwMovieCodecClass* findClass(const std::string& name) {
  std::lock_guard<std::mutex> lock(classMutex());
  for (kwMovieCodecClass* c : classes())
    if (name == c->name) return c;
  return nullptr;
}

float openWaitSeconds() {
  float seconds = 10.0f;
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent(); registry != nullptr)
    registry->getFloat("Movie/@openWaitSeconds", seconds, 0);
  return seconds;
}

}  // namespace

void kwRegisterMovieCodecClass(kwMovieCodecClass* codecClass) {
  std::lock_guard<std::mutex> lock(classMutex());
  if (std::find(classes().begin(), classes().end(), codecClass) == classes().end()) classes().push_back(codecClass);
}

void kwUnregisterMovieCodecClass(kwMovieCodecClass* codecClass) {
  std::lock_guard<std::mutex> lock(classMutex());
  std::erase(classes(), codecClass);
}

void kwMovieInfo::setState(KW_MOVIE_STATE state) {
  if (state == KW_MOVIE_ERROR || state == KW_MOVIE_LOADED) {
    _state.store(state, std::memory_order_release);
    return;
  }
  if (getState() == KW_MOVIE_LOADING) {
    const auto limit = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(std::max(0.0f, openWaitSeconds())));
    while (getState() == KW_MOVIE_LOADING) {
      if (std::chrono::steady_clock::now() >= limit) {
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

kwMoviePlayer::~kwMoviePlayer() {
  removeAllMovies();
  for (kwMovieCodecClass* c : _codecTypeList) {
    if (--c->_id <= 0) {
      c->_id = 0;
      if (c->releaseStaticResources != nullptr) c->releaseStaticResources();
    }
  }
  _codecTypeList.clear();
}

kwMovieCodecClass* kwMoviePlayer::getCodecType(const std::string& name) {
  kwMovieCodecClass* c = findClass(name);
  if (c != nullptr) {
    if (std::find(_codecTypeList.begin(), _codecTypeList.end(), c) != _codecTypeList.end()) return c;
    if (c->_id > 0) {
      ++c->_id;
      _codecTypeList.push_back(c);
      return c;
    }
    if (c->initializeStaticResources == nullptr || c->initializeStaticResources()) {
      c->_id = 1;
      _codecTypeList.push_back(c);
      return c;
    }
  }
  Core::kwReportError("Could not create a codec of type \"%s\".", name.c_str());
  return nullptr;
}

bool kwMoviePlayer::addMovie(kwMovieInfo* movie) {
  if (movie == nullptr || movie->_codecType.isEmpty()) return false;
  if (std::find(_movieList.begin(), _movieList.end(), movie) != _movieList.end()) return false;
  kwMovieCodec* codec = nullptr;
  for (auto& shared : _codecList)
    if (std::strcmp(movie->_codecType.c_str(), shared->getClassName()) == 0) codec = shared.get();
  if (codec == nullptr) {
    kwMovieCodecClass* c = getCodecType(movie->_codecType.c_str());
    if (c == nullptr || c->create == nullptr) return false;
    std::unique_ptr<kwMovieCodec> made(c->create());
    if (made == nullptr) return false;
    codec = made.get();
    if (codec->isReentrant()) {
      _codecList.push_back(std::move(made));
    } else {
      _ownCodecs.emplace_back(movie, std::move(made));
    }
  }
  movie->_codec = codec;
  codec->setWindow(_window);
  movie->setState(KW_MOVIE_LOAD);
  _movieList.push_back(movie);
  return true;
}

bool kwMoviePlayer::removeMovie(kwMovieInfo* movie) {
  auto at = std::find(_movieList.begin(), _movieList.end(), movie);
  if (movie == nullptr || at == _movieList.end()) return false;
  if (kwMovieCodec* codec = movie->_codec; codec != nullptr) {
    codec->pauseMovie(movie, KW_MOVIE_ENDED);
    codec->closeMovie(movie);
  }
  movie->_codec = nullptr;
  _movieList.erase(at);
  std::erase_if(_ownCodecs, [movie](const auto& own) { return own.first == movie; });
  return true;
}

bool kwMoviePlayer::removeAllMovies() {
  while (!_movieList.empty())
    if (!removeMovie(_movieList.front())) return false;
  return true;
}

void kwMoviePlayer::startMovie(kwMovieInfo* movie) {
  kwMovieCodec* codec = movie->_codec;
  const bool needScene = !codec->isSceneValid(movie) && movie->_type != KW_MOVIE_TYPE_AUDIO;
  if (needScene) {
    const int width = _window != nullptr ? _window->width : 0;
    const int height = _window != nullptr ? _window->height : 0;
    if (!codec->createScene(movie, width, height, _vflip)) {
      Core::kwReportError("Failed to create the scene for movie \"%s\".", movie->_name.c_str());
      return;
    }
  }
  if (!codec->startMovie(movie)) Core::kwReportError("Failed to start movie \"%s\".", movie->_name.c_str());
}

void kwMoviePlayer::update() {
  for (size_t i = _movieList.size(); i-- > 0;) {
    kwMovieInfo* movie = _movieList[i];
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
    const KW_MOVIE_STATE state = movie->getState();
    if (state == KW_MOVIE_LOADING) continue;
    if (movie->_width < 0 || state == KW_MOVIE_ENDED) {
      removeMovie(movie);
    } else if (!movie->_runtimeTextures.empty() || movie->_type == KW_MOVIE_TYPE_AUDIO) {
      // An audio-only movie has no pictures but is driven all the same: its
      // sound decodes frame by frame, and it ends.
      codec->updateMovie(movie);
    }
  }
}

}  // namespace Movie
