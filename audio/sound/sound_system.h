/*
 * Declares the one object through which the sound layer is driven, along with the reflection table
 * that describes its fields. Control enters by initialize(), which must succeed before the audio
 * context can be used, then by update() with the frame's time, and leaves by shutdown(). The host
 * program is reached through untyped callback pointers, so this header needs none of its types.
 * Sounds and running instances are passed mostly as handles, while groups are looked up by name.
 * One value is written from the mixer side, the output level, and it is the only atomic member;
 * the others are plain fields without a lock.
 */
#pragma once

#include <atomic>

#include "audio/sound/sound_runtime.h"
#include "core/object/containers/singleton.h"
#include "core/object/fields/static_kind.h"
#include "core/runtime/memory/memory_pool_frame.h"
#include "math/meta/math_containers.h"

// The sound layer's singleton: its settings, tables, queues and listener
// state, the channel and sound groups with mute and solo, ducking, the
// level meters and the DSP overrides; banks, playback, the per-frame
// update, 3D sound and the collision sounds.

namespace CSoundSystemCallbacks {
// These functions are the starting values of the callback pointers in the class, and they also
// document the signatures. The pointers are stored as void*, so the compiler cannot check a
// replacement: its parameters and return type have to match the function here exactly.
void entityPosition(void* entity, Math::kwVec3f* position, Math::kwVec3f* forward);
void cameraParameters(Math::kwVec3f* position, Math::kwVec3f* focus, Math::kwVec3f* front, Math::kwVec3f* right,
                      Math::kwVec3f* up);
void* entitySoundBankList(void* list, void* entity);
int profilingAudioMemory();
void handleCriticalOperations();
int materialName(int material);
void print(int x, int y, const char* text);
void printWorldSpace(const Math::kwVec3f* position, const char* text);
}  // namespace CSoundSystemCallbacks

// Table entry for a static flag. A static has no offset inside an object, so the entry passes the
// address of the variable itself as a template argument, with the class and the bool field type
// that describe it. The macro may name CSoundSystem before the class is declared because nothing
// is looked up until it is expanded.
#define KW_SOUND_STATIC_BOOL(F, name) \
  F(name, Core::kwStaticMetaField,  \
    Core::kwFieldStep<Core::kwStaticMetaField>{&Core::kwStaticStorage<&CSoundSystem::name, &CSoundSystem::_classMeta, Core::kwBoolMetaField>})

