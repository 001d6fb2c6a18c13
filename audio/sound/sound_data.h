/*
 * Declares the authored sound data as reflected classes, whose field-list macros stand beside the
 * C++ members they name. A bank owns its sounds and a sound owns its samples, so loading runs from
 * CAudioArchive::load() through CSound to CSubSound::load(), and unloading follows the same path.
 * Sounds refer to channel groups, which form a tree: volumes multiply up through the parents, and
 * a group can carry DSP units. Field settings attach hooks that carry an edit made in a tool on to
 * the running sound system. Defaults are written in both the field list and the member
 * initializer, so a change has to be made in both places.
 */
#pragma once

#include <cstdint>

#include "audio/context/audio_context.h"
#include "audio/sound/sound_enums.h"
#include "core/io/archive/archive.h"
#include "core/io/file_descriptor.h"
#include "core/object/containers/hash_table.h"
#include "core/object/containers/hash_tables.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/fields/bit_field_kind.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/fields/property_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/handles/handle_lists.h"
#include "core/object/meta/attributes.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "math/vec3.h"

// The sound layer's authored data: banks, sounds and their samples, speaker
// mixes, sound groups, the channel-group tree with its DSP units, DSP
// override sets and the collision tables, with their lists and tables.

class CSound;
// The list, table and handle templates name these classes before their definitions, so the
// declarations have to come first.
class CSubSound;
class CAudioArchive;
class CChannelGroup;
class CDsp;
class CDspOverride;
class CDspOverrideSet;
class CSoundList;

// Settings shared by the field lists: an object made with its owner (and
// again when the owner is reset), and an enum field's enum.
#define KW_SOUND_OWNED(T) Core::kwRefersTo<T>(), Core::kwConstruct(), Core::kwReconstruct(), Core::kwDestruct()
// Builds the getter's name by pasting: KW_SOUND_ENUM(LoadContext) becomes
// Core::kwEnumOf{&getLoadContextMetaEnum}. The function's address is passed and not its result, so
// the setting itself does not need the enum to be registered yet.
#define KW_SOUND_ENUM(NAME) Core::kwEnumOf{&get##NAME##MetaEnum}

// The change hooks of the authored fields (run when a tool or the debug
// GUI changes the field through the metadata).
void kwSoundMuteSoloChanged(Core::kwObject* object);      // the system's update of mute and solo
void kwSoundGroupDefaultsChanged(Core::kwObject* object);  // re-applies volume and pitch down the tree
void kwSoundDspChanged(Core::kwObject* object);            // re-applies the unit
void kwSoundDspOverrideChanged(Core::kwObject* object);    // marks the overrides dirty

// Field setting: carries a change hook into the field list. A setting is a small object with an
// apply() that receives the meta field. The hook is handed the changed object but not the field,
// which lets one function such as kwSoundMuteSoloChanged serve banks, sound groups and channel
// groups alike.
struct kwOnChange {
  Core::kwInvalidateFunction function;
  void apply(Core::kwMetaField* field) const { field->setInvFunction(function); }
};

// A float field that is one parameter of a kit DSP unit: `_index` is the
// kit's parameter index, 0 to 15.
#define KW_FIELDS_DspParameterAttribute(F) F(_index, Core::kwIntMetaField)

// The attribute hangs on the meta field and not on an object, so it is shared by the objects of
// the class that declares the field. CDsp::parameterIndex() reads it back when the parameters are
// written to the kit.
class DspParameterAttribute : public Core::kwObject {
  KW_CLASS(DspParameterAttribute, Core::kwObject, KW_FIELDS_DspParameterAttribute)
 public:
  DspParameterAttribute() = default;
  // Zero is a real parameter index and does not mean "none"; a field that is no parameter is told
  // apart by lacking the attribute, for which CDsp::parameterIndex() answers -1.
  int32_t _index = 0;
};

// Field setting: the DSP-parameter attribute with index I.
template <int I>
struct kwDspParameter {
  void apply(Core::kwMetaField* field) const {
    // A null attribute leaves the field unmarked. The range is applied on reading and not here:
    // kwDspParameter<3> stores 3 and the field drives parameter 3, while kwDspParameter<16> would
    // store 16 and CDsp::parameterIndex() would answer -1.
    if (auto* a = Core::kwAddAttribute<DspParameterAttribute>(field)) a->_index = I;
  }
};

// ---- Lists of the authored classes ----

