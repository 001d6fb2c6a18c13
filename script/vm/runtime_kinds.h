#pragma once

#include "core/object/containers/hash_table.h"
#include "core/object/fields/compound_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_field.h"
#include "core/object/registration/class_registration_macros.h"
#include "script/vm/struct_meta_fields.h"

// Runtime classes that the registration names but whose behaviour belongs
// to later parts of the runtime:
// - the struct meta-field kinds of structures without members of their own
//   (the traits and comparers of dictionaries and delegates, and the two
//   placeholder structures of objects and strings), and the array variants
//   of every struct kind, through which runtime structures can be fields or
//   container items of reflected classes; a kind's value size is its
//   structure's;
// - the debugger's base class and its table of patched opcodes.
//
// The debugger interface is what the thread runner calls while a debugger
// is attached to a runtime (DotNetRuntime::setDebugger): breakExecution at a
// break byte, onMethodExit at every return; the debug-link debugger
// (script/debugger) implements it.

namespace DotNet {

// Kind, array kind: kinds without members of their own.
#define KW_DOTNET_STRUCT_KINDS(X)                                      \
  X(DotNetHashTraitsMetaField, DotNetHashTraitsArrayMetaField)        \
  X(DotNetDataComparerMetaField, DotNetDataComparerArrayMetaField)    \
  X(DotNetObjectMetaField, DotNetObjectArrayMetaField)                \
  X(DotNetStringMetaField, DotNetStringArrayMetaField)                \
  X(DelegateComparerMetaField, DelegateComparerArrayMetaField)

// Kind, array kind: the array variants of the kinds that describe their
// members (struct_meta_fields.h).
#define KW_DOTNET_STRUCT_ARRAY_KINDS(X)                                    \
  X(DotNetMethodCallMetaField, DotNetMethodCallArrayMetaField)            \
  X(DotNetThreadMetaField, DotNetThreadArrayMetaField)                    \
  X(DotNetFieldDefinitionMetaField, DotNetFieldDefinitionArrayMetaField)

#define KW_DOTNET_DECLARE_STRUCT_KIND(Kind, ArrayKind)                   \
  class Kind : public Core::kwCompoundMetaField {                              \
    KW_FIELD_KIND(Kind, Core::kwCompoundMetaField, KW_NO_FIELDS)               \
    Kind() = default;                                                          \
    int getTypeSize() const override { return typeSize(); }                    \
    int getRawSize() override { return 0; }                                    \
    static int typeSize();                                                     \
  };                                                                           \
  class ArrayKind : public Kind {                                              \
    KW_ARRAY_KIND_BODY(ArrayKind, Kind)                                        \
    int getTypeSize() const override { return Kind::typeSize() * getArrayCount(); } \
  };
KW_DOTNET_STRUCT_KINDS(KW_DOTNET_DECLARE_STRUCT_KIND)
#undef KW_DOTNET_DECLARE_STRUCT_KIND

#define KW_DOTNET_DECLARE_STRUCT_ARRAY_KIND(Kind, ArrayKind)                        \
  class ArrayKind : public Kind {                                                   \
    KW_ARRAY_KIND_BODY(ArrayKind, Kind)                                             \
    int getTypeSize() const override { return Kind::getTypeSize() * getArrayCount(); } \
  };
KW_DOTNET_STRUCT_ARRAY_KINDS(KW_DOTNET_DECLARE_STRUCT_ARRAY_KIND)
#undef KW_DOTNET_DECLARE_STRUCT_ARRAY_KIND

// Patched IL byte address -> the opcode it held (an OpCodes value). Its
// elements are a raw-reference key and a 32-bit unsigned value.
class kwOpCodeReplacementHashTable : public Core::kwTUHashTable<void*, uint32_t> {
  using kwTableBase = Core::kwTUHashTable<void*, uint32_t>;
  KW_CLASS_VIA(kwOpCodeReplacementHashTable, Core::kwHashTable, kwTableBase, KW_NO_FIELDS)
  explicit kwOpCodeReplacementHashTable(Core::kwMemoryPool* pool = nullptr) : kwTableBase(pool) {}
  static constexpr Core::kwHashTableElementKinds kElementKinds{"kwRawRefMetaField", false, "kwUnsignedIntMetaField",
                                                               false};
  Core::kwHashTableElementKinds getElementKinds() const override { return kElementKinds; }
  inline static ::Core::kwMetaField* _valuesMetaField = nullptr;
  inline static ::Core::kwMetaField* _keysMetaField = nullptr;
};

struct DotNetMethodCall;
struct DotNetThread;
class DotNetData;

#define KW_FIELDS_kwDotNetDebugger(F)                                                                        \
  F(_oldOpCodes, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::kwOpCodeReplacementHashTable>(), \
    ::Core::kwConstruct())                                                                                   \
  F(_enabled, ::Core::kwBoolMetaField, ::Core::kwDefault(true))                                              \
  F(_attached, ::Core::kwBoolMetaField)                                                                      \
  F(_ticksSinceLastPoll, ::Core::kwIntMetaField)

class kwDotNetDebugger : public Core::kwObject {
  KW_CLASS(kwDotNetDebugger, Core::kwObject, KW_FIELDS_kwDotNetDebugger)
  kwDotNetDebugger() = default;

  // The watch mode for a frame (a kwDotNetWatchType).
  virtual int getWatchType(DotNetMethodCall* frame);
  // A frame returns (exit reason 2 or 3) with its result (may be null).
  virtual void onMethodExit(DotNetMethodCall* call, DotNetThread* thread, int exitReason, DotNetData* result);
  // Execution stopped at a break byte; returns when it may go on.
  virtual void breakExecution(DotNetMethodCall* call, DotNetThread* thread, int reason, const char* message);
  virtual void update();

  // Writes the recorded opcode back into the byte at address (when one is
  // recorded) and forgets the entry.
  void restoreOpCode(uint8_t* address);
  // The opcode recorded for a patched byte; false when none is.
  bool findOldOpCode(uint8_t* address, uint32_t* opcode) const;
  // Records opcode for address (replacing an earlier record).
  void recordOldOpCode(uint8_t* address, uint32_t opcode);
  void userInstantiate(bool fromFile) override;

  kwOpCodeReplacementHashTable* _oldOpCodes = nullptr;  // counted, made with the debugger
  bool _enabled = true;
  bool _attached = false;           // a tool is connected
  int32_t _ticksSinceLastPoll = 0;  // 0 at every update
};

}  // namespace DotNet
