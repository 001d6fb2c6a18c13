/*
 * Plays up to three movies in sequence on a scene model, ties sounds to entities, and opens and
 * closes lists of UI domains. A movie runs from playMovie, which fills a movie info and hands it
 * to the player, through onUpdate, which attaches the picture and moves on when the movie ends, to
 * dropMovie, which lets go of the info and the scene node. _currentIndex steers this: below
 * _movieCount a movie is due or running, otherwise the sequence is idle. Script calls reach the
 * components through the native tables, and registerMediaComponentClasses installs the classes and
 * the sound bank reader.
 */
#include "components/media/media_components.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "audio/framework/sound_system.h"
#include "audio/sound/sound_system.h"
#include "core/runtime/memory/pool_ids.h"
#include "components/input/input_services.h"
#include "core/io/archive/archive.h"
#include "core/io/archive/archive_format.h"
#include "core/io/file_context.h"
#include "core/runtime/platform/device_kind.h"
#include "framework/app/device_system.h"
#include "framework/app/platform_bridge.h"
#include "framework/bindings/native_arguments.h"
#include "framework/entity/entity.h"
#include "gfx/display/window.h"
#include "render/attrs/attr_queue.h"
#include "render/context/render_context.h"
#include "render/scene/scene_nodes.h"
#include "script/bindings/binding_support.h"
#include "framework/memory/memory_system.h"
#include "framework/registration/framework_classes.h"
#include "ui/framework/ui_system.h"

namespace {

// The meta function receives a plain object, so the type is checked here; an object of another
// class yields null.
Core::kwObject* domainFileDependencies(Core::kwObject* self) {
  auto* loader = dynamic_cast<TrellisDomainLoaderComponent*>(self);
  return loader != nullptr ? loader->getDomainFileDependencies() : nullptr;
}

// Both tables are static, so pointers to them stay valid after this step returns. The name list
// ends with a null, and the record at an index belongs to the name at the same index.
void addDomainLoaderFunctions(Core::kwMetaObject* meta) {
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&domainFileDependencies)}};
  static const char* const names[] = {"getDomainFileDependencies", nullptr};
  meta->addMetaFunctions(records, names);
}

// The framework sound system's reader of an entity's banks.
Core::kwObject* soundBankListOf(Entity* entity) {
  // The cast relies on the lookup being made with SoundBankComponent's own meta object. A null
  // entity and an entity without the component both give null.
  auto* banks = static_cast<SoundBankComponent*>(
      entity != nullptr ? entity->getComponent(SoundBankComponent::getClassMetaSafe()) : nullptr);
  return banks != nullptr ? banks->_soundBankList : nullptr;
}

using namespace FrameworkNatives;

constexpr DotNet::NativeEntry kMovieEntries[] = {
    KW_NATIVE("playMovie", {
      if (MovieComponent* m = thisOf<MovieComponent>(call)) m->playMovie(intOf(call, 1));
      return returnNone();
    }),
    KW_NATIVE("onUpdateWrapped", {
      if (MovieComponent* m = thisOf<MovieComponent>(call)) m->onUpdateWrapped(objectOf<Duration>(call, 1));
      return returnNone();
    }),
};

// Builds a native that runs the given statements with d as the component and returns nothing to
// the script. The statements are skipped when the call has no such component. Being variadic, the
// macro also accepts statements that contain commas.
#define KW_DOMAINS_VOID(name, ...)                                                 \
  KW_NATIVE(name, {                                                                \
    if (TrellisDomainLoaderComponent* d = thisOf<TrellisDomainLoaderComponent>(call)) { \
      __VA_ARGS__                                                                  \
    }                                                                              \
    return returnNone();                                                           \
  })

// The wrapped names lead straight to the component's ordinary methods, so script calls follow the
// same open and close checks as native ones. Without a component, get_DomainsOpen answers false.
constexpr DotNet::NativeEntry kDomainLoaderEntries[] = {
    KW_DOMAINS_VOID("onInitializeWrapped", d->onInitialize();),
    KW_DOMAINS_VOID("onDeinitializeWrapped", d->onDeinitialize();),
    KW_DOMAINS_VOID("onEnabledWrapped", d->onEnabled();),
    KW_DOMAINS_VOID("onDisabledWrapped", d->onDisabled();),
    KW_DOMAINS_VOID("openDomainsWrapped", d->openDomains();),
    KW_DOMAINS_VOID("closeDomainsWrapped", d->closeDomains();),
    KW_NATIVE("get_DomainsOpen", {
      const TrellisDomainLoaderComponent* d = thisOf<TrellisDomainLoaderComponent>(call);
      return returnBool(result, d != nullptr && d->_domainsOpen);
    }),
};