#define KW_SOUND_OBJECT_LIST(Name, Element)                                                           \
  class Name : public Core::kwTObjectList<Element> {                                                  \
    KW_CLASS_VIA(Name, Core::kwObjectList, Core::kwTObjectList<Element>, KW_NO_FIELDS)                \
    explicit Name(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<Element>(pool) {}         \
  };

// These classes take their typed access from Core::kwTObjectList<Element> but give
// Core::kwObjectList as their metadata parent. The order matters for nested lists: CSoundList is
// defined before CSoundListList, which holds it. A list that needs fields of its own is written
// out by hand, as CDspOverrideSet is.
KW_SOUND_OBJECT_LIST(CAudioArchiveList, CAudioArchive)
KW_SOUND_OBJECT_LIST(CSoundList, CSound)
KW_SOUND_OBJECT_LIST(CSoundListList, CSoundList)
KW_SOUND_OBJECT_LIST(CSubSoundList, CSubSound)
KW_SOUND_OBJECT_LIST(CChannelGroupList, CChannelGroup)
KW_SOUND_OBJECT_LIST(CDspList, CDsp)
KW_SOUND_OBJECT_LIST(CDspOverrideSetList, CDspOverrideSet)

class CSoundHandleList : public Core::kwSmartHandleList {
  // Holds handles to sounds, as CSound::_additionalSoundsToPlay needs: the sounds named there
  // belong to a bank's sound list and not to the sound that triggers them.
  KW_CLASS(CSoundHandleList, Core::kwSmartHandleList, KW_NO_FIELDS)
  explicit CSoundHandleList(Core::kwMemoryPool* pool = nullptr) : Core::kwSmartHandleList(pool) {}
};
// Adds nothing to its base, but as a class of its own it can be named by a field setting:
// KW_SOUND_OWNED(CSoundInstanceHandleList) makes exactly this list for
// CSound::_currentlyPlayingSounds.
class CSoundInstanceHandleList : public Core::kwSmartHandleList {
  KW_CLASS(CSoundInstanceHandleList, Core::kwSmartHandleList, KW_NO_FIELDS)
  explicit CSoundInstanceHandleList(Core::kwMemoryPool* pool = nullptr) : Core::kwSmartHandleList(pool) {}
};

using CSoundListIntHashTableBase =
    Core::kwTUHashTable<int, Core::kwSmartPointer<CSoundList>, Core::kwHashTraits<int>>;
// Maps an int key to a sound list. The values are smart pointers, so the table shares ownership of
// the lists it holds, and several keys may lead to the same list.
class CSoundListIntHashTable : public CSoundListIntHashTableBase {
  KW_CLASS_VIA(CSoundListIntHashTable, Core::kwHashTable, CSoundListIntHashTableBase, KW_NO_FIELDS)
 public:
  explicit CSoundListIntHashTable(Core::kwMemoryPool* pool = nullptr) : CSoundListIntHashTableBase(pool) {}
  // Names the meta field kinds of key and value as strings, each followed by its ref-counted flag.
  // It has to stay constexpr and keep this name, because kwSoundTableElements() reads
  // X::kElementKinds at compile time.
  static constexpr Core::kwHashTableElementKinds kElementKinds{"kwIntMetaField", true, "kwObjectRefMetaField", true};
  // Gives the same kinds through the virtual call, for code that holds only the base table.
  Core::kwHashTableElementKinds getElementKinds() const override { return kElementKinds; }
  // One pair of pointers for the whole class, not one for each table. Both are null until the
  // class step kwSoundTableElements() passes their addresses on to be filled.
  inline static ::Core::kwMetaField* _valuesMetaField = nullptr;
  inline static ::Core::kwMetaField* _keysMetaField = nullptr;
};
// A list of tables gives a two-step lookup: the position in the list picks a table, then the int
// key picks a sound list in it. CSoundCollisionData::_materialCollideMatrix uses this shape, which
// lets rows have different and sparse keys.
KW_SOUND_OBJECT_LIST(CSoundListIntHashTableList, CSoundListIntHashTable)

// ---- Banks ----

#define KW_FIELDS_CAudioArchive(F)                                                                      \
  F(_name, Core::kwStringMetaField, Core::kwDefault("NOT_SET"))                                         \
  F(_soundList, Core::kwObjectRefMetaField, KW_SOUND_OWNED(CSoundList))                                 \
  F(_protectionCategory, Core::kwEnumMetaField, KW_SOUND_ENUM(LoadContext), Core::kwDefault(-1))        \
  F(_protectionName, Core::kwStringMetaField)                                                           \
  F(_isStreamed, Core::kwBoolMetaField)                                                                 \
  F(_isGenerated, Core::kwBoolMetaField)                                                                \
  F(_default, Core::kwBoolMetaField)                                                                    \
  F(_isCollisionBank, Core::kwBoolMetaField)                                                            \
  F(_isLowMemoryBank, Core::kwBoolMetaField, Core::kwDefault(true))                                     \
  F(_loaded, Core::kwBoolMetaField, Core::kwNotPersistent())                                            \
  F(_archive, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwArchive>(), Core::kwNotPersistent()) \
  F(_fileDescriptor, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwFileDescriptor>(),            \
    Core::kwNotPersistent())                                                                            \
  F(_sizeLoaded, Core::kwUnsignedLongMetaField, Core::kwNotPersistent())                                \
  F(_sizeCouldntLoad, Core::kwUnsignedLongMetaField, Core::kwNotPersistent())                           \
  F(_mute, Core::kwBoolMetaField, kwOnChange{&kwSoundMuteSoloChanged})                                                                       \
  F(_solo, Core::kwBoolMetaField, kwOnChange{&kwSoundMuteSoloChanged})

class CAudioArchive : public Core::kwObject {
  // load() needs an opened archive in _archive before it is called, since it mounts that archive
  // and hands it down to the sounds. Unloading has to stop and release the sounds before the
  // archive is closed, because their samples come from it.
  KW_CLASS(CAudioArchive, Core::kwObject, KW_FIELDS_CAudioArchive)
 public:
  CAudioArchive() = default;
  // A bank that loads registers itself with the sound system (queued, or
  // the collision bank).
  void userInstantiate(bool fromFile) override;
  // A loaded bank leaves the archive tables and unloads.
  void userRelease() override;
  // Mounts the opened archive, prepares every sound and loads the chosen
  // samples; returns _loaded.
  bool load();
  // Stops and releases the bank's sounds, unmounts and closes the archive.
  void unload();

  Core::kwStringRef _name;
  // Null only as the C++ starting value: through KW_SOUND_OWNED the metadata makes the list with
  // the bank, makes it anew when the bank is reset and destroys it with the bank.
  CSoundList* _soundList = nullptr;
  LoadContext _protectionCategory = kContextNone;
  Core::kwStringRef _protectionName;
  bool _isStreamed = false;
  bool _isGenerated = false;
  bool _default = false;
  bool _isCollisionBank = false;
  // The only flag of the bank that starts true, so data that leaves it out still marks the bank as
  // a low-memory bank.
  bool _isLowMemoryBank = true;
  // From here to _sizeCouldntLoad the fields are run-time state and are not saved. A bank saved
  // while loaded therefore comes back as unloaded, with no archive and with zero sizes.
  bool _loaded = false;
  // A counted reference, unlike CSubSound::_archive: the bank keeps the archive alive for its
  // samples, which only point at it.
  Core::kwArchive* _archive = nullptr;
  Core::kwFileDescriptor* _fileDescriptor = nullptr;
  // Both totals are 64 bits wide, like the byte counts that CSound::loadSubSounds() and
  // CSubSound::load() return, so summing many samples does not overflow them.
  uint64_t _sizeLoaded = 0;
  uint64_t _sizeCouldntLoad = 0;
  // Unlike the run-time fields above, mute and solo are saved with the bank, and an edit through
  // the metadata runs the hook that updates mute and solo for the system. Writing the member
  // directly does not go through that hook.
  bool _mute = false;
  bool _solo = false;
};

// ---- Speaker mixes ----

#define KW_FIELDS_CSpeakerVolumes(F)                                  \
  F(_leftFrontVolume, Core::kwFloatMetaField, Core::kwDefault(1.0f))  \
  F(_rightFrontVolume, Core::kwFloatMetaField, Core::kwDefault(1.0f)) \
  F(_centerVolume, Core::kwFloatMetaField)                            \
  F(_leftBackVolume, Core::kwFloatMetaField)                          \
  F(_rightBackVolume, Core::kwFloatMetaField)                         \
  F(_leftCenterVolume, Core::kwFloatMetaField)                        \
  F(_rightCenterVolume, Core::kwFloatMetaField)                       \
  F(_lowFrequencyVolume, Core::kwFloatMetaField)

// One level for each of eight speakers. The defaults send the sound to the two front speakers at
// full level and leave the other six silent. A CSound does not make one of these for itself, so
// its _speakerVolumes stays null until one is supplied.
class CSpeakerVolumes : public Core::kwObject {
  KW_CLASS(CSpeakerVolumes, Core::kwObject, KW_FIELDS_CSpeakerVolumes)
 public:
  CSpeakerVolumes() = default;
  float _leftFrontVolume = 1.0f;
  float _rightFrontVolume = 1.0f;
  float _centerVolume = 0.0f;
  float _leftBackVolume = 0.0f;
  float _rightBackVolume = 0.0f;
  float _leftCenterVolume = 0.0f;
  float _rightCenterVolume = 0.0f;
  float _lowFrequencyVolume = 0.0f;
};

// ---- Samples ----

#define KW_FIELDS_CSubSound(F)                                                                             \
  F(_looping, Core::kwPropertyFieldMetaField, kwSubSoundProperty<Core::kwBoolMetaField>())                 \
  F(_sampleRate, Core::kwPropertyFieldMetaField, kwSubSoundProperty<Core::kwIntMetaField>())               \
  F(_format, Core::kwPropertyFieldMetaField, kwSubSoundProperty<Core::kwEnumMetaField>())                  \
  F(_quality, Core::kwPropertyFieldMetaField, kwSubSoundProperty<Core::kwIntMetaField>())                  \
  F(_channelCount, Core::kwPropertyFieldMetaField, kwSubSoundProperty<Core::kwIntMetaField>())             \
  F(_initialized, Core::kwBoolMetaField, Core::kwNotPersistent())                                          \
  F(_archive, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwArchive>(), Core::kwNotPersistent(),     \
    Core::kwNotCounted())                                                                                  \
  F(_parentKwSound, Core::kwObjectRefMetaField, Core::kwRefersTo<Audio::kwSound>(), Core::kwNotPersistent()) \
  F(_kwSound, Core::kwObjectRefMetaField, Core::kwRefersTo<Audio::kwSound>(), Core::kwNotPersistent())     \
  F(_ref, Core::kwUnsignedCharMetaField, Core::kwNotPersistent())                                          \
  F(_fileName, Core::kwStringMetaField)                                                                    \
  F(_sizeInBytes, Core::kwUnsignedIntMetaField, Core::kwNotPersistent())                                   \
  F(_dirty, Core::kwBoolMetaField, Core::kwNotPersistent())                                                \
  F(_volume, Core::kwFloatMetaField, Core::kwDefault(1.0f))

// A property that reads zero (false, kDefaultFormat) and ignores writes.
template <class Inner>
struct kwSubSoundProperty {
  // The field list above uses this template before it is declared. That works because a macro body
  // is looked up where it is expanded, so the template has to stay above CSubSound. The parameter
  // type also limits the setting to property fields, whereas kwOnChange accepts any meta field.
  void apply(Core::kwPropertyFieldMetaField* field) const;
};

// One sample of a sound, with the kit sound made from it. load() reads through _archive, so that
// pointer has to be set beforehand. It reports failure as a byte count, not as a bool: 0 means
// nothing was left out.
class CSubSound : public Core::kwObject {
  KW_CLASS(CSubSound, Core::kwObject, KW_FIELDS_CSubSound)
 public:
  CSubSound() = default;
  // Opens the sample in _archive and creates its kit sound in the pool;
  // returns the bytes that could not be loaded.
  uint64_t load(CSound* sound, Core::kwMemoryPool* pool);
  // Releases the kit sound (and its parent) and forgets both.
  void releaseKitSound();
  // The property members hold nothing: the accessors answer 0.
  uint8_t _looping = 0, _sampleRate = 0, _format = 0, _quality = 0, _channelCount = 0;
  bool _initialized = false;
  // The owning bank holds the counted reference. Counting here as well would keep the archive open
  // for as long as a sample exists; the price is that this pointer must not be followed once the
  // bank has closed its archive.
  Core::kwArchive* _archive = nullptr;  // not counted
  // Kept beside _kwSound because releaseKitSound() has to release both. The two are cleared
  // together, since a pointer left behind would lead to a released kit sound.
  Audio::kwSound* _parentKwSound = nullptr;
  Audio::kwSound* _kwSound = nullptr;
  uint8_t _ref = 0;
  Core::kwStringRef _fileName;
  // Size of a single sample, so the range of unsigned is enough (just under 4 GiB at 32 bits);
  // sums over several samples are kept in uint64_t.
  unsigned _sizeInBytes = 0;
  // Not reflected: a failed load was reported (once, not at every play).
  bool _loadFailureReported = false;
  // Reports a failed load of this sample of the sound, once: "CSoundSystem:
  // the bank "B", sound "S": the sample "F" <what>."
  void reportLoadFailure(const CSound* sound, const char* what);
  // Why the kit refused a sound or a stream (its result code), as text.
  static const char* kitFailureText(int result);
  bool _dirty = false;
  float _volume = 1.0f;
};

// ---- Sounds ----

// The bits of CSound::_soundFlags: X(field, shift, bits, default, persistent)
#define KW_CSOUND_FLAG_BITS(X)                     \
  X(_initialized, 0, 1, 0, false)                  \
  X(_shouldLoad, 1, 1, 1, true)                    \
  X(_isStreamed, 2, 1, 0, false)                   \
  X(_threeDBehavior, 3, 2, eS3B_3dMono, true)      \
  X(_streaming, 5, 1, 0, false)                    \
  X(_looping, 6, 1, 0, true)                       \
  X(_duckingInverted, 7, 1, 0, true)               \
  X(_useDuckingGainDirectly, 8, 1, 0, true)        \
  X(_pauseType, 9, 2, eSPT_InGame, true)           \
  X(_playFeature, 11, 2, ePF_SHUFFLE, true)        \
  X(_playBehavior, 13, 2, ePB_OLDEST, true)        \
  X(_mute, 15, 1, 0, true)                         \
  X(_solo, 16, 1, 0, true)                         \
  X(_playingAdditionalSounds, 17, 1, 0, false)

// The flag word is listed first as a plain unsigned field, and its fourteen bit fields follow at
// the end under their own names. A new flag needs an entry in KW_CSOUND_FLAG_BITS and one here.
// The start value of _soundFlags is written with the literal shifts 1, 3 and 11, so moving
// _shouldLoad, _threeDBehavior or _playFeature in the table means changing that value too.
#define KW_FIELDS_CSound(F)                                                                                  \
  F(_soundFlags, Core::kwUnsignedIntMetaField)                                                               \
  F(_name, Core::kwStringMetaField, Core::kwDefault("NOT_SET"))                                              \
  F(_subSoundList, Core::kwObjectRefMetaField, KW_SOUND_OWNED(CSubSoundList))                                \
  F(_currentlyPlayingSounds, Core::kwObjectRefMetaField, KW_SOUND_OWNED(CSoundInstanceHandleList),           \
    Core::kwNotPersistent())                                                                                 \
  F(_orderToPlayList, Core::kwObjectRefMetaField, KW_SOUND_OWNED(Core::kwIntList), Core::kwNotPersistent())  \
  F(_priority, Core::kwUnsignedCharMetaField, Core::kwDefault<uint8_t>(100))                                 \
  F(_pitch, Core::kwUnsignedCharMetaField, Core::kwDefault<uint8_t>(127))                                    \
  F(_pitchRandomnessRange, Core::kwUnsignedCharMetaField, Core::kwDefault<uint8_t>(100))                     \
  F(_maxPlaybacks, Core::kwUnsignedCharMetaField, Core::kwDefault<uint8_t>(2))                               \
  F(_playPercentage, Core::kwUnsignedCharMetaField, Core::kwDefault<uint8_t>(100))                           \
  F(_duckingGroup, Core::kwUnsignedCharMetaField)                                                            \
  F(_volume, Core::kwFloatMetaField, Core::kwDefault(0.5f))                                                  \
  F(_volumeRandomnessRange, Core::kwFloatMetaField)                                                          \
  F(_speakerVolumes, Core::kwObjectRefMetaField, Core::kwRefersTo<CSpeakerVolumes>())                        \
  F(_numSubSoundsToLoad, Core::kwIntMetaField, Core::kwDefault(-1))                                          \
  F(_max3d, Core::kwFloatMetaField, Core::kwDefault(800.0f))                                                 \
  F(_min3d, Core::kwFloatMetaField, Core::kwDefault(100.0f))                                                 \
  F(_nextSound, Core::kwHandleMetaField, Core::kwRefersTo<CSound>())                                         \
  F(_additionalSoundsToPlay, Core::kwObjectRefMetaField, Core::kwRefersTo<CSoundHandleList>())               \
  F(_fadeIn, Core::kwFloatMetaField)                                                                         \
  F(_fadeOut, Core::kwFloatMetaField, Core::kwDefault(0.5f))                                                 \
  F(_delay, Core::kwFloatMetaField)                                                                          \
  F(_cooldown, Core::kwFloatMetaField)                                                                       \
  F(_lastPlayTime, Core::kwFloatMetaField, Core::kwNotPersistent())                                          \
  F(_duckingAmount, Core::kwFloatMetaField)                                                                  \
  F(_channelGroupName, Core::kwStringMetaField, Core::kwDefault("master"))                                   \
  F(_soundGroupName, Core::kwStringMetaField, Core::kwDefault("master"))                                     \
  F(_channelGroup, Core::kwHandleMetaField, Core::kwRefersTo<CChannelGroup>())                               \
  F(_soundGroup, Core::kwHandleMetaField)                                                                    \
  F(_coneInsideAngle, Core::kwFloatMetaField, Core::kwDefault(360.0f))                                       \
  F(_coneOutsideAngle, Core::kwFloatMetaField, Core::kwDefault(360.0f))                                      \
  F(_coneOutsideLevel, Core::kwFloatMetaField, Core::kwDefault(1.0f))                                        \
  F(_edcSynced, Core::kwBoolMetaField) \
  F(_initialized, Core::kwBitFieldMetaField)                                                \
  F(_shouldLoad, Core::kwBitFieldMetaField)                                                 \
  F(_isStreamed, Core::kwBitFieldMetaField)                                                 \
  F(_threeDBehavior, Core::kwBitFieldMetaField)                                             \
  F(_streaming, Core::kwBitFieldMetaField)                                                  \
  F(_looping, Core::kwBitFieldMetaField)                                                    \
  F(_duckingInverted, Core::kwBitFieldMetaField)                                            \
  F(_useDuckingGainDirectly, Core::kwBitFieldMetaField)                                     \
  F(_pauseType, Core::kwBitFieldMetaField)                                                  \
  F(_playFeature, Core::kwBitFieldMetaField)                                                \
  F(_playBehavior, Core::kwBitFieldMetaField)                                               \
  F(_mute, Core::kwBitFieldMetaField)                                                       \
  F(_solo, Core::kwBitFieldMetaField)                                                       \
  F(_playingAdditionalSounds, Core::kwBitFieldMetaField)

// A sound is used in a fixed order: initialize() once while its bank loads, loadSubSounds() to
// create the kit sounds, then playSound() as often as wanted, and unloadSound() at the end.
// unloadSound() has to stop the instances before it releases the kit sounds they are playing.
class CSound : public Core::kwObject {
  KW_CLASS(CSound, Core::kwObject, KW_FIELDS_CSound)
 public:
  CSound() = default;

  // One-time preparation in a loading bank.
  void initialize(Core::kwArchive* archive);
  // Loads the chosen sub-sounds; returns the bytes that were not loaded.
  uint64_t loadSubSounds(Core::kwArchive* archive, Core::kwMemoryPool* pool);
  // Stops every instance of every sub-sound and releases the kit sounds.
  bool unloadSound();
  // The play gates, the sub-sound choice and the limit, then a new
  // instance and the additional sounds; a handle to the instance or null.
  Core::kwHandle playSound(const Core::kwHandle& entity, const Math::kwVec3f& position, float volume);
  // Picks the sample for one play; playSound() makes this choice before it applies the playback
  // limit and creates the instance.
  CSubSound* chooseSubSound();
  void stopSound();

  // The bit fields over _soundFlags. The pause type keeps two bits, so a
  // value of 4 (all paused) does not fit: only 0 to 3 are stored.
#define KW_CSOUND_FLAG_ACCESSORS(name, shift, bits, initial, persistent)                                  \
  unsigned get##name() const { return (_soundFlags >> (shift)) & ((1u << (bits)) - 1u); }                 \
  void set##name(unsigned v) {                                                                            \
    const unsigned mask = ((1u << (bits)) - 1u) << (shift);                                               \
    _soundFlags = (_soundFlags & ~mask) | ((v << (shift)) & mask);                                        \
  }
  // Defines a getter and a setter for each table entry. For _playFeature (shift 11, 2 bits) the
  // mask is 3 << 11 = 0x1800. set_playFeature(2) clears those bits and writes 0x1000, and the
  // getter shifts it back to 2. A value that is too large loses its high bits and leaves the
  // neighbouring flags alone: 5 << 11 = 0x2800 is masked to 0x0800 and reads as 1.
  KW_CSOUND_FLAG_BITS(KW_CSOUND_FLAG_ACCESSORS)
#undef KW_CSOUND_FLAG_ACCESSORS

  uint32_t _soundFlags = 1u << 1 | unsigned{eS3B_3dMono} << 3 | unsigned{ePF_SHUFFLE} << 11;
  Core::kwStringRef _name;
  CSubSoundList* _subSoundList = nullptr;
  // Not saved: the handles name instances of the current run, which do not exist when the sound is
  // next read from a file.
  CSoundInstanceHandleList* _currentlyPlayingSounds = nullptr;
  // Owned by the sound but not saved, so the playing order has to be built again after a load.
  Core::kwIntList* _orderToPlayList = nullptr;
  // This and the next five fields are bytes holding 0 to 255. Arithmetic on them is done in int,
  // but a result stored back is cut to eight bits: 200 + 100 would come back as 44, so clamp
  // before storing.
  uint8_t _priority = 100;
  uint8_t _pitch = 127;
  uint8_t _pitchRandomnessRange = 100;
  // The limit for this one sound, applied in playSound(); CSoundGroup::_maxPlaybacks is a separate
  // limit for a group.
  uint8_t _maxPlaybacks = 2;
  uint8_t _playPercentage = 100;
  uint8_t _duckingGroup = 0;
  float _volume = 0.5f;
  float _volumeRandomnessRange = 0.0f;
  // Not an owned field: nothing makes it with the sound, so it stays null unless one is supplied,
  // and a reader has to test it first.
  CSpeakerVolumes* _speakerVolumes = nullptr;
  // Signed because the default is -1, which cannot be a count. Handle negative values before using
  // this as a loop bound or comparing it with an unsigned size.
  int _numSubSoundsToLoad = -1;
  // The maximum stands before the minimum, here and in the field list, which is easy to swap when
  // the two are passed on together.
  float _max3d = 800.0f;
  float _min3d = 100.0f;
  // Sounds can name one another through these handles, even in a ring, because the field does not
  // make or destroy the sound it refers to.
  Core::kwSmartHandle<CSound> _nextSound;
  // Null by default and not made with the sound, unlike the three owned lists above. "No
  // additional sounds" can therefore be a null pointer as well as an empty list.
  CSoundHandleList* _additionalSoundsToPlay = nullptr;
  float _fadeIn = 0.0f;
  float _fadeOut = 0.5f;
  float _delay = 0.0f;
  float _cooldown = 0.0f;
  // Not saved, so it starts at 0 in each run: a time taken from an earlier run's clock could not
  // be compared with the current one.
  float _lastPlayTime = 0.0f;
  float _duckingAmount = 0.0f;
  // The field list gives "master" as the default for both names. For channel groups that is the
  // name CChannelGroup::createKitGroup() ties to the kit's master group, so a sound with no other
  // choice belongs at the root of the tree.
  Core::kwStringRef _channelGroupName;
  Core::kwStringRef _soundGroupName;
  Core::kwSmartHandle<CChannelGroup> _channelGroup;
  // An untyped handle, unlike _channelGroup: neither the member nor its entry in the field list
  // names a class, so code that resolves it has to know or check the type itself.
  Core::kwHandle _soundGroup;
  // With both angles at 360 degrees the whole circle lies inside the cone, and an outside level of
  // 1 lowers nothing. By default the sound is therefore equally loud in every direction, and
  // directivity starts only when an angle is narrowed and the outside level reduced.
  float _coneInsideAngle = 360.0f;
  float _coneOutsideAngle = 360.0f;
  float _coneOutsideLevel = 1.0f;
  bool _edcSynced = false;
  // The bit fields' members: no bytes of their own (the storage is
  // _soundFlags).
#define KW_CSOUND_FLAG_MEMBER(name, shift, bits, initial, persistent) [[no_unique_address]] struct {} name;
  // The members exist so that the field list can name each flag like an ordinary member. Every
  // anonymous struct is a type of its own, which allows the empty members to share an address
  // under no_unique_address. They hold no value: read and write the flags through the accessors.
  KW_CSOUND_FLAG_BITS(KW_CSOUND_FLAG_MEMBER)
#undef KW_CSOUND_FLAG_MEMBER
  // Not reflected: the name of the bank that loaded the sound (reports).
  Core::kwStringRef _bankName;
};

