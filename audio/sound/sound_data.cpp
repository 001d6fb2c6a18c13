/*
 * Registers the sound classes with the reflection system and sets up the fields that need more
 * than a plain declaration. CSound's flags are bit fields sharing one unsigned storage field,
 * which bindSoundFlags wires up as a class step. CSubSound's properties have no storage;
 * kwSubSoundProperty gives each an inner field for its type plus callbacks, and a shutdown
 * callback releases those inner fields. registerSoundDataClasses is the entry point that brings up
 * the enums and then the class metas. Two small behaviours of the authored classes close the code:
 * channel group defaults and the lookup of a DSP parameter's index.
 */
#include "audio/sound/sound_data.h"

#include <cstring>

#include "core/object/fields/memory_ref_kind.h"
#include "core/object/meta/meta_registry.h"
#include "core/runtime/memory/pool_ids.h"

namespace {

// ---- CSubSound's properties: they read 0 and ignore writes ----

void readZeroBool(const Core::kwObject*, void* out) { *static_cast<bool*>(out) = false; }
// Serves both int and enum properties, so an enum property reads as the enumerator with value 0.
void readZeroInt(const Core::kwObject*, void* out) { *static_cast<int32_t*>(out) = 0; }
void ignoreWrite(Core::kwObject*, const void*) {}

// ---- CSound's bit fields over _soundFlags ----

void bindSoundFlags(Core::kwMetaObject* meta) {
  // One row per bit field: the position and width inside _soundFlags, the default value, and
  // whether it is persistent.
  struct Bit {
    const char* name;
    unsigned shift;
    unsigned bits;
    unsigned initial;
    bool persistent;
    Core::kwMetaEnum* (*enumGetter)();
  };
  // The macro turns each row's name into a string, and that string is the lookup key below, so a
  // row must be spelled exactly like the field it configures.
  static const Bit kBits[] = {
#define KW_CSOUND_FLAG_ROW(name, shift, bits, initial, persistent) {#name, shift, bits, initial, persistent, nullptr},
      KW_CSOUND_FLAG_BITS(KW_CSOUND_FLAG_ROW)
#undef KW_CSOUND_FLAG_ROW
  };
  Core::kwMetaField* storage = meta->getMetaFieldByName("_soundFlags");
  // Without the storage field there is nothing to bind to, so all the bit fields stay
  // unconfigured.
  if (storage == nullptr) return;
  for (const Bit& bit : kBits) {
    auto* field = dynamic_cast<Core::kwBitFieldMetaField*>(meta->getMetaFieldByName(bit.name));
    // A row whose name is missing, or names a field of another kind, is skipped and the rest still
    // bind.
    if (field == nullptr) continue;
    // Shift counts from the lowest bit: shift 3 with a width of 2 would cover bits 3 and 4, mask
    // 0x18.
    field->_shift = bit.shift;
    field->_bits = bit.bits;
    field->bindStorage(storage);
    Core::kwMemoryPool* pool = Core::kwGetMemoryPool(Core::kwPoolIdMetaData);
    Core::kwMetaField* assignment = nullptr;
    // Width decides the value type: a single bit is assigned as a bool, anything wider as an enum.
    if (bit.bits == 1) {
      assignment = Core::kwBoolMetaField::instantiateFromPool(pool);
    } else {
      auto* e = Core::kwEnumMetaField::instantiateFromPool(pool);
      if (e != nullptr) {
        // Held as a std::string so that == compares the text and not the pointers. A new multi-bit
        // row needs its own line here, otherwise its enum field gets no getter.
        const std::string name = bit.name;
        if (name == "_threeDBehavior") e->_getMetaEnumFunction = &getESound3dBehaviorMetaEnum;
        if (name == "_pauseType") e->_getMetaEnumFunction = &getESoundPauseTypeMetaEnum;
        if (name == "_playFeature") e->_getMetaEnumFunction = &getEPlayFeatureMetaEnum;
        if (name == "_playBehavior") e->_getMetaEnumFunction = &getEPlayBehaviorMetaEnum;
      }
      assignment = e;
    }
    if (assignment != nullptr) {
      field->setAssignmentMetaField(assignment);
      // Drops the creation reference once the bit field has been given the assignment field.
      // apply() below does the opposite: it stores the pointer directly and keeps that reference.
      Core::kwObjectRelease(assignment);
    }
    field->setDefault(bit.initial);
    // Transient bits go back to their default when a sound is read.
    field->setPersistent(bit.persistent);
  }
  for (const char* name : {"_mute", "_solo"}) {
    if (Core::kwMetaField* field = meta->getMetaFieldByName(name)) field->setInvFunction(&kwSoundMuteSoloChanged);
  }
  // The storage's default carries the bits' defaults (a file that does not
  // set _soundFlags loads these).
  const unsigned flags = 1u << 1 | unsigned{eS3B_3dMono} << 3 | unsigned{ePF_SHUFFLE} << 11;
  // The value repeats by hand what the table holds: 1u << 1 contributes 2, and the two enum values
  // sit at shifts 3 and 11. When a shift or an initial value changes in KW_CSOUND_FLAG_BITS,
  // change it here too.
  static_cast<Core::kwUnsignedIntMetaField*>(storage)->setDefault(flags);
}

}  // namespace