KW_BINDING_NATIVE_TABLE(kMovieComponentNatives, "MovieComponent", kMovieEntries);
KW_BINDING_NATIVE_TABLE(kDomainLoaderNatives, "TrellisDomainLoaderComponentBindings", kDomainLoaderEntries);

// A null text becomes an empty string. The cast to unsigned char is needed because std::tolower is
// undefined for negative values, which a plain char can hold.
std::string lowerCase(const char* text) {
  std::string out = text != nullptr ? text : "";
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The search resumes behind the inserted text, so a replacement that itself contains the pattern
// is not replaced again. The pattern must not be empty, since an empty one matches at every
// position.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The volume (0 to 1) of the channel group of exactly that name; 0 without
// one.
float groupVolume(const Core::kwStringRef& name) {
  CSoundSystem* system = CSoundSystem::_classMeta != nullptr ? CSoundSystem::getInstance() : nullptr;
  if (system == nullptr || system->_channelGroups == nullptr || name.isEmpty() ||
      system->_channelGroups->getCapacity() == 0) {
    return 0.0f;
  }
  Core::kwSmartPointer<CChannelGroup> found;
  // The lookup comes first so that an unknown name gives 0 here and never reaches
  // getChannelGroupVolume.
  if (!system->_channelGroups->lookup(name, found) || found == nullptr) return 0.0f;
  return system->getChannelGroupVolume(name.c_str());
}

}  // namespace

KW_REGISTER_CLASS(MovieCompleteMessage, KW_NO_FIELDS, KW_BINDING_META)
// Movie file names and the model class are never translated.
KW_REGISTER_CLASS(MovieComponent, KW_FIELDS_MovieComponent,
                  ::Core::kwClassAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }},
                  KW_BINDING_META, KW_BINDING_NATIVES(kMovieComponentNatives))
KW_REGISTER_CLASS(TrellisDomainLoaderComponentBindings, KW_NO_FIELDS, KW_BINDING_META,
                  KW_BINDING_NATIVES(kDomainLoaderNatives),
                  KW_BINDING_BINDS(TrellisDomainLoaderComponent, TrellisDomainLoaderComponentBindings))
KW_REGISTER_CLASS(SoundBankList, KW_NO_FIELDS, Core::kwHolds<CAudioArchive>{})
KW_REGISTER_CLASS(SoundBankComponent, KW_FIELDS_SoundBankComponent)
KW_REGISTER_CLASS(SoundListenerComponent, KW_NO_FIELDS)
KW_REGISTER_CLASS(SoundSourceComponent, KW_FIELDS_SoundSourceComponent)
KW_REGISTER_CLASS(TrellisDomainLoaderComponent, KW_FIELDS_TrellisDomainLoaderComponent,
                  Core::kwClassStep{&addDomainLoaderFunctions})

// ---- Movies ----

std::string MovieComponent::movieFileNameFor(const char* name, int deviceKind) {
  // Lower-casing first lets the suffix match whatever the case of the stored name: "Intro_100.BIK"
  // becomes "intro_100.bik", then "intro_25.bik" on the phones and iPods listed and "intro_50.bik"
  // on the iPad. Other devices keep the _100 file, and a name without that suffix is only
  // lower-cased.
  std::string file = lowerCase(name);
  switch (deviceKind) {
    case Core::KW_CORE_DEVICE_IPODTOUCH3:
    case Core::KW_CORE_DEVICE_IPODTOUCH4:
    case Core::KW_CORE_DEVICE_IPHONE3GS:
    case Core::KW_CORE_DEVICE_IPHONE4:
      replaceAll(file, "_100.bik", "_25.bik");
      break;
    case Core::KW_CORE_DEVICE_IPAD:
      replaceAll(file, "_100.bik", "_50.bik");
      break;
    default:
      break;
  }
  return file;
}

