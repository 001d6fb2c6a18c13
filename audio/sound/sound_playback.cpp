// The sound layer's playback: instance control (pause levels, volume,
// fades, pitch, position), playing and stopping instances with their
// removal queues, 3D attenuation and panning, the per-frame update, and the
// collision, combat and material sounds.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound/sound_system.h"
#include "core/object/containers/smart_pointer.h"
#include "core/runtime/platform/system_time.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_utils.h"

namespace {

using EntityPositionFunction = void (*)(void*, Math::kwVec3f*, Math::kwVec3f*);
using CameraParametersFunction = void (*)(Math::kwVec3f*, Math::kwVec3f*, Math::kwVec3f*, Math::kwVec3f*,
                                          Math::kwVec3f*);

// Tolerance for treating a float as zero. Settings such as cooldown, fade-in and volume randomness
// count as unset within it.
constexpr float kZero = 5e-7f;
// Pi / 180, turns degrees into radians when multiplied and back when divided by.
constexpr float kDegrees = 0.017453292f;

// The smallest normal float under the root keeps the result above zero even for equal points,
// which lets update3dSound divide by it without a check.
float distance(const Math::kwVec3f& a, const Math::kwVec3f& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z + 1.17549435e-38f);
}

float dot(const Math::kwVec3f& a, const Math::kwVec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Later than, in wrap-around terms: a - b positive.
bool later(float a, float b) { return Core::kwTimeArithmetic::subtractSeconds(a, b, true) > 0.0f; }

CSoundSystem* soundSystem() { return CSoundSystem::findInstance(); }

// Asks the game, through the registered callback, where an entity is and which way it faces.
// Without a system or callback both outputs keep what the caller put in, so callers pass in their
// fallback values.
void entityPosition(CSoundSystem* system, const Core::kwHandle& entity, Math::kwVec3f* position,
                    Math::kwVec3f* forward) {
  if (system == nullptr || system->_entityPositionCallback == nullptr) return;
  reinterpret_cast<EntityPositionFunction>(system->_entityPositionCallback)(entity.getObject(), position, forward);
}

CSoundSystemDataConfig* config(CSoundSystem* system) { return system != nullptr ? system->_dataConfig : nullptr; }

// Factor on a sound's _max3d that gives the distance at which it is stopped, not merely silent.
// With 1.5 and a _max3d of 20, a sound is inaudible beyond 20 and stopped from 30 on.
float rangeShutoff(CSoundSystem* system) {
  const CSoundSystemDataConfig* c = config(system);
  return c != nullptr ? c->_soundRangeShutoffScale : 1.5f;
}

Core::kwHandle handleOf(Core::kwObject* object) {
  Core::kwHandle h;
  if (object != nullptr) h.assignObject(object);
  return h;
}

// Finds an instance by pointer identity. A missing list and an absent instance both give -1, so
// callers test for >= 0 only.
int indexIn(const CSoundInstanceList* list, const CSoundInstance* instance) {
  if (list == nullptr) return -1;
  for (int i = 0; i < list->getCount(); ++i) {
    if (list->getAt(i) == instance) return i;
  }
  return -1;
}

}  // namespace

// ---- Instance control ----

