/*
 * Starts, moves and stops the sounds of a sound primitive through the sound system. activate()
 * resets the state and notes whether the sustain sound loops, initInstance() starts sounds at the
 * first bolt, the static update() moves them with it, and deactivate() stops the loop and plays
 * the release sound. Looping sustain sounds go through keepSustainSound(), whose countdown is
 * shared by initInstance() and update().
 */
#include "effects/framework/vfx_sound.h"

#include <array>

#include "audio/sound/sound_data.h"
#include "audio/sound/sound_runtime.h"
#include "audio/sound/sound_system.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_type_registry.h"

namespace {

struct SoundFunctions {
  static std::array<Vfx::kwVfxFunctionEntry, 3> entries() {
    return {Vfx::kwVfxEntry("registerVfxType",
                            &Vfx::kwVfxRegisterPrimitive<VfxSoundData, VfxSound, VfxSoundInstancePool>),
            Vfx::kwVfxEntry("getDataType", &Vfx::kwVfxClassOf<VfxSoundData>),
            Vfx::kwVfxEntry("update", &VfxSound::update)};
  }
};

// Range checks of a looping sustain sound: on the first call, then every
// 31st.
constexpr int8_t kRangeCheckInterval = 30;

// Null for an empty handle, a sound that is gone or an object of another type, so callers need
// only one test.
CSound* soundOf(const Core::kwHandle& handle) {
  Core::kwObject* object = handle.getObject();
  return object != nullptr && object->isOfType(CSound::getClassMetaSafe()) ? static_cast<CSound*>(object) : nullptr;
}

// A 2D sound is always in range; a 3D one within its greatest distance of
// the listener.
bool inRange(const CSound* sound, const CSoundSystem* system, const Math::kwVec3f& position) {
  if (sound->get_threeDBehavior() == eS3B_2d) return true;
  const Math::kwVec3f d = position - system->_listenerFocus;
  // Squares are compared to spare the root. The limit itself is out of range: at a greatest
  // distance of 10, an offset of (6, 0, 8) gives 100 < 100, which fails.
  return d.x * d.x + d.y * d.y + d.z * d.z < sound->_max3d * sound->_max3d;
}

}  // namespace

// The two overrides repeat the values that the data's constructor sets; both places have to change
// together.
KW_REGISTER_CLASS(VfxSoundData, KW_FIELDS_VfxSoundData,
                  ::Core::kwOverride<::Core::kwFloatMetaField>("_lifeSpan", ::Core::kwDefault(0.2f)),
                  ::Core::kwOverride<::Vfx::kwRangedFloatMetaField>(
                      "_instanceLifeSpan", ::Core::kwDefault(::Vfx::kwRangedFloat{0.25f, 0.0f})))
KW_REGISTER_CLASS(VfxSoundInstancePool, KW_NO_FIELDS)
KW_REGISTER_CLASS(VfxSound, KW_FIELDS_VfxSound, ::Core::kwClassStep{&Vfx::kwVfxFunctions<SoundFunctions>})

const VfxSoundData* VfxSound::soundData() const {
  // The type is tested before the cast, so a source of another class counts as no data and the
  // callers do nothing.
  return _source != nullptr && _source->isOfType(VfxSoundData::getClassMetaSafe())
             ? static_cast<const VfxSoundData*>(_source)
             : nullptr;
}

bool VfxSound::boltPosition(Math::kwVec3f& position) const {
  if (_bolt == nullptr) return false;
  // The fourth row of the matrix holds the translation. The output is left untouched when there is
  // no bolt.
  position = Math::kwVec3f(_bolt->_matrix.m[3][0], _bolt->_matrix.m[3][1], _bolt->_matrix.m[3][2]);
  return true;
}

Core::kwHandle VfxSound::playAtPosition(const Core::kwHandle& sound, const Math::kwVec3f& position, bool checkRange) {
  const VfxSoundData* data = soundData();
  CSound* resolved = soundOf(sound);
  CSoundSystem* system = CSoundSystem::findInstance();
  if (resolved == nullptr || data == nullptr || !data->isVisible() || system == nullptr) return Core::kwHandle();
  if (checkRange && !inRange(resolved, system, position)) return Core::kwHandle();
  // The resolved pointer serves only the checks; the sound system is given the handle.
  return system->playSound(sound, nullptr, position, 1.0f);
}

void VfxSound::keepSustainSound(const Math::kwVec3f& position) {
  const VfxSoundData* data = soundData();
  const CSound* sustain = data != nullptr ? soundOf(data->_sustainSound) : nullptr;
  CSoundSystem* system = CSoundSystem::findInstance();
  if (sustain == nullptr || system == nullptr) return;
  // The countdown runs per call, not per frame, and initInstance() calls this as well as update().
  // A test sets it to 30, the next 30 calls only count down to 0, and the one after tests again.
  if (_updateCounter > 0) {
    --_updateCounter;
    return;
  }
  _updateCounter = kRangeCheckInterval;
  // Asking the system as well as the handle lets an instance that has ended be started again.
  const bool playing = _sustainSoundInstance.getObject() != nullptr && system->isPlaying(_sustainSoundInstance);
  if (inRange(sustain, system, position)) {
    // The range was tested just above, so playAtPosition() is told not to repeat it.
    if (!playing) _sustainSoundInstance = playAtPosition(data->_sustainSound, position, false);
  } else if (playing) {
    system->stopSoundInstance(_sustainSoundInstance, true);
  }
}