// ---- Sound groups ----

#define KW_FIELDS_CSoundGroup(F)                                                                          \
  F(_name, Core::kwStringMetaField)                                                                       \
  F(_maxPlaybacks, Core::kwUnsignedIntMetaField)                                                          \
  F(_behaviour, Core::kwEnumMetaField, KW_SOUND_ENUM(ESoundGroupPlaybackBehavior), Core::kwDefault(1))    \
  F(_fade, Core::kwFloatMetaField, Core::kwDefault(0.75f))                                                \
  F(_priority, Core::kwUnsignedCharMetaField, Core::kwDefault<uint8_t>(64))                               \
  F(_mute, Core::kwBoolMetaField, kwOnChange{&kwSoundMuteSoloChanged})                                                                         \
  F(_solo, Core::kwBoolMetaField, kwOnChange{&kwSoundMuteSoloChanged})                                                                         \
  F(_soundGroup, Core::kwRawRefMetaField, Core::kwNotPersistent())

// Authored limits for a group of sounds, together with the kit object that stands for the group at
// run time. The kit object is not counted, so userRelease() is the place that gives it back.
class CSoundGroup : public Core::kwObject {
  KW_CLASS(CSoundGroup, Core::kwObject, KW_FIELDS_CSoundGroup)
 public:
  CSoundGroup() = default;
  // Releases the kit sound group.
  void userRelease() override;

