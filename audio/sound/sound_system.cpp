/*
 * Runs the sound system's shared state: authored channel groups, sound groups and DSP units are
 * loaded, given counterparts in the audio kit, and kept in step as fields change.
 * loadChannelGroups breaks loops in the loaded graph, then builds the kit tree downward from
 * "master"; volume and pitch are later pushed along that tree. DSP changes set _dspOverridesDirty,
 * and applyDspOverrides turns the overrides in force into timed fades that CSoundInterpolator
 * advances. Mute and solo flags are copied down to sounds by name or by bank, and ducking computes
 * one smoothed volume per group from the playing instances. An output meter reports the level of
 * the mix.
 */
#include "audio/sound/sound_system.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unordered_set>
#include <vector>

#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_utils.h"
#include "core/runtime/text/string_ref.h"

// ---- The default callbacks: they do nothing ----

namespace CSoundSystemCallbacks {
// Leaves both vectors as the caller set them, so a caller needs usable values in them before the
// call. The camera default below does the same with its five.
void entityPosition(void*, Math::kwVec3f*, Math::kwVec3f*) {}
void cameraParameters(Math::kwVec3f*, Math::kwVec3f*, Math::kwVec3f*, Math::kwVec3f*, Math::kwVec3f*) {}
void* entitySoundBankList(void*, void*) { return nullptr; }
int profilingAudioMemory() { return 0; }
void handleCriticalOperations() {}
int materialName(int) { return 0; }
void print(int, int, const char*) {}
void printWorldSpace(const Math::kwVec3f*, const char*) {}
}  // namespace CSoundSystemCallbacks

// ---- Change hooks of the authored fields ----

void kwSoundMuteSoloChanged(Core::kwObject* object) {
  // The hook may run while no system exists, for example when a field is set early; the change is
  // then dropped here.
  if (CSoundSystem* system = CSoundSystem::findInstance()) system->updateMuteSolo(object);
}
void kwSoundGroupDefaultsChanged(Core::kwObject* object) {
  // A group's authored defaults are factors of its kit volume and pitch, so both are computed
  // again, here and in the groups below it. An object of another class is ignored.
  if (auto* group = dynamic_cast<CChannelGroup*>(object)) group->applyVolumeAndPitchRecursive();
}
void kwSoundDspChanged(Core::kwObject* object) {
  if (auto* dsp = dynamic_cast<CDsp*>(object)) dsp->apply();
}
void kwSoundDspOverrideChanged(Core::kwObject*) {
  // Just raises the flag. The fades are set up later by applyDspOverrides, so several edits before
  // that call cost a single pass.
  if (CSoundSystem* system = CSoundSystem::findInstance()) system->_dspOverridesDirty = true;
}

// ---- Registration ----

KW_REGISTER_CLASS(CSoundSystemDataConfig, KW_FIELDS_CSoundSystemDataConfig)
KW_REGISTER_CLASS(CSoundInstance, KW_FIELDS_CSoundInstance)
KW_REGISTER_CLASS(CSoundInstanceList, KW_NO_FIELDS, Core::kwHolds<CSoundInstance>{})
KW_REGISTER_CLASS(CSoundBaseInterpolator, KW_FIELDS_CSoundBaseInterpolator, Core::kwAbstract{})
KW_REGISTER_CLASS(CSoundBaseInterpolatorList, KW_NO_FIELDS, Core::kwHolds<CSoundBaseInterpolator>{})
KW_REGISTER_CLASS(CSoundVolumeInterpolator, KW_FIELDS_CSoundVolumeInterpolator)
KW_REGISTER_CLASS(CSoundPlayDelayInterpolator, KW_FIELDS_CSoundPlayDelayInterpolator)
KW_REGISTER_CLASS(CChannelGroupVolumeInterpolator, KW_FIELDS_CChannelGroupVolumeInterpolator)
KW_REGISTER_CLASS(CDspInterpolator, KW_FIELDS_CDspInterpolator)
KW_REGISTER_CLASS(CSoundInterpolator, KW_FIELDS_CSoundInterpolator)
KW_REGISTER_CLASS(CChannelGroupStringHashTable, KW_NO_FIELDS,
                  Core::kwClassStep{&kwSoundTableElements<CChannelGroupStringHashTable>})
KW_REGISTER_CLASS(CSoundGroupStringHashTable, KW_NO_FIELDS,
                  Core::kwClassStep{&kwSoundTableElements<CSoundGroupStringHashTable>})
KW_REGISTER_CLASS(kwNonRefCountedMemoryPoolNonRefCountedMemoryPoolHashTable, KW_NO_FIELDS,
                  Core::kwClassStep{&kwSoundTableElements<kwNonRefCountedMemoryPoolNonRefCountedMemoryPoolHashTable>})
KW_REGISTER_CLASS(CSoundSystem, KW_FIELDS_CSoundSystem)

void registerSoundRuntimeClasses() {
  // The calls below mirror the registrations above one for one, with the base interpolator ahead
  // of the classes derived from it.
  registerSoundDataClasses();
  CSoundSystemDataConfig::getClassMetaSafe();
  CSoundInstance::getClassMetaSafe();
  CSoundInstanceList::getClassMetaSafe();
  CSoundBaseInterpolator::getClassMetaSafe();
  CSoundBaseInterpolatorList::getClassMetaSafe();
  CSoundVolumeInterpolator::getClassMetaSafe();
  CSoundPlayDelayInterpolator::getClassMetaSafe();
  CChannelGroupVolumeInterpolator::getClassMetaSafe();
  CDspInterpolator::getClassMetaSafe();
  CSoundInterpolator::getClassMetaSafe();
  CChannelGroupStringHashTable::getClassMetaSafe();
  CSoundGroupStringHashTable::getClassMetaSafe();
  kwNonRefCountedMemoryPoolNonRefCountedMemoryPoolHashTable::getClassMetaSafe();
  CSoundSystem::getClassMetaSafe();
}

