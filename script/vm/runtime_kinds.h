#pragma once

#include "core/object/containers/hash_table.h"
#include "core/object/fields/compound_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_field.h"
#include "core/object/registration/class_registration_macros.h"

// Runtime classes that the registration names but whose behaviour belongs
// to later parts of the runtime:
// - the struct meta-field kinds (each with its array variant) through which
//   runtime structures can be fields or container items of reflected
//   classes; a kind's value size is its structure's;
// - the meta-field kind of a script value (DotNetDataMetaField);
// - the debugger's base class and its table of patched opcodes.
//
// First form: the kinds describe no members, write no binary record and
// create no generic prototypes; DotNetDataMetaField has no `_typeField`
// static yet. The registration of the value meta fields completes the
// kinds; the script debugger completes kwDotNetDebugger (its virtual
// operations) and the opcode table's element kinds.

namespace DotNet {

// Kind, array kind.
#define KW_DOTNET_STRUCT_KINDS(X)                                              \
  X(DotNetHashTraitsMetaField, DotNetHashTraitsArrayMetaField)              \
  X(DotNetDataComparerMetaField, DotNetDataComparerArrayMetaField)         \
  X(DotNetMethodCallMetaField, DotNetMethodCallArrayMetaField)             \
  X(DotNetObjectMetaField, DotNetObjectArrayMetaField)                      \
  X(DotNetStringMetaField, DotNetStringArrayMetaField)                      \
  X(DotNetThreadMetaField, DotNetThreadArrayMetaField)                     \
  X(DotNetFieldDefinitionMetaField, DotNetFieldDefinitionArrayMetaField)   \
  X(DelegateComparerMetaField, DelegateComparerArrayMetaField)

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

extern const Core::kwKindLayout kScriptValueLayout;

// The kind of a field that holds one script value (32 bytes here).
class DotNetDataMetaField : public Core::kwMetaField {
  KW_FIELD_KIND(DotNetDataMetaField, Core::kwMetaField, KW_NO_FIELDS)
  DotNetDataMetaField() = default;
  const Core::kwKindLayout* getKindLayout() const override { return &kScriptValueLayout; }
  int getRawSize() override { return 0; }
  int writeRawField(const Core::kwObject*, void*, Core::kwDirectory*, int) override { return 0; }
  int readRawField(Core::kwObject*, const void*, Core::kwDirectory*, int) override { return 0; }
};

// Patched IL byte address -> the opcode it held.
class kwOpCodeReplacementHashTable : public Core::kwTUHashTable<void*, uint32_t> {
  using kwTableBase = Core::kwTUHashTable<void*, uint32_t>;
  KW_CLASS_VIA(kwOpCodeReplacementHashTable, Core::kwHashTable, kwTableBase, KW_NO_FIELDS)
  explicit kwOpCodeReplacementHashTable(Core::kwMemoryPool* pool = nullptr) : kwTableBase(pool) {}
};

#define KW_FIELDS_kwDotNetDebugger(F)                                                                        \
  F(_oldOpCodes, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::kwOpCodeReplacementHashTable>(), \
    ::Core::kwConstruct())                                                                                   \
  F(_enabled, ::Core::kwBoolMetaField, ::Core::kwDefault(true))                                              \
  F(_attached, ::Core::kwBoolMetaField)                                                                      \
  F(_ticksSinceLastPoll, ::Core::kwIntMetaField)

class kwDotNetDebugger : public Core::kwObject {
  KW_CLASS(kwDotNetDebugger, Core::kwObject, KW_FIELDS_kwDotNetDebugger)
  kwDotNetDebugger() = default;

  kwOpCodeReplacementHashTable* _oldOpCodes = nullptr;  // counted, made with the debugger
  bool _enabled = true;
  bool _attached = false;           // a tool is connected
  int32_t _ticksSinceLastPoll = 0;  // 0 at every update
};

}  // namespace DotNet
