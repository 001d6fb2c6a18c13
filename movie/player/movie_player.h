#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/io/objects/info.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/typed_object_lists.h"
#include "core/object/meta/named_object.h"
#include "core/object/meta/object.h"
#include "core/runtime/result.h"
#include "core/object/registration/core_enums.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "core/object/registration/class_registration.h"

// The movie layer: a player owns the movies that are playing, makes one codec
// per movie from the codec class its record names and drives every movie
// once per frame through a small state machine:
//   LOAD (in the player) -> LOADING (the codec opens it, maybe on its own
//   thread) -> LOADED or ERROR -> PLAY <-> PAUSE -> ENDED -> removed.
//
// The player and the movie record are reflected classes (a movie component
// creates its player through the object model), registered with the movie
// module together with the movie enums.
//
// A codec builds each movie's scene (`_sceneInfo`): an attribute set whose
// geometry node draws the current frame through the picture textures
// (`_runtimeTextures`, video-source textures whose texels come from the
// codec's frame buffers). Whoever shows the movie hangs the scene graph on
// a render model.

namespace Core {
class kwMemoryPool;
class kwMetaEnum;
class kwMetaObject;
}
namespace Display {
class kwWindow;
}
namespace Sg {
class kwSceneInfo;
}
namespace Attrs {
class kwTextureAttr2List;
}

namespace Movie {

enum KW_MOVIE_SIZE : int { KW_MOVIE_SIZE_WINDOW = 0, KW_MOVIE_SIZE_FILE = 1, KW_MOVIE_SIZE_USER = 2 };
enum KW_MOVIE_AUDIO_TYPE : int {
  KW_MOVIE_AUDIO_TYPE_DEFAULT = 0,
  KW_MOVIE_AUDIO_TYPE_5POINT1 = 1,
  KW_MOVIE_AUDIO_TYPE_7POINT1 = 2
};
enum KW_MOVIE_STATE : int {
  KW_MOVIE_PLAY = 0,
  KW_MOVIE_PAUSE = 1,
  KW_MOVIE_ENDED = 2,
  KW_MOVIE_ERROR = 3,
  KW_MOVIE_LOAD = 4,
  KW_MOVIE_LOADING = 5,
  KW_MOVIE_LOADED = 6
};
enum KW_MOVIE_TYPE : int {
  KW_MOVIE_TYPE_DEFAULT = 0,
  KW_MOVIE_TYPE_VIDEO = 1,
  KW_MOVIE_TYPE_AUDIO = 2,
  KW_MOVIE_TYPE_BOTH = 3
};
enum kwBlockingType : int { kNonBlocking = 0, kBlocking = 1 };

class kwMovieCodec;

// The movie enums' metadata (registered once, found by name afterwards).
Core::kwMetaEnum* getKW_MOVIE_SIZEMetaEnum();
Core::kwMetaEnum* getKW_MOVIE_AUDIO_TYPEMetaEnum();
Core::kwMetaEnum* getKW_MOVIE_STATEMetaEnum();
Core::kwMetaEnum* getKW_MOVIE_TYPEMetaEnum();
// The graphics layer's texture-filter enum, found by name once it is
// registered (the movie layer does not link the graphics device).
Core::kwMetaEnum* getMovieTextureFilterMetaEnum();

#define KW_MOVIE_ENUM_FIELD(NAME) Core::kwEnumOf{&get##NAME##MetaEnum}
#define KW_FIELDS_kwMovieInfo(F)                                                                                   \
  F(_path, Core::kwStringMetaField)                                                                                \
  F(_fileOffset, Core::kwUnsignedLongMetaField)                                                                    \
  F(_type, Core::kwEnumMetaField, KW_MOVIE_ENUM_FIELD(KW_MOVIE_TYPE))                                              \
  F(_loop, Core::kwBoolMetaField)                                                                                  \
  F(_width, Core::kwIntMetaField, Core::kwDefault(-1))                                                             \
  F(_height, Core::kwIntMetaField, Core::kwDefault(-1))                                                            \
  F(_audioChannel, Core::kwIntMetaField, Core::kwDefault(-1))                                                      \
  F(_audioVolume, Core::kwIntMetaField, Core::kwDefault(-1))                                                       \
  F(_externalAudioVolume, Core::kwIntMetaField, Core::kwNotPersistent())                                           \
  F(_minificationFilter, Core::kwEnumMetaField, Core::kwEnumOf{&getMovieTextureFilterMetaEnum})                    \
  F(_magnificationFilter, Core::kwEnumMetaField, Core::kwEnumOf{&getMovieTextureFilterMetaEnum})                   \
  F(_codecType, Core::kwStringMetaField)                                                                           \
  F(_codec, Core::kwObjectRefMetaField, Core::kwRefersTo<kwMovieCodec>(), Core::kwNotCounted(),                    \
    Core::kwNotPersistent())                                                                                       \
  F(_state, Core::kwEnumMetaField, KW_MOVIE_ENUM_FIELD(KW_MOVIE_STATE), Core::kwDefault(int{KW_MOVIE_PAUSE}))       \
  F(_sceneInfo, Core::kwObjectRefMetaField, Core::kwRefersTo<Sg::kwSceneInfo>(), Core::kwNotPersistent())         \
  F(_runtimeTextures, Core::kwObjectRefMetaField, Core::kwRefersTo<Attrs::kwTextureAttr2List>(),                 \
    Core::kwNotPersistent())                                                                                       \
  F(_userdata, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObject>(), Core::kwNotPersistent())           \
  F(_displaySizeMode, Core::kwEnumMetaField, KW_MOVIE_ENUM_FIELD(KW_MOVIE_SIZE),                                   \
    Core::kwDefault(int{KW_MOVIE_SIZE_FILE}))                                                                      \
  F(_userWidth, Core::kwFloatMetaField)                                                                            \
  F(_userHeight, Core::kwFloatMetaField)                                                                           \
  F(_userXOffset, Core::kwFloatMetaField)                                                                          \
  F(_userYOffset, Core::kwFloatMetaField)                                                                          \
  F(_audioType, Core::kwEnumMetaField, KW_MOVIE_ENUM_FIELD(KW_MOVIE_AUDIO_TYPE))                                   \
  F(_depth, Core::kwFloatMetaField)                                                                                \
  F(_bufferSize, Core::kwIntMetaField, Core::kwDefault(-1))                                                        \
  F(_maxIoBytesPerSecond, Core::kwIntMetaField, Core::kwDefault(-1))                                               \
  F(_bufferMemoryPool, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwMemoryPool>(), Core::kwNotCounted(),     \
    Core::kwNotPersistent())                                                                                       \
  F(_data, Core::kwRawRefMetaField, Core::kwNotPersistent())                                                       \
  F(_block, Core::kwEnumMetaField, Core::kwEnumOf{&Core::getBlockingTypeMetaEnum}, Core::kwDefault(int{kBlocking})) \
  F(_stereo3D, Core::kwBoolMetaField)

// A movie's record: a named info object whose fields are stored in object
// files (the transient ones are not).
//
// The player holds the codec (`_codec` is not counted); the scene, its
// picture textures and the codec's per-movie data are counted and belong
// to the codec while the movie is open (its close drops them).
class kwMovieInfo : public Core::kwInfo {
  KW_CLASS(kwMovieInfo, Core::kwInfo, KW_FIELDS_kwMovieInfo)
  kwMovieInfo() = default;
  // A record of the caller's own lets go of its scene and codec data here;
  // one of the object model in its release (its fields go after it). Either
  // way the picture textures forget the frame buffers first, since a render
  // model may still hold them.
  ~kwMovieInfo() override;
  void userRelease() override;