int VfxSound::activate(Vfx::kwVfxManager* manager, Vfx::kwVfxPrimitiveInfo* info, Vfx::kwVfxPrimitiveData* data) {
  const int result = Vfx::kwVfxPrimitive::activate(manager, info, data);
  // On failure the base result is passed on and the sound state stays as it was.
  if (result != 0) return result;
  _playedFirstInstance = false;
  // Zero makes the first keepSustainSound() call test the range at once.
  _updateCounter = 0;
  _soundLooping = false;
  const VfxSoundData* own = soundData();
  const CSound* sustain = own != nullptr ? soundOf(own->_sustainSound) : nullptr;
  // Looping is read once here; a change to the sound takes effect at the next activation.
  if (sustain != nullptr && sustain->get_looping() != 0) _soundLooping = true;
  return 0;
}

void VfxSound::deactivate(Vfx::kwVfxManager* manager, Vfx::kwVfxPrimitiveInfo* info) {
  if (const VfxSoundData* data = soundData()) {
    CSoundSystem* system = CSoundSystem::findInstance();
    // Only a looping sustain sound is cut off; a one-shot one is left to finish.
    if (_soundLooping && system != nullptr) system->stopSoundInstance(_sustainSoundInstance, true);
    Math::kwVec3f at;
    // Has to run while the source data and the bolt are still set, since both are needed to place
    // the release sound.
    if (boltPosition(at)) playAtPosition(data->_releaseSound, at, true);
  }
  _attackSoundInstance.release();
  _sustainSoundInstance.release();
  _bolt = nullptr;
  Vfx::kwVfxPrimitive::deactivate(manager, info);
}

void VfxSound::setBolts(Vfx::kwVfxBolt* bolt1, Vfx::kwVfxBolt* /*bolt2*/) { _bolt = bolt1; }

void VfxSound::initInstance(Vfx::kwVfxManager* manager, float t, Vfx::kwVfxPrimitiveInstance* instance,
                            float fraction) {
  Vfx::kwVfxPrimitive::initInstance(manager, t, instance, fraction);
  const VfxSoundData* data = soundData();
  Math::kwVec3f at;
  // Returning here leaves _playedFirstInstance false, so the attack sound of a looping effect
  // still waits for the first instance that has a bolt.
  if (data == nullptr || !boltPosition(at)) return;
  if (_soundLooping) {
    // With a looping sustain sound, the attack sound belongs to the first instance alone; the
    // other branch plays it for each instance.
    if (!_playedFirstInstance) _attackSoundInstance = playAtPosition(data->_attackSound, at, true);
    keepSustainSound(at);
  } else {
    _attackSoundInstance = playAtPosition(data->_attackSound, at, true);
    _sustainSoundInstance = playAtPosition(data->_sustainSound, at, true);
  }
  _playedFirstInstance = true;
}

void VfxSound::update(Vfx::kwVfxManager* manager, Sg::kwProcGeometryHelperList* pghList,
                      Vfx::kwVfxPrimitiveList* primitives, int firstPgh, int firstPrimitive, int count) {
  Vfx::kwVfxPrimitive::updateInline(manager, pghList, primitives, firstPgh, firstPrimitive, count);
  CSoundSystem* system = CSoundSystem::findInstance();
  if (primitives == nullptr || system == nullptr) return;
  for (int p = 0; p < primitives->getCount(); ++p) {
    Vfx::kwVfxPrimitive* primitive = primitives->getAt(p);
    if (primitive == nullptr || !primitive->isOfType(VfxSound::getClassMetaSafe())) continue;
    auto* sound = static_cast<VfxSound*>(primitive);
    const VfxSoundData* data = sound->soundData();
    if (data == nullptr) continue;
    // Hiding the data silences sounds already started, which the visibility check in
    // playAtPosition() cannot do.
    if (!data->isVisible()) {
      system->stopSoundInstance(sound->_attackSoundInstance, true);
      system->stopSoundInstance(sound->_sustainSoundInstance, true);
      continue;
    }
    Math::kwVec3f at;
    if (!sound->_playedFirstInstance || !sound->boltPosition(at)) continue;
    // Comes before the position calls so that an instance started here is placed along with the
    // others.
    if (sound->_soundLooping) sound->keepSustainSound(at);
    system->setSoundInstancePosition(sound->_attackSoundInstance, at);
    system->setSoundInstancePosition(sound->_sustainSoundInstance, at);
  }
}
