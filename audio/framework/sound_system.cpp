/*
 * Passes sound requests of the framework, scripts and tools on to the CSoundSystem layer and
 * answers the layer's questions through plain callback functions. loadSoundData must fill in
 * paths, pool, flags and callbacks before it calls the layer's initialize, which reads them. After
 * that, update feeds the layer an absolute clock, and the callbacks fetch the camera, listener and
 * entity data while the layer works. Where the layer's class is not registered, the forwarding
 * methods do nothing or return a neutral value such as a null handle, false or zero.
 * SoundAuditioner plays sounds by name through the same layer and remembers their instances so
 * that it can stop them together.
 */
#include "audio/framework/sound_system.h"

#include <cmath>
#include <string>

#include "audio/context/audio_context.h"
#include "audio/framework/sound_bindings.h"
#include "audio/sound/sound_system.h"
#include "components/component/transform_component.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/platform/statistics.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "core/runtime/text/log_handler.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_utils.h"
#include "devtools/gui/gui_context.h"
#include "framework/app/device_system.h"
#include "framework/entity/entity.h"
#include "framework/memory/memory_system.h"
#include "framework/systems_level/camera_system.h"
#include "render/camera/render_camera.h"
#include "script/bindings/binding_support.h"

KW_REGISTER_CLASS(SoundSystem, KW_FIELDS_SoundSystem, KW_BINDING_META, KW_BINDING_NATIVES(kSoundSystemNatives))
KW_REGISTER_CLASS(SoundBankHandleList, KW_NO_FIELDS)
KW_REGISTER_CLASS(SoundBankData, KW_FIELDS_SoundBankData)

namespace {

// The layer, when its classes are registered (the program's sound module).
CSoundSystem* layer() {
  // A null _classMeta means the class was never registered, so the singleton is not asked for.
  // Callers take the null as "no sound" and return their neutral value.
  if (CSoundSystem::_classMeta == nullptr) return nullptr;
  return CSoundSystem::getInstance();
}
// Looks the layer up with findInstance instead of getInstance; update and shutdown take a null
// result as nothing to do.
CSoundSystem* liveLayer() { return CSoundSystem::_classMeta != nullptr ? CSoundSystem::findInstance() : nullptr; }

// The audio context with the handheld output's session calls.
Audio::kwQuernAudioContext* audioContext() {
  // The same registration test as in layer(). The dynamic_cast also gives null when the running
  // context is of another class, so the session calls then have no effect and isOtherAudioPlaying
  // answers false.
  if (Audio::kwAudioContext::_classMeta == nullptr) return nullptr;
  return dynamic_cast<Audio::kwQuernAudioContext*>(Audio::kwAudioContext::findInstance());
}

Math::kwVec3f normalised(const Math::kwVec3f& v) {
  // The tiny constant, the smallest normal float, keeps the divisor above zero: a zero vector
  // comes out as zero instead of NaN. For (0, 3, 4) the factor is 1/5 and the result (0, 0.6,
  // 0.8).
  const float f = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + 1.1754944e-38f);
  return {v.x * f, v.y * f, v.z * f};
}

// Null until setBankListReader installs a reader; entitySoundBankList answers null as long as it
// is.
SoundSystemCallbacks::BankListReader gBankListReader = nullptr;

// Meta functions receive a plain object, so the cast decides whether the call applies; an object
// of another class is ignored.
void playCSoundFunction(Core::kwObject* self, const char* bank, const char* sound) {
  if (auto* auditioner = dynamic_cast<SoundAuditioner*>(self)) auditioner->playCSound(bank, sound);
}
void stopCSoundFunction(Core::kwObject* self) {
  if (auto* auditioner = dynamic_cast<SoundAuditioner*>(self)) auditioner->stopCSound();
}