namespace {

// The property fields own their inner fields; nothing below them gives those
// back, so they go when the registry shuts down, before the metas do.
bool gInnerReleaseQueued = false;

// Clearing the queued flag first lets a later registration queue the callback again.
void releasePropertyInners() {
  gInnerReleaseQueued = false;
  Core::kwMetaObject* meta = CSubSound::_classMeta;
  if (meta == nullptr) return;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    if (auto* property = dynamic_cast<Core::kwPropertyFieldMetaField*>(meta->getMetaField(i))) {
      Core::kwObjectRelease(property->_innerMetaField);
      // Nulled so that a later apply() on this field does not release the same inner field twice.
      property->_innerMetaField = nullptr;
    }
  }
}

}  // namespace

// Runs once per property field. If the pool yields no inner field, it returns before touching the
// property or queuing the shutdown callback.
template <class Inner>
void kwSubSoundProperty<Inner>::apply(Core::kwPropertyFieldMetaField* field) const {
  Inner* inner = Inner::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdMetaData));
  if (inner == nullptr) return;
  // One callback walks all of CSubSound's fields, so only the first property to get here queues
  // it.
  if (!gInnerReleaseQueued) {
    gInnerReleaseQueued = true;
    Core::kwAddShutdownCallback(&releasePropertyInners);
  }
  // if constexpr keeps this member access out of the bool and int instantiations.
  if constexpr (std::is_same_v<Inner, Core::kwEnumMetaField>) inner->_getMetaEnumFunction = &getCompressionFormatMetaEnum;
  // Releases the inner field of an earlier apply() before its pointer is overwritten.
  Core::kwObjectRelease(field->_innerMetaField);
  field->_innerMetaField = inner;  // takes over the creation reference
  field->_setCallbackFunction = &ignoreWrite;
  field->_getCallbackFunction = std::is_same_v<Inner, Core::kwBoolMetaField> ? &readZeroBool : &readZeroInt;
  // A property holds no value in the object or in files.
  field->setPersistent(false);
}

// The template body lives in this source file, so other sources can link only against the
// instantiations listed here; a further inner type needs its own line.
template struct kwSubSoundProperty<Core::kwBoolMetaField>;
template struct kwSubSoundProperty<Core::kwIntMetaField>;
template struct kwSubSoundProperty<Core::kwEnumMetaField>;

