/*
 * Turns type names and type triples of a script library into script types while that library
 * loads. The public resolve functions all end in resolveName, which tries one lookUp for the
 * prefixed name and one for the plain name, then rewrites the name and starts again. The load's
 * renames and its own types live in the resolver's two tables, so a type has to be added with
 * addPendingType before a name can find it there. Types that need no name, such as simple types
 * and arrays, bypass the search and are built from bits alone.
 */
#include "script/vm/load_resolver.h"

#include <cstring>

#include "core/object/containers/hash_tables.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "script/vm/runtime.h"
#include "script/vm/runtime_enums.h"

namespace DotNet {

namespace {

Core::kwMetaField* elementKind(const char* kindName) {
  if (std::strcmp(kindName, "kwObjectRefMetaField") == 0) return Core::kwObjectRefMetaField::getGenericMetaFieldSafe();
  if (std::strcmp(kindName, "kwStringMetaField") == 0) return Core::kwStringMetaField::getGenericMetaFieldSafe();
  return Core::kwFindMetaFieldPrototype(kindName);
}

// The element fields of both arrays are replaced with the kinds the table declares in
// kElementKinds, so the registered description and the declared key and value kinds agree.
void overridePendingElements(Core::kwMetaObject* meta) {
  constexpr Core::kwHashTableElementKinds kinds = kwStringBaseMetaHashTable::kElementKinds;
  Core::kwReplaceElementField(meta, "_values", elementKind(kinds.valueKind), kinds.valueRefCounted,
                              &kwStringBaseMetaHashTable::_valuesMetaField);
  Core::kwReplaceElementField(meta, "_keys", elementKind(kinds.keyKind), kinds.keyRefCounted,
                              &kwStringBaseMetaHashTable::_keysMetaField);
}

constexpr int kResolverTableCapacity = 32;

// The name a rename of this load gives, or name itself.
const char* renamed(const kwDotNetLoadResolver* resolver, const char* name, Core::kwStringRef& holder) {
  // The result may point into holder, so holder has to outlive each use of it. A rename is
  // followed once: the new name is not looked up in `_aliases` again.
  if (resolver == nullptr || resolver->_aliases == nullptr) return name;
  const Core::kwStringRef key(name);
  Core::kwStringRef* found = nullptr;
  if (!resolver->_aliases->lookupWithHash(key, Core::kwHashTraits<Core::kwStringRef>::hash(key), found)) return name;
  holder = *found;
  return holder.c_str();
}

Core::kwBaseMeta* findPending(const kwDotNetLoadResolver* resolver, const char* name) {
  if (resolver == nullptr || resolver->_pending == nullptr) return nullptr;
  const Core::kwStringRef key(name);
  Core::kwSmartPointer<Core::kwBaseMeta>* found = nullptr;
  if (!resolver->_pending->lookupWithHash(key, Core::kwHashTraits<Core::kwStringRef>::hash(key), found)) return nullptr;
  return found->get();
}

// One step of the rule: rename, this load's types, classes, enums.
Core::kwBaseMeta* lookUp(kwDotNetLoadResolver* resolver, const char* name) {
  // Declared outside renamed because actual may point into it through all the searches below.
  Core::kwStringRef holder;
  const char* actual = renamed(resolver, name, holder);
  // Types of this load come first, so they win over a registered class or enum of the same name.
  if (Core::kwBaseMeta* pending = findPending(resolver, actual)) return pending;
  const DotNetRuntime* runtime = resolver != nullptr ? resolver->_runtime : nullptr;
  // Both finders put the runtime's prefix before the name themselves, so a name that resolveName
  // has already joined is tried with a second prefix before it is tried as it stands.
  if (Core::kwMetaObject* klass = findScriptMetaObject(actual, runtime)) return klass;
  return findScriptMetaEnum(actual, runtime);
}

// A type-name table hit of the wanted kind.
template <class M>
M* findTypeNameOf(const char* name) {
  // The table holds classes and enums alike; a hit of the other kind becomes null here, and the
  // caller goes on to the registry.
  return dynamic_cast<M*>(findTypeName(name));
}

template <class M>
M* findScriptMeta(const char* name, const DotNetRuntime* runtime, M* (*registry)(const char*)) {
  if (name == nullptr) return nullptr;
  const char* prefix = runtime != nullptr ? runtime->_prefix.c_str() : "";
  if (prefix[0] != '\0') {
    char full[kLibraryNameBuffer];
    // A joined name that does not fit skips only the prefixed attempts; the plain name is still
    // tried.
    if (joinTypeName(full, prefix, name)) {
      if (M* hit = findTypeNameOf<M>(full)) return hit;
      if (M* hit = registry(full)) return hit;
    }
  }
  if (M* hit = findTypeNameOf<M>(name)) return hit;
  return registry(name);
}

// Each further pass works on a name that lost its bracketed part or one backtick, so the recursion
// ends; depth is a second bound. For example "List`1[System.Int32]" becomes "List`1", then
// "List_1", with a full search at each stage. out is written only on a hit.
int resolveName(kwDotNetLoadResolver* resolver, const char* name, DotNetType* out, int depth) {
  if (name == nullptr || depth > kLibraryNameBuffer) return 0;
  const char* prefix = resolver != nullptr ? resolver->getPrefix() : "";
  Core::kwBaseMeta* found = nullptr;
  if (prefix[0] != '\0') {
    char full[kLibraryNameBuffer];
    if (joinTypeName(full, prefix, name)) found = lookUp(resolver, full);
  }
  if (found == nullptr) found = lookUp(resolver, name);
  if (found != nullptr) {
    *out = DotNetType(found, kElementTypeObject);
    return 1;
  }
  const size_t length = std::strlen(name);
  // Keeps the copies below inside their buffers: at most 255 characters plus the zero. The
  // searches above have already run with the full name.
  if (length >= kLibraryNameBuffer) return 0;
  // A bracketed part (generic arguments or an array suffix) is dropped.
  const char* open = std::strchr(name, '[');
  const char* close = std::strrchr(name, ']');
  // The first "[" and the last "]" are paired, so nested arguments go in one cut: "A[B[C]]"
  // becomes "A". With the brackets in the wrong order nothing is cut.
  if (open != nullptr && close != nullptr && open <= close) {
    char bare[kLibraryNameBuffer];
    const size_t a = static_cast<size_t>(open - name);
    const size_t b = static_cast<size_t>(close - name);
    std::memcpy(bare, name, a);
    // For "A[B]C", a is 1, b is 3 and length is 5, so two bytes, "C" and the zero, land at index 1
    // and give "AC".
    std::memcpy(bare + a, name + b + 1, length - b);  // the rest and its zero
    return resolveName(resolver, bare, out, depth + 1);
  }
  // A generic arity: "List`1" is registered as "List_1".
  if (const char* tick = std::strchr(name, '`')) {
    char plain[kLibraryNameBuffer];
    std::memcpy(plain, name, length + 1);
    // One backtick changes per pass: "A`1+B`2" is searched as "A_1+B`2" before "A_1+B_2".
    plain[tick - name] = '_';
    return resolveName(resolver, plain, out, depth + 1);
  }
  return 0;
}

}  // namespace

KW_REGISTER_CLASS(kwStringBaseMetaHashTable, KW_NO_FIELDS, ::Core::kwClassStep{&overridePendingElements})
KW_REGISTER_CLASS(kwDotNetTypeReference, KW_FIELDS_kwDotNetTypeReference)
KW_REGISTER_CLASS(kwDotNetLoadResolver, KW_FIELDS_kwDotNetLoadResolver)
KW_REGISTER_CLASS(DotNetTypeDetails, KW_FIELDS_DotNetTypeDetails)
KW_REGISTER_CLASS(DotNetTypeDetailsList, KW_NO_FIELDS, ::Core::kwHolds<DotNetTypeDetails>{})

void kwDotNetLoadResolver::userInstantiate(bool fromFile) {
  Core::kwObject::userInstantiate(fromFile);
  // Without a table the resolver still works: renamed and findPending take it as no match, and
  // addPendingType does nothing.
  if (_aliases != nullptr) _aliases->setCapacity(kResolverTableCapacity);
  if (_pending != nullptr) _pending->setCapacity(kResolverTableCapacity);
}

const char* kwDotNetLoadResolver::getPrefix() const { return _runtime != nullptr ? _runtime->_prefix.c_str() : ""; }

bool joinTypeName(char* buffer, const char* prefix, const char* name) {
  const size_t p = std::strlen(prefix);
  const size_t n = std::strlen(name);
  // The sum must leave room for the zero: a prefix of 6 fits a name of 249 characters, not one of
  // 250. On false the buffer is untouched.
  if (p + n >= static_cast<size_t>(kLibraryNameBuffer)) return false;
  std::memcpy(buffer, prefix, p);
  std::memcpy(buffer + p, name, n + 1);
  return true;
}

kwDotNetTypeReference* makeTypeReference(kwDotNetLoadResolver* resolver, const LibraryTypeTriple& triple) {
  Core::kwMemoryPool* pool = resolver != nullptr ? resolver->getMemoryPool() : nullptr;
  kwDotNetTypeReference* reference = kwDotNetTypeReference::instantiateFromPool(pool);
  if (reference == nullptr) return nullptr;
  reference->_elementType = triple.elementType;
  reference->_isArray = triple.arrayFlag != 0;
  // The reference does not keep the resolver alive, so it must be resolved while the resolver
  // still exists.
  reference->_resolver = resolver;
  if (triple.elementType == kElementTypeObject && !reference->_isArray && resolver != nullptr) {
    reference->_name = Core::kwStringRef(resolver->text(triple.nameOffset));
  }
  return reference;
}

namespace {

// Only a class that is not an array needs name. An array of classes gets 0x1C with the array bit
// and a null meta, so its element class is not looked up and cannot make the call fail.
bool resolveParts(kwDotNetLoadResolver* resolver, uint32_t elementType, bool isArray, const char* name, DotNetType* out) {
  if (elementType == kElementTypeObject && !isArray) return resolveName(resolver, name, out, 0) == 1;
  uint32_t word = elementType & kTypeMask;
  if (elementType != kElementTypeObject) word |= kIsSimple;
  if (isArray) word |= kIsArray;
  *out = DotNetType(nullptr, word);
  return true;
}

}  // namespace

bool resolveTypeReference(const kwDotNetTypeReference* reference, DotNetType* out) {
  if (reference == nullptr) return false;
  return resolveParts(reference->_resolver, reference->_elementType, reference->_isArray, reference->_name.c_str(), out);
}

bool resolveTypeTriple(kwDotNetLoadResolver* resolver, const LibraryTypeTriple& triple, DotNetType* out) {
  const bool isArray = triple.arrayFlag != 0;
  // A class triple without a resolver leaves name null, which resolveName answers with 0, so the
  // result is false.
  const char* name = triple.elementType == kElementTypeObject && !isArray && resolver != nullptr
                         ? resolver->text(triple.nameOffset)
                         : nullptr;
  return resolveParts(resolver, triple.elementType, isArray, name, out);
}

int resolveTypeName(const kwDotNetTypeReference* reference, const char* name, DotNetType* out) {
  // Only the resolver is taken from the reference; its own name and element type play no part.
  return resolveName(reference != nullptr ? reference->_resolver : nullptr, name, out, 0);
}

int resolveTypeNameIn(kwDotNetLoadResolver* resolver, const char* name, DotNetType* out) {
  return resolveName(resolver, name, out, 0);
}

Core::kwMetaObject* findScriptMetaObject(const char* name, const DotNetRuntime* runtime) {
  return findScriptMeta<Core::kwMetaObject>(name, runtime, &Core::kwFindMetaObject);
}

Core::kwMetaEnum* findScriptMetaEnum(const char* name, const DotNetRuntime* runtime) {
  return findScriptMeta<Core::kwMetaEnum>(name, runtime, &Core::kwFindMetaEnum);
}

void addPendingType(kwDotNetLoadResolver* resolver, Core::kwBaseMeta* meta) {
  if (resolver == nullptr || resolver->_pending == nullptr || meta == nullptr || meta->getName().get() == nullptr) return;
  const Core::kwStringRef& key = meta->getName();
  // The table's counted pointer keeps the meta alive as long as its entry. The key is the meta's
  // own name, so a request under another name reaches it only through `_aliases` or the rewriting
  // in resolveName.
  resolver->_pending->insert(key, Core::kwSmartPointer<Core::kwBaseMeta>(meta),
                             Core::kwHashTraits<Core::kwStringRef>::hash(key));
}

}  // namespace DotNet
