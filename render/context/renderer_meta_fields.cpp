/*
 * Registers the field kinds of the renderer's two value structures and fills their field lists, so
 * that a structure can be handled member by member through its meta data. When a kind is
 * instantiated, its userInstantiate runs the base step and then passes its own list to
 * addMetaFields, which reserves room and appends one described member after another. The array
 * kinds inherit this, so their lists describe a single element, while the count is kept apart in
 * _num.
 */
#include "render/context/renderer_meta_fields.h"

#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/text/report.h"
#include "math/meta/math_meta_fields.h"

KW_REGISTER_CLASS(DebugGridMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(DebugGridArrayMetaField, KW_FIELDS_RendererArrayKind)
KW_REGISTER_CLASS(RenderStateOverridesMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(RenderStateOverridesArrayMetaField, KW_FIELDS_RendererArrayKind)

namespace {

using Core::kwMetaField;
using Core::kwMetaFieldList;

// One member: made in the MetaData pool, named, placed, typed and appended.
template <class Kind>
Kind* addStructMember(kwMetaFieldList* list, const char* name, size_t offset, int alignment = 0) {
  if (list == nullptr) return nullptr;
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(Core::kwPoolIdMetaData);
  auto* member = static_cast<Kind*>(Kind::getClassMetaSafe()->createInstance(pool));
  if (member == nullptr) return nullptr;
  member->setFieldName(name);
  member->_offset = static_cast<uint16_t>(offset);
  if (alignment > 0) member->setAlignmentByte(alignment);
  // Runs once name, offset and alignment are set, so the type information is worked out from the
  // finished settings.
  member->updateTypeInfo();
  list->append(member);  // the list keeps it
  // Gives up the reference from createInstance; the pointer returned below is borrowed from the
  // list, and callers use it only to set a default.
  member->release();
  return member;
}

void reserve(kwMetaFieldList* list, int count) {
  if (list != nullptr && count > 0) list->setCapacity(count, list->getElementSize());
}

}  // namespace

bool kwRendererSetArrayCount(int32_t& num, int count, size_t elementSize, const char* name) {
  // The negative test comes first, as a negative count cast to size_t would become huge. With the
  // 2-byte RenderStateOverrides, 32767 elements take 65534 bytes and pass, while 32768 take 65536
  // and are refused, leaving num unchanged. Zero is accepted.
  if (count < 0 || static_cast<size_t>(count) * elementSize > 65535u) {
    Core::kwReportError("%sArrayMetaField: %d elements of %zu bytes exceed the 65535 bytes a field can hold.", name,
                        count, elementSize);
    return false;
  }
  num = count;
  return true;
}

void DebugGridMetaField::userInstantiate(bool fromFile) {
  Core::kwCompoundMetaField::userInstantiate(fromFile);
  addMetaFields(_fieldList, 0);
}

void RenderStateOverridesMetaField::userInstantiate(bool fromFile) {
  Core::kwCompoundMetaField::userInstantiate(fromFile);
  addMetaFields(_fieldList, 0);
}

void DebugGridMetaField::addMetaFields(kwMetaFieldList* list, int extra) {
  using S = DebugGrid;
  // The 7 matches the members appended below and must change with them.
  reserve(list, extra + 7);
  // The defaults of the renderer's grid; the colours are not given values.
  if (auto* f = addStructMember<Core::kwIntMetaField>(list, "_gridCells", offsetof(S, _gridCells))) f->setDefault(100);
  if (auto* f = addStructMember<Core::kwFloatMetaField>(list, "_gridSpacing", offsetof(S, _gridSpacing))) {
    f->setDefault(100.0f);
  }
  if (auto* f = addStructMember<Core::kwIntMetaField>(list, "_minorIncrement", offsetof(S, _minorIncrement))) {
    f->setDefault(1);
  }
  if (auto* f = addStructMember<Core::kwIntMetaField>(list, "_majorIncrement", offsetof(S, _majorIncrement))) {
    f->setDefault(10);
  }
  addStructMember<Math::kwVec4fMetaField>(list, "_minorGridColor", offsetof(S, _minorGridColor), 16);
  addStructMember<Math::kwVec4fMetaField>(list, "_majorGridColor", offsetof(S, _majorGridColor), 16);
  addStructMember<Math::kwVec4fMetaField>(list, "_axisColor", offsetof(S, _axisColor), 16);
}

void RenderStateOverridesMetaField::addMetaFields(kwMetaFieldList* list, int extra) {
  using S = RenderStateOverrides;
  reserve(list, extra + 2);
  addStructMember<Core::kwBoolMetaField>(list, "_disableBlendState", offsetof(S, _disableBlendState));
  addStructMember<Core::kwBoolMetaField>(list, "_forceSmallTexture", offsetof(S, _forceSmallTexture));
}
