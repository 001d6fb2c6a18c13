/*
 * Gives the movie classes and enums their runtime metadata. The class macros describe each type's
 * fields, abstractness and extra class steps, and two of those steps attach an initialize and
 * release pair to a codec's meta object. The enums are written as macro lists, from which one
 * getter per enum is generated; it registers the enum on first use and finds it afterwards.
 * kwRegisterMovieModule() ties this together by calling the metadata getter of each class and enum
 * named here.
 */
#include "movie/player/movie_registration.h"

#include <cstdint>

#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_registry.h"
#include "core/io/objects/object_loader.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/result.h"
#include "movie/codec/bink_movie_codec.h"
#include "movie/codec/bink_movie_loader.h"
#include "movie/player/movie_player.h"
#include "gfx/display/window.h"
#include "render/attrs/texture_attrs.h"
#include "render/scene/scene_nodes.h"

KW_REGISTER_CLASS_NAMED(Movie::kwMovieInfo, "Movie::kwMovieInfo", KW_FIELDS_kwMovieInfo)
KW_REGISTER_CLASS_NAMED(Movie::kwMoviePlayer, "Movie::kwMoviePlayer", KW_FIELDS_kwMoviePlayer)
KW_REGISTER_CLASS_NAMED(Movie::kwMovieInfoList, "Movie::kwMovieInfoList", KW_NO_FIELDS,
                        Core::kwHolds<Movie::kwMovieInfo>{})
KW_REGISTER_CLASS_NAMED(Movie::kwMovieCodecList, "Movie::kwMovieCodecList", KW_NO_FIELDS,
                        Core::kwHolds<Movie::kwMovieCodec>{})
namespace {

// The base codec has no static resources, so its pair does nothing and reports success. Code that
// runs the pair through the meta object needs no special case for it.
Keel::kwResult baseInitialize(Core::kwMemoryPool*) { return Keel::kSuccess; }
void baseRelease(Core::kwMemoryPool*) {}
void addBaseCodecFunctions(Core::kwMetaObject* meta) { Movie::kwAddMovieCodecFunctions(meta, &baseInitialize, &baseRelease); }

// Turns the codec's bool into a kwResult. The pool argument is unused but belongs to the signature
// kwAddMovieCodecFunctions() is given for both pairs.
Keel::kwResult binkInitialize(Core::kwMemoryPool*) {
  return Movie::kwOglBinkMovieCodec::initializeStaticResources() ? Keel::kSuccess : Keel::kFailure;
}
void binkRelease(Core::kwMemoryPool*) { Movie::kwOglBinkMovieCodec::releaseStaticResources(); }
// The pair is attached to kwBinkMovieCodec's metadata, while the work is done by
// kwOglBinkMovieCodec, the class named in kwInstantiateAs for it.
void addBinkCodecFunctions(Core::kwMetaObject* meta) { Movie::kwAddMovieCodecFunctions(meta, &binkInitialize, &binkRelease); }

}  // namespace

KW_REGISTER_CLASS_NAMED(Movie::kwMovieCodec, "Movie::kwMovieCodec", KW_NO_FIELDS, Core::kwAbstract{},
                        Core::kwClassStep{&addBaseCodecFunctions})
KW_REGISTER_CLASS_NAMED(Movie::kwBinkMovieCodec, "Movie::kwBinkMovieCodec", KW_NO_FIELDS,
                        Core::kwInstantiateAs<Movie::kwOglBinkMovieCodec>{}, Core::kwClassStep{&addBinkCodecFunctions})
KW_REGISTER_CLASS_NAMED(Movie::kwFrameBufferBinkMovieCodec, "Movie::kwFrameBufferBinkMovieCodec", KW_NO_FIELDS,
                        Core::kwAbstract{})
KW_REGISTER_CLASS_NAMED(Movie::kwShaderBinkMovieCodec, "Movie::kwShaderBinkMovieCodec", KW_NO_FIELDS, Core::kwAbstract{})
KW_REGISTER_CLASS_NAMED(Movie::kwOglBinkMovieCodec, "Movie::kwOglBinkMovieCodec", KW_NO_FIELDS)
KW_REGISTER_CLASS_NAMED(Movie::kwBinkMovieData, "Movie::kwBinkMovieData", KW_FIELDS_kwBinkMovieData)
KW_REGISTER_CLASS_NAMED(Movie::kwBinkMovieLoader, "Movie::kwBinkMovieLoader", KW_NO_FIELDS,
                        Core::kwMetaMeta<Core::kwObjectLoaderMetaObject>{})