  Core::kwStringRef _path;    // movie file path
  uint64_t _fileOffset = 0;   // byte offset of the movie inside its file
  int _type = KW_MOVIE_TYPE_DEFAULT;
  bool _loop = false;
  int _width = -1, _height = -1;  // filled in by the codec at the open
  int _audioChannel = -1;         // extra sound track to play with track 0
  int _audioVolume = -1;          // percent; -1 is full volume
  int _externalAudioVolume = 0;
  int _minificationFilter = 0, _magnificationFilter = 0;
  Core::kwStringRef _codecType;         // class name of the codec to create
  kwMovieCodec* _codec = nullptr;       // while the movie is in a player
  Sg::kwSceneInfo* _sceneInfo = nullptr;                 // scene built by the codec (counted)
  Attrs::kwTextureAttr2List* _runtimeTextures = nullptr;  // picture textures of that scene (counted)
  Core::kwObject* _userdata = nullptr;  // the codec's per-movie data (counted)
  int _displaySizeMode = KW_MOVIE_SIZE_FILE;
  float _userWidth = 0, _userHeight = 0, _userXOffset = 0, _userYOffset = 0;
  int _audioType = KW_MOVIE_AUDIO_TYPE_DEFAULT;
  float _depth = 0;
  int _bufferSize = -1;           // read-buffer size; -1 lets the codec choose
  int _maxIoBytesPerSecond = -1;  // read-rate limit; -1 is none
  // Pool of the frame buffers (the codec's pool when null). The codec holds
  // a count on it while buffers taken from it are out; a movie opened on the
  // open thread takes its buffers there, so the pool must be thread-safe.
  Core::kwMemoryPool* _bufferMemoryPool = nullptr;
  const void* _data = nullptr;    // movie held in memory instead of a file
  size_t _dataSize = 0;           // bytes at _data
  int _block = kBlocking;
  bool _stereo3D = false;

  KW_MOVIE_STATE getState() const { return _state.load(std::memory_order_acquire); }
  // ERROR and LOADED are stored at once (an open in progress ends with one
  // of them); any other state waits while the movie is LOADING. The wait is
  // bounded by the setting "Movie/@openWaitSeconds" (default 10): past it
  // the movie is reported and set to ERROR instead of waiting for ever.
  void setState(KW_MOVIE_STATE state);