// The base step comes first; the callback slots still null after it are then filled.
void CSoundSystem::userInstantiate(bool fromFile) {
  kwTSingleton::userInstantiate(fromFile);
  installDefaultCallbacks();
}

// Fills null slots and keeps functions already installed. The slots are plain void pointers, so
// the compiler can't check signatures: a default must have exactly the parameters and return type
// with which its slot is called.
void CSoundSystem::installDefaultCallbacks() {
  auto fill = [](void*& slot, void* function) {
    if (slot == nullptr) slot = function;
  };
  fill(_entityPositionCallback, reinterpret_cast<void*>(&CSoundSystemCallbacks::entityPosition));
  fill(_cameraParametersCallback, reinterpret_cast<void*>(&CSoundSystemCallbacks::cameraParameters));
  fill(_entitySoundBankListCallback, reinterpret_cast<void*>(&CSoundSystemCallbacks::entitySoundBankList));
  fill(_profilingAudioMemoryCallback, reinterpret_cast<void*>(&CSoundSystemCallbacks::profilingAudioMemory));
  fill(_handleCriticalOperationsCallback, reinterpret_cast<void*>(&CSoundSystemCallbacks::handleCriticalOperations));
  fill(_materialNameCallback, reinterpret_cast<void*>(&CSoundSystemCallbacks::materialName));
  fill(_printCallback, reinterpret_cast<void*>(&CSoundSystemCallbacks::print));
  fill(_printWorldSpaceCallback, reinterpret_cast<void*>(&CSoundSystemCallbacks::printWorldSpace));
}

// ---- Random draws ----

uint32_t kwSoundRandomInt(Utils::kwRandomState& rng) {
  // Multiplies modulo 2^32, so a seed of 0 would stay 0 and give 0 for good; the seed has to start
  // nonzero, and best odd, since an odd seed stays odd.
  rng._seed *= 16807u;
  // The low bits of such a generator repeat after few steps. Rotating by 12 puts better bits at
  // the bottom, where the modulo draw looks. Seed 1 becomes 0x41A7 and returns 0x1A700004.
  return std::rotr(rng._seed, 12);
}

// Gives 0 to n - 1. For n of 0 or 1 it returns 0 without a draw, which avoids dividing by zero and
// leaves the sequence where it was.
uint32_t kwSoundRandomIntModulo(Utils::kwRandomState& rng, uint32_t n) {
  if (n < 2) return 0;
  return kwSoundRandomInt(rng) % n;
}

// Returns the number prepared by the previous call and prepares the next one, so the first result
// depends on the initial _cachedFloat, which must lie in [1, 2) for the result to lie in [0, 1).
// The seed is shared with the integer draws, so mixing the two kinds changes both sequences.
float kwSoundRandomFloat(Utils::kwRandomState& rng) {
  const float result = rng._cachedFloat - 1.0f;
  rng._seed *= 16807u;
  // Random mantissa bits under the exponent of 1.0 make a float in [1, 2). With seed bits 0x41A7
  // the cached value is 1 + 16807 / 8388608, and the next call returns about 0.002.
  rng._cachedFloat = std::bit_cast<float>((rng._seed & 0x007FFFFFu) | 0x3F800000u);
  return result;
}

// ---- Interpolators ----

void CSoundBaseInterpolator::update(float step) { _duration -= step; }

// Equality means "drives the same thing", not "has the same values": addInterpolator uses it to
// find the running entry that a new one takes over from.
bool CSoundVolumeInterpolator::operator==(const CSoundBaseInterpolator& other) const {
  const auto* o = dynamic_cast<const CSoundVolumeInterpolator*>(&other);
  return o != nullptr && o->_soundInstance.getObject() == _soundInstance.getObject();
}

// The parameter type counts as well, so fades of two different parameters of one group can run
// side by side.
bool CChannelGroupVolumeInterpolator::operator==(const CSoundBaseInterpolator& other) const {
  const auto* o = dynamic_cast<const CChannelGroupVolumeInterpolator*>(&other);
  return o != nullptr && o->_channelGroup == _channelGroup && o->_parameterType == _parameterType;
}

// The override is left out of the comparison on purpose of replacement: a fade to a new override
// takes the place of the running fade on the same unit, and two fades never write to one unit from
// the same list.
bool CDspInterpolator::operator==(const CSoundBaseInterpolator& other) const {
  const auto* o = dynamic_cast<const CDspInterpolator*>(&other);
  return o != nullptr && o->_dsp == _dsp;
}

// Without an override the goal is the unit's own authored fields, which is how a unit fades back
// once its override is gone.
Core::kwObject* CDspInterpolator::target() const {
  return _dspOverride != nullptr ? static_cast<Core::kwObject*>(_dspOverride) : static_cast<Core::kwObject*>(_dsp);
}

namespace {

// Calls f(parameter index, unit field, target field) for every attributed
// parameter of the unit's class that has a same-named field in the target.
template <class F>
void forEachDspParameter(CDsp* unit, Core::kwObject* target, F f) {
  Core::kwMetaObject* meta = unit->getMeta();
  Core::kwMetaObject* targetMeta = target->getMeta();
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    Core::kwMetaField* field = meta->getMetaField(i);
    const int index = CDsp::parameterIndex(field);
    if (index < 0) continue;
    // Matched by name because an override is a different class with its own field layout; a
    // parameter it lacks keeps its present value in the kit.
    Core::kwMetaField* targetField = targetMeta->getMetaFieldByName(field->_fieldName.c_str());
    // readFloat copies the raw bytes of a float, so a field of another type must not get through.
    if (targetField == nullptr || !targetField->isOfType(Core::kwFloatMetaField::getClassMetaSafe())) continue;
    f(index, field, targetField);
  }
}

// Reads through the field's byte offset. The field must belong to the object's own class and be a
// float; neither is checked here.
float readFloat(const Core::kwObject* object, const Core::kwMetaField* field) {
  float v = 0.0f;
  std::memcpy(&v, reinterpret_cast<const char*>(object) + field->_offset, sizeof v);
  return v;
}

}  // namespace