namespace Movie {
namespace {

// Each list applies E to its enumerators, so one list yields both the name array and the value
// array. An enumerator added here lands at the same index in both.
#define KW_ENUM_KW_MOVIE_SIZE(E) E(KW_MOVIE_SIZE_WINDOW) E(KW_MOVIE_SIZE_FILE) E(KW_MOVIE_SIZE_USER)
#define KW_ENUM_KW_MOVIE_AUDIO_TYPE(E) \
  E(KW_MOVIE_AUDIO_TYPE_DEFAULT) E(KW_MOVIE_AUDIO_TYPE_5POINT1) E(KW_MOVIE_AUDIO_TYPE_7POINT1)
#define KW_ENUM_KW_MOVIE_STATE(E)                                                                        \
  E(KW_MOVIE_PLAY) E(KW_MOVIE_PAUSE) E(KW_MOVIE_ENDED) E(KW_MOVIE_ERROR) E(KW_MOVIE_LOAD) E(KW_MOVIE_LOADING) \
      E(KW_MOVIE_LOADED)
#define KW_ENUM_KW_MOVIE_TYPE(E) \
  E(KW_MOVIE_TYPE_DEFAULT) E(KW_MOVIE_TYPE_VIDEO) E(KW_MOVIE_TYPE_AUDIO) E(KW_MOVIE_TYPE_BOTH)

// The names here are pasted into other identifiers: KW_MOVIE_SIZE needs a list called
// KW_ENUM_KW_MOVIE_SIZE. A new enum needs that list and an entry here, and then gets its getter
// and its start-up call.
#define KW_MOVIE_ENUMS(X) X(KW_MOVIE_SIZE) X(KW_MOVIE_AUDIO_TYPE) X(KW_MOVIE_STATE) X(KW_MOVIE_TYPE)

#define KW_MOVIE_ENUM_NAME(name) #name,
#define KW_MOVIE_ENUM_VALUE(name) static_cast<int32_t>(name),

}  // namespace

// For KW_MOVIE_SIZE this defines getKW_MOVIE_SIZEMetaEnum(), with three names, three values and a
// count of 12 / 4 = 3. The lookup comes first so that a later call returns the registered enum
// instead of registering it again. The arrays are static, so pointers to them stay valid after the
// getter returns.
#define KW_MOVIE_DEFINE_ENUM(NAME)                                                                              \
  Core::kwMetaEnum* get##NAME##MetaEnum() {                                                                     \
    if (Core::kwMetaEnum* found = Core::kwFindMetaEnum(#NAME)) return found;                                    \
    static const char* const names[] = {KW_ENUM_##NAME(KW_MOVIE_ENUM_NAME)};                                    \
    static const int32_t values[] = {KW_ENUM_##NAME(KW_MOVIE_ENUM_VALUE)};                                      \
    return Core::kwMetaEnum::registerEnum(#NAME, names, values, static_cast<int>(sizeof values / sizeof values[0]), \
                                          false, nullptr);                                                      \
  }
KW_MOVIE_ENUMS(KW_MOVIE_DEFINE_ENUM)

Core::kwMetaEnum* getMovieTextureFilterMetaEnum() { return Core::kwFindMetaEnum("KW_GFX_TEXTURE_FILTER"); }

void kwRegisterMovieModule() {
  kwMoviePlayer::getClassMetaSafe();
  kwMovieInfoList::getClassMetaSafe();
  kwMovieInfo::getClassMetaSafe();
  kwMovieCodecList::getClassMetaSafe();
  kwMovieCodec::getClassMetaSafe();
// The returned pointers are dropped on purpose: the calls are made for the registration that each
// getter does on first use.
#define KW_MOVIE_CALL_ENUM(NAME) get##NAME##MetaEnum();
  KW_MOVIE_ENUMS(KW_MOVIE_CALL_ENUM)
#undef KW_MOVIE_CALL_ENUM
  // The codec classes follow the module's own.
  kwBinkMovieCodec::getClassMetaSafe();
  kwFrameBufferBinkMovieCodec::getClassMetaSafe();
  kwShaderBinkMovieCodec::getClassMetaSafe();
  kwOglBinkMovieCodec::getClassMetaSafe();
  kwBinkMovieData::getClassMetaSafe();
  kwBinkMovieLoader::getClassMetaSafe();
}

}  // namespace Movie