 private:
  std::atomic<KW_MOVIE_STATE> _state{KW_MOVIE_PAUSE};
};

// A codec: opens a movie, decodes its frames and builds the scene that
// draws them. The base does nothing and fails. A codec class's meta object
// carries the meta functions "initializeStaticResources" (a memory pool;
// returns a kwResult) and "releaseStaticResources" (a memory pool), which
// make and give back what its codecs share; the base's do nothing and
// succeed. Its `_id` counts the players holding those resources.
class kwMovieCodec : public Core::kwNamedObject {
  KW_CLASS(kwMovieCodec, Core::kwNamedObject, KW_NO_FIELDS)
  kwMovieCodec() = default;

  virtual bool isReentrant() { return false; }
  virtual void setWindow(Display::kwWindow*) {}
  virtual bool openMovie(kwMovieInfo*, kwBlockingType) { return false; }
  virtual bool closeMovie(kwMovieInfo*) { return false; }
  virtual bool startMovie(kwMovieInfo*) { return false; }
  virtual bool pauseMovie(kwMovieInfo*, KW_MOVIE_STATE) { return false; }
  virtual int getCurrentFrame(kwMovieInfo*) { return 0; }
  virtual void updateMovie(kwMovieInfo*) {}
  virtual float getBufferFill(kwMovieInfo*) { return 0; }
  virtual void setBackgroundReading(kwMovieInfo*, bool) {}
  virtual float getCurrentTime(kwMovieInfo*) { return 0; }
  virtual void seek(kwMovieInfo*, float) {}
  virtual float getDuration(kwMovieInfo*) { return 0; }
  virtual bool createScene(kwMovieInfo*, int, int, bool) { return false; }
  virtual bool isSceneValid(kwMovieInfo*) { return false; }
};

// The signatures of a codec class's two meta functions.
using kwMovieCodecInitializeFunction = Keel::kwResult (*)(Core::kwMemoryPool* pool);
using kwMovieCodecReleaseFunction = void (*)(Core::kwMemoryPool* pool);
// Adds the two meta functions to a codec class's meta object (its
// registration's post-registration step).
void kwAddMovieCodecFunctions(Core::kwMetaObject* meta, kwMovieCodecInitializeFunction initialize,
                              kwMovieCodecReleaseFunction release);

#define KW_MOVIE_OBJECT_LIST(Name, Element)                                                   \
  class Name : public Core::kwTObjectList<Element> {                                          \
    KW_CLASS_VIA(Name, Core::kwObjectList, Core::kwTObjectList<Element>, KW_NO_FIELDS)        \
    explicit Name(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<Element>(pool) {} \
  };
KW_MOVIE_OBJECT_LIST(kwMovieInfoList, kwMovieInfo)
KW_MOVIE_OBJECT_LIST(kwMovieCodecList, kwMovieCodec)

#define KW_FIELDS_kwMoviePlayer(F)                                                                            \
  F(_window, Core::kwObjectRefMetaField, Core::kwRefersTo<Display::kwWindow>())                               \
  F(_vflip, Core::kwBoolMetaField)                                                                            \
  F(_movieList, Core::kwObjectRefMetaField, Core::kwRefersTo<kwMovieInfoList>(), Core::kwConstruct(),          \
    Core::kwReconstruct())                                                                                    \
  F(_codecList, Core::kwObjectRefMetaField, Core::kwRefersTo<kwMovieCodecList>(), Core::kwConstruct(),        \
    Core::kwReconstruct())                                                                                    \
  F(_codecTypeList, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwMetaObjectList>(), Core::kwConstruct(), \
    Core::kwReconstruct())

// The player: its three lists are made with it (and hold counts on the
// movies, the shared codecs and the codec classes). `_window` is the
// display window whose size a new scene fills and whose visual context the
// codecs draw with. Its release removes
// every movie, then gives back the static resources of every codec class
// it holds.
class kwMoviePlayer : public Core::kwNamedObject {
  KW_CLASS(kwMoviePlayer, Core::kwNamedObject, KW_FIELDS_kwMoviePlayer)
  // The plain constructor (a player of the caller's own) makes the lists
  // itself; the object system must run.
  kwMoviePlayer();
  ~kwMoviePlayer() override;
  void userRelease() override;

  // The registered codec class of that name (as given, else in the
  // movie namespace), its static resources held for this player; null with
  // a report when there is none.
  Core::kwMetaObject* getCodecType(const char* name);
  bool addMovie(kwMovieInfo* movie);
  bool removeMovie(kwMovieInfo* movie);
  bool removeAllMovies();
  void update();

  // The display window (counted); setWindow replaces it.
  void setWindow(Display::kwWindow* window);
  Display::kwWindow* _window = nullptr;
  bool _vflip = false;
  kwMovieInfoList* _movieList = nullptr;            // the movies in the player
  kwMovieCodecList* _codecList = nullptr;           // codecs several movies share
  Core::kwMetaObjectList* _codecTypeList = nullptr;  // classes whose statics this player holds

 private:
  void startMovie(kwMovieInfo* movie);
  // Removes every movie and gives back the codec classes (once).
  void releaseAll();
  // Codecs made for one movie each (non-reentrant ones; counted).
  std::vector<std::pair<kwMovieInfo*, kwMovieCodec*>> _ownCodecs;
};

}  // namespace Movie