void CDspInterpolator::initialize() {
  for (float& v : _startValues) v = 0.0f;
  bool differs = false;
  if (_dsp != nullptr && _dsp->_dsp != nullptr) {
    Core::kwObject* goal = target();
    forEachDspParameter(_dsp, goal, [&](int index, Core::kwMetaField*, Core::kwMetaField* targetField) {
      // Starts from what the kit has now, not from the authored value, so a fade that replaces one
      // half done goes on from there without a jump.
      _startValues[index] = Audio::kwAudioContext::getDspParameter(_dsp->_dsp, index);
      if (std::fabs(_startValues[index] - readFloat(goal, targetField)) > 5e-7f) differs = true;
    });
  }
  // With nothing to change, the zero duration lets the next advance finish and drop the entry
  // instead of carrying it for the whole fade.
  if (!differs) _duration = 0.0f;
}

// Blends from the start values to the goal by the share of time left. With 0.5 of 2 seconds left
// the share is 0.25, so a parameter going from 100 to 20 stands at 20 + 0.25 * 80 = 40.
void CDspInterpolator::update(float step) {
  _duration -= step;
  // Stopping at 0 makes the last share 0, so the final step writes the goal itself and doesn't
  // overshoot. The negated test also turns a NaN into 0.
  if (!(_duration > 0.0f)) _duration = 0.0f;
  if (_dsp == nullptr || _dsp->_dsp == nullptr) return;
  Core::kwObject* goal = target();
  const float share = _startDuration > 0.0f ? _duration / _startDuration : 0.0f;
  forEachDspParameter(_dsp, goal, [&](int index, Core::kwMetaField*, Core::kwMetaField* targetField) {
    // The goal is read afresh at each step, so an edit to it during the fade is followed.
    const float t = readFloat(goal, targetField);
    Audio::kwAudioContext::setDspParameter(_dsp->_dsp, index, t + share * (_startValues[index] - t));
  });
}

void CSoundInterpolator::userInstantiate(bool fromFile) {
  Core::kwObject::userInstantiate(fromFile);
  if (_interpolators != nullptr) _interpolators->kwDataList::setCapacity(64, static_cast<int>(sizeof(Core::kwObject*)));
  // Starting from the system's present time keeps the first update from counting the time before
  // this object existed.
  if (CSoundSystem* system = CSoundSystem::findInstance()) _lastUpdateTime = system->_time;
}

// Starts an interpolator, or puts it in the place of the running one that compares equal, so a
// target isn't driven twice. Null input is ignored.
void CSoundInterpolator::addInterpolator(CSoundBaseInterpolator* interpolator, float duration) {
  if (interpolator == nullptr || _interpolators == nullptr) return;
  // The floor keeps the starting duration above zero for the later division, and the negated test
  // catches a NaN too. A fade time of 0 thus becomes 0.01.
  if (!(duration > 0.01f)) duration = 0.01f;
  interpolator->_startDuration = duration;
  interpolator->_duration = duration;
  // Runs after both durations are set, because initialize may shorten _duration to 0, as the DSP
  // fade does when nothing differs.
  interpolator->initialize();
  for (int i = 0; i < _interpolators->getCount(); ++i) {
    CSoundBaseInterpolator* running = _interpolators->getAt(i);
    if (running != nullptr && *interpolator == *running) {
      // The running entry is told apart from the new one while the list still holds it; setAt may
      // drop the last reference to it.
      interpolator->onReplace(running);
      _interpolators->setAt(i, interpolator);
      return;
    }
  }
  _interpolators->append(interpolator);
}

void CSoundInterpolator::update(float time) {
  float step = Core::kwTimeArithmetic::subtractSeconds(time, _lastUpdateTime, true);
  // After a long frame the fades move on by at most 0.1 seconds instead of jumping: a gap of 0.5
  // seconds advances them by 0.1, and the rest isn't made up.
  if (step > 0.1f) step = 0.1f;
  advance(step);
  _lastUpdateTime = time;
}

// Steps the entries and removes those that have run out. The index moves on just for an entry that
// stays, since after a removal the next one sits in the same slot.
void CSoundInterpolator::advance(float step) {
  if (_interpolators == nullptr) return;
  for (int i = 0; i < _interpolators->getCount();) {
    CSoundBaseInterpolator* it = _interpolators->getAt(i);
    if (it == nullptr) {
      _interpolators->remove(i);
      continue;
    }
    it->update(step);
    // The tolerance ends a fade whose remainder is mere rounding error; the second test catches
    // zero, negative and NaN durations.
    if (std::fabs(it->_duration) <= 5e-7f || !(it->_duration > 0.0f)) {
      // The list's reference goes first, so that the completion may add or
      // replace interpolators; the entry stays alive until it has run.
      Core::kwObjectAddRef(it);
      _interpolators->remove(i);
      it->onComplete();
      it->release();
      continue;
    }
    ++i;
  }
}

// ---- Sound groups ----

void CSoundGroup::userRelease() {
  if (_soundGroup != nullptr) Audio::kwAudioContext::releaseSoundGroup(_soundGroup);
  // Cleared so that no later use or second release reaches the kit group just given back.
  _soundGroup = nullptr;
  Core::kwObject::userRelease();
}

// ---- Channel groups ----