// Indices 0 to 2 select the three name fields. An index outside them or an unset name gives an
// empty string, which playMovie takes as nothing to play.
std::string MovieComponent::movieFileName(int index) const {
  const Core::kwStringRef* names[] = {&_movieFileName1, &_movieFileName2, &_movieFileName3};
  if (index < 0 || index > 2 || names[index]->isEmpty()) return {};
  return movieFileNameFor(names[index]->c_str(), DeviceSystem::getDeviceKind());
}

void MovieComponent::onInitialize() {
  if (_moviePlayer != nullptr) {
    _moviePlayer->getCodecType(_codec.c_str());
    const Render::kwRenderContext* context = Render::kwRenderContext::findInstance();
    _moviePlayer->setWindow(context != nullptr ? context->getWindow() : nullptr);
  }
  if (_model != nullptr) {
    _model->_class = _modelClass;
    _model->_flags = 1;
  }
  // Paired with enableIdleTimer in onDeinitialize, so the device's idle timer stays off while the
  // component is initialised, not just while a movie plays.
  PlatformBridge::disableIdleTimer();
}

void MovieComponent::onStart() {
  if (_autoplay) {
    playMovie(0);
  } else {
    // Setting the index to the count makes onUpdate treat the sequence as finished, so nothing
    // plays and no completion message goes out until playMovie is called.
    _currentIndex = _movieCount;
  }
}

void MovieComponent::playMovie(int index) {
  // The group's 0 to 1 volume becomes a rounded percentage: 0.756 gives 75.6 + 0.5 = 76.1, cut to
  // 76. An unknown group gives 0, so the movie is silent.
  _volume = static_cast<int32_t>(groupVolume(_soundGroup) * 100.0f + 0.5f);
  // Set before the early returns below. When a name is empty and no movie info is held, the next
  // onUpdate finds none and steps on to the following index.
  _currentIndex = index;
  const std::string file = movieFileName(index);
  if (file.empty()) return;
  auto* info = static_cast<Movie::kwMovieInfo*>(Movie::kwMovieInfo::getClassMetaSafe()->createInstance(getMemoryPool()));
  if (info == nullptr) return;
  // The new info already exists at this point, so a failed creation leaves the running movie
  // alone. The player has to forget the old info before the reference to it is released.
  if (_movieInfo != nullptr && _moviePlayer != nullptr) _moviePlayer->removeMovie(_movieInfo);
  Core::kwObjectRelease(_movieInfo);
  _movieInfo = info;
  // The name is the part after the last slash or colon, so "game:/movies/intro_25.bik" gives
  // "intro_25.bik"; without either, it is the whole file name.
  const size_t cut = file.find_last_of("/:");
  info->_name.assign((cut == std::string::npos ? file : file.substr(cut + 1)).c_str());
  info->_path.assign(file.c_str());
  info->_codecType.assign(_codec.c_str());
  info->_audioVolume = _volume;
  const float height = static_cast<float>(DeviceSystem::getScreenHeight(0));
  const float width = static_cast<float>(DeviceSystem::getScreenWidth(0));
  info->_displaySizeMode = Movie::KW_MOVIE_SIZE_USER;
  info->_userHeight = height;
  // The picture fills the screen height at 4:3 and is centred. On a 960 by 640 screen it is about
  // 853.3 wide with an offset of about 53.3 on the left; a screen narrower than 4:3 gives a
  // negative offset.
  info->_userWidth = height * 1.3333334f;
  info->_userXOffset = (width - height * 1.3333334f) * 0.5f;
  // Inside the game archive: its own file at the member's offset.
  if (Core::kwFileContext* files = Core::kwFileContext::getInstance()) {
    if (auto* archive = dynamic_cast<Core::kwArchive*>(files->findDevice("Game:", true))) {
      // The lookup needs the movie's own path, so it must come before _path is overwritten with
      // the archive's. If the archive has no such member, the path stays as it was and the player
      // gets the loose file.
      if (const Core::kwArchiveFileInfo* member = archive->findFileInfo(info->_path.c_str())) {
        std::string native = archive->getNativePath();
        replaceAll(native, "Game.kwa", "game.kwa");
        info->_path.assign(native.c_str());
        info->_fileOffset = static_cast<uint64_t>(member->_dataOffset);
      }
    }
  }
  if (_moviePlayer != nullptr) _moviePlayer->addMovie(info);
  attachPicture();
}

