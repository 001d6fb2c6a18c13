#pragma once

#include <string>

#include "audio/sound/sound_data.h"
#include "audio/sound/sound_runtime.h"
#include "components/component/component.h"
#include "core/object/containers/object_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/meta/attributes.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "framework/app/build_data.h"
#include "framework/localization/localization.h"
#include "framework/systems_level/camera_system.h"
#include "movie/player/movie_player.h"
#include "render/model/model.h"
#include "script/system/system_object.h"
#include "script/values/script_values.h"

// The sound and movie components, the message a movie component sends, and
// the component that opens UI domains.
//
// The movie component and its message are script classes; the domain
// loader has a binding class.

// Sent by a movie component when its last movie has ended.
class MovieCompleteMessage : public Message {
  KW_CLASS(MovieCompleteMessage, Message, KW_NO_FIELDS)
 public:
  explicit MovieCompleteMessage(Core::kwMemoryPool* pool = nullptr) : Message(pool) {}
};

// A constructed reference: made with the owner, made again when the field
// is reset, released with the owner.
#define KW_MEDIA_OWNED(T) Core::kwRefersTo<T>(), Core::kwConstruct(), Core::kwReconstruct(), Core::kwDestruct()

#define KW_FIELDS_MovieComponent(F)                                                                       \
  F(_movieFileName1, Core::kwStringMetaField, Core::kwFieldAttribute<FileDependencyAttribute>{&noDependency}) \
  F(_movieFileName2, Core::kwStringMetaField, Core::kwFieldAttribute<FileDependencyAttribute>{&noDependency}) \
  F(_movieFileName3, Core::kwStringMetaField, Core::kwFieldAttribute<FileDependencyAttribute>{&noDependency}) \
  F(_movieCount, Core::kwIntMetaField, Core::kwDefault(3))                                                 \
  F(_modelClass, Core::kwStringMetaField, Core::kwDefault("hud"))                                          \
  F(_soundGroup, Core::kwStringMetaField, Core::kwDefault("VolGrp_SFX"))                                   \
  F(_codec, Core::kwStringMetaField, Core::kwDefault("kwBinkMovieCodec"))                                  \
  F(_autoplay, Core::kwBoolMetaField, Core::kwDefault(true))                                               \
  F(_movieCompleteMessage, Core::kwObjectRefMetaField, KW_MEDIA_OWNED(MovieCompleteMessage))               \
  F(_moviePlayer, Core::kwObjectRefMetaField, KW_MEDIA_OWNED(Movie::kwMoviePlayer))                        \
  F(_volume, Core::kwIntMetaField, Core::kwDefault(100))                                                   \
  F(_currentIndex, Core::kwIntMetaField)                                                                   \
  F(_addedToRenderer, Core::kwBoolMetaField)                                                               \
  F(_movieInfo, Core::kwObjectRefMetaField, Core::kwRefersTo<Movie::kwMovieInfo>())                        \
  F(_model, Core::kwObjectRefMetaField, KW_MEDIA_OWNED(Render::kwModel))

// Plays up to three movies in sequence, full height on screen, each in the
// size that suits the device; a lifted finger skips the playing movie, and
// the message goes to the entity once the last has ended. Scripts start the
// sequence at any index (playMovie).
class MovieComponent : public Component {
  KW_CLASS(MovieComponent, Component, KW_FIELDS_MovieComponent)
 public:
  explicit MovieComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}

  // The file-name fields name movies, not file dependencies.
  static void noDependency(FileDependencyAttribute* attribute) { attribute->_value = false; }

  void onInitialize() override;
  void onStart() override;
  void onDeinitialize() override;
  void onUpdate(float dt) override;
  // The script's update: onUpdate with the duration's seconds (0 without
  // one).
  virtual void onUpdateWrapped(Duration* duration);
  void playMovie(int index);
  // The file of movie index (0 to 2), lower-cased, in the device's size
  // ("_100.bik" becomes "_25.bik" or "_50.bik" on the smaller devices);
  // empty for another index or a missing name.
  std::string movieFileName(int index) const;
  static std::string movieFileNameFor(const char* name, int deviceKind);

  // The scene node a loaded movie's picture hangs on (null: none yet). The
  // default reads the root of the scene the movie's codec built; the
  // picture goes onto the component's model once there is one.
  using SceneNodeReader = Sg::kwNode* (*)(const Movie::kwMovieInfo& info);
  static void setSceneNodeReader(SceneNodeReader reader) { sSceneNodeReader = reader != nullptr ? reader : &sceneRootOf; }
  static Sg::kwNode* sceneRootOf(const Movie::kwMovieInfo& info);

  Core::kwStringRef _movieFileName1, _movieFileName2, _movieFileName3;
  int32_t _movieCount = 3;
  Core::kwStringRef _modelClass;
  Core::kwStringRef _soundGroup;
  Core::kwStringRef _codec;
  bool _autoplay = true;
  MovieCompleteMessage* _movieCompleteMessage = nullptr;  // counted
  Movie::kwMoviePlayer* _moviePlayer = nullptr;           // counted
  int32_t _volume = 100;
  int32_t _currentIndex = 0;
  bool _addedToRenderer = false;
  Movie::kwMovieInfo* _movieInfo = nullptr;  // counted
  Render::kwModel* _model = nullptr;         // counted

 private:
  void attachPicture();
  // Stops the movie and lets go of it and of the picture (the draw thread
  // may still use them: they go through the deferred release).
  void dropMovie();
  inline static SceneNodeReader sSceneNodeReader = &sceneRootOf;
};