void CChannelGroup::createKitGroup(CChannelGroup* parent) {
  // Set before anything can return: the loop test below, getVolume and the recursive apply rely on
  // this link.
  _parent.assignObject(parent);
  Audio::kwAudioContext* context = Audio::kwAudioContext::findInstance();
  if (context == nullptr) return;
  // The kit already has its master group, so the group named "master", in whatever case, takes
  // that one instead of creating a second.
  _channelGroup = Core::kwStricmp(_name.c_str(), "master") == 0 ? context->getMasterChannelGroup()
                                                                  : context->createChannelGroup(_name.c_str());
  if (parent != nullptr && parent->_channelGroup != nullptr && _channelGroup != nullptr) {
    Audio::kwAudioContext::addChannelGroupChild(parent->_channelGroup, _channelGroup);
  }
  if (_dspList != nullptr) {
    for (int i = 0; i < _dspList->getCount(); ++i) {
      CDsp* dsp = _dspList->getAt(i);
      if (dsp == nullptr) continue;
      dsp->_dsp = context->createDsp(dsp->_type);
      // The authored settings go in before the unit joins the group's chain.
      dsp->apply();
      if (dsp->_dsp != nullptr && _channelGroup != nullptr) Audio::kwAudioContext::addChannelGroupDsp(_channelGroup, dsp->_dsp);
    }
  }
  if (_grpList != nullptr) {
    for (int i = 0; i < _grpList->getCount(); ++i) {
      CChannelGroup* child = _grpList->getAt(i);
      // A child that is this group or an ancestor would close a loop.
      bool loop = false;
      for (const CChannelGroup* g = this; g != nullptr && !loop; g = static_cast<const CChannelGroup*>(g->_parent.getObject())) {
        loop = g == child;
      }
      if (child != nullptr && !loop) child->createKitGroup(this);
    }
  }
}

// The authored volume is a byte-style scale where 255 is full; the runtime slots multiply it. 128
// with one slot at 0.5 and the others at 1 gives about 0.251.
float CChannelGroup::computeVolume() const {
  float volume = static_cast<float>(_defaultVolume) / 255.0f;
  for (float v : _volumeArray) volume *= v;
  return volume;
}

// The authored pitch is exponential around 127, with 120 steps to the octave: 127 gives 1, 247
// gives 2 and 7 gives 0.5.
float CChannelGroup::computePitch() const {
  float pitch = std::pow(2.0f, (static_cast<float>(_defaultPitch) - 127.0f) / 120.0f);
  // The limits bound the authored part alone. The slots multiply afterwards and can take the
  // result outside 0.25 to 4.
  if (pitch < 0.25f) pitch = 0.25f;
  if (pitch > 4.0f) pitch = 4.0f;
  for (float p : _pitchArray) pitch *= p;
  return pitch;
}

void CChannelGroup::applyVolumeAndPitch() {
  if (_channelGroup == nullptr) return;
  Audio::kwAudioContext::setChannelGroupVolume(_channelGroup, computeVolume());
  Audio::kwAudioContext::setChannelGroupPitch(_channelGroup, computePitch());
}

void CChannelGroup::applyVolumeAndPitchRecursive() {
  applyVolumeAndPitch();
  if (_grpList == nullptr) return;
  for (int i = 0; i < _grpList->getCount(); ++i) {
    CChannelGroup* child = _grpList->getAt(i);
    // Follows a child just from the parent recorded by createKitGroup. A group listed in two
    // places is visited from one of them, and an entry refused there as a loop can't cause endless
    // recursion.
    if (child != nullptr && static_cast<const CChannelGroup*>(child->_parent.getObject()) == this) {
      child->applyVolumeAndPitchRecursive();
    }
  }
}

// The product of the kit volumes from this group up to the root: 0.5 under a parent at 0.8 gives
// 0.4. A group without a kit counterpart counts as 1, and the depth limit ends the climb even if
// the parent links formed a ring.
float CChannelGroup::getVolume() const {
  float volume = 1.0f;
  int depth = 0;
  for (const CChannelGroup* g = this; g != nullptr && depth < 64;
       g = static_cast<const CChannelGroup*>(g->_parent.getObject()), ++depth) {
    volume *= g->_channelGroup != nullptr ? Audio::kwAudioContext::getChannelGroupVolume(g->_channelGroup) : 1.0f;
  }
  return volume;
}

// ---- DSP units ----

void CDsp::apply() {
  // The writes below put authored values over whatever an override had set, so the overrides must
  // be applied again afterwards. The flag is raised even when there is no kit unit yet.
  if (CSoundSystem* system = CSoundSystem::findInstance()) system->_dspOverridesDirty = true;
  if (_dsp == nullptr) return;
  // Bypass is a switch of the unit, not one of its indexed parameters, so it is set apart from the
  // loop.
  Audio::kwAudioContext::setDspBypass(_dsp, _bypass);
  Core::kwMetaObject* meta = getMeta();
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    Core::kwMetaField* field = meta->getMetaField(i);
    const int index = parameterIndex(field);
    if (index >= 0) Audio::kwAudioContext::setDspParameter(_dsp, index, readFloat(this, field));
  }
}

// ---- The system: groups ----

CChannelGroup* CSoundSystem::getChannelGroup(const Core::kwStringRef& name) const {
  if (_channelGroups == nullptr) return nullptr;
  Core::kwSmartPointer<CChannelGroup> found;
  // An empty or unknown name falls through to "master", so callers get null just when that is
  // missing too. The pointer returned carries no reference of its own; the table's reference keeps
  // the group alive.
  if (!name.isEmpty() && _channelGroups->lookup(name, found) && found.get() != nullptr) return found.get();
  Core::kwSmartPointer<CChannelGroup> master;
  if (_channelGroups->lookup(Core::kwStringRef("master"), master) && master.get() != nullptr) return master.get();
  return nullptr;
}

void* CSoundSystem::getKitSoundGroup(const Core::kwStringRef& name) const {
  Core::kwSmartPointer<CSoundGroup> found;
  if (_soundGroups != nullptr && !name.isEmpty() && _soundGroups->lookup(name, found) && found.get() != nullptr) {
    // This is null for a group that is known but got no kit group; the master fallback below
    // serves names that aren't found.
    return found->_soundGroup;
  }
  Audio::kwAudioContext* context = Audio::kwAudioContext::findInstance();
  return context != nullptr ? context->getMasterSoundGroup() : nullptr;
}

