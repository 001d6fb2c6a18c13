#pragma once

#include "core/object/containers/hash_traits.h"
#include "core/object/containers/object_list.h"
#include "core/object/handles/name.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"
#include "script/vm/script_meta_object.h"

// The import descriptions a library carries for each method definition: a
// method meta (import tag, name, entry point, the return value's and the
// parameters' descriptions) and, per parameter, its name and the class
// names of its attributes. The reader keeps them only while it loads (in
// the "Temporary" pool); an import callback given to the reader sees them.

namespace Core {

// Names as table values: one string reference each, released when the
// slot empties.
template <>
struct kwHashValueTraits<kwName> {
  static constexpr bool kCounted = true;
  static kwName emptyValue() { return {}; }
  static void reset(kwName& slot) { slot.clear(); }
  static void invalidateValues(kwName* values, unsigned n) {
    if (values == nullptr) return;
    for (unsigned i = 0; i < n; ++i) values[i].clear();
  }
};

}  // namespace Core

namespace DotNet {

#define KW_FIELDS_DotNetAttribute(F) F(_name, ::Core::kwStringMetaField)

// One attribute of a parameter: its class name as the library writes it.
class DotNetAttribute : public Core::kwObject {
  KW_CLASS(DotNetAttribute, Core::kwObject, KW_FIELDS_DotNetAttribute)
  DotNetAttribute() = default;

  Core::kwStringRef _name;
};

class DotNetAttributeList : public Core::kwTObjectList<DotNetAttribute> {
  KW_CLASS_VIA(DotNetAttributeList, Core::kwObjectList, Core::kwTObjectList<DotNetAttribute>, KW_NO_FIELDS)
  explicit DotNetAttributeList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<DotNetAttribute>(pool) {}
};

#define KW_FIELDS_DotNetParameterMeta(F)                                                                     \
  F(_name, ::Core::kwStringMetaField)                                                                        \
  F(_attributes, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::DotNetAttributeList>(), ::Core::kwConstruct())

class DotNetParameterMeta : public Core::kwObject {
  KW_CLASS(DotNetParameterMeta, Core::kwObject, KW_FIELDS_DotNetParameterMeta)
  DotNetParameterMeta() = default;

  Core::kwStringRef _name;
  DotNetAttributeList* _attributes = nullptr;  // counted, created with the object
};

class DotNetParameterMetaList : public Core::kwTObjectList<DotNetParameterMeta> {
  KW_CLASS_VIA(DotNetParameterMetaList, Core::kwObjectList, Core::kwTObjectList<DotNetParameterMeta>, KW_NO_FIELDS)
  explicit DotNetParameterMetaList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<DotNetParameterMeta>(pool) {}
};

#define KW_FIELDS_DotNetMethodMeta(F)                                                                        \
  F(_importTag, ::Core::kwStringMetaField)                                                                   \
  F(_methodName, ::Core::kwStringMetaField)                                                                  \
  F(_entryPoint, ::Core::kwStringMetaField)                                                                  \
  F(_return, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::DotNetParameterMeta>())              \
  F(_parameters, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::DotNet::DotNetParameterMetaList>(),      \
    ::Core::kwConstruct())

class DotNetMethodMeta : public Core::kwObject {
  KW_CLASS(DotNetMethodMeta, Core::kwObject, KW_FIELDS_DotNetMethodMeta)
  DotNetMethodMeta() = default;

  Core::kwStringRef _importTag;                  // empty: no import
  Core::kwStringRef _methodName;
  Core::kwStringRef _entryPoint;
  DotNetParameterMeta* _return = nullptr;        // counted
  DotNetParameterMetaList* _parameters = nullptr;  // counted, created with the object
};

class DotNetMethodMetaList : public Core::kwTObjectList<DotNetMethodMeta> {
  KW_CLASS_VIA(DotNetMethodMetaList, Core::kwObjectList, Core::kwTObjectList<DotNetMethodMeta>, KW_NO_FIELDS)
  explicit DotNetMethodMetaList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<DotNetMethodMeta>(pool) {}
};

// Registered for object files and tools; the runtime keeps no instance.
class DotNetMethodSignatureList : public Core::kwTObjectList<DotNetMethodSignature> {
  KW_CLASS_VIA(DotNetMethodSignatureList, Core::kwObjectList, Core::kwTObjectList<DotNetMethodSignature>,
               KW_NO_FIELDS)
  explicit DotNetMethodSignatureList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<DotNetMethodSignature>(pool) {}
};

// Method definition (identity) -> name. Registered; the runtime keeps no
// instance.
KW_DOTNET_HASH_TABLE(DotNetMethodStringHashTable, DotNetMethodDefinition*, Core::kwName,
                     Core::kwHashTraits<DotNetMethodDefinition*>, "kwObjectRefMetaField", false, "kwNameMetaField",
                     true)

}  // namespace DotNet