  Core::kwStringRef _name;
  // Starts at 0, while the limit for a single sound, CSound::_maxPlaybacks, starts at 2.
  unsigned _maxPlaybacks = 0;
  ESoundGroupPlaybackBehavior _behaviour = eSGPB_Mute;
  float _fade = 0.75f;
  uint8_t _priority = 64;
  bool _mute = false;
  bool _solo = false;
  // The kit's sound group as a raw address. It is not saved, because an address from one run means
  // nothing in the next.
  void* _soundGroup = nullptr;
};

// ---- Channel groups ----

#define KW_FIELDS_CChannelGroup(F)                                                                  \
  F(_name, Core::kwStringMetaField, Core::kwDefault("NOT_SET"))                                     \
  F(_defaultVolume, Core::kwUnsignedCharMetaField, Core::kwDefault<uint8_t>(255), kwOnChange{&kwSoundGroupDefaultsChanged})                   \
  F(_defaultPitch, Core::kwUnsignedCharMetaField, Core::kwDefault<uint8_t>(127), kwOnChange{&kwSoundGroupDefaultsChanged})                    \
  F(_grpList, Core::kwObjectRefMetaField, KW_SOUND_OWNED(CChannelGroupList))                        \
  F(_dspList, Core::kwObjectRefMetaField, KW_SOUND_OWNED(CDspList))                                 \
  F(_mute, Core::kwBoolMetaField, kwOnChange{&kwSoundMuteSoloChanged})                                                                   \
  F(_solo, Core::kwBoolMetaField, kwOnChange{&kwSoundMuteSoloChanged})                                                                   \
  F(_channelGroup, Core::kwRawRefMetaField, Core::kwNotPersistent())                                \
  F(_volumeArray, Core::kwFloatArrayMetaField, Core::kwNum(6), Core::kwNotPersistent())             \
  F(_pitchArray, Core::kwFloatArrayMetaField, Core::kwNum(6), Core::kwNotPersistent())              \
  F(_parent, Core::kwHandleMetaField, Core::kwRefersTo<CChannelGroup>(), Core::kwNotPersistent())