float CSoundSystem::getChannelGroupVolume(const char* name) const {
  const CChannelGroup* group = getChannelGroup(Core::kwStringRef(name));
  // Because of the fallback in getChannelGroup, an unknown name reports the master's volume, and 0
  // means that there is no master either.
  return group != nullptr ? group->getVolume() : 0.0f;
}

// Sets one of the factors that computeVolume multiplies; callers using different slots don't
// overwrite each other. An unknown name resolves to the master group, so a misspelt one changes
// the whole mix.
void CSoundSystem::setChannelGroupVolume(const char* name, unsigned slot, float volume) {
  CChannelGroup* group = getChannelGroup(Core::kwStringRef(name));
  if (group == nullptr || slot > 5) return;
  group->_volumeArray[slot] = volume;
  group->applyVolumeAndPitch();
}

namespace {

// A table not sized yet gets room for the configured count (a power of two).
void ensureTable(Core::kwHashTable* table, int count) {
  if (table == nullptr || table->getCapacity() > 0) return;
  // Doubles from 4 until the count fits: 100 gives 128, a count of 0 or less gives 4, and growth
  // stops at 65536.
  unsigned capacity = 4;
  while (capacity < static_cast<unsigned>(count > 0 ? count : 4) && capacity < (1u << 16)) capacity *= 2;
  table->activate(capacity);
}

}  // namespace

void CSoundSystem::refuseChannelGroupLoops(Core::kwObjectDirectory* directory) {
  if (directory == nullptr) return;
  // Depth first from every group of the file: an entry that leads back to
  // a group on the walk's own path closes a loop (the groups would hold
  // each other for good).
  std::unordered_set<const CChannelGroup*> onPath;
  // Groups whose lists are walked to the end. They can't lead back to the present path, so a group
  // reached again by another route is kept, not taken for a loop, and isn't walked twice.
  std::unordered_set<const CChannelGroup*> done;
  auto walk = [&](CChannelGroup* start) {
    struct Step {
      CChannelGroup* group;
      int next;
    };
    // An explicit stack in place of recursion, so a deep file can't exhaust the call stack. Each
    // step remembers which list entry comes next.
    std::vector<Step> stack{{start, 0}};
    onPath.insert(start);
    while (!stack.empty()) {
      Step& top = stack.back();
      CChannelGroupList* list = top.group->_grpList;
      if (list == nullptr || top.next >= list->getCount()) {
        // All entries are handled, so the group leaves the path; from here on meeting it again
        // isn't a loop.
        onPath.erase(top.group);
        done.insert(top.group);
        stack.pop_back();
        continue;
      }
      CChannelGroup* child = list->getAt(top.next);
      if (child == nullptr || done.count(child) != 0) {
        ++top.next;
      } else if (onPath.count(child) != 0) {
        Core::kwReportError("CSoundSystem: the channel group \"%s\" lists \"%s\", which is itself or holds it: the "
                            "loop is refused.",
                            top.group->_name.isEmpty() ? "" : top.group->_name.c_str(),
                            child->_name.isEmpty() ? "" : child->_name.c_str());
        // The entry is cut and next stays, as the following entry moves into its slot. If A lists
        // B and B lists A, a walk from A removes A from B's list and leaves B in A's.
        list->remove(top.next);
      } else {
        // Must come before the push: push_back may move the stack's storage, after which top no
        // longer refers to a valid step.
        ++top.next;
        onPath.insert(child);
        stack.push_back({child, 0});
      }
    }
  };
  for (int i = 0; i < directory->getObjectCount(); ++i) {
    auto* group = dynamic_cast<CChannelGroup*>(directory->getObject(i));
    if (group != nullptr && done.count(group) == 0) walk(group);
  }
}

// Loads the group file, fills the name table and builds the kit tree. The order matters: loops are
// cut before the tree is descended, and "master" is looked up in the table just filled.
void CSoundSystem::loadChannelGroups() {
  ensureTable(_channelGroups, _dataConfig != nullptr ? _dataConfig->_channelGroupCount : 128);
  Core::kwObjectStreamManager* streams = Core::kwObjectStreamManager::getInstance();
  Core::kwObjectLoadParameters parameters;
  parameters._targetMemoryPool = _soundMemoryPool;
  // The file is optional: without it only the master group exists.
  Core::kwObjectDirectory* directory =
      streams != nullptr && Core::kwFileExists(_channelGroupsPath.c_str())
          ? streams->load(_channelGroupsPath.c_str(), Core::kBlocking, &parameters)
          : nullptr;
  // The stream manager keeps the directory until shut-down unloads it.
  if (directory != nullptr) directory->release();
  refuseChannelGroupLoops(directory);
  if (directory != nullptr && _channelGroups != nullptr) {
    for (int i = 0; i < directory->getObjectCount(); ++i) {
      auto* group = dynamic_cast<CChannelGroup*>(directory->getObject(i));
      // The table is keyed by name, so a nameless group is left out; it still takes part if
      // another group lists it.
      if (group != nullptr && !group->_name.isEmpty()) {
        _channelGroups->insert(group->_name, Core::kwSmartPointer<CChannelGroup>(group),
                               Core::kwHashTraits<Core::kwStringRef>::hash(group->_name));
      }
    }
  }
  CChannelGroup* master = getChannelGroup(Core::kwStringRef("master"));
  if (master != nullptr) {
    // The tree grows from the master alone, so a group that can't be reached through its child
    // lists gets no kit group.
    master->createKitGroup(nullptr);
    // Comes after the whole tree exists, since applying does nothing to a group without a kit
    // counterpart.
    master->applyVolumeAndPitchRecursive();
  }
}

