/*
 * Turns the field descriptions of a class into a plan that gives each stored field a host offset,
 * a platform-4 offset and a storage kind. kwKWZPlanClass sorts the fields by host offset and walks
 * them with a running position; compounds are flattened by planCompound, other fields go to
 * planField, and kwKWZDescribeElement picks the kind for both. A refused field sends 1 straight up
 * through these calls and ends the plan, which then still holds the fields placed before it.
 */
#include "core/io/kwz/kwz_layout.h"

#include <algorithm>

#include "core/io/kwz/kwz_format.h"
#include "core/object/fields/compound_kind.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/memory_handle_kind.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/text/report.h"

namespace Core {

namespace {

// The integer division drops the remainder, so 13 with alignment 8 gives (13 + 7) / 8 * 8 = 16,
// while 16 stays 16. Alignments of 0 and 1 return the value unchanged, which also keeps a zero out
// of the division.
int roundUp(int value, int alignment) { return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value; }

}  // namespace

kwKWZElement kwKWZDescribeElement(kwMetaField* field, bool isBlockElement) {
  kwKWZElement e;
  e.kindField = field;
  if (field == nullptr) return e;  // plain bytes
  const int count = isBlockElement ? 1 : std::max(1, field->getArrayCount());
  // A block element is measured as the prototype's whole type, a field as one array element; for a
  // field the array length travels separately in kwKWZFieldPlan::count.
  e.hostSize = isBlockElement ? field->getTypeSize() : field->getElementSize();
  e.targetSize = isBlockElement ? field->getPlatformTypeSize(kwKWZDataPlatform) : field->getPlatformElementSize(kwKWZDataPlatform);
  e.alignment = std::max(1, field->getPlatformAlignment(kwKWZDataPlatform));
  (void)count;
  // The casts run in order and the first match decides, so a kind derived from another tested kind
  // has to come before its base.
  if (dynamic_cast<kwHandleMetaField*>(field) != nullptr) {
    e.kind = kwKWZKind::kHandle;
    e.counted = true;  // a handle always holds its record
    e.targetSize = static_cast<int>(kwKWZPointerBytes);
  } else if (dynamic_cast<kwMemoryRefHandleMetaField*>(field) != nullptr) {
    e.kind = kwKWZKind::kMemoryHandle;
    e.counted = true;
    e.targetSize = static_cast<int>(kwKWZPointerBytes);
  } else if (auto* text = dynamic_cast<kwStringMetaField*>(field)) {
    e.kind = kwKWZKind::kString;
    e.counted = text->_refCounted;
    e.targetSize = static_cast<int>(kwKWZPointerBytes);
  } else if (auto* ref = dynamic_cast<kwObjectRefMetaField*>(field)) {
    e.kind = kwKWZKind::kObjectRef;
    // A single field counts when counted or destructing; arrays and block
    // elements only when counted.
    const bool array = dynamic_cast<kwObjectRefArrayMetaField*>(field) != nullptr;
    e.counted = ref->_refCounted || (!array && !isBlockElement && ref->_destruct);
    e.targetSize = static_cast<int>(kwKWZPointerBytes);
  } else if (dynamic_cast<kwRawRefMetaField*>(field) != nullptr) {
    e.kind = kwKWZKind::kRawRef;
    e.targetSize = static_cast<int>(kwKWZPointerBytes);
  } else if (dynamic_cast<kwMemoryRefMetaField*>(field) != nullptr) {
    e.kind = kwKWZKind::kMemory;
  } else if (dynamic_cast<kwVectorMetaField*>(field) != nullptr) {
    e.kind = kwKWZKind::kVector;
  } else if (dynamic_cast<kwCustomKWZSaverMetaField*>(field) != nullptr) {
    e.kind = kwKWZKind::kCustom;
  } else if (auto* compound = dynamic_cast<kwCompoundMetaField*>(field)) {
    e.kind = kwKWZKind::kCompound;
    // A compound that is itself a field leaves members null, because planCompound expands it into
    // the owner's plan instead.
    if (isBlockElement) {
      // Members of the struct value, at offsets relative to the element.
      const kwCompoundMetaField* layout = compound->structLayout();
      auto members = std::make_shared<std::vector<kwKWZFieldPlan>>();
      int at = 0;
      for (int i = 0; layout != nullptr && i < layout->getMemberCount(); ++i) {
        kwMetaField* member = layout->getMember(i);
        if (member == nullptr) continue;
        at = roundUp(at, std::max(1, member->getPlatformAlignment(kwKWZDataPlatform)));
        if (!member->getStatic() && member->_size != 0) {
          kwKWZFieldPlan m;
          m.field = member;
          m.hostOffset = member->_offset;
          m.targetOffset = at;
          m.count = std::max(1, member->getArrayCount());
          // Passing true for a nested compound makes the recursion fill its member list too; other
          // members are described as ordinary fields.
          m.element = kwKWZDescribeElement(member, dynamic_cast<kwCompoundMetaField*>(member) != nullptr);
          const kwKWZKind k = m.element.kind;
          if (k == kwKWZKind::kMemory || k == kwKWZKind::kVector || k == kwKWZKind::kMemoryHandle ||
              k == kwKWZKind::kUnsupported || (k == kwKWZKind::kCompound && m.element.members == nullptr)) {
            // One member without a form refuses the whole struct. The early return leaves
            // e.members null, and a struct that contains this one meets kUnsupported in the same
            // test and is refused in turn.
            e.kind = kwKWZKind::kUnsupported;
            return e;
          }
          members->push_back(m);
        }
        at += member->getPlatformTypeSize(kwKWZDataPlatform);
      }
      e.members = members;
    }
  } else if (dynamic_cast<kwIntPtrMetaField*>(field) != nullptr) {
    e.kind = kwKWZKind::kSignedPointerInt;
  } else if (dynamic_cast<kwUnsignedIntPtrMetaField*>(field) != nullptr ||
             dynamic_cast<kwSizeTypeMetaField*>(field) != nullptr) {
    e.kind = kwKWZKind::kUnsignedPointerInt;
  } else {
    // Every other kind is a plain value: its platform bytes must be its host
    // bytes (numbers, enums, flags, fixed structs without pointers).
    const kwKindLayout* layout = field->getKindLayout();
    const bool hasPointers = layout != nullptr && layout->platformPointers != 0;
    // Equal sizes alone are not enough, since a struct with pointers could match by chance.
    // Without pointers, 8 host bytes and 8 platform bytes give kBytes, 8 and 4 give kUnsupported,
    // and a host size of 0 is refused as well.
    e.kind = (!hasPointers && e.hostSize == e.targetSize && e.hostSize > 0) ? kwKWZKind::kBytes : kwKWZKind::kUnsupported;
  }
  return e;
}

namespace {

int refuse(kwMetaObject* meta, kwMetaField* field) {
  kwReportError("KWZ: field '%s' of class '%s' (kind %s) has no platform-4 form.", field->_fieldName.c_str(),
                meta->getName().c_str(), field->getTypeName());
  return 1;
}

// The plan of one field (not a compound); 1 when it has no platform-4 form.
int planField(kwMetaObject* meta, kwMetaField* field, kwKWZFieldPlan* f) {
  f->field = field;
  f->hostOffset = field->_offset;
  f->count = std::max(1, field->getArrayCount());
  f->element = kwKWZDescribeElement(field, false);
  f->declaredBelowObject = field->getParentMetaObject() != kwObject::_classMeta;
  // The caller may already have set persistent to false for a transient compound around this
  // field, so the field's own setting can lower the flag but not raise it.
  f->persistent = f->persistent && field->isPersistent();
  if (f->element.kind == kwKWZKind::kMemory) {
    auto* memory = static_cast<kwMemoryRefMetaField*>(field);
    f->inner = kwKWZDescribeElement(memory->_memType, true);
    // The prototype's own flag is replaced by that of the memory field, which holds the elements.
    // Plain bytes keep the false they were given.
    if (memory->_memType != nullptr && f->inner.kind != kwKWZKind::kBytes) f->inner.counted = memory->_refCounted;
  } else if (f->element.kind == kwKWZKind::kVector) {
    auto* vector = static_cast<kwVectorMetaField*>(field);
    f->inner = kwKWZDescribeElement(vector->_memType, true);
    if (f->inner.kind == kwKWZKind::kObjectRef || f->inner.kind == kwKWZKind::kString) f->inner.counted = vector->_refCounted;
  } else if (f->element.kind == kwKWZKind::kMemoryHandle) {
    f->inner = kwKWZDescribeElement(static_cast<kwMemoryRefHandleMetaField*>(field)->_memType, true);
  }
  const auto nested = [](kwKWZKind kind) {
    return kind == kwKWZKind::kUnsupported || kind == kwKWZKind::kMemory || kind == kwKWZKind::kVector ||
           kind == kwKWZKind::kMemoryHandle;
  };
  const auto number = [](kwKWZKind kind) {
    return kind == kwKWZKind::kBytes || kind == kwKWZKind::kSignedPointerInt || kind == kwKWZKind::kUnsignedPointerInt;
  };
  // Blocks hold numbers, references, strings and custom values; a memory
  // handle's block is shared by every holder of the handle and holds
  // numbers only.
  const bool innerBad = ((f->element.kind == kwKWZKind::kMemory || f->element.kind == kwKWZKind::kVector) &&
                         nested(f->inner.kind)) ||
                        (f->element.kind == kwKWZKind::kMemoryHandle && !number(f->inner.kind));
  // A memory block of strings passes, since kString is not in nested; a memory handle whose block
  // holds strings is refused, since kString is not a number.
  if (f->element.kind == kwKWZKind::kUnsupported || innerBad) return refuse(meta, field);
  return 0;
}

// Appends the members of a compound that starts at base in the image:
// each member at its platform-4 alignment inside the compound, compounds
// recursively; the members keep their own host offsets.
int planCompound(kwMetaObject* meta, kwCompoundMetaField* compound, int base, bool persistent,
                 std::vector<kwKWZFieldPlan>* out) {
  if (compound->getArrayCount() > 1) return refuse(meta, compound);
  int at = 0;
  for (int i = 0; i < compound->getMemberCount(); ++i) {
    kwMetaField* member = compound->getMember(i);
    if (member == nullptr) continue;
    // The position counts from the compound's start, and base is added when the offset is stored.
    // With base 12, a 1-byte member lands at 12; a following 4-byte member with alignment 4 moves
    // at from 1 to 4 and lands at 16.
    at = roundUp(at, std::max(1, member->getPlatformAlignment(kwKWZDataPlatform)));
    const bool memberPersistent = persistent && member->isPersistent();
    if (auto* inner = dynamic_cast<kwCompoundMetaField*>(member)) {
      if (planCompound(meta, inner, base + at, memberPersistent, out) != 0) return 1;
    } else if (!member->getStatic() && member->_size != 0) {
      kwKWZFieldPlan f;
      f.persistent = memberPersistent;
      if (planField(meta, member, &f) != 0) return 1;
      f.targetOffset = base + at;
      out->push_back(f);
    }
    // For a nested compound this step uses the size it reports, not the end of its last flattened
    // member, so padding counted in that size is kept.
    at += member->getPlatformTypeSize(kwKWZDataPlatform);
  }
  return 0;
}

}  // namespace

// The size and alignment are set last, so they describe the class only after a result of 0.
int kwKWZPlanClass(kwMetaObject* meta, kwKWZClassPlan* plan) {
  plan->meta = meta;
  plan->fields.clear();
  if (meta == nullptr) return 1;
  std::vector<kwMetaField*> fields;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    kwMetaField* field = meta->getMetaField(i);
    if (field == nullptr || field->getStatic() || field->_size == 0) continue;
    fields.push_back(field);
  }
  // Host field order; platform 4 does not pad at class boundaries.
  std::stable_sort(fields.begin(), fields.end(),
                   [](const kwMetaField* a, const kwMetaField* b) { return a->_offset < b->_offset; });
  int at = static_cast<int>(2 * kwKWZPointerBytes);
  for (kwMetaField* field : fields) {
    const int alignment = std::max(1, field->getPlatformAlignment(kwKWZDataPlatform));
    // A 1-byte field at 8 ends at 9; a next one of 4 bytes with alignment 4 is moved to 12 and
    // ends at 16.
    at = roundUp(at, alignment);
    if (auto* compound = dynamic_cast<kwCompoundMetaField*>(field)) {
      if (planCompound(meta, compound, at, field->isPersistent(), &plan->fields) != 0) return 1;
    } else {
      kwKWZFieldPlan f;
      if (planField(meta, field, &f) != 0) return 1;
      f.targetOffset = at;
      plan->fields.push_back(f);
    }
    at += field->getPlatformTypeSize(kwKWZDataPlatform);
  }
  plan->targetAlignment = meta->getPlatformAlignment(kwKWZDataPlatform);
  plan->targetSize = roundUp(at, plan->targetAlignment);
  return 0;
}

// The hash of one class seeds the next, so the order of the list is part of the result. Null
// entries are skipped and an empty list gives 0.
uint32_t kwKWZLayoutHash(kwMetaObject* const* metas, int count) {
  uint32_t hash = 0;
  for (int i = 0; i < count; ++i) {
    if (metas[i] != nullptr) hash = metas[i]->getPlatformLayoutHash(hash, kwKWZDataPlatform);
  }
  return hash;
}

}  // namespace Core