void addAuditionerFunctions(Core::kwMetaObject* meta) {
  // One record per function: the first word is its address, and the words not written here are
  // zero. Records and names pair up by index, so a new function needs an entry at the same place
  // in both, before the closing null. Both arrays are static, so their addresses stay valid after
  // this step returns.
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&playCSoundFunction)},
                                         {reinterpret_cast<uintptr_t>(&stopCSoundFunction)}};
  static const char* const names[] = {"playCSound", "stopCSound", nullptr};
  meta->addMetaFunctions(records, names);
}

}  // namespace

KW_REGISTER_CLASS(SoundAuditioner, KW_FIELDS_SoundAuditioner, Core::kwClassStep{&addAuditionerFunctions})

// ---- SoundSystem ----

void SoundSystem::userInstantiate(bool fromFile) {
  kwTSingleton::userInstantiate(fromFile);
  // Without a statistic context the handle keeps its initial 0.
  if (Core::kwStatisticContext* statistics = Core::kwStatisticContext::getInstance()) {
    _soundSystemStat = statistics->getHandle("Pyrewell/SoundSystem", true);
  }
}

void SoundSystem::userRelease() {
  // The auditioner is a counted reference, so it is given back here and cleared before the base
  // class releases the rest.
  Core::kwObjectRelease(_soundAuditioner);
  _soundAuditioner = nullptr;
  kwTSingleton::userRelease();
}

// Can run many times, since start-up is repeated until isInitialized answers true. Each run must
// therefore set everything again: a failed initialize ends in the layer's shutdown, which clears
// the memory pool set here.
void SoundSystem::loadSoundData() {
  CSoundSystem* system = layer();
  if (system == nullptr) return;
  // registerBank then refuses banks not marked for low memory, and openAudioArchiveFile reads from
  // "sounds-lowmem:/" instead of "sounds:/".
  CSoundSystem::_isLowMemoryPlatform = DeviceSystem::isLowMemoryDevice();
  // registerBank queues ordinary banks only while this is set.
  system->_soundEnabled = true;
  // Also lowers the spare room that CSubSound::load demands in the layer's own pool, from 2490368
  // to 32768 bytes per sample.
  if (Audio::kwAudioContext* context = Audio::kwAudioContext::getInstance()) context->_useVolatileMemory = true;
  // The callbacks are stored as untyped pointers, and the layer casts them back before calling.
  // The compiler cannot check this, so a changed signature must be changed at the layer's cast as
  // well.
  system->_entityPositionCallback = reinterpret_cast<void*>(&SoundSystemCallbacks::entityPosition);
  system->_cameraParametersCallback = reinterpret_cast<void*>(&SoundSystemCallbacks::cameraParameters);
  system->_entitySoundBankListCallback = reinterpret_cast<void*>(&SoundSystemCallbacks::entitySoundBankList);
  system->_profilingAudioMemoryCallback = reinterpret_cast<void*>(&SoundSystemCallbacks::profilingAudioMemory);
  system->_handleCriticalOperationsCallback =
      reinterpret_cast<void*>(&SoundSystemCallbacks::handleCriticalOperations);
  system->_materialNameCallback = reinterpret_cast<void*>(&SoundSystemCallbacks::materialName);
  system->_printCallback = reinterpret_cast<void*>(&SoundSystemCallbacks::print);
  system->_printWorldSpaceCallback = reinterpret_cast<void*>(&SoundSystemCallbacks::printWorldSpace);
  // Zero lies within the range initialize accepts, so its collision debounce list gets no entries
  // rather than the fallback of 64.
  system->_materialCount = 0;
  system->_materialDefault = 0;
  system->_materialNone = 0;
  system->_soundGroupsPath.assign("sounds:/SoundGroups.kwz");
  system->_channelGroupsPath.assign("sounds:/VolumeGroups.kwz");
  system->_globalSoundDataPath.assign("sounds:/GlobalSoundData.kwz");
  system->_collisionDataPath.assign("sounds:/CollisionTables.kwz");
  system->_mirabelBankPath.assign("sounds:/banks/%s.kwz");
  // These switches belong to the class, not the instance. _debugPrintLoad lets the bank code
  // report loads and failures, and _debugPrintPlay also gates printWorldSpace below.
  CSoundSystem::_debugPrint = true;
  CSoundSystem::_debugPrintDucking = true;
  CSoundSystem::_debugPrintLoad = true;
  CSoundSystem::_debugPrintPhysicsCollision = true;
  CSoundSystem::_debugPrintPlay = true;
  CSoundSystem::_debugPrintSoundGroups = true;
  CSoundSystem::_debugPrintStop = true;
  // If this yields null, initialize falls back to the pool of kwPoolIdAudio.
  system->_soundMemoryPool = Core::kwGetMemoryPool(kPoolIdPyrewellAudio);
  // The reports of a pool that runs short name the project setting that
  // sizes it.
  Audio::kwAudioContext::setPoolSettingName(kPoolIdPyrewellAudio, "\"Memory/@audioPoolMiB\"");
  Audio::kwAudioContext::setPoolSettingName(kPoolIdPyrewellAudioVolatile, "\"Memory/@audioVolatilePoolKiB\"");
  // Comes last because it reads the settings above; its outcome is asked for through
  // isInitialized.
  system->initialize();
}