// Unlike channel groups, sound groups form no tree: each object of that class gets its kit group
// directly, then goes into the table under its name.
void CSoundSystem::loadSoundGroups() {
  ensureTable(_soundGroups, _dataConfig != nullptr ? _dataConfig->_soundGroupCount : 128);
  Core::kwObjectStreamManager* streams = Core::kwObjectStreamManager::getInstance();
  Audio::kwAudioContext* context = Audio::kwAudioContext::findInstance();
  Core::kwObjectLoadParameters parameters;
  parameters._targetMemoryPool = _soundMemoryPool;
  // The file is optional: without it only the master group exists.
  Core::kwObjectDirectory* directory =
      streams != nullptr && Core::kwFileExists(_soundGroupsPath.c_str())
          ? streams->load(_soundGroupsPath.c_str(), Core::kBlocking, &parameters)
          : nullptr;
  // The stream manager keeps the directory until shut-down unloads it.
  if (directory != nullptr) directory->release();
  if (directory == nullptr || _soundGroups == nullptr) return;
  for (int i = 0; i < directory->getObjectCount(); ++i) {
    auto* group = dynamic_cast<CSoundGroup*>(directory->getObject(i));
    if (group == nullptr) continue;
    if (_debugPrintSoundGroups) {
      Core::kwReportNotice("CSoundSystem: the sound group \"%s\" plays at most %u sounds.",
                           Core::kwEscapedText(group->_name.c_str()).c_str(), static_cast<unsigned>(group->_maxPlaybacks));
    }
    // Without an audio context the group still goes into the table, with a null kit group.
    void* kit = context != nullptr ? context->createSoundGroup(group->_name.c_str()) : nullptr;
    if (kit != nullptr) {
      // The kit takes -1 for no limit; a limit past int's range is none.
      const int limit = group->_maxPlaybacks > 0x7FFFFFFFu ? -1 : static_cast<int>(group->_maxPlaybacks);
      Audio::kwAudioContext::setSoundGroupMaxAudible(kit, limit);
      // A value other than the two named here falls back to muting, so the kit receives one of
      // three known behaviours.
      const int behaviour =
          group->_behaviour == eSGPB_Fail || group->_behaviour == eSGPB_StealLowest ? group->_behaviour : eSGPB_Mute;
      Audio::kwAudioContext::setSoundGroupMaxAudibleBehavior(kit, behaviour);
      Audio::kwAudioContext::setSoundGroupMuteFadeSpeed(kit, group->_fade);
    }
    group->_soundGroup = kit;
    if (!group->_name.isEmpty()) {
      _soundGroups->insert(group->_name, Core::kwSmartPointer<CSoundGroup>(group),
                           Core::kwHashTraits<Core::kwStringRef>::hash(group->_name));
    }
  }
}

// Calls f for the sounds of the default banks, then of the specific ones. The result for a bank's
// last sound decides whether the walk goes on: 0 ends it, both tables included. A 0 from an
// earlier sound doesn't stop the rest of its bank, so f must cope with further calls.
void CSoundSystem::forEachSound(SoundFunction f, void* argument) {
  for (Core::kwStringInsensitiveNonRefObjectHashTable* table : {_defaultAudioArchives, _specificAudioArchives}) {
    if (table == nullptr) continue;
    for (int slot = 0; slot < table->getCapacity(); ++slot) {
      if (!table->isValid(slot)) continue;
      auto* bank = dynamic_cast<CAudioArchive*>(table->getValues()[slot]);
      if (bank == nullptr || bank->_soundList == nullptr) continue;
      // A bank with no sounds leaves this at 1, so the walk goes on to the next.
      int last = 1;
      for (int i = 0; i < bank->_soundList->getCount(); ++i) {
        if (CSound* sound = bank->_soundList->getAt(i)) last = f(sound, argument);
      }
      if (last == 0) return;
    }
  }
}

namespace {

struct FlagCopy {
  const Core::kwStringRef* name;
  bool mute;
  bool solo;
  bool byChannelGroup;
};

// Copies a group's flags to a sound that names it. It returns 1 throughout, because sounds in
// later banks may name the same group.
int copyFlagsByName(CSound* sound, void* argument) {
  auto* copy = static_cast<FlagCopy*>(argument);
  const Core::kwStringRef& groupName = copy->byChannelGroup ? sound->_channelGroupName : sound->_soundGroupName;
  if (groupName == *copy->name) {
    CSoundSystem* system = CSoundSystem::findInstance();
    sound->set_mute(copy->mute ? 1 : 0);
    // Given a sound, updateMuteSolo takes none of its copying branches and just scans for solos
    // again, so this nested call doesn't come back here.
    if (system != nullptr) system->updateMuteSolo(sound);
    sound->set_solo(copy->solo ? 1 : 0);
    if (system != nullptr) system->updateMuteSolo(sound);
  }
  return 1;
}

int findSolo(CSound* sound, void* argument) {
  if (sound->get_solo() != 0) {
    *static_cast<bool*>(argument) = true;
    return 0;
  }
  return 1;
}

}  // namespace

// Passes the object's flags down to its sounds, then works out whether a solo is in force. Classes
// are compared exactly, so a derived class, a single sound or null goes straight to the solo scan.
void CSoundSystem::updateMuteSolo(Core::kwObject* object) {
  Core::kwMetaObject* meta = object != nullptr ? object->getMeta() : nullptr;
  if (meta == CAudioArchive::getClassMetaSafe()) {
    auto* bank = static_cast<CAudioArchive*>(object);
    if (bank->_soundList != nullptr) {
      for (int i = 0; i < bank->_soundList->getCount(); ++i) {
        CSound* sound = bank->_soundList->getAt(i);
        if (sound == nullptr) continue;
        sound->set_mute(bank->_mute ? 1 : 0);
        updateMuteSolo(sound);
        sound->set_solo(bank->_solo ? 1 : 0);
        updateMuteSolo(sound);
      }
    }
  } else if (meta == CChannelGroup::getClassMetaSafe()) {
    auto* group = static_cast<CChannelGroup*>(object);
    FlagCopy copy{&group->_name, group->_mute, group->_solo, true};
    forEachSound(&copyFlagsByName, &copy);
  } else if (meta == CSoundGroup::getClassMetaSafe()) {
    auto* group = static_cast<CSoundGroup*>(object);
    FlagCopy copy{&group->_name, group->_mute, group->_solo, false};
    forEachSound(&copyFlagsByName, &copy);
  }
  _soloEnabled = false;
  bool found = false;
  // The scan covers both bank tables, because clearing one solo doesn't end solo mode while
  // another sound still has it.
  forEachSound(&findSolo, &found);
  _soloEnabled = found;
}

