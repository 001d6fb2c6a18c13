#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/containers/typed_object_lists.h"
#include "core/object/containers/vector.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/field_access.h"
#include "script/vm/method_definition.h"
#include "script/vm/type_meta_field.h"

// DotNetLibrary: one loaded script library, whose tables the tokens of
// method bodies index.
//
// Call tokens (call, callvirt, newobj, ldftn):
//   [31..16 index in _referencedTypes | 15..1 index in the method table | 0 table]
// with bit 0 selecting `_methodRefs` (1) or `_methodDefs` (0). String tokens
// (ldstr): the token with bits 28-30 cleared is an offset into
// `_stringTable`, which always ends with a zero byte.
//
// A token that reaches past its table resolves to nothing (null), never to
// memory outside it.
//
// The reader (library_loader.h) fills the tables. Releasing a library
// clears its static fields and withdraws its types (type_creation.h).
//
// The items of `_staticFields` are described member by member (Name,
// Flags, Data; struct_meta_fields.h).

namespace DotNet {

class DotNetRuntime;

// One static field of a library: its name (in `_stringTable`, not counted),
// its flags (word 2 of its record) and its value.
struct DotNetFieldDefinition {
  const char* Name = nullptr;
  int32_t Flags = 0;
  DotNetData Data;
};

class DotNetFieldDefinitionList : public Core::kwTDataList<DotNetFieldDefinition> {
  KW_CLASS_VIA(DotNetFieldDefinitionList, Core::kwDataList, Core::kwTDataList<DotNetFieldDefinition>, KW_NO_FIELDS)
  explicit DotNetFieldDefinitionList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTDataList<DotNetFieldDefinition>(pool) {}
  inline static ::Core::kwMetaField* _dataMetaField = nullptr;
};

#define KW_FIELDS_DotNetLibrary(F)                                                                                 \
  F(_runtime, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::DotNetRuntime>(), ::Core::kwNotCounted())  \
  F(_stringTable, ::Core::kwVectorMetaField, ::Core::kwVectorOf<::Core::kwUnsignedCharMetaField>())                 \
  F(_methodRefs, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::DotNetMethodDefinitionList>(),         \
    ::Core::kwConstruct())                                                                                          \
  F(_methodDefs, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::DotNetMethodDefinitionList>(),         \
    ::Core::kwConstruct())                                                                                          \
  F(_ownedTypes, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwBaseMetaList>(), ::Core::kwConstruct()) \
  F(_wrappedTypes, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwBaseMetaList>(), ::Core::kwConstruct()) \
  F(_referencedTypes, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::DotNetTypeList>(),                \
    ::Core::kwConstruct())                                                                                          \
  F(_staticFields, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::DotNetFieldDefinitionList>(),        \
    ::Core::kwConstruct())                                                                                          \
  F(_fields, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwMetaFieldList>(), ::Core::kwConstruct())

class DotNetLibrary : public Core::kwObject {
  KW_CLASS(DotNetLibrary, Core::kwObject, KW_FIELDS_DotNetLibrary)
  DotNetLibrary() = default;

  // Clears the static fields, then withdraws the library's types and clears
  // the dispatch tables of its script classes.
  void userRelease() override;

  // The method of a call token; templateParameters (may be null) receives
  // the referenced-type entry of bits 16-31, or null when there is none.
  // Null for a token outside the tables.
  // Inline: every call instruction resolves its token here.
  DotNetMethodDefinition* resolveMethodToken(uint32_t token, DotNetType** templateParameters) const {
    if (templateParameters != nullptr) {
      const int typeIndex = static_cast<int>(token >> 16);
      *templateParameters = _referencedTypes != nullptr && typeIndex < _referencedTypes->getCount()
                                ? _referencedTypes->getData() + typeIndex
                                : nullptr;
    }
    const DotNetMethodDefinitionList* table = (token & 1u) != 0 ? _methodRefs : _methodDefs;
    const int index = static_cast<int>((token >> 1) & 0x7FFFu);
    if (table == nullptr || index >= table->getCount()) return nullptr;
    return table->getAt(index);
  }
  // The text of a string token; null for an offset outside the table.
  const char* getString(uint32_t token) const;
  // Replaces the string area (a terminating zero is added when the bytes
  // do not end with one). 1 when memory runs out.
  int setStringTable(const void* bytes, int size);

  DotNetRuntime* _runtime = nullptr;                    // not counted
  Core::kwVector<uint8_t> _stringTable;                 // the string area
  DotNetMethodDefinitionList* _methodRefs = nullptr;    // counted; one per method reference, null when unresolved
  DotNetMethodDefinitionList* _methodDefs = nullptr;    // counted; one per method definition
  Core::kwBaseMetaList* _ownedTypes = nullptr;          // counted; the metas of the library's types
  Core::kwBaseMetaList* _wrappedTypes = nullptr;        // counted; kept empty
  DotNetTypeList* _referencedTypes = nullptr;           // counted; one type per referenced-type record
  DotNetFieldDefinitionList* _staticFields = nullptr;   // counted; the static fields
  Core::kwMetaFieldList* _fields = nullptr;             // counted; one per field reference, null when not found
  // Not registered: the interpreter's direct access to plain fields, one
  // entry per entry of `_fields` (field_access.h); made when the field
  // references are resolved, freed with the library.
  DotNetFieldAccess* _fieldAccess = nullptr;
  int32_t _fieldAccessCount = 0;
};

// Libraries without references (the owners of a type spec) and with them.
class NonRefCountedDotNetLibraryList : public Core::kwTNonRefCountedObjectList<DotNetLibrary> {
  KW_CLASS_VIA(NonRefCountedDotNetLibraryList, Core::kwNonRefCountedObjectList,
               Core::kwTNonRefCountedObjectList<DotNetLibrary>, KW_NO_FIELDS)
  explicit NonRefCountedDotNetLibraryList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTNonRefCountedObjectList<DotNetLibrary>(pool) {}
};

class DotNetLibraryList : public Core::kwTObjectList<DotNetLibrary> {
  KW_CLASS_VIA(DotNetLibraryList, Core::kwObjectList, Core::kwTObjectList<DotNetLibrary>, KW_NO_FIELDS)
  explicit DotNetLibraryList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<DotNetLibrary>(pool) {}
};

}  // namespace DotNet
