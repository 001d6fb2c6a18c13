#pragma once

#include <cstdint>

#include "core/object/containers/hash_tables.h"
#include "core/object/containers/object_list.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"
#include "script/vm/dotnet_type.h"
#include "script/vm/library_image.h"
#include "script/vm/script_meta_object.h"

namespace Core {
class kwBaseMeta;
class kwMetaEnum;
class kwMetaObject;
}  // namespace Core

// Type names of script libraries and how they resolve.
//
// One resolver (kwDotNetLoadResolver) exists per load: it knows the
// library's identifier blob, the runtime (whose `_prefix` is put before
// names) and two per-load tables: `_pending`, the types made or found
// during this load by name, and `_aliases`, the renames of this load (a
// requested name to the name of the meta actually used), which finishLoad
// publishes as type names.
//
// resolveTypeName, for a name N with the runtime prefix P:
//   1. when P is not empty: P+N, renamed through `_aliases`, looked up in
//      `_pending`, then as a script class, then as a script enum;
//   2. the same with N;
//   3. otherwise N without its bracketed part ("List`1[System.Int32]" and
//      "Foo[]" resolve as "List`1" and "Foo");
//   4. otherwise N with its first backtick made "_" ("List`1" is "List_1").
// Script classes and enums are found in the type-name table, then in the
// engine registry, each first with the prefix (findScriptMetaObject).
//
// Names are built in 256-byte buffers. A name that would not fit is not
// cut: it does not resolve (the reader refuses such names before it gets
// here).

namespace DotNet {

class DotNetLibrary;
class DotNetRuntime;
class kwDotNetLoadResolver;

// Types made or found during one load: name to class or enum.
KW_DOTNET_HASH_TABLE(kwStringBaseMetaHashTable, Core::kwStringRef, Core::kwSmartPointer<Core::kwBaseMeta>,
                     Core::kwHashTraits<Core::kwStringRef>, "kwStringMetaField", true, "kwObjectRefMetaField", true)

#define KW_FIELDS_kwDotNetTypeReference(F)                                                                  \
  F(_isArray, ::Core::kwBoolMetaField)                                                                      \
  F(_name, ::Core::kwStringMetaField)                                                                       \
  F(_elementType, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&::DotNet::getElementTypeEnum})                 \
  F(_resolver, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::kwDotNetLoadResolver>(), ::Core::kwNotCounted())

// A type named by a triple of a library, while it is resolved.
class kwDotNetTypeReference : public Core::kwObject {
  KW_CLASS(kwDotNetTypeReference, Core::kwObject, KW_FIELDS_kwDotNetTypeReference)
  kwDotNetTypeReference() = default;

  bool _isArray = false;
  Core::kwStringRef _name;                    // only for a class that is not an array
  uint32_t _elementType = kElementTypeVoid;   // ElementType
  kwDotNetLoadResolver* _resolver = nullptr;  // not counted
};

#define KW_FIELDS_kwDotNetLoadResolver(F)                                                                   \
  F(_stringTable, ::Core::kwRawRefMetaField, ::Core::kwNotPersistent())                                     \
  F(_runtime, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::DotNetRuntime>(), ::Core::kwNotCounted()) \
  F(_aliases, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwStringStringHashTable>(), ::Core::kwConstruct()) \
  F(_pending, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::kwStringBaseMetaHashTable>(),     \
    ::Core::kwConstruct())

class kwDotNetLoadResolver : public Core::kwObject {
  KW_CLASS(kwDotNetLoadResolver, Core::kwObject, KW_FIELDS_kwDotNetLoadResolver)
  kwDotNetLoadResolver() = default;
  // Room for 32 entries in both tables.
  void userInstantiate(bool fromFile) override;

  // The runtime's prefix ("" without a runtime).
  const char* getPrefix() const;
  // The text at a blob offset; null outside the blob.
  const char* text(uint32_t offset) const { return _image != nullptr ? _image->text(offset) : nullptr; }