// Each entry gives F a member name, a field type and optional steps such as a default, the type
// referred to or kwNotPersistent. A new reflected member needs an entry here as well as its
// declaration in the class. Defaults such as 64 for _materialCount or 1u for _pauseState are
// repeated in the member initialisers, so both places have to change together. Keep // comments
// out of the list: the backslash at the line's end would join the next line to the comment and
// swallow its entry.
#define KW_FIELDS_CSoundSystem(F)                                                                                    \
  KW_SOUND_STATIC_BOOL(F, _debugPrint)                                                                                  \
  KW_SOUND_STATIC_BOOL(F, _debugPrintDucking)                                                                           \
  KW_SOUND_STATIC_BOOL(F, _debugPrintLoad)                                                                              \
  KW_SOUND_STATIC_BOOL(F, _debugPrintPhysicsCollision)                                                                  \
  KW_SOUND_STATIC_BOOL(F, _debugPrintPlay)                                                                              \
  KW_SOUND_STATIC_BOOL(F, _debugPrintSoundGroups)                                                                       \
  KW_SOUND_STATIC_BOOL(F, _debugPrintStop)                                                                              \
  KW_SOUND_STATIC_BOOL(F, _debugPrintRange)                                                                             \
  F(_entityPositionCallback, Core::kwRawRefMetaField, Core::kwNotPersistent())                                       \
  F(_cameraParametersCallback, Core::kwRawRefMetaField, Core::kwNotPersistent())                                     \
  F(_entitySoundBankListCallback, Core::kwRawRefMetaField, Core::kwNotPersistent())                                  \
  F(_profilingAudioMemoryCallback, Core::kwRawRefMetaField, Core::kwNotPersistent())                                 \
  F(_handleCriticalOperationsCallback, Core::kwRawRefMetaField, Core::kwNotPersistent())                             \
  F(_materialNameCallback, Core::kwRawRefMetaField, Core::kwNotPersistent())                                         \
  F(_printCallback, Core::kwRawRefMetaField, Core::kwNotPersistent())                                                \
  F(_printWorldSpaceCallback, Core::kwRawRefMetaField, Core::kwNotPersistent())                                      \
  F(_soundGroupsPath, Core::kwStringMetaField, Core::kwDefault("sounds:/SoundGroups.kwx"))                           \
  F(_channelGroupsPath, Core::kwStringMetaField, Core::kwDefault("sounds:/VolumeGroups.kwx"))                        \
  F(_globalSoundDataPath, Core::kwStringMetaField, Core::kwDefault("sounds:/GlobalSoundData.kwx"))                   \
  F(_collisionDataPath, Core::kwStringMetaField, Core::kwDefault("sounds:/CollisionTables.kwx"))                     \
  F(_mirabelBankPath, Core::kwStringMetaField, Core::kwDefault("sounds:/banks/%s.kwx"))                              \
  KW_SOUND_STATIC_BOOL(F, _isLowMemoryPlatform)                                                                         \
  KW_SOUND_STATIC_BOOL(F, _forceLessSubSounds)                                                                          \
  F(_usePrologic, Core::kwBoolMetaField)                                                                             \
  F(_printLoadedBanks, Core::kwBoolMetaField)                                                                        \
  F(_printPlayingSounds, Core::kwEnumMetaField, KW_SOUND_ENUM(PrintPlayingSoundsFormat))                             \
  F(_printPlayingSoundsScale, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                         \
  F(_soundEnabled, Core::kwBoolMetaField, Core::kwDefault(true))                                                     \
  F(_soundBankLoadQueue, Core::kwObjectRefMetaField, KW_SOUND_OWNED(CAudioArchiveList))                              \
  F(_loadQueueEnabled, Core::kwBoolMetaField)                                                                        \
  F(_collisionBank, Core::kwHandleMetaField, Core::kwRefersTo<CAudioArchive>())                                      \
  F(_defaultAudioArchives, Core::kwObjectRefMetaField, KW_SOUND_OWNED(Core::kwStringInsensitiveNonRefObjectHashTable)) \
  F(_specificAudioArchives, Core::kwObjectRefMetaField, KW_SOUND_OWNED(Core::kwStringInsensitiveNonRefObjectHashTable)) \
  F(_soundInstances, Core::kwObjectRefMetaField, KW_SOUND_OWNED(CSoundInstanceList))                                 \
  F(_soundInstancesToRemove, Core::kwObjectRefMetaField, KW_SOUND_OWNED(CSoundInstanceList))                         \
  F(_soundInstancesOutOfRange, Core::kwObjectRefMetaField, KW_SOUND_OWNED(CSoundInstanceList))                       \
  F(_soundInstancesOutOfRangeToRemove, Core::kwObjectRefMetaField, KW_SOUND_OWNED(CSoundInstanceList))               \
  F(_mirabelSoundInstance, Core::kwObjectRefMetaField, Core::kwRefersTo<CSoundInstance>())                           \
  F(_bankLoadContextList, Core::kwObjectRefMetaField, KW_SOUND_OWNED(Core::kwStringRefList))                         \
  F(_userHasBeenPlayingMusic, Core::kwBoolMetaField)                                                                 \
  F(_masterChannelTargetVolume, Core::kwFloatMetaField)                                                              \
  F(_previousMasterChannelTargetVolume, Core::kwFloatMetaField)                                                      \
  F(_masterChannelTargetVolumeTime, Core::kwFloatMetaField)                                                          \
  F(_masterChannelVolumeFadeDuration, Core::kwFloatMetaField)                                                        \
  F(_lastMasterChannelVolumeUpdateTime, Core::kwFloatMetaField)                                                      \
  F(_channelGroups, Core::kwObjectRefMetaField, KW_SOUND_OWNED(CChannelGroupStringHashTable))                        \
  F(_soundGroups, Core::kwObjectRefMetaField, KW_SOUND_OWNED(CSoundGroupStringHashTable))                            \
  F(_dspOverrideSetStack, Core::kwObjectRefMetaField, KW_SOUND_OWNED(CDspOverrideSetList))                           \
  F(_globalDspOverrideSet, Core::kwObjectRefMetaField, Core::kwRefersTo<CDspOverrideSet>(), Core::kwNotCounted())    \
  F(_dspOverridesDirty, Core::kwBoolMetaField)                                                                       \
  F(_interpolator, Core::kwObjectRefMetaField, Core::kwRefersTo<CSoundInterpolator>())                               \
  F(_dataConfig, Core::kwObjectRefMetaField, KW_SOUND_OWNED(CSoundSystemDataConfig))                                 \
  F(_collisionData, Core::kwObjectRefMetaField, Core::kwRefersTo<CSoundCollisionData>())                             \
  F(_collisionSoundDebounceList, Core::kwObjectRefMetaField, KW_SOUND_OWNED(Math::kwVec3fList))                      \
  F(_materialCount, Core::kwIntMetaField, Core::kwDefault(64))                                                       \
  F(_materialDefault, Core::kwIntMetaField)                                                                          \
  F(_materialNone, Core::kwIntMetaField)                                                                             \
  F(_duckedVolumes, Core::kwObjectRefMetaField, KW_SOUND_OWNED(Core::kwFloatList))                                   \
  F(_targetDuckingVolumes, Core::kwObjectRefMetaField, KW_SOUND_OWNED(Core::kwFloatList))                            \
  F(_duckedVolumesPreviousChange, Core::kwObjectRefMetaField, KW_SOUND_OWNED(Core::kwFloatList))                     \
  F(_outputVolume, Core::kwFloatMetaField)                                                                           \
  F(_soloEnabled, Core::kwBoolMetaField)                                                                             \
  F(_edcTime, Core::kwFloatMetaField)                                                                                \
  F(_dspCallbackOutput, Core::kwFloatMetaField)                                                                      \
  F(_rng, Utils::kwRandomMetaField)                                                                                  \
  F(_memoryPoolFrame, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwMemoryPoolFrame>())                       \
  F(_soundMemoryPool, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwMemoryPool>(), Core::kwNotCounted())      \
  F(_soundMemoryPoolTable, Core::kwObjectRefMetaField,                                                               \
    KW_SOUND_OWNED(kwNonRefCountedMemoryPoolNonRefCountedMemoryPoolHashTable))                                       \
  F(_showActiveVoiceCount, Core::kwBoolMetaField)                                                                    \
  F(_focusedChannelGroupIndex, Core::kwIntMetaField)                                                                 \
  F(_focusedChannelGroup, Core::kwObjectRefMetaField, Core::kwRefersTo<CChannelGroup>())                             \
  F(_numPrinted2dSounds, Core::kwIntMetaField)                                                                       \
  F(_dsp, Core::kwRawRefMetaField, Core::kwNotPersistent())                                                          \
  F(_initialized, Core::kwBoolMetaField)                                                                             \
  F(_mapStarting, Core::kwBoolMetaField)                                                                             \
  F(_pauseState, Core::kwUnsignedIntMetaField, Core::kwDefault(1u))                                                  \
  F(_time, Core::kwFloatMetaField)                                                                                   \
  F(_listenerPosition, Math::kwVec3fMetaField)                                                                       \
  F(_listenerFocus, Math::kwVec3fMetaField)                                                                          \
  F(_listenerFront, Math::kwVec3fMetaField)                                                                          \
  F(_listenerRight, Math::kwVec3fMetaField)                                                                          \
  F(_listenerUp, Math::kwVec3fMetaField)

namespace Core {
// Only a pointer to this type appears in the class, so the declaration is enough and its header
// need not be included by everyone who uses sound.
class kwObjectDirectory;
}

// The class passes itself to its base as the template argument, which gives this type an instance
// of its own. Most object members are plain pointers, so their C++ type does not tell who owns the
// target; the field table does, through KW_SOUND_OWNED, kwRefersTo and kwNotCounted. Look there
// before assigning or releasing one of them.
class CSoundSystem : public Core::kwTSingleton<CSoundSystem> {
  KW_CLASS_VIA(CSoundSystem, Core::kwSingleton, Core::kwTSingleton<CSoundSystem>, KW_FIELDS_CSoundSystem)
 public:
  // Refuses the entries of _grpList lists in the directory that close a
  // loop (a group listed below itself), with a report each: the groups of
  // a loop would hold each other for good (also in a tool that only reads
  // and writes the data and then unloads it).
  static void refuseChannelGroupLoops(Core::kwObjectDirectory* directory);
  explicit CSoundSystem(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}

  // Gives the callbacks their do-nothing defaults where none is set.
  void userInstantiate(bool fromFile) override;
  void installDefaultCallbacks();

  // ---- Start-up and shut-down ----
  // Loads the tuning, sizes the tables, brings the audio context up and
  // loads the groups, collision tables and waiting banks; _initialized
  // tells whether the audio context came up.
  virtual void initialize();
  // False before start-up and also after a start-up in which the audio context did not come up. To
  // tell a start that will not be tried again from one that has not happened yet, ask
  // isStartRefused() too.
  bool isInitialized() const { return _initialized; }
  // The global sound data cannot start the audio context (a channel count
  // or stream buffer length of 0, or mixer blocks past the volatile
  // budget): reported once, the layer stays off and start-up is not tried
  // again.
  bool isStartRefused() const { return _startRefused; }
  // Takes everything down again (also after a failed start-up).
  void shutdown();
  void loadDataConfig();
  void loadCollisionData();

  // ---- Banks ----
  void registerBank(CAudioArchive* bank);
  void processSoundBankLoadQueue();
  bool openAudioArchiveFile(CAudioArchive* bank);
  bool loadAudioArchive(CAudioArchive* bank);
  Core::kwMemoryPool* getSoundMemoryPool(Core::kwMemoryPool* pool) const;
  void unloadAllAudioArchives();

  // ---- Playback ----
  Core::kwHandle playSound(const Core::kwHandle& sound, Core::kwObject* entity, const Math::kwVec3f& position,
                           float volume);
  // Takes the sub-sound already chosen, together with its sound, and returns the new instance as a
  // handle. The calls that stop, fade, delay, move or query one instance take that handle, while
  // the per-frame helpers such as update3dSound() work on the instance pointer.
  Core::kwHandle createSoundInstance(CSubSound* subSound, CSound* sound, const Core::kwHandle& entity,
                                     const Math::kwVec3f& position, float volume);
  void stopSoundInstance(const Core::kwHandle& instance, bool fade, int depth = 0);
  void stopSoundBySubSound(CSubSound* subSound);
  void stopSoundByEntity(const Core::kwHandle& sound, const Core::kwHandle& entity, bool fade);
  void stopAllSounds();
  void processRemovalQueues();
  bool isPlaying(const Core::kwHandle& instance) const;
  Core::kwHandle getSound(const char* bankName, const char* soundName) const;
  Core::kwHandle getEntitySound(Core::kwObject* entity, const char* soundName) const;

  // ---- Instance control ----
  void setPauseState(unsigned level, int on);
  int getMostSignificantPauseState() const;
  void fadeSoundToVolume(const Core::kwHandle& instance, float volume, float duration, bool stopOnComplete);
  void delaySoundInstance(const Core::kwHandle& instance, float delay);
  bool setSoundInstancePosition(const Core::kwHandle& instance, const Math::kwVec3f& position);
  void fadeChannelGroupVolume(const char* name, unsigned slot, float volume, float duration);

  // ---- The frame, 3D sound and the listener ----
  void update(float time);
  void update3dSound(CSoundInstance* instance);
  void checkOutOfRangeInstance(CSoundInstance* instance);
  void updateEdcSync(CSoundInstance* instance);
  // The tick clock in seconds, in steps of 2^-18 s, within the wrap period.
  static float currentTime();

  // ---- Collision, combat and material sounds ----
  void playCollisionImpactSound(int material, int otherMaterial, float speed, const Math::kwVec3f& position);
  bool checkCollisionDebounce(int material, float speed, const Math::kwVec3f& position, float maxDistance,
                              float debounceTime, float debounceSpeed, float debounceDistance);
  void playCombatImpactSound(int material, const Math::kwVec3f& position, float intensity);
  void playMaterialDeathSound(int material, const Math::kwVec3f& position, float volume);

  // The largest counts the global sound data may ask for; a larger (or a
  // negative) one is refused with a report and the default is used.
  static constexpr int kMaxArchiveCount = 4096;
  // The limits are signed like the counts they bound. With an unsigned limit, a negative count in
  // the data would be converted to a huge number in the comparison, and a check for a negative
  // value would have to come earlier.
  static constexpr int kMaxInstanceCount = 4096;
  static constexpr int kMaxGroupCount = 4096;
  static constexpr int kMaxChannelCount = 4096;
  static constexpr int kMaxMaterialCount = 4096;

  // ---- Channel groups, sound groups, mute and solo ----
  void loadChannelGroups();
  void loadSoundGroups();
  // The group of that name, else "master", else null.
  CChannelGroup* getChannelGroup(const Core::kwStringRef& name) const;
  // Wraps the text in a kwStringRef for the lookup, so a caller that already holds a kwStringRef
  // does better to pass that. The fallback to "master" has two effects on callers: a misspelt name
  // yields a group all the same, and the result is null only when "master" is absent too, for
  // example while no groups are loaded.
  CChannelGroup* getChannelGroup(const char* name) const { return getChannelGroup(Core::kwStringRef(name)); }
  // The kit group of the sound group of that name, else the kit's master.
  void* getKitSoundGroup(const Core::kwStringRef& name) const;
  // Takes no slot, unlike setChannelGroupVolume() and fadeChannelGroupVolume(), which each address
  // one slot of the group. What was set for a slot should therefore not be expected back from here
  // unchanged.
  float getChannelGroupVolume(const char* name) const;
  void setChannelGroupVolume(const char* name, unsigned slot, float volume);
  void updateMuteSolo(Core::kwObject* object);
  // Calls f(sound, argument) for each sound of each loaded bank, default
  // banks first; after a bank, stops when f's last call returned 0.
  using SoundFunction = int (*)(CSound* sound, void* argument);
  // The function is a plain pointer, so a lambda with captures cannot be passed; state travels
  // through the argument. A return of 0 does not end the walk at once. In a bank of three sounds,
  // returns of 0, 1, 1 let the walk go on to the next bank, while 1, 1, 0 end it after this one. A
  // search for a first match must therefore remember its hit in the argument and return 0 for the
  // bank's remaining sounds.
  void forEachSound(SoundFunction f, void* argument);

  // ---- Ducking, level meters and DSP overrides ----
  void updateDucking();
  void accumulateDucking(Audio::kwChannelHandle channel, int group, float amount, float ratio, float raw, bool direct,
                         bool inverted);
  // The kit DSP read call of the level meters: passes the audio through and
  // writes 10 × the RMS of the buffer into the float given as user data.
  static ak::Result measureOutputLevel(ak::DspState* state, float* in, float* out, unsigned length, int inChannels,
                                       int outChannels);
  void applyDspOverrides();
  // Gives two results: the override as the return value and a fade through the reference, so the
  // caller provides the float. Being const, it leaves the layer's own fields as they are.
  CDspOverride* findDspOverride(const CDsp* unit, float& fade) const;
  // Puts the output's level meter on the kit output.
  void createOutputMeter();

  // The layer's random draws.
  uint32_t randomInt() { return kwSoundRandomInt(_rng); }
  // The three draws share the one state in _rng, so an extra draw in one place changes the numbers
  // that later draws get everywhere else in the layer. There is no lock around the state, so draws
  // from two threads at once would race.
  uint32_t randomIntModulo(uint32_t n) { return kwSoundRandomIntModulo(_rng, n); }
  float randomFloat() { return kwSoundRandomFloat(_rng); }

  // The flags are static, so they can be switched before the singleton exists and keep their value
  // when it is taken down. Being inline, they are defined here without a source file, and their
  // addresses are constants, which the table entries for static flags rely on.
  inline static bool _debugPrint = false;
  inline static bool _debugPrintDucking = false;
  inline static bool _debugPrintLoad = false;
  inline static bool _debugPrintPhysicsCollision = false;
  inline static bool _debugPrintPlay = false;
  inline static bool _debugPrintSoundGroups = false;
  inline static bool _debugPrintStop = false;
  inline static bool _debugPrintRange = false;
  // A function pointer does not convert to void* by itself, hence the casts; whoever calls one of
  // these has to cast it back to the signature declared at the top. The table marks the callbacks
  // as not persistent, as a code address means nothing in another run of the program.
  void* _entityPositionCallback = reinterpret_cast<void*>(&CSoundSystemCallbacks::entityPosition);
  void* _cameraParametersCallback = reinterpret_cast<void*>(&CSoundSystemCallbacks::cameraParameters);
  void* _entitySoundBankListCallback = reinterpret_cast<void*>(&CSoundSystemCallbacks::entitySoundBankList);
  void* _profilingAudioMemoryCallback = reinterpret_cast<void*>(&CSoundSystemCallbacks::profilingAudioMemory);
  void* _handleCriticalOperationsCallback = reinterpret_cast<void*>(&CSoundSystemCallbacks::handleCriticalOperations);
  void* _materialNameCallback = reinterpret_cast<void*>(&CSoundSystemCallbacks::materialName);
  void* _printCallback = reinterpret_cast<void*>(&CSoundSystemCallbacks::print);
  void* _printWorldSpaceCallback = reinterpret_cast<void*>(&CSoundSystemCallbacks::printWorldSpace);
  // The five paths have no initialiser here. Their default texts stand only in the field table, so
  // that is the place to change them.
  Core::kwStringRef _soundGroupsPath;
  Core::kwStringRef _channelGroupsPath;
  Core::kwStringRef _globalSoundDataPath;
  Core::kwStringRef _collisionDataPath;
  // Unlike the other paths this one is a pattern: its default holds one %s, for the bank's name.
  // With "intro" put in, "sounds:/banks/%s.kwx" becomes "sounds:/banks/intro.kwx". A replacement
  // has to keep exactly one %s.
  Core::kwStringRef _mirabelBankPath;
  // This flag and the next are static as well, so they hold for the whole program and not for one
  // object; the settings after them belong to the instance.
  inline static bool _isLowMemoryPlatform = false;
  inline static bool _forceLessSubSounds = false;
  bool _usePrologic = false;
  bool _printLoadedBanks = false;
  PrintPlayingSoundsFormat _printPlayingSounds = kPrintFormatNone;
  float _printPlayingSoundsScale = 1.0f;
  // The one bool in the class that starts as true, so its default has to be spelled out in the
  // field table too.
  bool _soundEnabled = true;
  // This and the other lists and tables start as null, so code that walks one must run after it
  // has been created or test the pointer first. The table marks the queue as owned.
  CAudioArchiveList* _soundBankLoadQueue = nullptr;
  bool _loadQueueEnabled = false;
  // The one member held by a smart handle. That is why its table entry uses kwHandleMetaField
  // where the object pointers around it use kwObjectRefMetaField; the entry and the member type
  // have to change together.
  Core::kwSmartHandle<CAudioArchive> _collisionBank;
  // The banks are kept in two tables of the same type. The order matters to forEachSound(), which
  // goes through the default banks before the specific ones.
  Core::kwStringInsensitiveNonRefObjectHashTable* _defaultAudioArchives = nullptr;
  Core::kwStringInsensitiveNonRefObjectHashTable* _specificAudioArchives = nullptr;
  CSoundInstanceList* _soundInstances = nullptr;
  CSoundInstanceList* _soundInstancesToRemove = nullptr;
  CSoundInstanceList* _soundInstancesOutOfRange = nullptr;
  CSoundInstanceList* _soundInstancesOutOfRangeToRemove = nullptr;
  // Listed with kwRefersTo where the instance lists above it are listed as owned, so the two kinds
  // should not be set up or released by the same code without checking the table.
  CSoundInstance* _mirabelSoundInstance = nullptr;
  Core::kwStringRefList* _bankLoadContextList = nullptr;
  bool _userHasBeenPlayingMusic = false;
  // These five floats describe one fade of the master volume and belong together: changing the
  // target without the times beside it would leave a fade that mixes old and new values. The
  // duration starts at 0, which cannot serve as a divisor, so a fade without length is a case of
  // its own.
  float _masterChannelTargetVolume = 0.0f;
  float _previousMasterChannelTargetVolume = 0.0f;
  float _masterChannelTargetVolumeTime = 0.0f;
  float _masterChannelVolumeFadeDuration = 0.0f;
  float _lastMasterChannelVolumeUpdateTime = 0.0f;
  CChannelGroupStringHashTable* _channelGroups = nullptr;
  CSoundGroupStringHashTable* _soundGroups = nullptr;
  CDspOverrideSetList* _dspOverrideSetStack = nullptr;
  // The table says kwNotCounted, so this pointer does not keep the set alive. It has to be cleared
  // or replaced before the set goes away. Counting it in only one of the two places would
  // unbalance the references.
  CDspOverrideSet* _globalDspOverrideSet = nullptr;  // not counted
  bool _dspOverridesDirty = false;
  CSoundInterpolator* _interpolator = nullptr;
  CSoundSystemDataConfig* _dataConfig = nullptr;
  CSoundCollisionData* _collisionData = nullptr;
  Math::kwVec3fList* _collisionSoundDebounceList = nullptr;
  // The default of 64 lies well inside kMaxMaterialCount, the most that the data may ask for. The
  // two material numbers after it both start at 0, so until they are set the default material and
  // the "none" material cannot be told apart.
  int _materialCount = 64;
  int _materialDefault = 0;
  int _materialNone = 0;
  Core::kwFloatList* _duckedVolumes = nullptr;
  Core::kwFloatList* _targetDuckingVolumes = nullptr;
  Core::kwFloatList* _duckedVolumesPreviousChange = nullptr;
  float _outputVolume = 0.0f;
  bool _soloEnabled = false;
  float _edcTime = 0.0f;
  // Written by the output's level meter on the mixer side.
  std::atomic<float> _dspCallbackOutput{0.0f};
  // Part of the field table through a field type of its own, so the state of the generator is
  // reflected along with the other fields.
  Utils::kwRandomState _rng;
  Core::kwMemoryPoolFrame* _memoryPoolFrame = nullptr;
  // Of the two pool pointers, only this one is listed with kwNotCounted. The frame above it is a
  // counted reference, whereas this pool must be kept alive by something else for as long as the
  // pointer is used.
  Core::kwMemoryPool* _soundMemoryPool = nullptr;  // not counted
  kwNonRefCountedMemoryPoolNonRefCountedMemoryPoolHashTable* _soundMemoryPoolTable = nullptr;
  bool _showActiveVoiceCount = false;
  // Index and pointer describe the focus together. The index starts at 0, which is also a possible
  // position, so only the pointer tells that no group is focused yet.
  int _focusedChannelGroupIndex = 0;
  CChannelGroup* _focusedChannelGroup = nullptr;
  int _numPrinted2dSounds = 0;
  // Kept as void* so that the header does not depend on the type behind it; the user has to cast
  // it. Like the callbacks it is marked not persistent, since the address is of no use once the
  // program ends.
  void* _dsp = nullptr;
  bool _initialized = false;
  bool _mapStarting = false;
  // Starts at 1 and not at 0, here as in the table, so a test against zero does not tell whether
  // the layer is in its starting state.
  unsigned _pauseState = 1;
  // A float has 24 significant bits, so a time counted in steps of 2^-18 s is exact only below 2^6
  // = 64 s; beyond that neighbouring steps begin to fall together. Keep this in mind before
  // letting times grow or adding small intervals to large ones.
  float _time = 0.0f;
  // The five vectors match the five output parameters of the cameraParameters callback, in the
  // same order: position, focus, front, right and up. They start at zero, and a zero front, right
  // or up is no direction: it cannot be normalised, and each dot product with it is 0. Panning or
  // facing worked out before the listener is first filled in would mean nothing.
  Math::kwVec3f _listenerPosition{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _listenerFocus{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _listenerFront{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _listenerRight{0.0f, 0.0f, 0.0f};
  Math::kwVec3f _listenerUp{0.0f, 0.0f, 0.0f};

  // Instances the layer created, and of those the ones released, since
  // the program started.
  inline static int sInstancesStarted = 0;
  // Started minus ended gives the instances still alive: 12 started and 9 ended leave 3. Both
  // counters are static, so they run on across a shutdown and a new start; compare differences,
  // not absolute values, when looking at one session.
  inline static int sInstancesEnded = 0;

  // Not reflected: the start-up's outcome when the context did not start.
  bool _startRefused = false;
  // Lets the failure be reported a single time although start-up may be asked for repeatedly. It
  // is separate from _startRefused, which answers whether another attempt makes sense.
  bool _startFailureReported = false;
};
