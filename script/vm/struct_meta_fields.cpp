/*
 * Describes three runtime structs to the reflection system, so that their values can be handled as
 * compound fields. Each struct has a macro list of (kind, member) pairs, and `userInstantiate`
 * expands that list into one `add` call per entry. `add` turns the kind into a field meta class
 * and registers the member under its C++ name and byte offset. Names and offsets come from the
 * struct itself, so reordering its members needs no change here, while a new member is described
 * only once its list names it.
 */
#include "script/vm/struct_meta_fields.h"

#include <cstddef>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "script/vm/data_meta_field.h"
#include "script/vm/library.h"
#include "script/vm/method_call.h"
#include "script/vm/thread.h"

namespace DotNet {

KW_REGISTER_CLASS(DotNetMethodCallMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(DotNetThreadMetaField, KW_NO_FIELDS)
KW_REGISTER_CLASS(DotNetFieldDefinitionMetaField, KW_NO_FIELDS)

namespace {

// Member kinds.
enum class Member { kPointer, kUncountedObject, kInt, kBool, kValue };

// The kind decides two things: which meta class the member is created from, and which flag is
// changed on the result afterwards. A kind added to `Member` needs a case in the switch, or `meta`
// reaches `addMember` as null.
void add(Core::kwCompoundMetaField* compound, Member kind, const char* name, size_t offset) {
  Core::kwMetaObject* meta = nullptr;
  switch (kind) {
    case Member::kPointer:
      meta = Core::kwRawRefMetaField::getClassMetaSafe();
      break;
    case Member::kUncountedObject:
      meta = Core::kwObjectRefMetaField::getClassMetaSafe();
      break;
    case Member::kInt:
      meta = Core::kwIntMetaField::getClassMetaSafe();
      break;
    case Member::kBool:
      meta = Core::kwBoolMetaField::getClassMetaSafe();
      break;
    case Member::kValue:
      meta = DotNetDataMetaField::getClassMetaSafe();
      break;
  }
  Core::kwMetaField* member = compound->addMember(meta, name, static_cast<int>(offset));
  // A member that could not be added is skipped without a report, and the remaining list entries
  // are still processed.
  if (member == nullptr) return;
  if (kind == Member::kPointer) member->setPersistent(false);
  // This cast rests on the switch above, which gave this kind the object reference meta; a raw
  // pointer member never gets here.
  if (kind == Member::kUncountedObject) static_cast<Core::kwRefMetaField*>(member)->_refCounted = false;
}

}  // namespace

// The members in declaration order: M(kind, member).
#define KW_DOTNET_CALL_MEMBERS(M)                                                                       \
  M(kPointer, _next) M(kPointer, _previous) M(kUncountedObject, _method) M(kPointer, _parameters)      \
  M(kPointer, _templateParameters) M(kPointer, _locals) M(kPointer, _stack) M(kInt, _stackHeight)       \
  M(kPointer, _pc) M(kInt, _totalSize) M(kBool, _yields) M(kBool, _ownsParameters)                     \
  M(kBool, _allocParameters) M(kBool, _returnAllocated) M(kBool, _constructorCall)
#define KW_DOTNET_THREAD_MEMBERS(M)                                                                     \
  M(kPointer, _currentCall) M(kBool, _inCall) M(kPointer, _userData) M(kUncountedObject, _runtime)     \
  M(kPointer, _stackBuffer) M(kInt, _stackSize) M(kInt, _usedSize) M(kUncountedObject, _owner)         \
  M(kInt, _runStat) M(kUncountedObject, _systemThread)
#define KW_DOTNET_FIELD_DEFINITION_MEMBERS(M) M(kPointer, Name) M(kInt, Flags) M(kValue, Data)

int DotNetMethodCallMetaField::getTypeSize() const { return static_cast<int>(sizeof(DotNetMethodCall)); }

void DotNetMethodCallMetaField::userInstantiate(bool fromFile) {
  Core::kwCompoundMetaField::userInstantiate(fromFile);
// The list supplies the kind and the member, and the macro adds the struct. `M(kBool, _yields)`
// becomes `add(this, Member::kBool, "_yields", offsetof(DotNetMethodCall, _yields));`. The macro
// is undefined after use because the next function defines it again for another struct.
#define KW_ADD_MEMBER(kind, member) add(this, Member::kind, #member, offsetof(DotNetMethodCall, member));
  KW_DOTNET_CALL_MEMBERS(KW_ADD_MEMBER)
#undef KW_ADD_MEMBER
}

// `sizeof` covers the whole struct, including padding and fields the member list does not name.
int DotNetThreadMetaField::getTypeSize() const { return static_cast<int>(sizeof(DotNetThread)); }

void DotNetThreadMetaField::userInstantiate(bool fromFile) {
  Core::kwCompoundMetaField::userInstantiate(fromFile);
#define KW_ADD_MEMBER(kind, member) add(this, Member::kind, #member, offsetof(DotNetThread, member));
  KW_DOTNET_THREAD_MEMBERS(KW_ADD_MEMBER)
#undef KW_ADD_MEMBER
}

int DotNetFieldDefinitionMetaField::getTypeSize() const { return static_cast<int>(sizeof(DotNetFieldDefinition)); }

void DotNetFieldDefinitionMetaField::userInstantiate(bool fromFile) {
  Core::kwCompoundMetaField::userInstantiate(fromFile);
#define KW_ADD_MEMBER(kind, member) add(this, Member::kind, #member, offsetof(DotNetFieldDefinition, member));
  KW_DOTNET_FIELD_DEFINITION_MEMBERS(KW_ADD_MEMBER)
#undef KW_ADD_MEMBER
}

}  // namespace DotNet