// A node of the channel-group tree. The authored values are the defaults and the child and DSP
// lists; the kit group, the slot factors and the parent link belong to the run and are not saved.
// createKitGroup() works from the top down, so a parent's kit group exists before its children are
// created.
class CChannelGroup : public Core::kwObject {
  KW_CLASS(CChannelGroup, Core::kwObject, KW_FIELDS_CChannelGroup)
 public:
  CChannelGroup() = default;
  // Sets the twelve slot factors to 1.
  void userInstantiate(bool fromFile) override;

  // Creates the kit group (the kit's master for "master"), its DSP units
  // and, recursively, its children's.
  void createKitGroup(CChannelGroup* parent);
  // Writes the results of computeVolume() and computePitch() to the kit group. Changing a default
  // or a slot factor in the members alone is not heard until this runs.
  void applyVolumeAndPitch();
  // Does the same for this group and then for the groups below it; the hook on the default volume
  // and pitch uses this route down the tree.
  void applyVolumeAndPitchRecursive();
  // The kit group's volume (1 without one) times the parents'.
  float getVolume() const;
  // The volume and pitch this group writes to its kit group.
  float computeVolume() const;
  // The counterpart of computeVolume(), from _defaultPitch and the pitch slots.
  float computePitch() const;

  Core::kwStringRef _name;
  // The authored defaults are bytes from 0 to 255, whereas the slots and the computed results are
  // floats, so the conversion between the two scales belongs in computeVolume() and
  // computePitch().
  uint8_t _defaultVolume = 255;
  uint8_t _defaultPitch = 127;
  CChannelGroupList* _grpList = nullptr;
  CDspList* _dspList = nullptr;
  bool _mute = false;
  bool _solo = false;
  // For the group named "master" this is the kit's own master group and not one created for this
  // object, so code that releases kit groups has to tell the two cases apart.
  void* _channelGroup = nullptr;
  // Six factors each for volume and pitch, where 1 is neutral: with one slot at 0.5 and the rest
  // at 1 the product is 0.5. The slots are not saved, so userInstantiate() sets them to 1 again.
  // The size 6 is repeated as Core::kwNum(6) in the field list and has to match.
  float _volumeArray[6] = {1, 1, 1, 1, 1, 1};
  float _pitchArray[6] = {1, 1, 1, 1, 1, 1};
  // Not saved, because the authored tree runs downwards through _grpList and createKitGroup() is
  // given the parent. getVolume() follows this link upwards: a kit volume of 0.5 under a parent at
  // 0.8 gives 0.5 * 0.8 = 0.4.
  Core::kwSmartHandle<CChannelGroup> _parent;
};