Sg::kwNode* MovieComponent::sceneRootOf(const Movie::kwMovieInfo& info) {
  return info._sceneInfo != nullptr ? info._sceneInfo->_sceneGraph : nullptr;
}

// Safe to repeat: it returns when the reader has no node yet or the model already shows that node.
// A changed node is swapped into the model, while the model itself goes to the renderer once,
// guarded by _addedToRenderer.
void MovieComponent::attachPicture() {
  if (_movieInfo == nullptr || _model == nullptr || sSceneNodeReader == nullptr) return;
  Sg::kwNode* node = sSceneNodeReader(*_movieInfo);
  if (node == nullptr || node == _model->getNode()) return;
  Render::kwRenderContext* context = Render::kwRenderContext::findInstance();
  // A scene rebuilt for a new size replaces the old one, which the draw
  // thread may still be using.
  if (Sg::kwNode* old = _model->getNode(); old != nullptr && context != nullptr && context->getAttrQueue() != nullptr)
    context->getAttrQueue()->deferRelease(old);
  _model->setNode(node);
  if (_addedToRenderer) return;
  if (context != nullptr) context->addModel(_model);
  _addedToRenderer = true;
}

// The info and the node go to the attribute queue before the model loses its node and the
// component releases its own reference. Clearing _addedToRenderer lets attachPicture add the model
// again for the next movie.
void MovieComponent::dropMovie() {
  Render::kwRenderContext* context = Render::kwRenderContext::findInstance();
  Attrs::kwAttrQueue* queue = context != nullptr ? context->getAttrQueue() : nullptr;
  if (queue != nullptr) {
    if (_movieInfo != nullptr) queue->deferRelease(_movieInfo);
    if (_model != nullptr && _model->getNode() != nullptr) queue->deferRelease(_model->getNode());
  }
  if (context != nullptr && _addedToRenderer && _model != nullptr) context->removeModel(_model);
  if (_model != nullptr) _model->setNode(nullptr);
  Core::kwObjectRelease(_movieInfo);
  _movieInfo = nullptr;
  _addedToRenderer = false;
}

// A tap, a missing info, the end of the movie or an error all advance the sequence. With two
// movies, the end of index 0 starts index 1; the end of index 1 sets the index to 2, sends the
// completion message, and later updates skip this branch, so it goes out once per run.
void MovieComponent::onUpdate(float) {
  if (_currentIndex < _movieCount) {
    attachPicture();
    const bool tapped = Input::getInputUp("Mouse Left", -1);
    const Movie::KW_MOVIE_STATE state = _movieInfo != nullptr ? _movieInfo->getState() : Movie::KW_MOVIE_ENDED;
    if (tapped || _movieInfo == nullptr || state == Movie::KW_MOVIE_ENDED || state == Movie::KW_MOVIE_ERROR) {
      // The player lets go of the movie before dropMovie releases it. As dropMovie also clears
      // _movieInfo, the playMovie call below has no old movie to remove.
      if (_movieInfo != nullptr && _moviePlayer != nullptr) _moviePlayer->removeMovie(_movieInfo);
      dropMovie();
      const int next = _currentIndex + 1;
      if (next < _movieCount) {
        playMovie(next);
      } else {
        _currentIndex = next;
        if (_movieCompleteMessage != nullptr) sendMessage(_movieCompleteMessage);
      }
    }
  }
  if (_moviePlayer != nullptr) _moviePlayer->update();
  // Attached a second time because the player's update may have made or rebuilt the scene, which
  // then shows without waiting for the next update.
  if (_currentIndex < _movieCount) attachPicture();
}

// A null duration counts as zero seconds; onUpdate ignores the value in either case.
void MovieComponent::onUpdateWrapped(Duration* duration) { onUpdate(duration != nullptr ? duration->_storage : 0.0f); }

void MovieComponent::onDeinitialize() {
  PlatformBridge::enableIdleTimer();
  if (_moviePlayer != nullptr) _moviePlayer->removeAllMovies();
  dropMovie();
}

// ---- Sound ----