// ---- The system: ducking ----

namespace {

float entry(const Core::kwFloatList* list, int i) { return list->getData()[i]; }

}  // namespace

// Lets one playing channel lower the target volume of the groups numbered below its own. A level
// of 1 means no ducking and 0 means silence.
void CSoundSystem::accumulateDucking(Audio::kwChannelHandle channel, int group, float amount, float ratio, float raw,
                                     bool direct, bool inverted) {
  if (channel == nullptr || group < 1) return;
  if (!direct && !Audio::kwAudioContext::isChannelSoftwareMixed(channel)) return;
  // The direct form uses the set volume alone; the other also follows the loudness of the sound
  // being played, so a quiet passage ducks less.
  float level = direct ? ratio * amount : ratio * raw * amount;
  // The negated test sends a NaN to 0 along with negative values.
  if (!(level > 0.0f)) level = 0.0f;
  if (level > 1.0f) level = 1.0f;
  // Loudness becomes the volume left to the others: a level of 0.3 leaves 0.7. An inverted sound
  // skips this, so it ducks most when it is quiet.
  if (!inverted) level = 1.0f - level;
  if (_duckedVolumes == nullptr || _targetDuckingVolumes == nullptr || _duckedVolumesPreviousChange == nullptr) return;
  // The three lists grow together and stay the same length. They reach past the channel's own
  // group, so that its entry exists too, at full volume until a higher group ducks it.
  while (_duckedVolumes->getCount() <= group) {
    _duckedVolumes->append(1.0f);
    _targetDuckingVolumes->append(1.0f);
    _duckedVolumesPreviousChange->append(0.0f);
  }
  for (int i = 0; i < group; ++i) {
    const float t = entry(_targetDuckingVolumes, i);
    // The reductions combine as the root of the sum of their squares, so several sounds duck more
    // than one but less than their plain sum. Volumes 0.7 and 0.6 are reductions of 0.3 and 0.4,
    // which make 0.5 and leave 0.5.
    float combined = 1.0f - std::sqrt((1.0f - t) * (1.0f - t) + (1.0f - level) * (1.0f - level));
    if (combined < 0.0f) combined = 0.0f;
    if (combined > 1.0f) combined = 1.0f;
    _targetDuckingVolumes->getData()[i] = combined;
  }
}

// Works in three passes that must keep their order: gather targets from the playing instances,
// move the current volumes toward them, then hand the results to the instances.
void CSoundSystem::updateDucking() {
  if (_duckedVolumes == nullptr || _targetDuckingVolumes == nullptr || _duckedVolumesPreviousChange == nullptr) return;
  // Targets are built afresh each time, so a sound that has stopped no longer counts and its
  // groups rise again.
  for (float& t : *_targetDuckingVolumes) t = 1.0f;
  if (_soundInstances != nullptr) {
    for (int i = 0; i < _soundInstances->getCount(); ++i) {
      CSoundInstance* instance = _soundInstances->getAt(i);
      if (instance == nullptr || instance->_channel == nullptr) continue;
      auto* sound = static_cast<CSound*>(instance->_sound.getObject());
      if (sound == nullptr || sound->_duckingGroup == 0) continue;
      float ratio = Audio::kwAudioContext::getChannelVolume(instance->_channel) / instance->getBaseVolume();
      // A sound whose channel group is not found, not even "master", ducks
      // with a group factor of 1.
      const CChannelGroup* group = getChannelGroup(sound->_channelGroupName);
      ratio *= group != nullptr ? group->getVolume() : 1.0f;
      // A base volume of 0 makes the ratio infinite or NaN; such a sound is left out before it can
      // spoil the targets.
      if (!std::isfinite(ratio)) continue;
      accumulateDucking(instance->_channel, sound->_duckingGroup, sound->_duckingAmount, ratio, instance->_rawPcmVolume,
                        sound->get_useDuckingGainDirectly() != 0, sound->get_duckingInverted() != 0);
    }
  }
  const float rate = _dataConfig != nullptr ? _dataConfig->_duckingMaxRateOfChange : 0.2f;
  const float maxChange = _dataConfig != nullptr ? _dataConfig->_duckingMaxChange : 0.4f;
  const float approach = _dataConfig != nullptr ? _dataConfig->_duckingIdealAsymptoticApproach : 0.666f;
  // Read after the gathering pass, which may have lengthened the lists.
  const int count = _duckedVolumes->getCount();
  for (int i = 0; i < count && i < _targetDuckingVolumes->getCount() && i < _duckedVolumesPreviousChange->getCount(); ++i) {
    const float c = entry(_duckedVolumes, i);
    const float t = entry(_targetDuckingVolumes, i);
    const float p = entry(_duckedVolumesPreviousChange, i);
    // Covers a share of the remaining distance. From 1 toward 0.5 with 0.666 this is -0.333; with
    // no previous change and a rate of 0.2 it is held to -0.2, giving 0.8. The next step may reach
    // -0.4, so the full -0.1998 applies, giving about 0.6.
    float change = (t - c) * approach;
    // The bounds include 0, so a movement may stop at once, while speeding up is limited to the
    // rate per update.
    const float low = std::min(0.0f, p - rate);
    const float high = std::max(0.0f, p + rate);
    change = std::clamp(change, low, high);
    change = std::clamp(change, -maxChange, maxChange);
    _duckedVolumesPreviousChange->getData()[i] = change;
    _duckedVolumes->getData()[i] = c + change;
  }
  if (_soundInstances != nullptr) {
    for (int i = 0; i < _soundInstances->getCount(); ++i) {
      CSoundInstance* instance = _soundInstances->getAt(i);
      if (instance == nullptr || instance->_channel == nullptr) continue;
      auto* sound = static_cast<CSound*>(instance->_sound.getObject());
      if (sound == nullptr) continue;
      // A group number beyond the lists has no entry yet, and the instance keeps the ducking
      // volume it has.
      if (sound->_duckingGroup < _duckedVolumes->getCount()) instance->_duckingVolume = entry(_duckedVolumes, sound->_duckingGroup);
    }
  }
}

