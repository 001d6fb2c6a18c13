#include "script/vm/runtime_kinds.h"

#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/system/delegate.h"
#include "script/system/script_dictionary.h"
#include "script/vm/dotnet_data.h"

namespace DotNet {

namespace {

// The structure each kind describes.
struct DotNetDataComparer {
  DotNetData _data;
};

template <class T>
constexpr int sizeOf() {
  return static_cast<int>(sizeof(T));
}

}  // namespace

int DotNetHashTraitsMetaField::typeSize() { return sizeOf<DotNetHashTraits>(); }
int DotNetDataComparerMetaField::typeSize() { return sizeOf<DotNetDataComparer>(); }
int DotNetObjectMetaField::typeSize() { return 1; }
int DotNetStringMetaField::typeSize() { return 1; }
int DelegateComparerMetaField::typeSize() { return sizeOf<DelegateComparer>(); }

// The array kinds' field list names the Core's kinds unqualified.
using Core::kwDefault;
using Core::kwIntMetaField;

#define KW_DOTNET_REGISTER_STRUCT_KIND(Kind, ArrayKind) \
  KW_REGISTER_CLASS(Kind, KW_NO_FIELDS)                       \
  KW_REGISTER_CLASS(ArrayKind, KW_FIELDS_kwArrayKind)
KW_DOTNET_STRUCT_KINDS(KW_DOTNET_REGISTER_STRUCT_KIND)
#undef KW_DOTNET_REGISTER_STRUCT_KIND

#define KW_DOTNET_REGISTER_STRUCT_ARRAY_KIND(Kind, ArrayKind) KW_REGISTER_CLASS(ArrayKind, KW_FIELDS_kwArrayKind)
KW_DOTNET_STRUCT_ARRAY_KINDS(KW_DOTNET_REGISTER_STRUCT_ARRAY_KIND)
#undef KW_DOTNET_REGISTER_STRUCT_ARRAY_KIND

namespace {

void setOpCodeTableElements(Core::kwMetaObject* meta) {
  Core::kwReplaceElementField(meta, "_values", Core::kwUnsignedIntMetaField::getGenericMetaFieldSafe(), false,
                              &kwOpCodeReplacementHashTable::_valuesMetaField);
  Core::kwReplaceElementField(meta, "_keys", Core::kwRawRefMetaField::getGenericMetaFieldSafe(), false,
                              &kwOpCodeReplacementHashTable::_keysMetaField);
}

}  // namespace

int kwDotNetDebugger::getWatchType(DotNetMethodCall*) { return 0; }
void kwDotNetDebugger::onMethodExit(DotNetMethodCall*, DotNetThread*, int, DotNetData*) {}
void kwDotNetDebugger::breakExecution(DotNetMethodCall*, DotNetThread*, int, const char*) {}
void kwDotNetDebugger::update() { _ticksSinceLastPoll = 0; }

bool kwDotNetDebugger::findOldOpCode(uint8_t* address, uint32_t* opcode) const {
  if (_oldOpCodes == nullptr || address == nullptr) return false;
  uint32_t found = 0;
  if (!_oldOpCodes->lookup(address, found)) return false;
  if (opcode != nullptr) *opcode = found;
  return true;
}

void kwDotNetDebugger::recordOldOpCode(uint8_t* address, uint32_t opcode) {
  if (_oldOpCodes == nullptr || address == nullptr) return;
  _oldOpCodes->insert(address, opcode, Core::kwHashTraits<void*>::hash(address));
}

void kwDotNetDebugger::restoreOpCode(uint8_t* address) {
  if (_oldOpCodes == nullptr || address == nullptr) return;
  uint32_t opcode = 0;
  if (_oldOpCodes->lookup(address, opcode)) *address = static_cast<uint8_t>(opcode);
  _oldOpCodes->remove(address, Core::kwHashTraits<void*>::hash(address));
}

void kwDotNetDebugger::userInstantiate(bool fromFile) {
  Core::kwObject::userInstantiate(fromFile);
  if (_oldOpCodes != nullptr) _oldOpCodes->setCapacity(8);
}

KW_REGISTER_CLASS(kwOpCodeReplacementHashTable, KW_NO_FIELDS, ::Core::kwClassStep{&setOpCodeTableElements})
KW_REGISTER_CLASS(kwDotNetDebugger, KW_FIELDS_kwDotNetDebugger)

}  // namespace DotNet
