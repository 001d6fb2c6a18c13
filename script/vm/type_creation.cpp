/*
 * Turns the type records of a library into metas, links them, publishes them and takes them out
 * again. createType runs for a record and leaves its result in a details object; linkInterfaces
 * later reads the offsets kept there against the library's referenced types, so that list must be
 * filled by then. finishLoad publishes the renames and new metas and empties the resolver's
 * tables, so nothing may need those tables afterwards. withdrawLibraryTypes reverses the work,
 * treating metas the library made differently from those it only added to.
 */
#include "script/vm/type_creation.h"

#include <cstring>

#include "core/object/containers/data_list.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/containers/typed_object_lists.h"
#include "core/object/meta/attributes.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_registry.h"
#include "script/vm/library.h"
#include "script/vm/load_resolver.h"
#include "script/vm/method_definition.h"
#include "script/vm/method_tables.h"
#include "script/vm/runtime.h"
#include "script/vm/script_fields.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_kinds.h"
#include "script/vm/thread.h"

namespace DotNet {

namespace {

// "A.B.C" gives "C", a name without a dot comes back whole, and one that ends in a dot gives an
// empty string. The result points into the argument and lives no longer than it.
const char* lastPart(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot != nullptr ? dot + 1 : name;
}

// Without a registry nothing counts as registered, so callers need no null test of their own.
bool isRegistered(const Core::kwMetaObject* meta) {
  Core::kwMetaRegistry* registry = Core::kwMetaRegistry::get();
  return registry != nullptr && registry->indexOfMetaObject(meta) >= 0;
}

// The engine enum a native-flagged enum names.
Core::kwMetaEnum* findNativeEnum(const char* full, const char* plain) {
  // The order matters: an enum under the full prefixed name wins over one under the plain name,
  // and the last part is tried only when both fail.
  if (Core::kwMetaEnum* found = Core::kwFindMetaEnum(full)) return found;
  if (Core::kwMetaEnum* found = Core::kwFindMetaEnum(plain)) return found;
  return Core::kwFindMetaEnum(lastPart(plain));
}

// The engine class a native-flagged class names (normally its binding).
Core::kwMetaObject* findNativeClass(kwDotNetLoadResolver* resolver, const char* plain) {
  // Only a result of 1 counts as resolved. As with enums, the name as written is tried before its
  // last part.
  DotNetType type;
  if (resolveTypeNameIn(resolver, plain, &type) != 1 && resolveTypeNameIn(resolver, lastPart(plain), &type) != 1) {
    return nullptr;
  }
  // A name that resolves to a simple type or to an enum is no class, so the record ends up without
  // a target.
  return type.isSimple() ? nullptr : dynamic_cast<Core::kwMetaObject*>(type._meta);
}

// Builds the enum from the record's fields, one name and one value for each. The caller receives
// the creation reference; null means that the enum itself could not be made.
Core::kwBaseMeta* makeEnum(kwDotNetLoadResolver* resolver, DotNetLibrary* library, const LibraryTypeRecord& record,
                           const char* full) {
  const LibraryImage& image = *resolver->_image;
  Core::kwMemoryPool* pool = getScriptPool();
  kwDotNetDynamicMetaEnum* metaEnum = kwDotNetDynamicMetaEnum::instantiateFromPool(pool);
  if (metaEnum == nullptr) return nullptr;
  metaEnum->_flags = false;
  metaEnum->_name = Core::kwStringRef(full);
  metaEnum->_library = library;
  Core::kwStringRefList* names = Core::kwStringRefList::instantiateFromPool(pool);
  Core::kwIntList* values = Core::kwIntList::instantiateFromPool(pool);
  // Both lists get room for every field before the first append, so that entry i of one belongs to
  // entry i of the other. If either list is missing or cannot grow, neither is filled and the enum
  // has no members.
  if (names != nullptr && values != nullptr && names->setCapacity(record.fieldCount) == 0 &&
      values->setCapacity(record.fieldCount) == 0) {
    for (int i = 0; i < record.fieldCount; ++i) {
      const LibraryFieldRecord member = image.field(record.firstField + i);
      names->append(Core::kwStringRef(image.text(member.name)));
      // The stored word is taken as a signed 32-bit value, so 0xFFFFFFFF becomes -1.
      values->append(static_cast<int32_t>(member.defaultWord));
    }
  }
  metaEnum->setLists(names, values);
  // Only the local creation references of the two lists end here; the enum's own reference goes
  // out with the return value.
  Core::kwObjectRelease(names);
  Core::kwObjectRelease(values);
  addPendingType(resolver, metaEnum);
  return metaEnum;
}

}  // namespace

// Also returns null without a resolver or an image. Any other failure still returns a details
// object, possibly with no target meta, so callers must test _targetMeta.
DotNetTypeDetails* createType(kwDotNetLoadResolver* resolver, DotNetLibrary* library, const LibraryTypeRecord& record,
                              Core::kwObjectList* attached) {
  if (resolver == nullptr || resolver->_image == nullptr) return nullptr;
  const LibraryImage& image = *resolver->_image;
  DotNetTypeDetails* details = DotNetTypeDetails::instantiateFromPool(getScriptPool());
  if (details == nullptr) return nullptr;
  // Just the range is stored here; linkInterfaces turns it into metas.
  details->_interfaceOffset = record.firstInterface;
  details->_interfaceCount = record.interfaceCount;
  const char* plain = image.text(record.name);
  if (plain == nullptr) plain = "";
  // A name such as ".Foo" is joined and looked up as "Foo".
  if (plain[0] == '.') ++plain;
  char full[kLibraryNameBuffer];
  if (!joinTypeName(full, resolver->getPrefix(), plain)) return details;  // refused by the reader before
  const bool native = (record.flags & 1u) != 0;

  Core::kwBaseMeta* meta = nullptr;
  bool made = false;
  // A base of element type I4 marks the record as an enum; any other base makes it a class.
  if (record.base.elementType == kElementTypeI4) {
    if (native) {
      meta = findNativeEnum(full, plain);
      // The enum found is borrowed from the lookup, while a new one arrives with its creation
      // reference. Adding one here lets details own exactly one reference on either path.
      Core::kwObjectAddRef(meta);
    } else {
      meta = makeEnum(resolver, library, record, full);
      // Remembers that the meta belongs to this load, which decides below whether its attributes
      // must be noted in attached.
      made = true;
    }
  } else if (native) {
    meta = findNativeClass(resolver, plain);
    Core::kwObjectAddRef(meta);
  } else {
    kwDotNetDynamicMetaObject* klass = kwDotNetDynamicMetaObject::instantiateFromPool(getScriptPool());
    if (klass != nullptr) {
      klass->_name = Core::kwStringRef(full);
      klass->_library = library;
      addPendingType(resolver, klass);
    }
    meta = klass;
    made = true;
  }
  details->_targetMeta = meta;  // the reference taken above
  if (meta == nullptr) return details;
  // A new meta is named full, so this concerns bound ones: if "P.Vector" was bound to a meta named
  // "Vector", the table gets "P.Vector" with the value "Vector", and finishLoad makes the first
  // name resolve to the second's meta.
  if (std::strcmp(meta->getName().c_str(), full) != 0 && resolver->_aliases != nullptr) {
    const Core::kwStringRef key(full);
    resolver->_aliases->insert(key, meta->getName(), Core::kwHashTraits<Core::kwStringRef>::hash(key));
  }
  auto* klass = dynamic_cast<Core::kwMetaObject*>(meta);
  // An enum is finished at this point: it gets no base type and no engine attributes.
  if (klass == nullptr) return details;
  details->_baseType = makeTypeReference(resolver, record.base);
  for (int i = 0; i < record.attributeCount; ++i) {
    Core::kwObject* attribute = createEngineAttribute(image, record.firstAttribute + i);
    if (attribute == nullptr) continue;
    // The append comes first in the condition so that it runs for new and bound classes alike;
    // only a successful append to a bound class is noted.
    if (Core::kwAppendAttribute(klass, attribute) == 0 && !made && attached != nullptr) {
      attached->append(klass);
      attached->append(attribute);
    }
    // Ends the loop's own reference, whether or not the append succeeded.
    attribute->release();
  }
  return details;
}

// Does nothing for a target that is no script class, or while the library has no referenced types.
void linkInterfaces(DotNetLibrary* library, DotNetTypeDetails* details) {
  if (library == nullptr || details == nullptr) return;
  kwDotNetMetaObject* meta = asScriptMeta(details->_targetMeta);
  DotNetTypeList* types = library->_referencedTypes;
  if (meta == nullptr || types == nullptr) return;
  const int available = types->getCount();
  if (meta->_interfaces != nullptr) {
    for (int i = 0; i < details->_interfaceCount; ++i) {
      const int index = details->_interfaceOffset + i;
      // The first index outside the list ends the loop, and the interfaces before it stay linked.
      // With offset 5, count 3 and 6 types, only index 5 is used.
      if (index < 0 || index >= available) break;
      const DotNetType& type = (*types)[index];
      // A simple type appends null instead of being skipped, so that positions in the list still
      // match the record's order.
      meta->_interfaces->append(type.isSimple() ? nullptr : asScriptMeta(type._meta));
    }
  }
  const int first = details->_templateParameterOffset;
  const int count = details->_templateParameterCount;
  // Unlike the interfaces, the template parameters are taken whole or not at all: first 4 with
  // count 3 needs at least 7 types.
  if (count <= 0 || first < 0 || first + count > available) return;
  DotNetTypeList* parameters = DotNetTypeList::instantiateFromPool(meta->getMemoryPool());
  if (parameters == nullptr) return;
  parameters->append(count, types->getData() + first);
  // The field points at the new list before the old one is released, so it never holds a released
  // pointer.
  Core::kwObject* old = meta->_templateParameters;
  meta->_templateParameters = parameters;  // the creation reference
  Core::kwObjectRelease(old);
}

void finishLoad(kwDotNetLoadResolver* resolver, DotNetLibrary* library) {
  if (resolver == nullptr) return;
  // The renames must be handled before the alias table is cleared at the end.
  if (Core::kwStringStringHashTable* aliases = resolver->_aliases) {
    const int capacity = aliases->getCapacity();
    for (int i = 0; i < capacity; ++i) {
      // The loop runs over the slots of the hash table, not over its entries, so empty slots have
      // to be passed over.
      if (!aliases->isValid(i)) continue;
      const Core::kwStringRef requested = aliases->getKeys()[i];
      const Core::kwStringRef actual = aliases->getValues()[i];
      DotNetType type;
      Core::kwBaseMeta* meta = nullptr;
      // A rename whose target does not resolve, or resolves to a simple type, is still registered,
      // with a null meta.
      if (resolveTypeNameIn(resolver, actual.c_str(), &type) == 1 && !type.isSimple()) meta = type._meta;
      registerTypeName(requested.c_str(), meta);
    }
  }
  Core::kwMetaRegistry* registry = Core::kwMetaRegistry::get();
  Core::kwBaseMetaList* owned = library != nullptr ? library->_ownedTypes : nullptr;
  for (int i = 0; owned != nullptr && i < owned->getCount(); ++i) {
    Core::kwBaseMeta* meta = owned->getAt(i);
    // A spec with one owner falls through to the class test below instead of being registered
    // here; with more owners it is left as it is.
    if (auto* spec = dynamic_cast<kwDotNetTypeSpecMetaObject*>(meta)) {
      if (spec->getOwnerCount() != 1 || isRegistered(spec)) continue;
    }
    if (auto* klass = dynamic_cast<kwDotNetDynamicMetaObject*>(meta)) {
      // The owned list can also hold classes of other origin, and these must not be registered on
      // behalf of this library.
      if (klass->_library != library || isRegistered(klass)) continue;
      klass->finishDynamicRegistration();
      const int alignment = klass->_requiredAlignment > 0 ? klass->_requiredAlignment : 1;
      // Rounds the size up to a multiple of the alignment: size 10 with alignment 4 gives 13 / 4 *
      // 4 = 12. An alignment of 0 or less counts as 1, which also keeps the division valid.
      if (klass->_sizeofSize > 0) klass->_sizeofSize = (klass->_sizeofSize + alignment - 1) / alignment * alignment;
    } else if (auto* metaEnum = dynamic_cast<kwDotNetDynamicMetaEnum*>(meta)) {
      if (metaEnum->_library != library) continue;
      // The lookup compares pointers, so this enum is not entered twice, while a different enum of
      // the same name does not keep it out.
      if (registry != nullptr && registry->findMetaEnum(metaEnum->_name.c_str()) != metaEnum) {
        registry->addMetaEnum(metaEnum);
      }
    }
  }
  if (resolver->_aliases != nullptr) resolver->_aliases->clear();
  if (resolver->_pending != nullptr) resolver->_pending->clear();
}

namespace {

// Whether the library made the meta (its own class or enum).
bool madeBy(const Core::kwBaseMeta* meta, const DotNetLibrary* library) {
  if (auto* klass = dynamic_cast<const kwDotNetDynamicMetaObject*>(meta)) return klass->_library == library;
  if (auto* metaEnum = dynamic_cast<const kwDotNetDynamicMetaEnum*>(meta)) return metaEnum->_library == library;
  return false;
}

// A class the library did not make (a System class, a bound engine class,
// a class of another library) loses what the library gave it: its
// definitions in the method chains, the interfaces it linked (when listed)
// and its dispatch table, which is built again from what is left when it
// had been built.
void withdrawFromForeign(kwDotNetMetaObject* script, DotNetLibrary* library, bool listed) {
  // Must be read before the flag is cleared below, since it decides whether the table is built
  // again.
  const bool built = script->_baseMethodsInherited;
  withdrawMethods(script, library, nullptr);
  script->_baseMethodsInherited = false;
  if (script->_vTable != nullptr) script->_vTable->clear();
  if (listed && script->_interfaces != nullptr) script->_interfaces->removeAll();
  if (built) buildDispatchTables(nullptr, script);
}

}  // namespace

void withdrawLibraryTypes(DotNetLibrary* library) {
  if (library == nullptr) return;
  // Both calls come before any method is withdrawn, so that no earlier lookup result outlives the
  // definitions it refers to.
  flushVirtualCallCache();
  methodTablesChanged();
  // Definitions the library entered into classes it names by no type of
  // its own (a System class among them).
  if (DotNetMethodDefinitionList* defs = library->_methodDefs) {
    for (int i = 0; i < defs->getCount(); ++i) {
      DotNetMethodDefinition* method = defs->getAt(i);
      if (method == nullptr || method->_declaringType.isSimple()) continue;
      kwDotNetMetaObject* script = asScriptMeta(method->_declaringType._meta);
      // Interfaces stay untouched on this path. A foreign class that is also in the owned list
      // comes by again below, and loses them there.
      if (script != nullptr && !madeBy(script, library)) withdrawFromForeign(script, library, false);
    }
  }
  Core::kwBaseMetaList* owned = library->_ownedTypes;
  if (owned == nullptr) return;
  for (int i = 0; i < owned->getCount(); ++i) {
    Core::kwBaseMeta* meta = owned->getAt(i);
    if (auto* spec = dynamic_cast<kwDotNetTypeSpecMetaObject*>(meta)) {
      if (spec->_owners != nullptr) {
        const int at = spec->_owners->find(library);
        if (at >= 0) spec->_owners->remove(at);
      }
      // Shared with a library still loaded: it keeps its tables.
      if (spec->getOwnerCount() > 0) continue;
      if (isRegistered(spec)) spec->removeFromRegistry();
    } else if (auto* klass = dynamic_cast<kwDotNetDynamicMetaObject*>(meta)) {
      if (klass->_library == library && isRegistered(klass)) klass->removeFromRegistry();
    } else if (auto* metaEnum = dynamic_cast<kwDotNetDynamicMetaEnum*>(meta)) {
      if (metaEnum->_library == library) Core::kwRemoveMetaEnum(metaEnum);
    }
    kwDotNetMetaObject* script = asScriptMeta(meta);
    // A foreign class keeps what others gave it. The library's own classes, and specs without an
    // owner, are simply emptied in the other branch and get no new dispatch table.
    if (script != nullptr && !madeBy(script, library) && dynamic_cast<kwDotNetTypeSpecMetaObject*>(meta) == nullptr) {
      withdrawFromForeign(script, library, true);
    } else if (script != nullptr) {
      // Clearing the flag along with the table keeps the emptied table from passing as a built
      // one.
      script->_baseMethodsInherited = false;
      if (script->_vTable != nullptr) script->_vTable->clear();
      if (script->_interfaces != nullptr) script->_interfaces->removeAll();
      if (script->_methods != nullptr) script->_methods->clear();
    }
  }
}

}  // namespace DotNet