// ---- DSP units and overrides ----

#define KW_FIELDS_CDsp(F)                                                                       \
  F(_type, Core::kwEnumMetaField, Core::kwEnumOf{&Audio::getkwDspTypeMetaEnum})                 \
  F(_dsp, Core::kwRawRefMetaField, Core::kwNotPersistent())                                     \
  F(_bypass, Core::kwBoolMetaField, kwOnChange{&kwSoundDspChanged})                                                             \
  F(_overridde, Core::kwHandleMetaField, Core::kwRefersTo<CDspOverride>())

// Base of the DSP units. apply() finds the parameters through the metadata: it takes the fields
// for which parameterIndex() is not negative and writes them to the kit unit. CDsp itself declares
// no such field, so a plain CDsp passes on only its bypass.
class CDsp : public Core::kwObject {
  KW_CLASS(CDsp, Core::kwObject, KW_FIELDS_CDsp)
 public:
  CDsp() = default;
  // Marks the overrides dirty; writes the bypass and every parameter field
  // to the kit unit.
  void apply();
  // The index of a parameter field (its DSP-parameter attribute), or -1 for
  // a field that is none (no attribute, not a float, or an index past 15).
  static int parameterIndex(const Core::kwMetaField* field);

  Audio::kwDspType _type = Audio::kUnknown;
  // Raw address of the kit unit, neither counted nor saved. It is null until the unit has been
  // created for the channel group that lists this CDsp.
  void* _dsp = nullptr;
  bool _bypass = false;
  // The way back from CDspOverride::_dsp. The two handles are set separately, so a change to one
  // does not move the other.
  Core::kwSmartHandle<CDspOverride> _overridde;
};