float CSoundInstance::getBaseVolume() const {
  // Volume before fades, ducking and distance. The randomness was fixed once in tryPlay as an
  // offset and is added after the product: 0.8 * 0.5 * 1.0 + 0.1 gives 0.5. The negated test also
  // turns NaN into 0.
  const auto* sound = static_cast<const CSound*>(_sound.getObject());
  const auto* sub = static_cast<const CSubSound*>(_subSound.getObject());
  if (sound == nullptr || sub == nullptr) return 0.0f;
  const float v = sound->_volume * sub->_volume * _initialVolume + _initialRandomness;
  if (!(v > 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

// Multiplies the factors that other steps keep up to date: distance from update3dSound, ducking,
// and the fade from the volume interpolator. Mute wins over solo, and while solo is enabled in the
// system a sound without the solo flag is silent.
float CSoundInstance::getEffectiveVolume() const {
  float mute = 1.0f;
  if (const auto* sound = static_cast<const CSound*>(_sound.getObject())) {
    const CSoundSystem* system = CSoundSystem::findInstance();
    if (sound->get_mute() != 0 || (sound->get_solo() == 0 && system != nullptr && system->_soloEnabled)) mute = 0.0f;
  }
  return mute * _attenuation3dVolume * _duckingVolume * getBaseVolume() * _fadeVolume;
}

// Sends the current factors to the channel; changing _fadeVolume or _attenuation3dVolume has no
// audible effect until this runs. It also picks up the level that the metering DSP attached in
// tryPlay writes to _dspCallbackOutput.
void CSoundInstance::updateVolume() {
  if (_channel == nullptr) return;
  _rawPcmVolume = _dspCallbackOutput.load();
  Audio::kwAudioContext::setChannelVolume(_channel, getEffectiveVolume());
}

// Sets the instance's own pause flag, which is kept apart from the system's pause level. Clearing
// it does not make the sound heard while the level still holds its type back.
void CSoundInstance::setPaused(bool paused) {
  _paused = paused;
  CSoundSystem* system = CSoundSystem::findInstance();
  updatePaused(system != nullptr ? system->getMostSignificantPauseState() : 0);
}

// Pauses the channel if either the instance's own flag or the pause level asks for it. The type
// must be below the level: at level 3 an eSPT_MagicMoment sound (2) pauses and an eSPT_PauseMenu
// sound (3) goes on. At level 0 no listed type is below, so only the own flag counts.
void CSoundInstance::updatePaused(int level) {
  const auto* sound = static_cast<const CSound*>(_sound.getObject());
  const bool paused = _paused || (sound != nullptr && static_cast<int>(sound->get_pauseType()) < level);
  if (_channel == nullptr) return;
  const bool wasPaused = Audio::kwAudioContext::getChannelPaused(_channel);
  Audio::kwAudioContext::setChannelPaused(_channel, paused);
  if (!paused && wasPaused) {
    // The first unpause is normally the start of the sound and gets no fade here unless
    // _firstUnpauseFadeIn is set; later ones fade in from 0. The volume is set to 0 before the
    // fade is requested, so that it starts from silence.
    if (_hasBeenUnpaused || _firstUnpauseFadeIn) {
      _fadeVolume = 0.0f;
      updateVolume();
      CSoundSystem* system = CSoundSystem::findInstance();
      const CSoundSystemDataConfig* c = config(system);
      if (system != nullptr) system->fadeSoundToVolume(handleOf(this), 1.0f, c != nullptr ? c->_pauseFadeIn : 0.2f, false);
    }
    _hasBeenUnpaused = true;
  }
}

// Pitch is the ratio of the channel's frequency to the one it had at start. It gives 0 without a
// channel, and for a default frequency near zero, where the division would be meaningless.
float CSoundInstance::getPitch() const {
  if (_channel == nullptr || std::fabs(_defaultFrequency) <= kZero) return 0.0f;
  return Audio::kwAudioContext::getChannelFrequency(_channel) / _defaultFrequency;
}

void CSoundInstance::setPitch(float pitch) {
  if (_channel == nullptr) return;
  Audio::kwAudioContext::setChannelFrequency(_channel, pitch * _defaultFrequency);
}

void CSoundInstance::setPosition(float seconds) {
  if (_channel == nullptr) return;
  // Milliseconds as an unsigned value: negative and NaN times seek to 0.
  const double ms = static_cast<double>(seconds) * 1000.0;
  // The range is checked before the cast because converting a double outside the unsigned range is
  // undefined in C++. Later times seek to the largest value.
  const unsigned position = ms > 0.0 ? (ms < 4294967295.0 ? static_cast<unsigned>(ms) : 4294967295u) : 0u;
  Audio::kwAudioContext::setChannelPositionMs(_channel, position);
}

unsigned CSoundInstance::getProgress() const {
  return _channel != nullptr ? Audio::kwAudioContext::getChannelPositionMs(_channel) : 0u;
}

// Sets levels for five interleaved stereo pairs. Even input channels go to speaker 0 and odd ones
// to speaker 1, and both sides of a pair share one volume, so a is the level of inputs 0 and 1 and
// b that of inputs 2 and 3.
void CSoundInstance::setInterleavedVolume(float a, float b, float c, float d, float e) {
  if (_channel == nullptr) return;
  // The plain speaker mix is cleared first, so that the levels set below are not combined with one
  // left from tryPlay or the 3D pan.
  Audio::kwAudioContext::setChannelSpeakerMix(_channel, 0, 0, 0, 0, 0, 0, 0, 0);
  const float left[10] = {a, 0, b, 0, c, 0, d, 0, e, 0};
  const float right[10] = {0, a, 0, b, 0, c, 0, d, 0, e};
  Audio::kwAudioContext::setChannelSpeakerLevels(_channel, 0, left, 10);
  Audio::kwAudioContext::setChannelSpeakerLevels(_channel, 1, right, 10);
  CSoundSystem* system = CSoundSystem::findInstance();
  // With Prologic on, speakers 2 and 3 are silenced and speakers 4 and 5 repeat the left and right
  // levels, scaled by the rear attenuation. A pair at 0.8 with the default 0.5 is sent to the rear
  // at 0.4.
  if (system != nullptr && system->_usePrologic) {
    const float zeros[10] = {};
    Audio::kwAudioContext::setChannelSpeakerLevels(_channel, 2, zeros, 10);
    Audio::kwAudioContext::setChannelSpeakerLevels(_channel, 3, zeros, 10);
    const CSoundSystemDataConfig* cfg = config(system);
    const float rear = cfg != nullptr ? cfg->_rearSpeakersAttenuation : 0.5f;
    float backLeft[10], backRight[10];
    for (int i = 0; i < 10; ++i) {
      backLeft[i] = left[i] * rear;
      backRight[i] = right[i] * rear;
    }
    Audio::kwAudioContext::setChannelSpeakerLevels(_channel, 4, backLeft, 10);
    Audio::kwAudioContext::setChannelSpeakerLevels(_channel, 5, backRight, 10);
  }
}

// Reads the volumes back from speaker 0 alone. They sit in its even slots, as setInterleavedVolume
// laid them out; the right side carries the same values. Without a channel all five are 0.
void CSoundInstance::getInterleavedVolume(float& a, float& b, float& c, float& d, float& e) const {
  a = b = c = d = e = 0.0f;
  if (_channel == nullptr) return;
  float levels[10] = {};
  Audio::kwAudioContext::getChannelSpeakerLevels(_channel, 0, levels, 10);
  a = levels[0];
  b = levels[2];
  c = levels[4];
  d = levels[6];
  e = levels[8];
}

// Several pause levels can be on at once and the highest one rules, so the scan runs downward.
// Bits 1 and 3 set give 3; clearing bit 3 falls back to 1. Level 0 is also the answer when no bit
// is set.
int CSoundSystem::getMostSignificantPauseState() const {
  for (int level = 4; level >= 1; --level) {
    if ((_pauseState >> level) & 1u) return level;
  }
  return 0;
}

void CSoundSystem::setPauseState(unsigned level, int on) {
  // The bound of 31 keeps the shift below within the width of the mask. Levels above 4 are stored
  // but do not take part in the scan.
  if (!_soundEnabled || level > 31) return;
  const int before = getMostSignificantPauseState();
  if (on == 1) {
    _pauseState |= 1u << level;
  } else {
    _pauseState &= ~(1u << level);
  }
  const int after = getMostSignificantPauseState();
  // Instances are told only when the ruling level changes. Turning on level 1 while level 3 is
  // active changes the mask but leaves the channels alone.
  if (after == before || _soundInstances == nullptr) return;
  for (int i = 0; i < _soundInstances->getCount(); ++i) {
    if (CSoundInstance* instance = _soundInstances->getAt(i)) instance->updatePaused(after);
  }
}

// Starts a fade of the instance's _fadeVolume from its current value. With stopOnComplete the
// instance stops at the end, which is how stopSoundInstance fades out. A stale handle or a missing
// interpolator makes this a no-op.
void CSoundSystem::fadeSoundToVolume(const Core::kwHandle& handle, float volume, float duration, bool stopOnComplete) {
  auto* instance = static_cast<CSoundInstance*>(handle.getObject());
  if (instance == nullptr || _interpolator == nullptr) return;
  auto* fade = static_cast<CSoundVolumeInterpolator*>(
      CSoundVolumeInterpolator::getClassMetaSafe()->createInstance(getSoundMemoryPool(nullptr)));
  if (fade == nullptr) return;
  fade->_soundInstance.assignObject(instance);
  fade->_volume = volume;
  fade->_stopOnComplete = stopOnComplete;
  _interpolator->addInterpolator(fade, duration);
  // Gives up the reference from createInstance now that the fade has been handed over; do not use
  // the pointer past this point.
  fade->release();
}

// Only registers the wait and marks the instance as delayed. The caller has to set _paused itself,
// as tryPlay does; the delay interpolator clears both flags when it completes.
void CSoundSystem::delaySoundInstance(const Core::kwHandle& handle, float delay) {
  auto* instance = static_cast<CSoundInstance*>(handle.getObject());
  if (instance == nullptr || _interpolator == nullptr) return;
  auto* wait = static_cast<CSoundPlayDelayInterpolator*>(
      CSoundPlayDelayInterpolator::getClassMetaSafe()->createInstance(getSoundMemoryPool(nullptr)));
  if (wait == nullptr) return;
  wait->_soundInstance.assignObject(instance);
  _interpolator->addInterpolator(wait, delay);
  wait->release();
  instance->_isDelayed = true;
}

// Hands the position over to the caller for good: the flag keeps update and
// checkOutOfRangeInstance from overwriting it with the entity's position. It fails without a
// channel, as with a stream still opening or an instance parked out of range.
bool CSoundSystem::setSoundInstancePosition(const Core::kwHandle& handle, const Math::kwVec3f& position) {
  auto* instance = static_cast<CSoundInstance*>(handle.getObject());
  if (instance == nullptr || instance->_channel == nullptr) return false;
  instance->_position = position;
  instance->_positionUpdatedExternally = true;
  return true;
}

// Fades one of the group's volume slots; the slot becomes a Parameter and is range checked by the
// interpolator, not here. Slots fade independently of one another.
void CSoundSystem::fadeChannelGroupVolume(const char* name, unsigned slot, float volume, float duration) {
  CChannelGroup* group = getChannelGroup(Core::kwStringRef(name));
  if (group == nullptr || _interpolator == nullptr) return;
  auto* fade = static_cast<CChannelGroupVolumeInterpolator*>(
      CChannelGroupVolumeInterpolator::getClassMetaSafe()->createInstance(_soundMemoryPool));
  if (fade == nullptr) return;
  fade->_channelGroup = group;
  fade->_parameterType = static_cast<Parameter>(slot);
  fade->_volume = volume;
  _interpolator->addInterpolator(fade, duration);
  fade->release();
}

// ---- Interpolators ----

namespace {

// remaining - step, 0 when that is not positive.
void countDown(CSoundBaseInterpolator* it, float step) {
  it->_duration -= step;
  if (!(it->_duration > 0.0f)) it->_duration = 0.0f;
}

// Part of the fade still to go, from 1 at the start to 0 at the end. A fade of zero length gives
// 0, so it lands on its target at once and does not divide by zero.
float share(const CSoundBaseInterpolator* it) {
  return it->_startDuration > 0.0f ? it->_duration / it->_startDuration : 0.0f;
}

}  // namespace

// Takes the fade volume of this moment as the starting point. tryPlay and updatePaused therefore
// set _fadeVolume to 0 before they ask for a fade-in.
void CSoundVolumeInterpolator::initialize() {
  const auto* instance = static_cast<const CSoundInstance*>(_soundInstance.getObject());
  _startVolume = instance != nullptr ? instance->_fadeVolume : 0.0f;
}

void CSoundVolumeInterpolator::update(float step) {
  auto* instance = static_cast<CSoundInstance*>(_soundInstance.getObject());
  if (instance == nullptr) {
    // Its instance is gone: the fade ends, so that it does not stay in the
    // list for good.
    _duration = 0.0f;
    return;
  }
  // The fade stands still while the instance's own pause flag is set, so the fade-in of a delayed
  // sound is not used up before it is heard. A pause by level does not set that flag.
  if (instance->_paused) return;
  countDown(this, step);
  // Interpolates from target back to start by the remaining share. From 1 to 0 over 2 seconds with
  // 0.5 left, the share is 0.25 and the volume 0.25.
  instance->_fadeVolume = _volume + share(this) * (_startVolume - _volume);
}

// Ends the channel but does not queue the instance for removal. The next walk in
// CSoundSystem::update finds it no longer playing and takes it out of the lists.
void CSoundVolumeInterpolator::onComplete() {
  if (!_stopOnComplete) return;
  if (auto* instance = static_cast<CSoundInstance*>(_soundInstance.getObject())) {
    instance->stopSound();
  }
}

// Settles two fade-ins that meet at the very start of a sound, such as the sound's own and the one
// after an unpause. If both run from 0 to 1 and the channel has not advanced, the longer time is
// kept: a 2 second fade-in replaced by one of 0.2 seconds still takes 2 seconds. In other cases
// the new fade stays as it was requested.
void CSoundVolumeInterpolator::onReplace(CSoundBaseInterpolator* replaced) {
  auto* old = dynamic_cast<CSoundVolumeInterpolator*>(replaced);
  if (old == nullptr) return;
  auto fadeIn = [](const CSoundVolumeInterpolator* f) {
    return std::fabs(f->_startVolume) <= kZero && std::fabs(f->_volume - 1.0f) <= kZero;
  };
  if (!fadeIn(old) || !fadeIn(this)) return;
  const auto* instance = static_cast<const CSoundInstance*>(_soundInstance.getObject());
  if (instance == nullptr) return;
  if (instance->_channel != nullptr && Audio::kwAudioContext::getChannelPositionMs(instance->_channel) != 0) return;
  _duration = std::max(_duration, old->_duration);
  _startDuration = std::max(_startDuration, old->_startDuration);
}

// Ends the wait started by tryPlay. The flag is cleared before updatePaused reads it, and the
// pause level is still respected: a delay that runs out during a pause leaves the channel paused
// until the level drops.
void CSoundPlayDelayInterpolator::onComplete() {
  auto* instance = static_cast<CSoundInstance*>(_soundInstance.getObject());
  if (instance == nullptr) return;
  instance->_paused = false;
  CSoundSystem* system = CSoundSystem::findInstance();
  instance->updatePaused(system != nullptr ? system->getMostSignificantPauseState() : 0);
  instance->_isDelayed = false;
}

void CChannelGroupVolumeInterpolator::initialize() {
  const int slot = static_cast<int>(_parameterType);
  // The group has six slots, 0 to 5. A Parameter outside them, such as kParameterData at -1, must
  // not index the array; the start then reads as full volume and update writes nothing.
  _startVolume = _channelGroup != nullptr && slot >= 0 && slot < 6 ? _channelGroup->_volumeArray[slot] : 1.0f;
}

void CChannelGroupVolumeInterpolator::update(float step) {
  // Counts down before the checks, so a fade with no group or a bad slot still runs out.
  countDown(this, step);
  const int slot = static_cast<int>(_parameterType);
  if (_channelGroup == nullptr || slot < 0 || slot >= 6) return;
  _channelGroup->_volumeArray[slot] = _volume + share(this) * (_startVolume - _volume);
  // The slot value alone is not heard; this call makes the group take up the new volume.
  _channelGroup->applyVolumeAndPitch();
}

// ---- Playing ----

Core::kwHandle CSoundSystem::playSound(const Core::kwHandle& soundHandle, Core::kwObject* entity,
                                       const Math::kwVec3f& position, float volume) {
  // Public way in: resolves the handle and leaves the decision to CSound::playSound. An empty
  // handle means that nothing was started, and callers have to expect it, since cooldown, chance,
  // range and the playback limit can all refuse.
  if (!_soundEnabled) return {};
  auto* sound = static_cast<CSound*>(soundHandle.getObject());
  if (sound == nullptr) return {};
  Core::kwHandle instance = sound->playSound(handleOf(entity), position, volume);
  // The debug prints are notices (the debug settings raise the notify
  // level to show them); verbose adds where and how loud.
  if (_debugPrintPlay) {
    const Core::kwEscapedText name(sound->_name.c_str());
    const char* outcome = instance.getObject() != nullptr ? "plays" : "does not play";
    if (_debugPrint) {
      Core::kwReportNotice("CSoundSystem: \"%s\" %s at (%.2f, %.2f, %.2f), volume %.2f.", name.c_str(), outcome,
                           static_cast<double>(position.x), static_cast<double>(position.y),
                           static_cast<double>(position.z), static_cast<double>(volume));
    } else {
      Core::kwReportNotice("CSoundSystem: \"%s\" %s.", name.c_str(), outcome);
    }
  }
  return instance;
}

// Runs the refusals first and creates the instance only when they have passed. The order matters:
// choosing a sub-sound uses up an entry of the play order and the limit stops another instance, so
// both come after the checks that can still turn the sound away.
Core::kwHandle CSound::playSound(const Core::kwHandle& entity, const Math::kwVec3f& position, float volume) {
  CSoundSystem* system = soundSystem();
  if (system == nullptr) return {};
  // 1. Cooldown.
  if (std::fabs(_cooldown) > kZero && std::fabs(_lastPlayTime) > kZero) {
    float a = _lastPlayTime, b = _cooldown;
    // Keeps the end of the cooldown inside the wrapping clock. Taking 8192 from both parts removes
    // 16384 in total: last played at 16380 with a cooldown of 10 is ready at 6. later() then
    // compares across the wrap, where a plain comparison would see 6 as long past.
    if (a + b >= 16384.0f) {
      a -= 8192.0f;
      b -= 8192.0f;
    }
    float ready = a + b;
    if (ready < 0.0f) ready += 16384.0f;
    if (later(ready, system->_time)) return {};
  }
  // 2. Chance.
  if (_playPercentage < 100) {
    const uint32_t draw = system->randomIntModulo(101);
    if (_playPercentage < draw) return {};
  }
  // 3. No playbacks at all.
  if (_maxPlaybacks == 0) return {};
  // 4. Range of one-shot 3D sounds.
  if (get_looping() == 0 && get_threeDBehavior() != eS3B_2d) {
    Math::kwVec3f at = position;
    Math::kwVec3f forward{1.0f, 0.0f, 0.0f};
    entityPosition(system, entity, &at, &forward);
    if (!(distance(at, system->_listenerFocus) < _max3d * rangeShutoff(system))) return {};
  }
  // 5. The sub-sound.
  CSubSound* sub = chooseSubSound();
  if (sub == nullptr) return {};
  // 6. The limit.
  if (_currentlyPlayingSounds != nullptr && _currentlyPlayingSounds->getCount() == _maxPlaybacks) {
    Core::kwHandle* entries = _currentlyPlayingSounds->getData();
    const int count = _currentlyPlayingSounds->getCount();
    // At the limit the play behaviour picks who gives way. Entries are appended as they start, so
    // the first is the oldest and the last the newest. ePB_FAIL lands in the default branch and
    // keeps those that are playing.
    switch (get_playBehavior()) {
      case ePB_OLDEST:
        system->stopSoundInstance(entries[0], false);
        break;
      case ePB_NEWEST:
        system->stopSoundInstance(entries[count - 1], false);
        break;
      case ePB_QUIETEST: {
        float minimum = 1.0f;
        int candidate = -1;
        for (int i = 0; i < count; ++i) {
          auto* other = static_cast<CSoundInstance*>(entries[i].getObject());
          // An entry without an instance or a channel makes no sound, so it is taken at once,
          // ahead of a comparison of volumes.
          if (other == nullptr || other->_channel == nullptr) {
            candidate = i;
            break;
          }
          const float v = Audio::kwAudioContext::getChannelVolume(other->_channel);
          if (v < minimum) {
            minimum = v;
            candidate = i;
          }
        }
        // Nothing was below full volume, so there is no quietest one and the new sound does not
        // start.
        if (candidate < 0) return {};
        Core::kwHandle victim = entries[candidate];
        system->stopSoundInstance(victim, false);
        break;
      }
      default:
        return {};
    }
  }
  // 7. The instance.
  Core::kwHandle instanceHandle = system->createSoundInstance(sub, this, entity, position, volume);
  auto* instance = static_cast<CSoundInstance*>(instanceHandle.getObject());
  if (instance == nullptr) return {};
  // 8.
  if (_currentlyPlayingSounds != nullptr) _currentlyPlayingSounds->append(instanceHandle);
  _lastPlayTime = system->_time;
  // 9. Additional sounds, each started once through a cycle.
  if (_additionalSoundsToPlay != nullptr) {
    for (int i = 0; i < _additionalSoundsToPlay->getCount(); ++i) {
      Core::kwHandle extraHandle = _additionalSoundsToPlay->getData()[i];
      auto* extra = static_cast<CSound*>(extraHandle.getObject());
      // The flag is held while the extra starts its own additional sounds, so a chain that leads
      // back to it is skipped here and the recursion ends.
      if (extra == nullptr || extra->get_playingAdditionalSounds() != 0) continue;
      extra->set_playingAdditionalSounds(1);
      Core::kwHandle started = extra->playSound(entity, position, volume);
      extra->set_playingAdditionalSounds(0);
      // The parent remembers what it started: stopSoundInstance stops these along with it, and
      // update keeps the parent alive while one of them plays.
      if (started.getObject() != nullptr && instance->_additionalSoundInstances != nullptr) {
        instance->_additionalSoundInstances->append(started);
      }
    }
  }
  return instanceHandle;
}

// Picks a variant by the sound's play feature. _orderToPlayList carries the state between calls,
// with a different meaning per feature: the rest of the round for sequential and shuffle, the last
// index played for no-repeat. With one variant, or without a system or list, the first is used.
CSubSound* CSound::chooseSubSound() {
  if (_subSoundList == nullptr) return nullptr;
  const int n = _subSoundList->getCount();
  if (n == 0) return nullptr;
  if (n == 1) return _subSoundList->getAt(0);
  CSoundSystem* system = soundSystem();
  if (system == nullptr || _orderToPlayList == nullptr) return _subSoundList->getAt(0);
  auto draw = [system, n]() { return static_cast<int>(system->randomIntModulo(static_cast<uint32_t>(n))); };
  int index = 0;
  switch (get_playFeature()) {
    case ePF_RANDOM:
      index = draw();
      break;
    case ePF_SEQUENTIAL:
      // An empty list starts a new round. With three variants it is filled with 0, 1, 2 and one is
      // taken from the front per call, so the fourth call begins again at 0.
      if (_orderToPlayList->getCount() == 0) {
        for (int i = 0; i < n; ++i) _orderToPlayList->append(i);
      }
      index = (*_orderToPlayList)[0];
      _orderToPlayList->remove(0);
      break;
    case ePF_SHUFFLE:
      if (_orderToPlayList->getCount() == 0) {
        std::vector<int> pool;
        for (int i = 0; i < n; ++i) pool.push_back(i);
        // Draws without putting back, so each variant comes up once per round. The last of one
        // round may still equal the first of the next.
        while (!pool.empty()) {
          const int at = static_cast<int>(system->randomIntModulo(static_cast<uint32_t>(pool.size())));
          _orderToPlayList->append(pool[static_cast<size_t>(at)]);
          pool.erase(pool.begin() + at);
        }
      }
      index = (*_orderToPlayList)[0];
      _orderToPlayList->remove(0);
      break;
    default: {  // ePF_RANDOM_NOREPEAT
      // Draws again while the index equals the one remembered from the last call. This can end
      // because a single variant was already handled above; with n = 1 it would loop forever.
      index = draw();
      while (_orderToPlayList->getCount() > 0 && (*_orderToPlayList)[0] == index) index = draw();
      if (_orderToPlayList->getCount() > 0) _orderToPlayList->remove(0);
      _orderToPlayList->append(index);
      break;
    }
  }
  // The play order outlives a call, so an index in it is checked against the present number of
  // variants before use.
  if (index < 0 || index >= n) return nullptr;
  return _subSoundList->getAt(index);
}

Core::kwHandle CSoundSystem::createSoundInstance(CSubSound* sub, CSound* sound, const Core::kwHandle& entity,
                                                 const Math::kwVec3f& position, float volume) {
  if (sub == nullptr || sound == nullptr) return {};
  // Streamed sounds are opened at each play and given back in CSoundInstance::stopSound. Other
  // sounds have to be loaded already, or the next check refuses them.
  if (sound->get_isStreamed() != 0) sub->load(sound, getSoundMemoryPool(nullptr));
  if (sub->_kwSound == nullptr) return {};
  auto* instance = static_cast<CSoundInstance*>(
      CSoundInstance::getClassMetaSafe()->createInstance(getSoundMemoryPool(nullptr)));
  if (instance == nullptr) return {};
  instance->_sound.assignObject(sound);
  instance->_subSound.assignObject(sub);
  instance->_position = position;
  instance->_entity = entity;
  instance->_initialVolume = volume;
  // A streamed instance starts in the loading state. The start time lets tryPlay work out how long
  // opening took and take that off the sound's delay.
  if (sound->get_isStreamed() != 0) {
    instance->_loading = true;
    instance->_soundBufferStartTime = _time;
  }
  Core::kwHandle handle = handleOf(instance);
  // Tries at once, so a sound that is ready starts without waiting for the next update. If the
  // attempt already stops the instance, it is merely queued for removal, and it can be appended to
  // the list below and taken out later.
  instance->tryPlay();
  if (_soundInstances != nullptr) _soundInstances->append(instance);
  ++sInstancesStarted;
  instance->_counted = true;
  instance->release();  // the list (and the handle's record) hold it now
  return handle;
}

// Turns an instance into a playing channel. It is called on creation, again from each update while
// a stream is opening, and when a parked instance comes back into range. Returning early is
// normal: an instance left with neither a channel nor the loading flag is stopped by the next walk
// in update, unless its additional sounds still play.
void CSoundInstance::tryPlay() {
  CSoundSystem* system = soundSystem();
  auto* sound = static_cast<CSound*>(_sound.getObject());
  auto* sub = static_cast<CSubSound*>(_subSound.getObject());
  if (system == nullptr || sound == nullptr || sub == nullptr || sub->_kwSound == nullptr) return;
  if (_loading) {
    const int state = sub->_kwSound->getOpenState();
    if (state == 2) {
      // A stream that failed to open never becomes ready: the instance is
      // stopped and leaves the lists (reported once for the sample).
      const int why = sub->_kwSound->getOpenResult();
      std::string what = "did not open as a stream: it ";
      if (why == ak::kErrMemory) {
        Audio::kwAudioContext* context = Audio::kwAudioContext::findInstance();
        what += "finds no room for its window in the kit's volatile memory, " +
                (context != nullptr ? Audio::kwAudioContext::describePool(context->poolForId(Core::kwPoolIdAudioVolatile))
                                    : std::string("no pool"));
      } else {
        what += CSubSound::kitFailureText(why);
      }
      what += "; its instance is stopped";
      sub->reportLoadFailure(sound, what.c_str());
      system->stopSoundInstance(handleOf(this), false);
      return;
    }
    // Still opening; _loading stays set, so update calls again next frame.
    if (state != 0) return;
    _loading = false;
    _soundBufferDuration = Core::kwTimeArithmetic::subtractSeconds(system->_time, _soundBufferStartTime, true);
  }
  // A kit sound that contains sub-sounds is replaced by its first one, and the container is kept
  // in _parentKwSound. The null test makes the swap happen once, not again each time the same
  // CSubSound is played.
  if (sub->_parentKwSound == nullptr && sub->_kwSound->getNumSubSounds() > 0) {
    if (Audio::kwSound* first = sub->_kwSound->getSubSound(0)) {
      sub->_parentKwSound = sub->_kwSound;
      sub->_kwSound = first;
    }
  }
  Audio::kwSound* kit = sub->_kwSound;
  kit->setSoundGroup(system->getKitSoundGroup(sound->_soundGroupName));
  if (kit->play(true) != 0) return;
  _channel = kit->getChannel();
  if (_channel == nullptr) return;
  _length = kit->getLengthMs();
  // A meter is attached only where ducking needs a measured level: a ducking group other than 0,
  // an amount above 0.01 and no direct use of the gain. stopSound releases it.
  if (sound->_duckingGroup != 0 && sound->_duckingAmount > 0.01f && sound->get_useDuckingGainDirectly() == 0) {
    if (Audio::kwAudioContext* context = Audio::kwAudioContext::findInstance()) {
      _dsp = context->createCustomDsp(&CSoundSystem::measureOutputLevel, &_dspCallbackOutput);
      if (_dsp != nullptr) Audio::kwAudioContext::addChannelDsp(_channel, _dsp);
    }
  }
  // The scale is reversed on the way to the channel: a _priority of 200 becomes 55.
  Audio::kwAudioContext::setChannelPriority(_channel, 255 - sound->_priority);
  if (CChannelGroup* group = system->getChannelGroup(sound->_channelGroupName)) {
    if (group->_channelGroup != nullptr) Audio::kwAudioContext::setChannelGroup(_channel, group->_channelGroup);
  }
  // Volume randomness.
  float v = sound->_volume * _initialVolume;
  float randomised = v;
  const float r = sound->_volumeRandomnessRange;
  if (std::fabs(r) > kZero) randomised = (v - r) + system->randomFloat() * 2.0f * r;
  if (!(randomised > 0.0f)) randomised = 0.0f;
  if (randomised > 1.0f) randomised = 1.0f;
  _initialRandomness = randomised - v;
  // The channel is silenced and _fadeVolume zeroed before the fade is added, so the updateVolume
  // further down does not send a burst at full volume.
  if (std::fabs(sound->_fadeIn) > kZero) {
    Audio::kwAudioContext::setChannelVolume(_channel, 0.0f);
    _fadeVolume = 0.0f;
    system->fadeSoundToVolume(handleOf(this), 1.0f, sound->_fadeIn, false);
  }
  // Pitch in cents.
  float cents = (static_cast<float>(sound->_pitch) - 127.0f) * 10.0f;
  const float pr = static_cast<float>(sound->_pitchRandomnessRange);
  if (pr > kZero) cents = (cents - pr) + system->randomFloat() * 2.0f * pr;
  float factor = std::pow(2.0f, cents / 1200.0f);
  factor = std::clamp(factor, 0.25f, 4.0f);
  // Read before the frequency is changed: this is the base that getPitch, setPitch and
  // updateEdcSync refer to.
  _defaultFrequency = Audio::kwAudioContext::getChannelFrequency(_channel);
  Audio::kwAudioContext::setChannelFrequency(_channel, _defaultFrequency * factor);
  if (const CSpeakerVolumes* s = sound->_speakerVolumes) {
    Audio::kwAudioContext::setChannelSpeakerMix(_channel, s->_leftFrontVolume, s->_rightFrontVolume, s->_centerVolume,
                                                s->_lowFrequencyVolume, s->_leftBackVolume, s->_rightBackVolume,
                                                s->_leftCenterVolume, s->_rightCenterVolume);
  }
  // Placed here so that the first volume sent already includes distance. This may find the sound
  // out of range and stop it, which clears _channel; the steps below have to cope with a null
  // channel.
  if (sound->get_threeDBehavior() != eS3B_2d) {
    entityPosition(system, _entity, &_position, &_forward);
    system->update3dSound(this);
  }
  // Takes the group's present ducking, so a sound that starts while its group is ducked does not
  // begin too loud.
  if (system->_duckedVolumes != nullptr && sound->_duckingGroup < system->_duckedVolumes->getCount()) {
    _duckingVolume = (*system->_duckedVolumes)[sound->_duckingGroup];
  }
  updateVolume();
  if (sound->get_looping() != 0 && _channel != nullptr) Audio::kwAudioContext::setChannelLoopCount(_channel, -1);
  // Time spent opening the stream counts towards the delay: 0.5 seconds of delay after 0.2 of
  // buffering leaves 0.3. If opening took longer than the delay, the sound starts at once.
  const float remaining = Core::kwTimeArithmetic::subtractSeconds(sound->_delay, _soundBufferDuration, true);
  if (remaining > 0.0f) {
    system->delaySoundInstance(handleOf(this), remaining);
    // Must be set before updatePaused below, or the delayed sound would be heard immediately.
    _paused = true;
  }
  updatePaused(system->getMostSignificantPauseState());
  // Set late on purpose of order: a stop by update3dSound above, on the first play, finds no next
  // sound and so does not start one.
  _nextSound = sound->_nextSound;
  _startEdcTime = system->_edcTime;
}

// ---- Stopping and removal ----

void CSoundSystem::stopSoundInstance(const Core::kwHandle& handle, bool fade, int depth) {
  auto* instance = static_cast<CSoundInstance*>(handle.getObject());
  // The depth bound ends the recursion if additional sounds refer back to an instance already
  // being stopped.
  if (instance == nullptr || depth > 32) return;
  // Held for the whole call, since stopping can drop other references while the instance is still
  // needed for its additional sounds.
  Core::kwObjectAddRef(instance);
  if (_debugPrintStop) {
    const auto* stopped = static_cast<const CSound*>(instance->_sound.getObject());
    Core::kwReportNotice("CSoundSystem: \"%s\" stops%s.",
                         Core::kwEscapedText(stopped != nullptr ? stopped->_name.c_str() : nullptr).c_str(),
                         fade ? ", fading out" : "");
  }
  // Three ways to stop. A parked instance has no channel to end and is only queued to leave the
  // out-of-range list. An audible one asked to fade gets a fade that stops it at the end, and so
  // stays in the lists for now. Otherwise the channel ends here and the instance is queued;
  // processRemovalQueues does the removal, so callers can walk the lists by index meanwhile.
  if (indexIn(_soundInstancesOutOfRange, instance) >= 0) {
    if (_soundInstancesOutOfRangeToRemove != nullptr) _soundInstancesOutOfRangeToRemove->append(instance);
  } else if (fade && instance->_channel != nullptr && Audio::kwAudioContext::isChannelPlaying(instance->_channel)) {
    const auto* sound = static_cast<const CSound*>(instance->_sound.getObject());
    fadeSoundToVolume(handle, 0.0f, sound != nullptr ? sound->_fadeOut : 0.0f, true);
  } else {
    instance->stopSound();
    if (_soundInstancesToRemove != nullptr) _soundInstancesToRemove->append(instance);
  }
  if (instance->_additionalSoundInstances != nullptr) {
    for (int i = 0; i < instance->_additionalSoundInstances->getCount(); ++i) {
      Core::kwHandle extra = instance->_additionalSoundInstances->getData()[i];
      stopSoundInstance(extra, fade, depth + 1);
    }
  }
  instance->release();
}

// Ends the channel and gives back what it used, but leaves the instance in _soundInstances. It can
// be called repeatedly: each resource is cleared once released, and a second call finds nothing to
// stop.
void CSoundInstance::stopSound() {
  CSoundSystem* system = soundSystem();
  bool hadChannel = false;
  if (_channel != nullptr) {
    Audio::kwAudioContext::stopChannel(_channel);
    _channel = nullptr;
    hadChannel = true;
  }
  const auto* sound = static_cast<const CSound*>(_sound.getObject());
  if (sound != nullptr && sound->get_isStreamed() != 0) {
    if (auto* sub = static_cast<CSubSound*>(_subSound.getObject())) {
      // A streamed sub-sound can be shared by several instances. The last user releases the kit
      // sound; earlier ones only lower the count.
      if (sub->_ref < 2) {
        sub->releaseKitSound();
        sub->_ref = 0;
      } else {
        --sub->_ref;
      }
    }
  }
  _loading = false;
  // The follow-up starts only if a channel was really ended, not for a stream that was still
  // opening. The handle is copied and cleared before playSound, so a repeated stop cannot start it
  // twice.
  if (hadChannel && system != nullptr && _nextSound.getObject() != nullptr) {
    Core::kwHandle next = _nextSound;
    _nextSound.release();
    system->playSound(next, _entity.getObject(), _position, 1.0f);
  }
  if (_dsp != nullptr) {
    Audio::kwAudioContext::releaseDsp(_dsp);
    _dsp = nullptr;
  }
  if (system != nullptr && indexIn(system->_soundInstancesOutOfRange, this) >= 0 &&
      system->_soundInstancesOutOfRangeToRemove != nullptr) {
    system->_soundInstancesOutOfRangeToRemove->append(this);
  }
}

void CSoundInstance::userRelease() {
  stopSound();
  // The flag set in createSoundInstance pairs the two counters: an instance that was counted as
  // started is counted as ended once, however often this runs.
  if (_counted) {
    _counted = false;
    ++CSoundSystem::sInstancesEnded;
  }
  Core::kwObject::userRelease();
}

void CSound::stopSound() {
  CSoundSystem* system = soundSystem();
  if (system == nullptr || _subSoundList == nullptr) return;
  for (int i = 0; i < _subSoundList->getCount(); ++i) system->stopSoundBySubSound(_subSoundList->getAt(i));
}

// Stops whatever plays one variant, without a fade. The walk is safe by index because a stop only
// queues; the queues are emptied afterwards.
void CSoundSystem::stopSoundBySubSound(CSubSound* sub) {
  if (_soundInstances != nullptr) {
    for (int i = 0; i < _soundInstances->getCount(); ++i) {
      CSoundInstance* instance = _soundInstances->getAt(i);
      if (instance != nullptr && instance->_subSound.getObject() == sub) stopSoundInstance(handleOf(instance), false);
    }
  }
  processRemovalQueues();
}

void CSoundSystem::stopSoundByEntity(const Core::kwHandle& soundHandle, const Core::kwHandle& entity, bool fade) {
  auto* sound = static_cast<CSound*>(soundHandle.getObject());
  if (sound != nullptr && sound->_currentlyPlayingSounds != nullptr) {
    auto* self = const_cast<Core::kwHandle*>(&entity);
    for (int i = 0; i < sound->_currentlyPlayingSounds->getCount(); ++i) {
      Core::kwHandle h = sound->_currentlyPlayingSounds->getData()[i];
      auto* instance = static_cast<CSoundInstance*>(h.getObject());
      if (instance == nullptr) continue;
      // Compares the handles' internal data, so entity handles are matched without resolving them
      // to objects. With fade set, the instances stay in the list until their fades end.
      if (instance->_entity.getInternalData() == self->getInternalData()) stopSoundInstance(h, fade);
    }
  }
  processRemovalQueues();
}

void CSoundSystem::stopAllSounds() {
  // The out-of-range list is included because parked loops would otherwise come back as soon as
  // the listener approached.
  for (CSoundInstanceList* list : {_soundInstances, _soundInstancesOutOfRange}) {
    if (list == nullptr) continue;
    for (int i = 0; i < list->getCount(); ++i) {
      if (CSoundInstance* instance = list->getAt(i)) stopSoundInstance(handleOf(instance), false);
    }
  }
  processRemovalQueues();
}

// Carries out the removals that stops have queued. Call it outside a walk over the instance lists,
// since it shifts their indices. An instance queued twice does no harm: the second time it is
// found in no list.
void CSoundSystem::processRemovalQueues() {
  if (_soundInstancesToRemove != nullptr) {
    // Removal may release the last reference of an instance, whose stop
    // may queue again: the queue is taken over first.
    while (_soundInstancesToRemove->getCount() > 0) {
      CSoundInstance* instance = _soundInstancesToRemove->getAt(0);
      // This reference keeps the instance alive through the removals below; the queue's own may be
      // the last one otherwise.
      Core::kwObjectAddRef(instance);
      _soundInstancesToRemove->remove(0);
      if (instance == nullptr) continue;
      if (auto* sound = static_cast<CSound*>(instance->_sound.getObject())) {
        if (sound->_currentlyPlayingSounds != nullptr) {
          // Walks backwards so that a removal does not skip the entry after it. Taking the
          // instance out here is what frees its place under the sound's playback limit.
          for (int i = sound->_currentlyPlayingSounds->getCount() - 1; i >= 0; --i) {
            if (sound->_currentlyPlayingSounds->getData()[i].getObject() == instance) {
              sound->_currentlyPlayingSounds->remove(i);
            }
          }
        }
      }
      const int at = indexIn(_soundInstances, instance);
      if (at >= 0) _soundInstances->remove(at);
      instance->release();
    }
  }
  if (_soundInstancesOutOfRangeToRemove != nullptr) {
    for (int i = 0; i < _soundInstancesOutOfRangeToRemove->getCount(); ++i) {
      const int at = indexIn(_soundInstancesOutOfRange, _soundInstancesOutOfRangeToRemove->getAt(i));
      if (at >= 0) _soundInstancesOutOfRange->remove(at);
    }
    _soundInstancesOutOfRangeToRemove->removeAll();
  }
}

// Counts more than an audible channel as playing: a stream that is opening and a loop parked out
// of range are both expected to be heard later.
bool CSoundSystem::isPlaying(const Core::kwHandle& handle) const {
  const auto* instance = static_cast<const CSoundInstance*>(handle.getObject());
  if (instance == nullptr) return false;
  if (instance->_loading) return true;
  if (instance->_channel != nullptr && Audio::kwAudioContext::isChannelPlaying(instance->_channel)) return true;
  return indexIn(_soundInstancesOutOfRange, instance) >= 0;
}

// True if this instance or anything it started, directly or further down, still plays. update uses
// it to keep a parent whose own channel has ended, so that stopping the parent still reaches its
// additional sounds.
bool CSoundInstance::getAdditionalSoundsPlaying(int depth) const {
  const CSoundSystem* system = CSoundSystem::findInstance();
  if (system == nullptr) return false;
  if (system->isPlaying(handleOf(const_cast<CSoundInstance*>(this)))) return true;
  if (_additionalSoundInstances == nullptr || depth > 32) return false;
  for (int i = 0; i < _additionalSoundInstances->getCount(); ++i) {
    const auto* extra = static_cast<const CSoundInstance*>(_additionalSoundInstances->getData()[i].getObject());
    if (extra != nullptr && extra->getAdditionalSoundsPlaying(depth + 1)) return true;
  }
  return false;
}

Core::kwHandle CSoundSystem::getSound(const char* bankName, const char* soundName) const {
  if (soundName == nullptr || soundName[0] == '\0') return {};
  // With a bank given, the handle is returned by name without testing whether it resolves. Without
  // one, the default archives are tried in slot order and the first that knows the sound wins.
  if (bankName != nullptr && bankName[0] != '\0') {
    return Core::kwHandle(Core::kwHandleName(Core::kwName(bankName), Core::kwName(soundName)));
  }
  if (_defaultAudioArchives == nullptr) return {};
  for (int slot = 0; slot < _defaultAudioArchives->getCapacity(); ++slot) {
    if (!_defaultAudioArchives->isValid(slot)) continue;
    const Core::kwStringRef& key = _defaultAudioArchives->getKeys()[slot];
    if (key.isEmpty()) continue;
    Core::kwHandle h{Core::kwHandleName(Core::kwName(key.c_str()), Core::kwName(soundName))};
    if (!h.isNull()) return h;
  }
  return {};
}

Core::kwHandle CSoundSystem::getEntitySound(Core::kwObject* entity, const char* soundName) const {
  if (!_soundEnabled || soundName == nullptr || soundName[0] == '\0') return {};
  using BankListFunction = void* (*)(void*, void*);
  // The entity's own banks are searched before the default archives, so a bank can override a
  // common sound by using the same name.
  auto* banks = _entitySoundBankListCallback != nullptr
                    ? static_cast<Core::kwObjectList*>(
                          reinterpret_cast<BankListFunction>(_entitySoundBankListCallback)(nullptr, entity))
                    : nullptr;
  auto lookIn = [soundName](const char* nameSpace) -> Core::kwObject* {
    if (nameSpace == nullptr || nameSpace[0] == '\0') return nullptr;
    Core::kwHandle h{Core::kwHandleName(Core::kwName(nameSpace), Core::kwName(soundName))};
    return h.getObject();
  };
  if (banks != nullptr) {
    // The callback answers the list with a reference for this lookup.
    const Core::kwSmartPointer<Core::kwObjectList> held(banks);
    // Drops the callback's reference after the smart pointer has taken its own. In the opposite
    // order the list could be freed before the loop reads it.
    banks->release();
    for (int i = 0; i < banks->getCount(); ++i) {
      Core::kwObject* bank = banks->getAt(i);
      if (bank == nullptr) continue;
      Core::kwHandle bankHandle = handleOf(bank);
      const Core::kwName& nameSpace = bankHandle.getNamespace();
      if (Core::kwObject* found = lookIn(nameSpace.getString().c_str())) return handleOf(found);
    }
  }
  if (_defaultAudioArchives != nullptr) {
    for (int slot = 0; slot < _defaultAudioArchives->getCapacity(); ++slot) {
      if (!_defaultAudioArchives->isValid(slot)) continue;
      if (Core::kwObject* found = lookIn(_defaultAudioArchives->getKeys()[slot].c_str())) return handleOf(found);
    }
  }
  return {};
}

// ---- 3D sound, range and the listener ----

void CSoundSystem::update3dSound(CSoundInstance* instance) {
  // Works out distance volume, pan and angular attenuation for one instance. The volume is only
  // stored; updateVolume sends it, so call that afterwards. The speaker mix goes to the channel
  // directly.
  if (instance == nullptr || instance->_loading) return;
  auto* sound = static_cast<CSound*>(instance->_sound.getObject());
  if (sound == nullptr || sound->get_threeDBehavior() == eS3B_2d) return;
  CSoundSystemDataConfig defaults;
  const CSoundSystemDataConfig& c = _dataConfig != nullptr ? *_dataConfig : defaults;
  const float d = distance(instance->_position, _listenerFocus);
  // Out of range: the channel is given up, and a looping sound is parked so that
  // checkOutOfRangeInstance can restart it. The extra reference covers the time between the two
  // lists.
  if (!(d < sound->_max3d * c._soundRangeShutoffScale)) {
    Core::kwObjectAddRef(instance);
    stopSoundInstance(handleOf(instance), false);
    // Appended after the stop, not before. stopSoundInstance treats an instance that is already in
    // this list as parked, and would take it out again without ending its channel.
    if (sound->get_looping() != 0 && _soundInstancesOutOfRange != nullptr) _soundInstancesOutOfRange->append(instance);
    instance->release();
    return;
  }
  float a;
  if (d > sound->_max3d) {
    a = 0.0f;
  } else if (d <= sound->_min3d) {
    a = 1.0f;
  } else {
    // Falls off with the square of the remaining share. With a minimum of 10 and a maximum of 50,
    // a distance of 30 gives 0.5 squared, so 0.25. Equal limits do not reach this division,
    // because the two tests above cover every distance.
    const float t = (sound->_max3d - d) / (sound->_max3d - sound->_min3d);
    a = t * t;
  }
  if (sound->get_threeDBehavior() != eS3B_attenuation) {
    // The cone.
    const float level = sound->_coneOutsideLevel;
    // The cone is skipped where it could change nothing: an outside level of 1, a sound already
    // silent, or an inside angle of the full circle.
    if (std::fabs(level - 1.0f) > kZero && a != 0.0f && sound->_coneInsideAngle < 360.0f) {
      const Math::kwVec3f toFocus{(_listenerFocus.x - instance->_position.x) / d,
                                  (_listenerFocus.y - instance->_position.y) / d,
                                  (_listenerFocus.z - instance->_position.z) / d};
      const float cosine = std::clamp(dot(instance->_forward, toFocus), -1.0f, 1.0f);
      const float angle = std::acos(cosine);
      // Cone angles are full widths, hence the halving. Inside 90, outside 180 and level 0.2 give
      // half angles of 45 and 90 degrees; at 67.5 the factor is 0.2 + 0.8 * 0.5 = 0.6.
      const float outer = sound->_coneOutsideAngle * kDegrees * 0.5f;
      const float inner = sound->_coneInsideAngle * kDegrees * 0.5f;
      if (angle > outer) {
        a *= level;
      } else if (angle > inner) {
        a *= level + (1.0f - level) * (outer - angle) / (outer - inner);
      }
    }
    // The pan over four speaker sectors.
    const Math::kwVec3f r{instance->_position.x - _listenerPosition.x, instance->_position.y - _listenerPosition.y,
                          instance->_position.z - _listenerPosition.z};
    const float x = dot(r, _listenerFront);
    const float y = dot(r, _listenerRight);
    // Angle around the listener, 0 straight ahead and positive to the right.
    const float azimuth = std::atan2(y, x);
    const float h = c._soundSpread * kDegrees * 0.5f;
    // The sound is treated as an arc, not a point. Each speaker sector receives the fraction of
    // the arc that lies in it. With a spread of 90 degrees straight ahead, the arc runs from
    // -0.785 to 0.785 and the two front sectors get about half each.
    float low = azimuth - h, high = azimuth + h;
    static constexpr float kSectors[4][2] = {{0.0f, 1.35f}, {1.35f, 3.14f}, {3.14f, 4.93f}, {4.93f, 6.28f}};
    float w[4];  // front right, back right, back left, front left
    for (int s = 0; s < 4; ++s) {
      const float lo = kSectors[s][0], hi = kSectors[s][1];
      // Shifts the arc by full turns until its centre is within half a turn of the sector's
      // centre. Without this, a sound ahead at angle 0 would miss the front left sector, which
      // ends at 6.28. The guard bounds the loop for extreme or invalid angles.
      for (int guard = 0; guard < 8 && (lo + hi) * 0.5f - (low + high) * 0.5f > 3.1415f; ++guard) {
        low += 6.283f;
        high += 6.283f;
      }
      for (int guard = 0; guard < 8 && (lo + hi) * 0.5f - (low + high) * 0.5f < -3.1415f; ++guard) {
        low -= 6.283f;
        high -= 6.283f;
      }
      // A spread of zero makes this 0, but the division is not reached then: a point is either at
      // or above a limit or at or below it, and those cases are handled first.
      const float span = high - low;
      float below, above;
      if (low >= lo) {
        below = 0.0f;
      } else if (high <= lo) {
        below = 1.0f;
      } else {
        below = (lo - low) / span;
      }
      if (high <= hi) {
        above = 0.0f;
      } else if (low >= hi) {
        above = 1.0f;
      } else {
        above = (high - hi) / span;
      }
      w[s] = 1.0f - below - above;
    }
    // Near field.
    const float wide = c._ellipticalListenerInterpolationWideFactor;
    // Dividing the sideways part makes the near field an ellipse: with a factor of 2 it reaches
    // twice as far to the sides as to the front.
    const float ey = std::fabs(wide) > kZero ? y / wide : y;
    const float e = std::sqrt(x * x + ey * ey);
    if (e < c._maxSpatializationRadius) {
      if (e < c._minSpatializationRadius) {
        for (float& v : w) v = 0.25f;
      } else {
        // Close to the listener the direction loses meaning, so the pan blends towards 0.25 on all
        // four speakers, fully so inside the smaller radius. This keeps a sound passing through
        // the listener from jumping between speakers.
        const float t = (c._maxSpatializationRadius - e) / (c._maxSpatializationRadius - c._minSpatializationRadius);
        for (float& v : w) v = 0.25f * t + (1.0f - t) * v;
      }
    }
    const float k = c._loudnessFactor;
    // The shares are treated as power, and the root turns them into amplitude. With a factor of 1,
    // two speakers at 0.5 get about 0.707 each, whose squares again add up to 1.
    auto gain = [k](float v) { return std::sqrt(std::max(0.0f, k * v)); };
    if (instance->_channel != nullptr) {
      // The mix expects front left, front right, centre, low frequency, back left, back right, so
      // the sector order is rearranged here.
      Audio::kwAudioContext::setChannelSpeakerMix(instance->_channel, gain(w[3]), gain(w[0]), 0.0f, 0.0f, gain(w[2]),
                                                  gain(w[1]), 0.0f, 0.0f);
    }
    // Angular attenuation.
    float deg = std::fabs(azimuth) / kDegrees;
    if (deg > 180.0f) deg = 360.0f - deg;
    const float att = c._angularAttenuation;
    // Unlike the cone's, these angles are measured from straight ahead and not halved. With inner
    // 60, outer 120 and attenuation 0.5, a sound at 90 degrees gets 0.5 + 30 * 0.5 / 60 = 0.75.
    const float outer = c._angularAttenuationOuterAngle, inner = c._angularAttenuationInnerAngle;
    if (deg > outer) {
      a *= att;
    } else if (deg > inner) {
      a *= att + (outer - deg) * (1.0f - att) / (outer - inner);
    }
  }
  instance->_attenuation3dVolume = a;
  instance->_distanceToFocus = d;
}

// Restarts a parked loop once it is back within the distance at which update3dSound stops it. Both
// use the same limit, so tryPlay does not park it again straight away.
void CSoundSystem::checkOutOfRangeInstance(CSoundInstance* instance) {
  if (instance == nullptr) return;
  if (!instance->_positionUpdatedExternally) {
    entityPosition(this, instance->_entity, &instance->_position, &instance->_forward);
  }
  const auto* sound = static_cast<const CSound*>(instance->_sound.getObject());
  if (sound == nullptr) return;
  if (distance(instance->_position, _listenerFocus) < sound->_max3d * rangeShutoff(this)) {
    // Its stream went with the stop that parked it: a streamed sound opens
    // it again and starts once it is open, as at its first play.
    auto* sub = static_cast<CSubSound*>(instance->_subSound.getObject());
    if (sound->get_isStreamed() != 0 && sub != nullptr && sub->_kwSound == nullptr) {
      sub->load(const_cast<CSound*>(sound), getSoundMemoryPool(nullptr));
      instance->_loading = sub->_kwSound != nullptr;
      instance->_soundBufferStartTime = _time;
    }
    // The instance moves to the active list at once but leaves the parked list only through the
    // queue, since update is walking that list by index when it calls this.
    instance->tryPlay();
    if (_soundInstances != nullptr) _soundInstances->append(instance);
    if (_soundInstancesOutOfRangeToRemove != nullptr) _soundInstancesOutOfRangeToRemove->append(instance);
  }
}

// Keeps a sound in step with the time passed to update by bending its pitch. Being 0.1 seconds
// ahead with a smoothing time of 2 gives 1 - 0.05 = 0.95, so it plays slower until the drift is
// gone.
void CSoundSystem::updateEdcSync(CSoundInstance* instance) {
  if (instance == nullptr) return;
  CSoundSystemDataConfig defaults;
  const CSoundSystemDataConfig& c = _dataConfig != nullptr ? *_dataConfig : defaults;
  const float expected = Core::kwTimeArithmetic::subtractSeconds(_edcTime, instance->_startEdcTime, true);
  const float actual = static_cast<float>(instance->getProgress()) / 1000.0f;
  const float drift = Core::kwTimeArithmetic::subtractSeconds(actual, expected, true);
  float factor = std::fabs(c._edcSyncSmoothTime) > kZero ? 1.0f - drift / c._edcSyncSmoothTime : 1.0f;
  // The negated test also catches NaN, which ends up at the minimum pitch. The limits keep a large
  // drift from becoming an audible swoop.
  if (!(factor >= c._minEdcSyncPitch)) factor = c._minEdcSyncPitch;
  if (factor > c._maxEdcSyncPitch) factor = c._maxEdcSyncPitch;
  if (instance->_channel != nullptr) {
    // Based on the default frequency, so for synced sounds this replaces the pitch and randomness
    // applied in tryPlay.
    Audio::kwAudioContext::setChannelFrequency(instance->_channel, factor * instance->_defaultFrequency);
  }
}

// ---- The frame ----

float CSoundSystem::currentTime() {
  // Seconds on a wrapping clock, rounded down to steps of 1/262144. The value falls back to 0
  // after the wrap period, so differences have to go through kwTimeArithmetic. The remainder is
  // taken in double, before precision is lost in the float.
  const uint64_t rate = Core::kwSystemTime::getTickRate();
  if (rate == 0) return 0.0f;
  const double seconds =
      static_cast<double>(Core::kwSystemTime::getTicks() >> Core::kwSystemTime::getShift()) / static_cast<double>(rate);
  const double steps = std::floor(seconds * 262144.0) / 262144.0;
  const double period = Core::kwTimeArithmetic::getWrapPeriod();
  return static_cast<float>(period > 0.0 ? std::fmod(steps, period) : steps);
}

// One frame of the sound layer. Time and listener come first because everything after depends on
// them, then fades, starts and stops, range, ducking and finally the volumes. Stops only queue
// instances, and the queues are emptied between the walks, so no list shrinks while it is being
// walked.
void CSoundSystem::update(float time) {
  if (!_soundEnabled) return;
  _edcTime = time;
  _time = currentTime();
  if (_cameraParametersCallback != nullptr) {
    reinterpret_cast<CameraParametersFunction>(_cameraParametersCallback)(&_listenerPosition, &_listenerFocus,
                                                                         &_listenerFront, &_listenerRight, &_listenerUp);
  }
  // Runs before the walk below, so a sound whose fade-out ends in this frame is also taken out in
  // this frame.
  if (_interpolator != nullptr) _interpolator->update(_time);
  if (_mapStarting) {
    fadeChannelGroupVolume("main", kParameterScript, 1.0f, 1.5f);
    _mapStarting = false;
  }
  // Clears out what was stopped since the last frame before the lists are walked.
  processRemovalQueues();
  if (_soundInstances != nullptr) {
    // By index up to the current count: instances appended on the way (a
    // next sound) are reached in the same walk.
    for (int i = 0; i < _soundInstances->getCount(); ++i) {
      CSoundInstance* instance = _soundInstances->getAt(i);
      if (instance == nullptr) continue;
      if (instance->_loading) {
        instance->tryPlay();
      } else if (instance->_channel != nullptr && Audio::kwAudioContext::isChannelPlaying(instance->_channel)) {
        const auto* sound = static_cast<const CSound*>(instance->_sound.getObject());
        if (sound != nullptr && sound->_edcSynced) updateEdcSync(instance);
      } else if (!instance->getAdditionalSoundsPlaying()) {
        stopSoundInstance(handleOf(instance), false);
      }
    }
  }
  processRemovalQueues();
  if (_soundInstancesOutOfRange != nullptr) {
    for (int i = 0; i < _soundInstancesOutOfRange->getCount(); ++i) {
      checkOutOfRangeInstance(_soundInstancesOutOfRange->getAt(i));
    }
  }
  processRemovalQueues();
  updateDucking();
  if (_dspOverridesDirty) applyDspOverrides();
  // A second walk, after ducking and range, so the volume sent covers this frame's changes.
  // Position goes first, update3dSound derives the attenuation from it, and updateVolume sends the
  // result.
  if (_soundInstances != nullptr) {
    for (int i = 0; i < _soundInstances->getCount(); ++i) {
      CSoundInstance* instance = _soundInstances->getAt(i);
      if (instance == nullptr) continue;
      if (!instance->_positionUpdatedExternally) {
        entityPosition(this, instance->_entity, &instance->_position, &instance->_forward);
      }
      update3dSound(instance);
      instance->updateVolume();
    }
  }
  // update3dSound may have stopped sounds that moved out of range; they leave the list here rather
  // than in the next frame.
  processRemovalQueues();
  _outputVolume = _dspCallbackOutput.load();
  // Comes last, so the context is updated after this frame's channel changes have been made.
  if (Audio::kwAudioContext* context = Audio::kwAudioContext::findInstance()) context->update();
}

// ---- Collision, combat and material sounds ----

namespace {

// trunc of a float into first..last; NaN gives first.
int clampIndex(float v, int first, int last) {
  // The limits are compared as floats before the cast, because casting a float outside the int
  // range is undefined.
  if (!(v >= static_cast<float>(first))) return first;
  if (v >= static_cast<float>(last)) return last;
  return static_cast<int>(v);
}

void playListEntry(CSoundSystem* system, CSoundList* list, int index, const Math::kwVec3f& position, float volume) {
  if (list == nullptr || index < 0 || index >= list->getCount()) return;
  CSound* sound = list->getAt(index);
  // Plays without an entity, so the sound stays at the position given.
  if (sound != nullptr) system->playSound(handleOf(sound), nullptr, position, volume);
}

}  // namespace

// Picks a sound by the two materials and by how hard they meet. The lists are expected to run from
// soft to hard, since a faster impact selects a later entry.
void CSoundSystem::playCollisionImpactSound(int material, int other, float speed, const Math::kwVec3f& position) {
  const CSoundCollisionData* data = _collisionData;
  if (!_soundEnabled || data == nullptr) return;
  // Materials above _materialNone and the default one use the limits for dynamic objects, the
  // others those for tiles.
  const bool object = material > _materialNone || material == _materialDefault;
  const float minimum = object ? data->_minDynamicObjectVelocity : data->_minTileVelocity;
  float maximum = object ? data->_maxDynamicObjectVelocity : data->_maxTileVelocity;
  // Keeps the speed range at least 1 wide, so the division below cannot be by zero even if the
  // data has equal limits.
  maximum = std::max(maximum, minimum + 1.0f);
  if (!(speed > minimum)) return;
  const CSoundListIntHashTableList* matrix = data->_materialCollideMatrix;
  if (matrix == nullptr || material < 0 || material >= matrix->getCount()) return;
  const CSoundListIntHashTable* table = matrix->getAt(material);
  if (table == nullptr) return;
  if (!checkCollisionDebounce(material, speed, position, data->_maxCollisionDistance, data->_debounceTime,
                              data->_debounceVelocity, data->_debounceDistance)) {
    return;
  }
  Core::kwSmartPointer<CSoundList> found;
  if (!table->lookup(other, found) || found.get() == nullptr) {
    // A pairing without its own list falls back to the entry for the default material.
    if (!table->lookup(_materialDefault, found) || found.get() == nullptr) return;
  }
  CSoundList* list = found.get();
  const int n = list->getCount();
  if (n == 0) return;
  // Spreads the speed range evenly over the list. With limits 2 and 10 and four sounds, a speed of
  // 6 gives 4 * 4 / 8 = 2, the third entry. From 10 on the value reaches 4 and is clamped to the
  // last index, 3.
  const float at = static_cast<float>(n) * (speed - minimum) / (maximum - minimum);
  playListEntry(this, list, clampIndex(at, 0, n - 1), position, 1.0f);
}

// Decides whether a collision may sound, with one entry per material: x holds the time, y the
// speed and z the distance of what was accepted. A material without an entry is not limited.
bool CSoundSystem::checkCollisionDebounce(int material, float speed, const Math::kwVec3f& position, float maxDistance,
                                          float debounceTime, float debounceSpeed, float debounceDistance) {
  if (_collisionSoundDebounceList == nullptr || material < 0 || material >= _collisionSoundDebounceList->getCount()) {
    return true;
  }
  const float d = distance(_listenerFocus, position);
  if (d > maxDistance) return false;
  Math::kwVec3f& entry = (*_collisionSoundDebounceList)[material];
  const bool recent = later(entry.x, _time - debounceTime);
  // All three conditions must hold for a refusal, so a clearly harder hit gets through within the
  // time window. With an entry speed of 5 and a tolerance of 1, a hit at 5.5 can be refused while
  // one at 7 passes.
  if (recent && entry.y >= speed - debounceSpeed && entry.z >= d - debounceDistance) return false;
  entry.x = _time;
  entry.y = std::max(entry.y, speed);
  entry.z = std::max(entry.z, d);
  return true;
}

void CSoundSystem::playCombatImpactSound(int material, const Math::kwVec3f& position, float intensity) {
  const CSoundCollisionData* data = _collisionData;
  if (!_soundEnabled || data == nullptr || data->_materialDamageSoundListList == nullptr) return;
  // Slot 0 belongs to the default material and the others follow by their offset from
  // _materialNone: with that at 3, material 5 uses slot 2.
  const int index = material == _materialDefault ? 0 : material - _materialNone;
  const CSoundListList* lists = data->_materialDamageSoundListList;
  if (index < 0 || index >= lists->getCount()) return;
  CSoundList* list = lists->getAt(index);
  if (list == nullptr || list->getCount() == 0) return;
  // The intensity is used directly as an index, cut to a whole number and held within the list:
  // 1.8 picks entry 1.
  playListEntry(this, list, clampIndex(intensity, 0, list->getCount() - 1), position, 1.0f);
}

void CSoundSystem::playMaterialDeathSound(int material, const Math::kwVec3f& position, float volume) {
  const CSoundCollisionData* data = _collisionData;
  if (!_soundEnabled || data == nullptr) return;
  // This list has no slot for the default material, so it starts one lower than the damage lists:
  // with _materialNone at 3, material 4 is entry 0. Indices outside the list are ignored by
  // playListEntry.
  playListEntry(this, data->_materialDeathSoundList, material - 1 - _materialNone, position, volume);
}