bool SoundSystem::isInitialized() {
  if (CSoundSystem::_classMeta == nullptr) return true;  // no sound module: nothing to wait for
  const CSoundSystem* system = CSoundSystem::findInstance();
  // A layer whose data cannot start it stays off: nothing to wait for.
  return system != nullptr && (system->_initialized || system->isStartRefused());
}

// The wrap adds or subtracts one period at most, so dt must be shorter than a period. With a
// period of 100, a time of 99.5 and a dt of 1 give 0.5; a time of 0.25 and a dt of -1 give 99.25.
void SoundSystem::update(float dt) {
  const float period = Core::kwTimeArithmetic::getWrapPeriod();
  float t = _time + dt;
  if (t >= period) t -= period;
  if (t < 0.0f) t += period;
  _time = t;
  // The layer receives the wrapped clock itself, not the step.
  if (CSoundSystem* system = liveLayer()) system->update(_time);
  // Cleared only after the layer's update, because cameraParameters reads the flag during it;
  // clearing it earlier would lose the position a script gave.
  _listenerPositionSet = false;
}

void SoundSystem::shutdown() {
  if (CSoundSystem* system = liveLayer()) system->shutdown();
}

namespace {

void reportNotFound(const Core::kwHandle& sound, const char* soundName, const char* where) {
  // Silent unless the static switch is on and the lookup really gave nothing.
  if (!SoundSystem::_printSoundNotFound || sound.getObject() != nullptr) return;
  Core::kwReportNotice("SoundSystem: no sound \"%s\" %s.", Core::kwEscapedText(soundName).c_str(), where);
}

}  // namespace

Core::kwHandle SoundSystem::getSound(const char* soundName, const char* bankName) const {
  const CSoundSystem* system = layer();
  if (system == nullptr) return {};
  // The layer takes the bank first and the sound second, the reverse of this method's own order.
  Core::kwHandle sound = system->getSound(bankName, soundName);
  const std::string where = std::string("in the bank \"") + Core::kwEscapedText(bankName).c_str() + "\"";
  reportNotFound(sound, soundName, where.c_str());
  return sound;
}

Core::kwHandle SoundSystem::getSoundForEntity(Core::kwObject* entity, const char* soundName) const {
  const CSoundSystem* system = layer();
  if (system == nullptr) return {};
  Core::kwHandle sound = system->getEntitySound(entity, soundName);
  reportNotFound(sound, soundName, "for the entity");
  return sound;
}

// The other play methods end here after their lookup. A lookup that failed still arrives as a null
// handle and is passed on to the layer.
Core::kwHandle SoundSystem::playSound(const Core::kwHandle& sound, const Core::kwHandle& entity,
                                      const Math::kwVec3f& position, float volume) {
  CSoundSystem* system = layer();
  if (system == nullptr) return {};
  Core::kwHandle instance = system->playSound(sound, entity.getObject(), position, volume);
  // The short report of a play (the layer's own, with the verbose
  // switch, says more).
  if (_printSoundPlay) {
    // The cast is unchecked, so the handle must refer to a CSound. A null object stays null and is
    // reported without a name.
    const auto* played = static_cast<const CSound*>(sound.getObject());
    Core::kwReportNotice("SoundSystem: \"%s\" %s.",
                         Core::kwEscapedText(played != nullptr ? played->_name.c_str() : nullptr).c_str(),
                         instance.getObject() != nullptr ? "plays" : "does not play");
  }
  return instance;
}