// The sound banks a component's entity needs.
class SoundBankList : public Core::kwTObjectList<CAudioArchive> {
  KW_CLASS_VIA(SoundBankList, Core::kwObjectList, Core::kwTObjectList<CAudioArchive>, KW_NO_FIELDS)
  explicit SoundBankList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<CAudioArchive>(pool) {}
};

#define KW_FIELDS_SoundBankComponent(F) \
  F(_soundBankList, Core::kwObjectRefMetaField, KW_MEDIA_OWNED(CAudioArchiveList), Core::kwDeepCopy{1})

// The sound layer reads an entity's banks from this component (through the
// framework sound system's bank-list callback).
class SoundBankComponent : public Component {
  KW_CLASS(SoundBankComponent, Component, KW_FIELDS_SoundBankComponent)
 public:
  explicit SoundBankComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  CAudioArchiveList* _soundBankList = nullptr;  // counted
};

// Makes its entity the sound listener: every update gives the sound system
// the entity's world position for its next update.
class SoundListenerComponent : public Component {
  KW_CLASS(SoundListenerComponent, Component, KW_NO_FIELDS)
 public:
  explicit SoundListenerComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void onUpdate(float dt) override;
};

// A sound its entity plays; the playing instance is never saved.
#define KW_FIELDS_SoundSourceComponent(F)                                                        \
  F(_soundHandle, Core::kwHandleMetaField, Core::kwRefersTo<CSound>(), Core::kwDeepCopy{1})       \
  F(_playOnStart, Core::kwBoolMetaField)                                                          \
  F(_soundInstanceHandle, Core::kwHandleMetaField, Core::kwRefersTo<CSoundInstance>(), Core::kwDeepCopy{1}, \
    Core::kwNotPersistent())

// Plays its sound on its entity while running and enabled (when
// _playOnStart is set), at most one instance at a time; stops it when
// edited, disabled or deinitialised.
class SoundSourceComponent : public Component {
  KW_CLASS(SoundSourceComponent, Component, KW_FIELDS_SoundSourceComponent)
 public:
  explicit SoundSourceComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void onRun() override { play(); }
  void onStart() override { play(); }
  void onEnabled() override { play(); }
  void onEdit() override { stop(); }
  void onDeinitialize() override { stop(); }
  void onDisabled() override { stop(); }
  void play();
  void stop();
  Core::kwHandle _soundHandle;
  bool _playOnStart = false;
  Core::kwHandle _soundInstanceHandle;
};

// Opens its UI domains while initialised and enabled, and closes them
// again; both are idempotent, and an empty list does nothing.
#define KW_FIELDS_TrellisDomainLoaderComponent(F)                                                          \
  F(_domains, Core::kwObjectRefMetaField, KW_MEDIA_OWNED(Core::kwStringRefList), Core::kwDeepCopy{1})       \
  F(_domainsOpen, Core::kwBoolMetaField, Core::kwNotPersistent())

class TrellisDomainLoaderComponent : public Component {
  KW_CLASS(TrellisDomainLoaderComponent, Component, KW_FIELDS_TrellisDomainLoaderComponent)
 public:
  explicit TrellisDomainLoaderComponent(Core::kwMemoryPool* pool = nullptr) : Component(pool) {}
  void onInitialize() override { openDomains(); }
  void onDeinitialize() override { closeDomains(); }
  void onEnabled() override { openDomains(); }
  void onDisabled() override { closeDomains(); }
  void openDomains();
  void closeDomains();
  // The UI object files of the domains, "ui:/domain_%s.kwz" each in list
  // order (a null name as "(null)"): a new list in the framework's pool,
  // one reference for the caller.
  Core::kwStringRefList* getDomainFileDependencies() const;
  Core::kwStringRefList* _domains = nullptr;  // counted
  bool _domainsOpen = false;
};

class TrellisDomainLoaderComponentBindings : public DotNet::Object {
  KW_CLASS_MEMBERS(TrellisDomainLoaderComponentBindings, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

// Hands the eight classes' registration to the framework's class list, which
// registers them at their place in its order (the program calls this
// before start-up).
void registerMediaComponentClasses();
