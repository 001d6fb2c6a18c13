#include "core/io/kwz/kwz_layout.h"

#include <algorithm>

#include "core/io/kwz/kwz_format.h"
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

int roundUp(int value, int alignment) { return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value; }

}  // namespace

kwKWZElement kwKWZDescribeElement(kwMetaField* field, bool isBlockElement) {
  kwKWZElement e;
  e.kindField = field;
  if (field == nullptr) return e;  // plain bytes
  const int count = isBlockElement ? 1 : std::max(1, field->getArrayCount());
  e.hostSize = isBlockElement ? field->getTypeSize() : field->getElementSize();
  e.targetSize = isBlockElement ? field->getPlatformTypeSize(kwKWZDataPlatform) : field->getPlatformElementSize(kwKWZDataPlatform);
  e.alignment = std::max(1, field->getPlatformAlignment(kwKWZDataPlatform));
  (void)count;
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
    e.kind = kwKWZKind::kUnsupported;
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
    e.kind = (!hasPointers && e.hostSize == e.targetSize && e.hostSize > 0) ? kwKWZKind::kBytes : kwKWZKind::kUnsupported;
  }
  return e;
}

int kwKWZPlanClass(kwMetaObject* meta, kwKWZClassPlan* plan) {
  plan->meta = meta;
  plan->fields.clear();
  if (meta == nullptr) return 1;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    kwMetaField* field = meta->getMetaField(i);
    if (field == nullptr || field->getStatic() || field->_size == 0) continue;
    kwKWZFieldPlan f;
    f.field = field;
    f.hostOffset = field->_offset;
    f.count = std::max(1, field->getArrayCount());
    f.element = kwKWZDescribeElement(field, false);
    f.declaredBelowObject = field->getParentMetaObject() != kwObject::_classMeta;
    if (f.element.kind == kwKWZKind::kMemory) {
      auto* memory = static_cast<kwMemoryRefMetaField*>(field);
      f.inner = kwKWZDescribeElement(memory->_memType, true);
      if (memory->_memType != nullptr && f.inner.kind != kwKWZKind::kBytes) f.inner.counted = memory->_refCounted;
    } else if (f.element.kind == kwKWZKind::kVector) {
      auto* vector = static_cast<kwVectorMetaField*>(field);
      f.inner = kwKWZDescribeElement(vector->_memType, true);
      if (f.inner.kind == kwKWZKind::kObjectRef || f.inner.kind == kwKWZKind::kString) f.inner.counted = vector->_refCounted;
    } else if (f.element.kind == kwKWZKind::kMemoryHandle) {
      f.inner = kwKWZDescribeElement(static_cast<kwMemoryRefHandleMetaField*>(field)->_memType, true);
    }
    const auto nested = [](kwKWZKind kind) {
      return kind == kwKWZKind::kUnsupported || kind == kwKWZKind::kMemory || kind == kwKWZKind::kVector ||
             kind == kwKWZKind::kHandle || kind == kwKWZKind::kMemoryHandle;
    };
    const auto number = [](kwKWZKind kind) {
      return kind == kwKWZKind::kBytes || kind == kwKWZKind::kSignedPointerInt || kind == kwKWZKind::kUnsignedPointerInt;
    };
    // Blocks hold numbers, references and strings; a memory handle's block
    // is shared by every holder of the handle and holds numbers only.
    const bool innerBad = ((f.element.kind == kwKWZKind::kMemory || f.element.kind == kwKWZKind::kVector) &&
                           nested(f.inner.kind)) ||
                          (f.element.kind == kwKWZKind::kMemoryHandle && !number(f.inner.kind));
    if (f.element.kind == kwKWZKind::kUnsupported || innerBad) {
      kwReportError("KWZ: field '%s' of class '%s' (kind %s) has no platform-4 form.", field->_fieldName.c_str(),
                    meta->getName().c_str(), field->getTypeName());
      return 1;
    }
    plan->fields.push_back(f);
  }
  // Host field order; platform 4 does not pad at class boundaries.
  std::stable_sort(plan->fields.begin(), plan->fields.end(),
                   [](const kwKWZFieldPlan& a, const kwKWZFieldPlan& b) { return a.hostOffset < b.hostOffset; });
  int at = static_cast<int>(2 * kwKWZPointerBytes);
  for (kwKWZFieldPlan& f : plan->fields) {
    const int alignment = std::max(1, f.field->getPlatformAlignment(kwKWZDataPlatform));
    at = roundUp(at, alignment);
    f.targetOffset = at;
    at += f.field->getPlatformTypeSize(kwKWZDataPlatform);
  }
  plan->targetAlignment = meta->getPlatformAlignment(kwKWZDataPlatform);
  plan->targetSize = roundUp(at, plan->targetAlignment);
  return 0;
}

uint32_t kwKWZLayoutHash(kwMetaObject* const* metas, int count) {
  uint32_t hash = 0;
  for (int i = 0; i < count; ++i) {
    if (metas[i] != nullptr) hash = metas[i]->getPlatformLayoutHash(hash, kwKWZDataPlatform);
  }
  return hash;
}

}  // namespace Core