Core::kwHandle SoundSystem::playSoundForEntity(const char* soundName, const Core::kwHandle& entity,
                                               const Math::kwVec3f& position, float volume) {
  return playSound(getSoundForEntity(entity.getObject(), soundName), entity, position, volume);
}

Core::kwHandle SoundSystem::playSoundByName(const char* soundName, const char* bankName, const Core::kwHandle& entity,
                                            const Math::kwVec3f& position, float volume) {
  return playSound(getSound(soundName, bankName), entity, position, volume);
}

void SoundSystem::playCollisionImpactSound(int material, int otherMaterial, float speed,
                                           const Math::kwVec3f& position) {
  if (CSoundSystem* system = layer()) system->playCollisionImpactSound(material, otherMaterial, speed, position);
}

void SoundSystem::playCombatImpactSound(int material, const Math::kwVec3f& position, float intensity) {
  if (CSoundSystem* system = layer()) system->playCombatImpactSound(material, position, intensity);
}

void SoundSystem::playMaterialDeathSound(int material, const Math::kwVec3f& position, float volume) {
  if (CSoundSystem* system = layer()) system->playMaterialDeathSound(material, position, volume);
}

bool SoundSystem::isPlaying(const Core::kwHandle& instance) const {
  const CSoundSystem* system = layer();
  return system != nullptr && system->isPlaying(instance);
}

void SoundSystem::setMapStarting(bool starting) {
  if (CSoundSystem* system = layer()) system->_mapStarting = starting;
}

// Returns 1 in every case, even without a layer, so the result does not tell whether anything
// stopped.
int SoundSystem::stopSound(const Core::kwHandle& instance, bool fade) {
  if (CSoundSystem* system = layer()) system->stopSoundInstance(instance, fade);
  return 1;
}

void SoundSystem::stopSoundByEntity(const Core::kwHandle& sound, const Core::kwHandle& entity, bool fade) {
  if (CSoundSystem* system = layer()) system->stopSoundByEntity(sound, entity, fade);
}

void SoundSystem::stopSoundBySubSound(CSubSound* subSound) {
  if (CSoundSystem* system = layer()) system->stopSoundBySubSound(subSound);
}

void SoundSystem::stopAllSounds() {
  if (CSoundSystem* system = layer()) system->stopAllSounds();
}

void SoundSystem::setPauseState(unsigned level, bool on) {
  if (CSoundSystem* system = layer()) system->setPauseState(level, on ? 1 : 0);
}

// Zero stands in for the state when there is no layer.
int SoundSystem::getMostSignificantPauseState() const {
  const CSoundSystem* system = layer();
  return system != nullptr ? system->getMostSignificantPauseState() : 0;
}

void SoundSystem::fadeSoundToVolume(const Core::kwHandle& instance, float volume, float seconds,
                                    bool stopOnComplete) {
  if (CSoundSystem* system = layer()) system->fadeSoundToVolume(instance, volume, seconds, stopOnComplete);
}

void SoundSystem::setChannelGroupVolume(const char* name, float volume) {
  if (CSoundSystem* system = layer()) system->setChannelGroupVolume(name, 0, volume);
}

// Without the layer the answer is 0, which a caller cannot tell from a group whose volume is zero.
float SoundSystem::getChannelGroupVolume(const char* name) const {
  const CSoundSystem* system = layer();
  return system != nullptr ? system->getChannelGroupVolume(name) : 0.0f;
}

bool SoundSystem::isOtherAudioPlaying() const {
  Audio::kwQuernAudioContext* context = audioContext();
  return context != nullptr && context->isOtherAudioPlaying();
}

