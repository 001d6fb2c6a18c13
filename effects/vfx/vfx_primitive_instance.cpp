/*
 * Describes the common head of the instance records, and the animated-frame state inside it, to
 * the object model as named members with offsets. The head's list is built by addMetaFields
 * through appendMember, while the animated-frame kind adds its own two members and its flag bits
 * when it is instantiated. Both pass bit fields to describeBits, which ties them to a storage
 * member that must already have been made. The model record's destructor, which its pool also runs
 * on reset, is here too.
 */
#include "effects/vfx/vfx_primitive_instance.h"

#include <cstddef>

#include "core/object/containers/typed_object_lists.h"
#include "core/object/fields/bit_field_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_field.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"
#include "render/attrs/state_attrs.h"
#include "render/scene/scene_nodes.h"
#include "render/transform/transform_nodes.h"

namespace Vfx {

KW_REGISTER_CLASS(kwVfxAnimatedFrameInstanceMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxPrimitiveInstancePool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxLineInstancePool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxCylinderInstancePool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxBezierInstancePool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxDecalInstancePool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxPlacedPrimitiveInstancePool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxSpriteInstancePool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxTrailInstancePool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxSubEffectInstancePool, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxModelInstancePool, KW_NO_FIELDS)

kwVfxModelInstance::~kwVfxModelInstance() {
  // A reset runs this destructor and then constructs the record again in place, which sets the
  // four pointers back to null, so each reference is given up once per use of the record.
  Core::kwObjectRelease(_transform);
  Core::kwObjectRelease(_timeTransform);
  Core::kwObjectRelease(_attrSet);
  Core::kwObjectRelease(_colorAttr);
}

namespace {

Core::kwMemoryPool* metaDataPool() { return Core::kwGetMemoryPool(Core::kwPoolIdMetaData); }

// Makes a bit field over storage: `bits` bits at `shift`, read and written
// as values of the assignment kind.
void describeBits(Core::kwMetaField* made, Core::kwMetaField* storage, unsigned shift, unsigned bits,
                  Core::kwMetaObject* assignmentKind) {
  auto* field = dynamic_cast<Core::kwBitFieldMetaField*>(made);
  // Either pointer can be null, since appendMember returns null for a member it refuses; the bit
  // field is then left without shift, width or storage.
  if (field == nullptr || storage == nullptr) return;
  field->_shift = shift;
  field->_bits = bits;
  field->bindStorage(storage);
  auto* assignment = static_cast<Core::kwMetaField*>(assignmentKind->createInstance(metaDataPool()));
  field->setAssignmentMetaField(assignment);
  // Gives up the reference from createInstance; the field has been handed the assignment kind by
  // now.
  Core::kwObjectRelease(assignment);
}

// A member of kind `kind` at `offset` in the record, appended to the list.
// Compound members move their own members to their place. An offset that
// a field cannot hold (16 bits) is refused with a report.
Core::kwMetaField* appendMember(Core::kwMetaFieldList* list, Core::kwMetaObject* kind, const char* name, size_t offset) {
  // 65535 is the last offset accepted; 65536 would wrap to 0 in the cast below and alias the
  // record's first member.
  if (offset >= 65536) {
    Core::kwReportError("Vfx: the instance member %s lies at byte %zu, beyond a field's 16-bit offset", name, offset);
    return nullptr;
  }
  auto* member = static_cast<Core::kwMetaField*>(kind->createInstance(metaDataPool()));
  if (member == nullptr) return nullptr;
  member->setFieldName(name);
  member->_offset = static_cast<uint16_t>(offset);
  if (auto* compound = dynamic_cast<Core::kwCompoundMetaField*>(member)) {
    // For a compound at offset N, the animated-frame state's _frame ends up at N and its _flags at
    // N + 4.
    Core::kwCompoundMetaField::offsetFields(compound, static_cast<int>(offset));
  }
  member->updateTypeInfo();
  list->append(member);
  member->release();
  // The creating reference is already released, so the caller borrows this pointer and must not
  // release it.
  return member;
}

}  // namespace

void kwVfxAnimatedFrameInstanceMetaField::userInstantiate(bool fromFile) {
  Core::kwCompoundMetaField::userInstantiate(fromFile);
  addMember(Core::kwFloatMetaField::getClassMetaSafe(), "_frame", offsetof(kwVfxAnimatedFrameInstance, _frame));
  Core::kwMetaField* flags = addMember(Core::kwUnsignedShortMetaField::getClassMetaSafe(), "_flags",
                                       offsetof(kwVfxAnimatedFrameInstance, _flags));
  struct Bits {
    const char* name;
    unsigned shift;
    unsigned bits;
    Core::kwMetaObject* kind;
  };
  // Shifts and widths must match the accessors of kwVfxAnimatedFrameInstance. For example, _flags
  // = 21 (binary 10101) reads as _reverse 1, _uFlip 0, _vFlip 1 and _rotation 2, a half turn.
  const Bits kBits[] = {
      {"_reverse", 0, 1, Core::kwBoolMetaField::getClassMetaSafe()},
      {"_uFlip", 1, 1, Core::kwBoolMetaField::getClassMetaSafe()},
      {"_vFlip", 2, 1, Core::kwBoolMetaField::getClassMetaSafe()},
      {"_rotation", 3, 2, Core::kwIntMetaField::getClassMetaSafe()},
  };
  for (const Bits& b : kBits) {
    describeBits(addMember(Core::kwBitFieldMetaField::getClassMetaSafe(), b.name,
                           offsetof(kwVfxAnimatedFrameInstance, _flags)),
                 flags, b.shift, b.bits, b.kind);
  }
}

void kwVfxPrimitiveInstance::addMetaFields(Core::kwMetaFieldList* list, int extra) {
  if (list == nullptr) return;
  // kMemberCount must equal the number of appendMember calls below, bit field included: with extra
  // = 4 the capacity is 11.
  list->setCapacity(extra + kMemberCount, list->getElementSize());
  const kwVfxPrimitiveInstance defaults;
  appendMember(list, Core::kwFloatMetaField::getClassMetaSafe(), "_life", offsetof(kwVfxPrimitiveInstance, _life));
  if (Core::kwMetaField* span = appendMember(list, Core::kwFloatMetaField::getClassMetaSafe(), "_lifeSpan",
                                             offsetof(kwVfxPrimitiveInstance, _lifeSpan))) {
    // The default span comes from a default-built record, so it follows the member's initialiser,
    // 1.0.
    span->setDefault(&defaults._lifeSpan);
  }
  appendMember(list, Utils::kwRandomMetaField::getClassMetaSafe(), "_rng", offsetof(kwVfxPrimitiveInstance, _rng));
  Core::kwMetaField* flags = appendMember(list, Core::kwCharMetaField::getClassMetaSafe(), "_primitiveFlags",
                                          offsetof(kwVfxPrimitiveInstance, _primitiveFlags));
  appendMember(list, kwVfxAnimatedFrameInstanceMetaField::getClassMetaSafe(), "_animatedFrame",
               offsetof(kwVfxPrimitiveInstance, _animatedFrame));
  appendMember(list, kwVfxAnimatedFrameInstanceMetaField::getClassMetaSafe(), "_animatedFrameMask",
               offsetof(kwVfxPrimitiveInstance, _animatedFrameMask));
  // Comes after _primitiveFlags because it needs that member as storage; both share one offset,
  // and this one covers bit 0, the bit advancePgh() tests.
  describeBits(appendMember(list, Core::kwBitFieldMetaField::getClassMetaSafe(), "_advancePgh",
                            offsetof(kwVfxPrimitiveInstance, _primitiveFlags)),
               flags, 0, 1, Core::kwBoolMetaField::getClassMetaSafe());
}

}  // namespace Vfx