// ---- The system: level meters ----

ak::Result CSoundSystem::measureOutputLevel(ak::DspState* state, float* in, float* out, unsigned length, int inChannels,
                                            int outChannels) {
  // The copy and the sum below treat both buffers as one block of the same layout, which holds
  // just for equal channel counts.
  if (inChannels != outChannels || in == nullptr || out == nullptr || length == 0 || inChannels <= 0) return ak::kOk;
  const size_t n = static_cast<size_t>(length) * static_cast<size_t>(inChannels);
  if (out != in) std::memcpy(out, in, sizeof(float) * n);
  // One pass over the block, the squares added in order. Four samples at a
  // time: four zeros add exactly nothing (the sum never falls below +0, and
  // a zero's square is +0), so they are skipped, which leaves the silent
  // speakers of a stereo mix out of the chain of dependent adds; otherwise
  // the four squares are made together (each float widened to a double and
  // multiplied by itself, as one at a time would) and added in order.
  double sum = 0.0;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps();
  for (; i + 4 <= n; i += 4) {
    const __m128 v = _mm_loadu_ps(in + i);
    // cmpneq is true for a NaN too, as v != 0 is.
    if (_mm_movemask_ps(_mm_cmpneq_ps(v, zero)) == 0) continue;
    __m128d low = _mm_cvtps_pd(v);
    __m128d high = _mm_cvtps_pd(_mm_movehl_ps(v, v));
    low = _mm_mul_pd(low, low);
    high = _mm_mul_pd(high, high);
    sum += _mm_cvtsd_f64(low);
    sum += _mm_cvtsd_f64(_mm_unpackhi_pd(low, low));
    sum += _mm_cvtsd_f64(high);
    sum += _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
  }
#endif
  // Finishes the samples left over after the groups of four, or takes the whole block where SSE2
  // isn't available.
  for (; i < n; ++i) sum += static_cast<double>(in[i]) * in[i];
  if (state != nullptr && state->plugindata != nullptr) {
    // The sum covers the channels together but is divided by the frames alone, so channels add up:
    // two channels at a constant 0.5 give 10 * sqrt(0.5), about 7.07. The atomic store lets
    // another thread read the level without a lock.
    static_cast<std::atomic<float>*>(state->plugindata)->store(static_cast<float>(10.0 * std::sqrt(sum / length)));
  }
  return ak::kOk;
}

void CSoundSystem::createOutputMeter() {
  Audio::kwAudioContext* context = Audio::kwAudioContext::findInstance();
  if (context == nullptr) return;
  // The unit gets the address of a member, so this object has to stay in place for as long as the
  // unit can run.
  _dsp = context->createCustomDsp(&measureOutputLevel, &_dspCallbackOutput);
  if (_dsp != nullptr) context->addSystemDsp(_dsp);
}

// ---- The system: DSP overrides ----

CDspOverride* CSoundSystem::findDspOverride(const CDsp* unit, float& fade) const {
  auto search = [unit](const CDspOverrideSet* set) -> CDspOverride* {
    if (set == nullptr) return nullptr;
    for (int i = 0; i < set->getCount(); ++i) {
      CDspOverride* o = set->getAt(i);
      if (o != nullptr && o->_dsp.getObject() == unit) return o;
    }
    return nullptr;
  };
  if (_dspOverrideSetStack != nullptr) {
    for (int i = _dspOverrideSetStack->getCount() - 1; i >= 0; --i) {
      const CDspOverrideSet* set = _dspOverrideSetStack->getAt(i);
      if (CDspOverride* o = search(set)) {
        fade = set->_fadeTime;
        return o;
      }
    }
  }
  if (CDspOverride* o = search(_globalDspOverrideSet)) {
    fade = _globalDspOverrideSet->_fadeTime;
    return o;
  }
  return nullptr;
}

// Starts a fade for the units of the groups in the table, with or without an override: a unit that
// has lost its override must return to its authored values. A unit already at its goal ends its
// fade at the next step.
void CSoundSystem::applyDspOverrides() {
  if (_channelGroups != nullptr) {
    for (int slot = 0; slot < _channelGroups->getCapacity(); ++slot) {
      if (!_channelGroups->isValid(slot)) continue;
      CChannelGroup* group = _channelGroups->getValues()[slot].get();
      if (group == nullptr || group->_dspList == nullptr) continue;
      for (int i = 0; i < group->_dspList->getCount(); ++i) {
        CDsp* unit = group->_dspList->getAt(i);
        if (unit == nullptr) continue;
        float fade = _dataConfig != nullptr ? _dataConfig->_dspOverrideFade : 2.0f;
        CDspOverride* override = findDspOverride(unit, fade);
        auto* interpolator =
            static_cast<CDspInterpolator*>(CDspInterpolator::getClassMetaSafe()->createInstance(_soundMemoryPool));
        if (interpolator == nullptr) continue;
        interpolator->_dsp = unit;
        interpolator->_dspOverride = override;
        if (_interpolator == nullptr) {
          _interpolator =
              static_cast<CSoundInterpolator*>(CSoundInterpolator::getClassMetaSafe()->createInstance(_soundMemoryPool));
        }
        // Replaces a fade still running on the same unit, which then goes on from the values
        // reached so far.
        if (_interpolator != nullptr) _interpolator->addInterpolator(interpolator, fade);
        // Gives up the reference from creation; an interpolator that was added lives on through
        // the list, and one that wasn't is freed.
        interpolator->release();
      }
    }
  }
  _dspOverridesDirty = false;
}