void SoundSystem::setDuckOtherAudio(bool duck) {
  if (Audio::kwQuernAudioContext* context = audioContext()) context->setDuckOtherAudio(duck);
}

void SoundSystem::setMixWithOtherAudio(bool mix) {
  if (Audio::kwQuernAudioContext* context = audioContext()) context->setMixWithOtherAudio(mix);
}

void SoundSystem::restoreAudioSession() {
  if (Audio::kwQuernAudioContext* context = audioContext()) context->restoreAudioSession();
}

void SoundSystem::setListenerPosition(const Math::kwVec3f& position) {
  _listenerPosition = position;
  // A plain C++ assignment does not run the field's change hook, so it is called by hand;
  // otherwise the next update would ignore the position.
  listenerPositionChanged(this);
}

void SoundSystem::listenerPositionChanged(Core::kwObject* object) {
  if (auto* system = dynamic_cast<SoundSystem*>(object)) system->_listenerPositionSet = true;
}

int SoundSystem::instancesStarted() { return CSoundSystem::sInstancesStarted; }
int SoundSystem::instancesEnded() { return CSoundSystem::sInstancesEnded; }

// ---- The callbacks ----

namespace SoundSystemCallbacks {

// The pointer must have started out as a Core::kwObject*, since the first cast is unchecked. For
// an object that is no Entity the outputs stay untouched, and forward also stays untouched without
// a transform component, so the caller must give them values beforehand. Either output may be
// null.
void entityPosition(void* entityObject, Math::kwVec3f* position, Math::kwVec3f* forward) {
  auto* entity = dynamic_cast<Entity*>(static_cast<Core::kwObject*>(entityObject));
  if (entity == nullptr) return;
  if (position != nullptr) *position = entity->getPosition(TES_WORLD);
  if (forward != nullptr && entity->_transformComponent != nullptr) {
    *forward = entity->_transformComponent->getTransformedForward(TES_WORLD);
  }
}

// With no active camera the outputs stay as the caller set them. Each output pointer may be null.
void cameraParameters(Math::kwVec3f* cameraPosition, Math::kwVec3f* listenerPosition, Math::kwVec3f* forward,
                      Math::kwVec3f* right, Math::kwVec3f* up) {
  const CameraSystem* cameras = CameraSystem::getLastRecentlyUsedCameraSystem();
  const Render::kwRenderCamera* camera = cameras != nullptr ? cameras->getActiveCamera() : nullptr;
  if (camera == nullptr) return;
  const Math::kwVec3f at = camera->_pos;
  const Math::kwVec3f f = normalised({camera->_lookAtPos.x - at.x, camera->_lookAtPos.y - at.y, camera->_lookAtPos.z - at.z});
  const Math::kwVec3f u = normalised(camera->_up);
  // Right is the cross product of forward and up: forward (0, 0, -1) and up (0, 1, 0) give (1, 0,
  // 0). This fits the right-handed setting that initialize gives the audio context.
  const Math::kwVec3f r{f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
  if (cameraPosition != nullptr) *cameraPosition = at;
  if (forward != nullptr) *forward = f;
  if (up != nullptr) *up = u;
  if (right != nullptr) *right = r;
  if (listenerPosition != nullptr) {
    // A position set since the last update wins; otherwise the listener sits at the camera.
    const SoundSystem* sound = SoundSystem::findInstance();
    *listenerPosition = sound != nullptr && sound->_listenerPositionSet ? sound->_listenerPosition : at;
  }
}

void* entitySoundBankList(void*, void* entityObject) {
  auto* entity = dynamic_cast<Entity*>(static_cast<Core::kwObject*>(entityObject));
  if (entity == nullptr || gBankListReader == nullptr) return nullptr;
  Core::kwObject* list = gBankListReader(entity);
  // Gives the layer a reference of its own to the list, beside the one the entity's component
  // holds.
  Core::kwObjectAddRef(list);
  return list;
}

int profilingAudioMemory() {
  Core::kwLogHandler* log = Core::kwLogHandler::getInstance();
  // The conditional applies to the whole "or": the answer is 1 without a log handler or with the
  // "Sound" channel audible, and 0 only when that channel is muted.
  return log == nullptr || !log->isChannelMuted("Sound") ? 1 : 0;
}

void handleCriticalOperations() {}

int materialName(int) { return 0; }

void print(int x, int y, const char* text) {
  if (Gui::kwGuiContext* gui = Gui::kwGuiContext::getInstance()) {
    gui->drawText(Math::kwVec2f{static_cast<float>(x), static_cast<float>(y)}, text, Math::kwVec4uc(255, 255, 255, 255),
                  0.5f, 1.0f, 0);
  }
}

void printWorldSpace(const Math::kwVec3f* position, const char* text) {
  if (!CSoundSystem::_debugPrintPlay || position == nullptr) return;
  // Without a recently used camera system there is no view to project into, so the text is
  // dropped. Otherwise the screen position loses its fraction: (12.8, 7.2) prints at (12, 7).
  if (CameraSystem::getLastRecentlyUsedCameraSystem() == nullptr) return;
  const Math::kwVec2f at = CameraSystem::worldToScreen(*position);
  print(static_cast<int>(at.x), static_cast<int>(at.y), text);
}

void setBankListReader(BankListReader reader) { gBankListReader = reader; }

}  // namespace SoundSystemCallbacks

// ---- SoundAuditioner ----

void SoundAuditioner::userInstantiate(bool fromFile) {
  Core::kwObject::userInstantiate(fromFile);
  // A list already held is given back before the new one replaces it, so that its reference is not
  // lost.
  Core::kwObjectRelease(_soundList);
  _soundList = static_cast<CSoundInstanceHandleList*>(CSoundInstanceHandleList::getClassMetaSafe()->createInstance(nullptr));
}

void SoundAuditioner::userRelease() {
  Core::kwObjectRelease(_soundList);
  _soundList = nullptr;
  Core::kwObject::userRelease();
}

void SoundAuditioner::playCSound(const char* bankName, const char* soundName) {
  if (_soundList != nullptr) {
    // Drops the handles of instances that have ended, so the list does not grow with every play.
    // It runs backwards because a removal shifts the later entries: from ended, live, ended only
    // the live one remains.
    for (int i = _soundList->getCount() - 1; i >= 0; --i) {
      if (_soundList->getData()[i].getObject() == nullptr) _soundList->remove(i);
    }
  }
  CSoundSystem* system = layer();
  if (system == nullptr || bankName == nullptr || soundName == nullptr) return;
  // The handle is built from the two names without a lookup here. The sound plays for no entity,
  // at the layer's listener focus and at full volume.
  const Core::kwHandle sound{Core::kwHandleName(Core::kwName(bankName), Core::kwName(soundName))};
  const Core::kwHandle instance = system->playSound(sound, nullptr, system->_listenerFocus, 1.0f);
  // Only an instance that really started is kept for stopCSound.
  if (instance.getObject() != nullptr && _soundList != nullptr) _soundList->append(instance);
}

void SoundAuditioner::stopCSound() {
  if (_soundList == nullptr) return;
  for (int i = _soundList->getCount() - 1; i >= 0; --i) {
    // The unchecked cast relies on the list holding instance handles only, which is what
    // playCSound appends.
    if (auto* instance = static_cast<CSoundInstance*>(_soundList->getData()[i].getObject())) {
      instance->stopSound();
    } else {
      _soundList->remove(i);
    }
  }
  _soundList->setCount(0);
}

// Each call is made for its effect of setting up the class; the returned meta objects are not
// needed.
void registerFrameworkSoundClasses() {
  SoundSystem::getClassMetaSafe();
  SoundAuditioner::getClassMetaSafe();
  SoundBankHandleList::getClassMetaSafe();
  SoundBankData::getClassMetaSafe();
  CSoundBindings::getClassMetaSafe();
  CSoundInstanceBindings::getClassMetaSafe();
}