  const void* _stringTable = nullptr;              // the identifier blob, not owned
  DotNetRuntime* _runtime = nullptr;               // not counted
  Core::kwStringStringHashTable* _aliases = nullptr;  // counted; requested name -> name used
  kwStringBaseMetaHashTable* _pending = nullptr;      // counted; name -> meta of this load
  const LibraryImage* _image = nullptr;            // the file being read (not registered)
};

#define KW_FIELDS_DotNetTypeDetails(F)                                                                      \
  F(_baseType, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::kwDotNetTypeReference>())         \
  F(_interfaceOffset, ::Core::kwIntMetaField)                                                               \
  F(_interfaceCount, ::Core::kwIntMetaField)                                                                \
  F(_templateParameterOffset, ::Core::kwIntMetaField)                                                       \
  F(_templateParameterCount, ::Core::kwIntMetaField)                                                        \
  F(_targetMeta, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwBaseMeta>())                    \
  F(_ownsMeta, ::Core::kwBoolMetaField, ::Core::kwDefault(true))

// The load record of one type or type spec of a library.
class DotNetTypeDetails : public Core::kwObject {
  KW_CLASS(DotNetTypeDetails, Core::kwObject, KW_FIELDS_DotNetTypeDetails)
  DotNetTypeDetails() = default;

  kwDotNetTypeReference* _baseType = nullptr;  // counted; classes only
  int32_t _interfaceOffset = 0;                // in the referenced types
  int32_t _interfaceCount = 0;
  int32_t _templateParameterOffset = 0;        // in the referenced types
  int32_t _templateParameterCount = 0;
  Core::kwBaseMeta* _targetMeta = nullptr;     // counted; class or enum, or null
  bool _ownsMeta = true;                       // false for a type spec an earlier library made
};

class DotNetTypeDetailsList : public Core::kwTObjectList<DotNetTypeDetails> {
  KW_CLASS_VIA(DotNetTypeDetailsList, Core::kwObjectList, Core::kwTObjectList<DotNetTypeDetails>, KW_NO_FIELDS)
  explicit DotNetTypeDetailsList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<DotNetTypeDetails>(pool) {}
};

// A type reference made in the resolver's pool from a triple (the name
// from the blob, used only for a class that is not an array). Counted
// result; null when the pool has no memory.
kwDotNetTypeReference* makeTypeReference(kwDotNetLoadResolver* resolver, const LibraryTypeTriple& triple);
// The script type of a reference: true and (meta, 0x1C) for a class that
// resolves; for any other element type, without a look-up, true and
// (null, element type | simple unless 0x1C | array bit); false for a class
// that does not resolve (out untouched).
bool resolveTypeReference(const kwDotNetTypeReference* reference, DotNetType* out);
// The same from a triple (no reference object made).
bool resolveTypeTriple(kwDotNetLoadResolver* resolver, const LibraryTypeTriple& triple, DotNetType* out);
// 1 and out = (meta, 0x1C) when name resolves, else 0 (out untouched).
int resolveTypeName(const kwDotNetTypeReference* reference, const char* name, DotNetType* out);
int resolveTypeNameIn(kwDotNetLoadResolver* resolver, const char* name, DotNetType* out);
// A class by name: the type-name table, then the engine registry, first
// with the runtime's prefix (when given and not empty), then without.
Core::kwMetaObject* findScriptMetaObject(const char* name, const DotNetRuntime* runtime);
Core::kwMetaEnum* findScriptMetaEnum(const char* name, const DotNetRuntime* runtime);
// `_pending` maps the meta's name to the meta.
void addPendingType(kwDotNetLoadResolver* resolver, Core::kwBaseMeta* meta);
// Builds prefix + name into buffer (256 bytes); false when it does not fit.
bool joinTypeName(char* buffer, const char* prefix, const char* name);

}  // namespace DotNet