void SoundListenerComponent::onUpdate(float) {
  const Entity* entity = getEntity();
  SoundSystem* sound = SoundSystem::getInstance();
  if (entity == nullptr || sound == nullptr) return;
  sound->setListenerPosition(entity->getPosition(TES_WORLD));
}

// Does nothing unless _playOnStart is set, even when called directly. The handle is the only
// record of the running sound: once it no longer resolves to an object, a new call may start
// another instance.
void SoundSourceComponent::play() {
  if (!_playOnStart) return;
  if (_soundInstanceHandle.getObject() != nullptr) return;  // still playing: no second instance
  CSoundSystem* system = CSoundSystem::_classMeta != nullptr ? CSoundSystem::getInstance() : nullptr;
  if (system == nullptr) {
    _soundInstanceHandle = Core::kwHandle{};
    return;
  }
  _soundInstanceHandle = system->playSound(_soundHandle, getEntity(), Math::kwVec3f{0.0f, 0.0f, 0.0f}, 1.0f);
}

// Clearing the handle after stopping lets play start a new instance at once, without depending on
// when the old one goes away.
void SoundSourceComponent::stop() {
  auto* instance = static_cast<CSoundInstance*>(_soundInstanceHandle.getObject());
  if (instance == nullptr) return;
  instance->stopSound();
  _soundInstanceHandle = Core::kwHandle{};
}

// ---- UI domains ----

void TrellisDomainLoaderComponent::openDomains() {
  // An empty or missing list leaves _domainsOpen false, so a later call can still open the domains
  // once the list is filled. A repeated call does nothing.
  if (_domainsOpen || _domains == nullptr || _domains->getCount() == 0) return;
  UISystem::openDomains(_domains);
  _domainsOpen = true;
}

// Closes what _domains holds now, not a copy taken at opening, so the list should stay unchanged
// while the domains are open.
void TrellisDomainLoaderComponent::closeDomains() {
  if (!_domainsOpen || _domains == nullptr || _domains->getCount() == 0) return;
  UISystem::closeDomains(_domains);
  _domainsOpen = false;
}

// Builds a new list in the temporary pool on every call. It is null only when the list cannot be
// created; a loader without domains gives an empty list.
Core::kwStringRefList* TrellisDomainLoaderComponent::getDomainFileDependencies() const {
  auto* list = static_cast<Core::kwStringRefList*>(
      Core::kwStringRefList::getClassMetaSafe()->createInstance(Core::kwGetMemoryPool(kPoolIdPyrewellTemporary)));
  if (list == nullptr || _domains == nullptr) return list;
  for (int i = 0; i < _domains->getCount(); ++i) {
    const Core::kwStringRef& name = _domains->getData()[i];
    // A null name is written as its text, never handed to the formatter.
    const char* text = name.get() != nullptr ? name.get() : "(null)";
    char path[512];
    // A domain named "hud" gives "ui:/domain_hud.kwz". The result is cut at 511 characters, so a
    // very long name would lose its ending.
    std::snprintf(path, sizeof(path), "ui:/domain_%s.kwz", text);
    list->append(Core::kwStringRef(path));
  }
  return list;
}

void registerMediaComponentClasses() {
  installFrameworkClass("TrellisDomainLoaderComponentBindings", &TrellisDomainLoaderComponentBindings::getClassMetaSafe);
  installFrameworkClass("TrellisDomainLoaderComponent", &TrellisDomainLoaderComponent::getClassMetaSafe);
  installFrameworkClass("SoundSourceComponent", &SoundSourceComponent::getClassMetaSafe);
  installFrameworkClass("SoundListenerComponent", &SoundListenerComponent::getClassMetaSafe);
  installFrameworkClass("SoundBankComponent", &SoundBankComponent::getClassMetaSafe);
  installFrameworkClass("SoundBankList", &SoundBankList::getClassMetaSafe);
  installFrameworkClass("MovieComponent", &MovieComponent::getClassMetaSafe);
  installFrameworkClass("MovieCompleteMessage", &MovieCompleteMessage::getClassMetaSafe);
  // Hands the sound system a function for finding an entity's bank list, so it can ask for one
  // without knowing SoundBankComponent.
  SoundSystemCallbacks::setBankListReader(&soundBankListOf);
}
