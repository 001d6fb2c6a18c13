/*
 * Builds the field descriptions of the framework's plain structures, so that the meta system can
 * treat a structure as a list of named, typed and placed members. The macros at the top register a
 * value kind and an array kind for each entry of the compound list. When a kind is instantiated,
 * it runs the base set-up and then its static addMetaFields, which reserves room in the field list
 * and appends the members, mostly through addStructMember. The order of the appends is the order
 * of the members in the list. Array kinds take their count through one shared size check.
 */
#include "framework/meta_fields/framework_meta_fields.h"

#include <cstddef>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/platform/timer.h"
#include "core/runtime/text/report.h"
#include "math/meta/math_meta_fields.h"

// Only the array kind registers a field of its own, its count; the value kind is described by the
// members it builds when instantiated.
#define KW_FRAMEWORK_REGISTER(X, S)              \
  KW_REGISTER_CLASS(X##MetaField, KW_NO_FIELDS) \
  KW_REGISTER_CLASS(X##ArrayMetaField, KW_FIELDS_FrameworkArrayKind)
KW_FRAMEWORK_COMPOUNDS(KW_FRAMEWORK_REGISTER)
#undef KW_FRAMEWORK_REGISTER

namespace {

using Core::kwMetaField;
using Core::kwMetaFieldList;
using Core::kwMetaObject;

// One member: made in the MetaData pool, named, placed, set up by the
// caller's settings, typed and appended.
template <class Kind, class Settings>
kwMetaField* addStructMember(kwMetaFieldList* list, const char* name, size_t offset, Settings settings) {
  // A null list or a failed creation yields null without a report, and the callers here ignore the
  // result, so that member is simply absent.
  if (list == nullptr) return nullptr;
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(Core::kwPoolIdMetaData);
  auto* member = static_cast<Kind*>(Kind::getClassMetaSafe()->createInstance(pool));
  if (member == nullptr) return nullptr;
  member->setFieldName(name);
  // The offset is kept in 16 bits, so a member has to start within the first 65536 bytes of its
  // structure.
  member->_offset = static_cast<uint16_t>(offset);
  settings(member);
  // Runs after the settings, so the type information is worked out from a fully configured field,
  // such as a reference whose target class is already set.
  member->updateTypeInfo();
  list->append(member);
  // Gives up the creation reference once the list has the member; the returned pointer is
  // therefore borrowed from the list.
  member->release();
  return member;
}

template <class Kind>
kwMetaField* addStructMember(kwMetaFieldList* list, const char* name, size_t offset) {
  return addStructMember<Kind>(list, name, offset, [](Kind*) {});
}

void reserve(kwMetaFieldList* list, int count) {
  // A count of zero leaves the list untouched, which is the case for an empty structure with no
  // extra entries.
  if (list != nullptr && count > 0) list->setCapacity(count, list->getElementSize());
}

// An object reference held without a count.
template <class Y>
auto uncountedRefTo() {
  return [](Core::kwObjectRefMetaField* field) {
    field->setMetaObject(&Y::_classMeta, nullptr);
    // Has to agree with the structure, which stores this pointer without taking a reference.
    field->_refCounted = false;
  };
}

}  // namespace

bool kwFrameworkSetArrayCount(int32_t& num, int count, size_t elementSize, const char* name) {
  // The limit applies to the whole array, not to one element. With 2-byte elements, 32767 of them
  // make 65534 bytes and pass, while 32768 make 65536 and are refused. Zero passes; a refusal
  // leaves the old count in place.
  if (count < 0 || static_cast<size_t>(count) * elementSize > static_cast<size_t>(kFrameworkMaxTypeSize)) {
    Core::kwReportError("%sArrayMetaField: %d elements of %zu bytes exceed the 65535 bytes a field can hold.", name,
                        count, elementSize);
    return false;
  }
  num = count;
  return true;
}

// userInstantiate of every kind: the members of its structure.
#define KW_FRAMEWORK_INSTANTIATE(X, S)                          \
  void X##MetaField::userInstantiate(bool fromFile) {           \
    Core::kwCompoundMetaField::userInstantiate(fromFile);       \
    addMetaFields(_fieldList, 0);                               \
  }
// The array kinds inherit this function, so their list describes a single element; the count
// enters only through their size and count getters.
KW_FRAMEWORK_COMPOUNDS(KW_FRAMEWORK_INSTANTIATE)
#undef KW_FRAMEWORK_INSTANTIATE

void kwCollaborativeDiffusionMapParamsMetaField::addMetaFields(kwMetaFieldList* list, int extra) {
  using S = kwCollaborativeDiffusionMapParams;
  // The constant equals the number of members appended below and has to change with them; extra is
  // room for entries the caller adds itself.
  reserve(list, extra + 7);
  addStructMember<Math::kwVec2fMetaField>(list, "_mapMin", offsetof(S, _mapMin));
  addStructMember<Math::kwVec2fMetaField>(list, "_mapMax", offsetof(S, _mapMax));
  addStructMember<Math::kwVec2fMetaField>(list, "_windowDimensions", offsetof(S, _windowDimensions));
  addStructMember<Core::kwIntMetaField>(list, "_numMapSamplesX", offsetof(S, _numMapSamplesX));
  addStructMember<Core::kwIntMetaField>(list, "_numMapSamplesY", offsetof(S, _numMapSamplesY));
  addStructMember<Core::kwStringMetaField>(list, "_name", offsetof(S, _name));
  addStructMember<Core::kwObjectRefMetaField>(list, "_memoryPool", offsetof(S, _memoryPool),
                                              uncountedRefTo<Core::kwMemoryPool>());
}

void VfxCameraShakeInstanceMetaField::addMetaFields(kwMetaFieldList* list, int extra) {
  // The structure adds nothing to its base, so the base's members describe it completely.
  Vfx::kwVfxPrimitiveInstance::addMetaFields(list, extra);
}

void VfxSoundInstanceMetaField::addMetaFields(kwMetaFieldList* list, int extra) {
  Vfx::kwVfxPrimitiveInstance::addMetaFields(list, extra);
}

void SplineSegmentMetaField::addMetaFields(kwMetaFieldList* list, int extra) {
  using S = SplineSegment;
  reserve(list, extra + 7);
  // The kind must be matched by hand to the member's C++ type: offsetof checks the name, not the
  // type.
  addStructMember<Core::kwFloatMetaField>(list, "_length", offsetof(S, _length));
  addStructMember<Core::kwIntMetaField>(list, "_startControlPoint", offsetof(S, _startControlPoint));
  addStructMember<Core::kwIntMetaField>(list, "_endControlPoint", offsetof(S, _endControlPoint));
  addStructMember<Core::kwFloatMetaField>(list, "_startProgress", offsetof(S, _startProgress));
  addStructMember<Core::kwFloatMetaField>(list, "_endProgress", offsetof(S, _endProgress));
  addStructMember<Math::kwVec3fMetaField>(list, "_startPos", offsetof(S, _startPos));
  addStructMember<Math::kwVec3fMetaField>(list, "_endPos", offsetof(S, _endPos));
}

namespace {
// Works for a structure that has both _fileName and _memo; the offsets are taken from S, so the
// two trackers need not share a layout.
template <class S>
void addTrackerMembers(kwMetaFieldList* list, int extra) {
  reserve(list, extra + 2);
  addStructMember<Core::kwStringMetaField>(list, "_fileName", offsetof(S, _fileName));
  // The report memo as a plain structure without a type size.
  addStructMember<Core::kwStructMetaField>(list, "_memo", offsetof(S, _memo));
}
}  // namespace

void FileLoadTrackerMetaField::addMetaFields(kwMetaFieldList* list, int extra) {
  addTrackerMembers<FileLoadTracker>(list, extra);
}

void FileUnloadTrackerMetaField::addMetaFields(kwMetaFieldList* list, int extra) {
  addTrackerMembers<FileUnloadTracker>(list, extra);
}

void EntityBenchmarkTimerHelperMetaField::addMetaFields(kwMetaFieldList* list, int extra) {
  using S = EntityBenchmarkTimerHelper;
  reserve(list, extra + 2);
  addStructMember<Core::kwRawRefMetaField>(list, "_result", offsetof(S, _result));
  // Only the target class is set here, so the reference keeps its kind's default counting, unlike
  // _memoryPool above.
  addStructMember<Core::kwObjectRefMetaField>(list, "_timer", offsetof(S, _timer), [](Core::kwObjectRefMetaField* f) {
    f->setMetaObject(&Core::kwTimer::_classMeta, nullptr);
  });
}

void ComponentUpdateBalancerDataMetaField::addMetaFields(kwMetaFieldList* list, int extra) {
  using S = ComponentUpdateBalancerData;
  reserve(list, extra + 2);
  addStructMember<Core::kwUnsignedCharMetaField>(list, "_frequencyMask", offsetof(S, _frequencyMask));
  addStructMember<Core::kwUnsignedCharMetaField>(list, "_schedule", offsetof(S, _schedule));
}

// The empty structures have no members.
#define KW_FRAMEWORK_EMPTY(X) \
  void X##MetaField::addMetaFields(kwMetaFieldList* list, int extra) { reserve(list, extra); }
// An empty structure still has a nonzero sizeof in C++, so these kinds report a type size above
// zero although their list gets no members.
KW_FRAMEWORK_EMPTY(VectorOpImpl)
KW_FRAMEWORK_EMPTY(LocalizationLanguages)
KW_FRAMEWORK_EMPTY(IntersectionTests)
KW_FRAMEWORK_EMPTY(ScreenshotManager)
KW_FRAMEWORK_EMPTY(ArkRegistration)
KW_FRAMEWORK_EMPTY(FileSystem)
KW_FRAMEWORK_EMPTY(Model)
KW_FRAMEWORK_EMPTY(Spline)
KW_FRAMEWORK_EMPTY(kwNodeUtility)
#undef KW_FRAMEWORK_EMPTY