// Changing the target alters which unit is overridden, so the hook marks the overrides dirty to
// have them worked out again.
#define KW_FIELDS_CDspOverride(F) F(_dsp, Core::kwHandleMetaField, Core::kwRefersTo<CDsp>(), kwOnChange{&kwSoundDspOverrideChanged})

// Ties override values to one DSP unit. It refers to the unit by handle and does not own it: the
// unit belongs to the _dspList of its channel group.
class CDspOverride : public Core::kwObject {
  KW_CLASS(CDspOverride, Core::kwObject, KW_FIELDS_CDspOverride)
 public:
  CDspOverride() = default;
  Core::kwSmartHandle<CDsp> _dsp;
};

// The fade time is a field of the list itself, so it applies to the set as a whole and not to a
// single override.
#define KW_FIELDS_CDspOverrideSet(F) F(_fadeTime, Core::kwFloatMetaField, Core::kwDefault(2.0f))

// The set is itself the list of its overrides, not an object that points to one. It is written out
// by hand because the list macro passes KW_NO_FIELDS and so has no room for _fadeTime.
class CDspOverrideSet : public Core::kwTObjectList<CDspOverride> {
  KW_CLASS_VIA(CDspOverrideSet, Core::kwObjectList, Core::kwTObjectList<CDspOverride>, KW_FIELDS_CDspOverrideSet)
 public:
  explicit CDspOverrideSet(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<CDspOverride>(pool) {}
  float _fadeTime = 2.0f;
};

// ---- Collision tables ----

#define KW_FIELDS_CSoundCollisionData(F)                                                                  \
  F(_materialDeathSoundList, Core::kwObjectRefMetaField, Core::kwRefersTo<CSoundList>())                  \
  F(_materialDamageSoundListList, Core::kwObjectRefMetaField, Core::kwRefersTo<CSoundListList>())         \
  F(_materialCollideMatrix, Core::kwObjectRefMetaField, Core::kwRefersTo<CSoundListIntHashTableList>())   \
  F(_minDynamicObjectVelocity, Core::kwFloatMetaField, Core::kwDefault(10.0f))                            \
  F(_maxDynamicObjectVelocity, Core::kwFloatMetaField, Core::kwDefault(150.0f))                           \
  F(_minTileVelocity, Core::kwFloatMetaField, Core::kwDefault(75.0f))                                     \
  F(_maxTileVelocity, Core::kwFloatMetaField, Core::kwDefault(150.0f))                                    \
  F(_maxCollisionDistance, Core::kwFloatMetaField, Core::kwDefault(1500.0f))                              \
  F(_debounceTime, Core::kwFloatMetaField, Core::kwDefault(0.1f))                                         \
  F(_debounceDistance, Core::kwFloatMetaField, Core::kwDefault(100.0f))                                   \
  F(_debounceVelocity, Core::kwFloatMetaField, Core::kwDefault(25.0f))

// Tables that lead from a collision to a sound list, with the limits that go with them. None of
// the three tables is made with the object, so each may be null and has to be tested before a
// lookup.
class CSoundCollisionData : public Core::kwObject {
  KW_CLASS(CSoundCollisionData, Core::kwObject, KW_FIELDS_CSoundCollisionData)
 public:
  CSoundCollisionData() = default;
  CSoundList* _materialDeathSoundList = nullptr;
  // One nesting level more than the death sounds: the first index picks a sound list, the second a
  // sound in it.
  CSoundListList* _materialDamageSoundListList = nullptr;
  // Here the first index picks a table, whose int key then picks the sound list. A missing key is
  // an ordinary case to allow for in a sparse table.
  CSoundListIntHashTableList* _materialCollideMatrix = nullptr;
  // Dynamic objects and tiles have ranges of their own. A velocity of 50 is above the minimum for
  // a dynamic object (10) but below the one for a tile (75); both ranges end at 150.
  float _minDynamicObjectVelocity = 10.0f;
  float _maxDynamicObjectVelocity = 150.0f;
  float _minTileVelocity = 75.0f;
  float _maxTileVelocity = 150.0f;
  float _maxCollisionDistance = 1500.0f;
  // Three separate debounce limits, for time, distance and velocity; their units have to match
  // those of the collision data they are compared with.
  float _debounceTime = 0.1f;
  float _debounceDistance = 100.0f;
  float _debounceVelocity = 25.0f;
};

// The element kinds of a table class of the sound layer (a class step).
template <class X>
void kwSoundTableElements(Core::kwMetaObject* meta) {
  // Reads the kinds from the type, so no table object is needed. X has to provide kElementKinds,
  // _keysMetaField and _valuesMetaField as static members.
  constexpr Core::kwHashTableElementKinds kinds = X::kElementKinds;
  // The kind is looked up by its name, so the prototypes have to be registered before this step
  // runs; if a name is not found, that element field is left as it was. For CSoundListIntHashTable
  // the key "kwIntMetaField" goes to "_keys" and the value "kwObjectRefMetaField" to "_values".
  if (Core::kwMetaField* key = Core::kwFindMetaFieldPrototype(kinds.keyKind)) {
    Core::kwReplaceElementField(meta, "_keys", key, kinds.keyRefCounted, &X::_keysMetaField);
  }
  // Independent of the key step: an unknown key kind does not keep the value field from being
  // replaced.
  if (Core::kwMetaField* value = Core::kwFindMetaFieldPrototype(kinds.valueKind)) {
    Core::kwReplaceElementField(meta, "_values", value, kinds.valueRefCounted, &X::_valuesMetaField);
  }
}

// Registers the enums and the authored classes.
void registerSoundDataClasses();