KW_REGISTER_CLASS(DspParameterAttribute, KW_FIELDS_DspParameterAttribute)
KW_REGISTER_CLASS(CAudioArchiveList, KW_NO_FIELDS, Core::kwHolds<CAudioArchive>{})
KW_REGISTER_CLASS(CSoundList, KW_NO_FIELDS, Core::kwHolds<CSound>{})
KW_REGISTER_CLASS(CSoundListList, KW_NO_FIELDS, Core::kwHolds<CSoundList>{})
KW_REGISTER_CLASS(CSubSoundList, KW_NO_FIELDS, Core::kwHolds<CSubSound>{})
KW_REGISTER_CLASS(CChannelGroupList, KW_NO_FIELDS, Core::kwHolds<CChannelGroup>{})
KW_REGISTER_CLASS(CDspList, KW_NO_FIELDS, Core::kwHolds<CDsp>{})
KW_REGISTER_CLASS(CDspOverrideSetList, KW_NO_FIELDS, Core::kwHolds<CDspOverrideSet>{})
KW_REGISTER_CLASS(CSoundHandleList, KW_NO_FIELDS)
KW_REGISTER_CLASS(CSoundInstanceHandleList, KW_NO_FIELDS)
KW_REGISTER_CLASS(CSoundListIntHashTable, KW_NO_FIELDS, Core::kwClassStep{&kwSoundTableElements<CSoundListIntHashTable>})
KW_REGISTER_CLASS(CSoundListIntHashTableList, KW_NO_FIELDS, Core::kwHolds<CSoundListIntHashTable>{})
KW_REGISTER_CLASS(CAudioArchive, KW_FIELDS_CAudioArchive)
KW_REGISTER_CLASS(CSpeakerVolumes, KW_FIELDS_CSpeakerVolumes)
KW_REGISTER_CLASS(CSubSound, KW_FIELDS_CSubSound)
KW_REGISTER_CLASS(CSound, KW_FIELDS_CSound, Core::kwClassStep{&bindSoundFlags})
KW_REGISTER_CLASS(CSoundGroup, KW_FIELDS_CSoundGroup)
KW_REGISTER_CLASS(CChannelGroup, KW_FIELDS_CChannelGroup)
KW_REGISTER_CLASS(CDsp, KW_FIELDS_CDsp, Core::kwAbstract{})
KW_REGISTER_CLASS(CDspOverride, KW_FIELDS_CDspOverride)
KW_REGISTER_CLASS(CDspOverrideSet, KW_FIELDS_CDspOverrideSet, Core::kwHolds<CDspOverride>{})
KW_REGISTER_CLASS(CSoundCollisionData, KW_FIELDS_CSoundCollisionData)

void registerSoundDataClasses() {
  // Enums come before the classes, whose fields refer to them through getters such as
  // getCompressionFormatMetaEnum.
  registerSoundEnums();
  DspParameterAttribute::getClassMetaSafe();
  CAudioArchiveList::getClassMetaSafe();
  CSoundList::getClassMetaSafe();
  CSoundHandleList::getClassMetaSafe();
  CSoundListList::getClassMetaSafe();
  CSoundListIntHashTable::getClassMetaSafe();
  CSoundListIntHashTableList::getClassMetaSafe();
  CSubSoundList::getClassMetaSafe();
  CChannelGroupList::getClassMetaSafe();
  CDspList::getClassMetaSafe();
  CDspOverrideSetList::getClassMetaSafe();
  CSoundInstanceHandleList::getClassMetaSafe();
  CAudioArchive::getClassMetaSafe();
  CSound::getClassMetaSafe();
  CSubSound::getClassMetaSafe();
  CSpeakerVolumes::getClassMetaSafe();
  CSoundGroup::getClassMetaSafe();
  CChannelGroup::getClassMetaSafe();
  CDsp::getClassMetaSafe();
  CDspOverride::getClassMetaSafe();
  CDspOverrideSet::getClassMetaSafe();
  CSoundCollisionData::getClassMetaSafe();
}

// ---- Behaviour of the authored classes that needs no system ----

void CChannelGroup::userInstantiate(bool fromFile) {
  // The base class runs first, then all six volume and pitch entries become 1.0, whether or not
  // the object comes from a file.
  Core::kwObject::userInstantiate(fromFile);
  for (int i = 0; i < 6; ++i) {
    _volumeArray[i] = 1.0f;
    _pitchArray[i] = 1.0f;
  }
}

// Returns the index from the field's DspParameterAttribute, or -1 if the field is null, is not a
// float field, lacks the attribute, or has an index outside 0 to 15. An index of 15 is returned as
// is, while 16 gives -1, so callers must check for -1 before using the result as an index.
int CDsp::parameterIndex(const Core::kwMetaField* field) {
  if (field == nullptr || !field->isOfType(Core::kwFloatMetaField::getClassMetaSafe())) return -1;
  auto* attribute = static_cast<DspParameterAttribute*>(field->getAttribute(DspParameterAttribute::getClassMetaSafe()));
  if (attribute == nullptr || attribute->_index < 0 || attribute->_index > 15) return -1;
  return attribute->_index;
}
