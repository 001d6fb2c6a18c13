/*
 * Makes method definitions from library records, chains them by name and derives each script
 * class's virtual table from the chains. createMethodDefinition turns a record into a definition,
 * enterMethod puts it at the head of its class's chain, and buildDispatchTables merges the chains
 * of base and interfaces behind it before mapping base methods to overrides. Enter a class's
 * methods before that build, which skips a class already marked `_baseMethodsInherited`. Method
 * references search the class's chain first and turn to natives or synthetic constructors
 * otherwise. Chain links and table values hold counted references, so the order of relinking and
 * releasing matters throughout.
 */
#include "script/vm/method_tables.h"

#include <cstring>
#include <vector>

#include "core/object/handles/name.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "script/vm/borrowed_loads.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/interpreter.h"
#include "script/vm/library.h"
#include "script/vm/load_resolver.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_kinds.h"
#include "script/vm/thread.h"
#include "script/vm/type_tests.h"

namespace DotNet {

namespace {

using MethodPointer = Core::kwSmartPointer<DotNetMethodDefinition>;

// Look-ups, inserts and removals on the two tables are handed their hash by the caller. Use these
// two helpers for writing and reading alike, as an entry stored under another hash would not be
// found.
unsigned nameHash(const Core::kwName& name) { return Core::kwHashTraits<Core::kwName>::hash(name); }
unsigned methodHash(DotNetMethodDefinition* method) { return Core::kwHashTraits<DotNetMethodDefinition*>::hash(method); }

// `_next` is a counted reference, so the counts move before the pointer is overwritten. Dropping
// the old link can free the definition behind it; a caller that still needs the old tail must hold
// its own reference.
void setNext(DotNetMethodDefinition* method, DotNetMethodDefinition* next) {
  Core::kwObjectReplaceRef(method->_next, next);
  method->_next = next;
}

// The result is borrowed: the table's reference keeps the head alive, so a caller about to change
// the table must take its own. A class without a method table and an empty name give null, just
// like an unknown name.
DotNetMethodDefinition* chainHead(const kwDotNetMetaObject* meta, const Core::kwName& name) {
  if (meta == nullptr || meta->_methods == nullptr || name.isEmpty()) return nullptr;
  MethodPointer* found = nullptr;
  if (!meta->_methods->lookupWithHash(name, nameHash(name), found)) return nullptr;
  return found->get();
}

// Compares by identity, not by signature, and head itself counts. The walk relies on chains ending
// in null.
bool chainHolds(const DotNetMethodDefinition* head, const DotNetMethodDefinition* method) {
  for (const DotNetMethodDefinition* m = head; m != nullptr; m = m->_next) {
    if (m == method) return true;
  }
  return false;
}

// Whether any definition of chain is reachable from head.
bool chainsMeet(const DotNetMethodDefinition* head, const DotNetMethodDefinition* chain) {
  // Walks head's whole chain for each definition of the other one: disjoint chains of 3 and 4
  // definitions cost 12 comparisons.
  for (const DotNetMethodDefinition* m = chain; m != nullptr; m = m->_next) {
    if (chainHolds(head, m)) return true;
  }
  return false;
}

void mapMethod(kwDotNetMetaObject* meta, DotNetMethodDefinition* key, DotNetMethodDefinition* value) {
  if (meta->_vTable != nullptr && key != nullptr) meta->_vTable->insert(key, MethodPointer(value), methodHash(key));
}

// The meta of a declaring type as a script class, or null.
kwDotNetMetaObject* declaringScriptMeta(const DotNetMethodDefinition* method) {
  if (method == nullptr || method->_declaringType.isSimple()) return nullptr;
  return asScriptMeta(method->_declaringType._meta);
}

// The native class a synthetic constructor makes: the declaring meta
// (simple types and metas that are not classes have none).
Core::kwMetaObject* declaringClass(const DotNetMethodDefinition* method) {
  if (method->_declaringType.isSimple()) return nullptr;
  return dynamic_cast<Core::kwMetaObject*>(method->_declaringType._meta);
}

}  // namespace

// Parameters go into the copy's own list, while the locals list is shared by taking another
// reference to it. `_reportedUnfinished` is not carried over, so the copy starts with false.
DotNetMethodDefinition* copyMethodDefinition(const DotNetMethodDefinition* method, Core::kwMemoryPool* pool) {
  if (method == nullptr) return nullptr;
  DotNetMethodDefinition* copy = DotNetMethodDefinition::instantiateFromPool(pool);
  if (copy == nullptr) return nullptr;
  copy->_flags = method->_flags;
  copy->_retType = method->_retType;
  if (copy->_parameters != nullptr && method->_parameters != nullptr) {
    copy->_parameters->append(method->_parameters->getCount(), method->_parameters->getData());
  }
  copy->_method = method->_method;
  copy->_stackHeight = method->_stackHeight;
  Core::kwObjectReplaceRef(copy->_locals, method->_locals);
  copy->_locals = method->_locals;
  copy->_declaringType = method->_declaringType;
  // The body is duplicated because the interpreter rewrites it in place; definitions sharing the
  // bytes would see each other's rewrites. setCount returns 0 on success, and otherwise the copy
  // keeps an empty body.
  if (method->_IL.getCount() > 0 && copy->_IL.setCount(method->_IL.getCount()) == 0) {
    std::memcpy(copy->_IL.getData(), method->_IL.getData(), static_cast<size_t>(method->_IL.getCount()));
  }
  copy->_methodIndex = method->_methodIndex;
  // A plain pointer: the copy does not keep the library alive.
  copy->_owner = method->_owner;
  copy->_name = method->_name;
  return copy;
}

DotNetMethodDefinition* createMethodDefinition(kwDotNetLoadResolver* resolver, const LibraryMethodRecord& record,
                                               DotNetLibrary* library, bool definition, int* nativeIndex) {
  if (resolver == nullptr || library == nullptr) return nullptr;
  DotNetType declaring;
  // Resolved before anything is allocated, so this failure has nothing to release.
  if (resolveTypeNameIn(resolver, resolver->text(record.declaringType), &declaring) != 1) return nullptr;
  DotNetMethodDefinition* method = DotNetMethodDefinition::instantiateFromPool(getScriptPool());
  if (method == nullptr) return nullptr;
  method->_name = Core::kwStringRef(resolver->text(record.name));
  method->_declaringType = declaring;
  DotNetType returnType(nullptr, kElementTypeVoid);
  resolveTypeTriple(resolver, record.returnType, &returnType);
  method->_retType = returnType;
  method->_stackHeight = record.maxStack;
  method->_flags = static_cast<uint32_t>(static_cast<int32_t>(record.flags));
  method->_methodIndex = record.methodIndex;
  if (nativeIndex != nullptr) *nativeIndex = record.methodIndex;
  // resolveMethodReference passes false for definition, so a reference gets no body even if its
  // record gives a length.
  if (definition && record.bodyLength > 0 && resolver->_image != nullptr) {
    const uint8_t* body = resolver->_image->body(record.bodyOffset, record.bodyLength);
    const int length = static_cast<int>(record.bodyLength);
    if (body != nullptr && method->_IL.setCount(length) == 0) {
      std::memcpy(method->_IL.getData(), body, record.bodyLength);
      // Must follow the memcpy, which would overwrite the marks. It works on the method's own
      // bytes and leaves the image as it was loaded.
      markBorrowedLoads(method->_IL.getData(), length);
    }
  }
  method->_method = &runInterpreter;
  method->_owner = library;
  DotNetTypeList* types = library->_referencedTypes;
  const int available = types != nullptr ? types->getCount() : 0;
  // The parameters are a run inside the library's referenced types and must end within that list.
  // With 10 types, 3 parameters starting at 7 end at 10 and are taken; starting at 8 they would
  // end at 11, and the parameter list stays empty.
  if (record.parameterCount > 0 && method->_parameters != nullptr && record.firstParameter >= 0 &&
      record.firstParameter + record.parameterCount <= available) {
    method->_parameters->append(record.parameterCount, types->getData() + record.firstParameter);
  }
  if (record.localCount > 0 && record.firstLocal >= 0 && record.firstLocal + record.localCount <= available) {
    DotNetTypeList* locals = DotNetTypeList::instantiateFromPool(getScriptPool());
    if (locals != nullptr) {
      locals->append(record.localCount, types->getData() + record.firstLocal);
      method->_locals = locals;  // the creation reference
    }
  }
  return method;
}

DotNetParameterMeta* createParameterMeta(const LibraryImage& image, const LibraryParameterMetaRecord& record) {
  DotNetParameterMeta* parameter =
      DotNetParameterMeta::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdTemporary));
  if (parameter == nullptr) return nullptr;
  parameter->_name = Core::kwStringRef(image.text(record.name));
  if (parameter->_attributes == nullptr || record.attributeCount <= 0) return parameter;
  // Attribute records are consecutive: a first index of 5 and a count of 2 read records 5 and 6.
  // An attribute that cannot be allocated is skipped, so the list can be shorter than the record's
  // count.
  for (int i = 0; i < record.attributeCount; ++i) {
    DotNetAttribute* attribute = DotNetAttribute::instantiateFromPool(parameter->getMemoryPool());
    if (attribute == nullptr) continue;
    attribute->_name = Core::kwStringRef(image.text(image.attribute(record.firstAttribute + i).className));
    parameter->_attributes->append(attribute);
    // The list holds its own reference by now, so the creation reference is given up.
    attribute->release();
  }
  return parameter;
}

// Callers run this before they change a table. When the increment wraps to 0, 1 is stored in its
// place and counting goes on from there.
void methodTablesChanged() {
  if (gMethodTablesGeneration.fetch_add(1, std::memory_order_relaxed) + 1 == 0) {
    gMethodTablesGeneration.store(1, std::memory_order_relaxed);
  }
}

// Changes the name chain only: the virtual table does not learn of a method entered after
// buildDispatchTables ran for the class.
void enterMethod(DotNetMethodDefinition* method) {
  kwDotNetMetaObject* meta = declaringScriptMeta(method);
  if (meta == nullptr || meta->_methods == nullptr) return;
  const Core::kwName name(method->_name.c_str());
  if (name.isEmpty()) return;
  methodTablesChanged();
  // Link the old head before the insert replaces it: `_next` then keeps the old chain alive when
  // the table drops its reference. Entering A and then B under one name gives the chain B, A.
  if (DotNetMethodDefinition* head = chainHead(meta, name)) setNext(method, head);
  meta->_methods->insert(name, MethodPointer(method), nameHash(name));
}

DotNetMethodDefinition* findMethodChain(kwDotNetMetaObject* meta, const Core::kwName& key) {
  return chainHead(meta, key);
}

DotNetMethodDefinition* findMethod(kwDotNetMetaObject* meta, const char* name, const DotNetMethodDefinition* signature) {
  const Core::kwName key(name);
  DotNetMethodDefinition* head = chainHead(meta, key);
  if (head == nullptr || signature == nullptr) return head;
  DotNetMethodDefinition* best = nullptr;
  int bestScore = 0;
  for (DotNetMethodDefinition* candidate = head; candidate != nullptr; candidate = candidate->_next) {
    const int score = matchSignatures(signature, candidate);
    // Strictly greater, so the earlier definition wins a tie: scores of 2, 3, 3 pick the second
    // candidate. As own methods stand before inherited ones, an override beats a base method that
    // scores the same.
    if (score > bestScore) {
      bestScore = score;
      best = candidate;
    }
  }
  return best;
}

// Tries a script method, then a constructor native, then a synthetic constructor, then a native by
// name. `made` is only a working definition, used as the signature to search with and as the
// target of binding; each path releases it and returns another object or null.
DotNetMethodDefinition* resolveMethodReference(kwDotNetLoadResolver* resolver, DotNetLibrary* library,
                                               const LibraryMethodRecord& record, DotNetNativeFallback fallback) {
  DotNetMethodDefinition* made = createMethodDefinition(resolver, record, library, false, nullptr);
  if (made == nullptr) return nullptr;
  // A script method of the class, unless it is a type spec's native that
  // another library bound: that one is bound again for this library.
  if (kwDotNetMetaObject* meta = declaringScriptMeta(made)) {
    if (DotNetMethodDefinition* found = findMethod(meta, made->_name.c_str(), made)) {
      const bool typeSpec = dynamic_cast<kwDotNetTypeSpecMetaObject*>(meta) != nullptr;
      if (!typeSpec || found->_owner == library || found->_method == &runInterpreter) {
        // findMethod lends its result, but the caller is owed a counted one.
        Core::kwObjectAddRef(found);
        made->release();
        return found;
      }
    }
  }
  if (bindConstructorNative(made)) {
    // An engine class's constructor with arguments: its native sets the
    // instance the interpreter made.
    DotNetMethodDefinition* copy = copyMethodDefinition(made, getScriptPool());
    made->release();
    return copy;
  }
  if (std::strcmp(made->_name.c_str(), ".ctor") == 0) {
    // The interpreter makes the instance of a constructor that takes only
    // `this` without calling it.
    DotNetMethodDefinition* synthetic = DotNetMethodDefinition::instantiateFromPool(getScriptPool());
    if (synthetic == nullptr) {
      made->release();
      return nullptr;
    }
    // The meta is null when the declaring type is simple or its meta is not a class; the synthetic
    // definition is returned all the same.
    const DotNetType type(declaringClass(made), kElementTypeObject);
    synthetic->_retType = type;
    synthetic->_declaringType = type;
    if (synthetic->_parameters != nullptr) synthetic->_parameters->append(kwDotNetMetaObject::_thisPointer);
    synthetic->_name = made->_name;
    synthetic->_owner = library;
    // createMethodDefinition would have set the interpreter here; a synthetic constructor has
    // neither a body nor a native to run.
    synthetic->_method = nullptr;
    made->release();
    return synthetic;
  }
  Core::kwStringRef typeName;
  DotNetData::getTypeName(typeName, made->_declaringType);
  bindNativeMethod(resolver, made, typeName.c_str(), made->_name.c_str(), 0, fallback);
  // Copied after binding, so that the copy carries whatever binding changed in `made`.
  DotNetMethodDefinition* copy = copyMethodDefinition(made, getScriptPool());
  made->release();
  return copy;
}

void withdrawMethods(kwDotNetMetaObject* meta, const DotNetLibrary* library, const DotNetMethodDefinition* method) {
  if (meta == nullptr || meta->_methods == nullptr) return;
  // Cached calls may lead to definitions that are about to be unlinked, so the cache is emptied
  // before the chains change.
  flushVirtualCallCache();
  methodTablesChanged();
  // Without the null test, a null library would withdraw every definition whose `_owner` is null.
  auto withdrawn = [&](const DotNetMethodDefinition* m) {
    return m == method || (library != nullptr && m->_owner == library);
  };
  // The names first: the table changes while the chains are mended.
  std::vector<Core::kwName> names;
  const int capacity = meta->_methods->getCapacity();
  for (int i = 0; i < capacity; ++i) {
    if (meta->_methods->isValid(i)) names.push_back(meta->_methods->getKeys()[i]);
  }
  for (const Core::kwName& name : names) {
    // Only the links around a withdrawn definition change: a tail shared
    // with a base class's chain stays as it is.
    MethodPointer head(chainHead(meta, name));
    MethodPointer first = head;
    DotNetMethodDefinition* previous = nullptr;
    // In a chain A, B, C, withdrawing B links A to C. Withdrawing A and B moves `first` to B and
    // then to C, because `previous` stays null until a definition is kept.
    for (MethodPointer m = head; m;) {
      MethodPointer next(m->_next);
      if (withdrawn(m.get())) {
        if (previous != nullptr) {
          setNext(previous, next.get());
        } else {
          first = next;
        }
        // A withdrawn definition must not go on holding the rest of the chain. `next` was taken
        // beforehand and keeps the tail alive through this step.
        setNext(m.get(), nullptr);
      } else {
        previous = m.get();
      }
      m = next;
    }
    // The table stores only the head, so changes to inner links need no update there.
    if (first.get() == head.get()) continue;
    if (!first) {
      meta->_methods->remove(name, nameHash(name));
    } else {
      meta->_methods->insert(name, first, nameHash(name));
    }
  }
}

void inheritMethods(kwDotNetLoadResolver* resolver, kwDotNetMetaObject* meta, kwDotNetMetaObject* base) {
  if (meta == nullptr || base == nullptr || base == meta) return;
  // Only base's own tables are read below, so they must already contain what base inherits from
  // its ancestors.
  if (!base->_baseMethodsInherited) buildDispatchTables(resolver, base);
  // An interface takes methods from other interfaces only; a base that is none has still been
  // built by now.
  if (meta->_isInterface && !base->_isInterface) return;
  if (meta->_methods == nullptr || base->_methods == nullptr) return;
  const int capacity = base->_methods->getCapacity();
  for (int i = 0; i < capacity; ++i) {
    if (!base->_methods->isValid(i)) continue;
    const Core::kwName name = base->_methods->getKeys()[i];
    DotNetMethodDefinition* inherited = base->_methods->getValues()[i].get();
    if (inherited == nullptr) continue;
    DotNetMethodDefinition* head = chainHead(meta, name);
    if (head == nullptr) {
      // With no chain of its own under this name, meta shares base's definitions instead of
      // copying them, and its table adds a reference to the head.
      meta->_methods->insert(name, MethodPointer(inherited), nameHash(name));
      continue;
    }
    // Meta's chain is a tail of the inherited one (a second route to the
    // same interface that adds methods in front): the longer chain leads.
    if (chainHolds(inherited, head)) {
      meta->_methods->insert(name, MethodPointer(inherited), nameHash(name));
      continue;
    }
    // Linking chains that already meet could close a loop. With D, X in meta and Y, X inherited,
    // hanging Y behind X would give D, X, Y, X and so on without end, and every walk relies on
    // reaching null.
    if (chainsMeet(head, inherited)) continue;
    // Appending at the tail keeps the definitions already in meta's chain ahead, so they win equal
    // scores in findMethod.
    DotNetMethodDefinition* last = head;
    while (last->_next != nullptr) last = last->_next;
    setNext(last, inherited);
  }
  if (base->_vTable == nullptr) return;
  // Runs after the merge because findMethod searches meta's finished chain. If D overrides base
  // method B, the chain is D, B; with equal scores key B maps to D, and if D scores lower B maps
  // to itself.
  const int slots = base->_vTable->getCapacity();
  for (int i = 0; i < slots; ++i) {
    if (!base->_vTable->isValid(i)) continue;
    DotNetMethodDefinition* key = base->_vTable->getKeys()[i];
    if (DotNetMethodDefinition* found = findMethod(meta, key->_name.c_str(), key)) mapMethod(meta, key, found);
  }
}

void buildDispatchTables(kwDotNetLoadResolver* resolver, kwDotNetMetaObject* meta) {
  if (meta == nullptr || meta->_baseMethodsInherited) return;
  flushVirtualCallCache();
  methodTablesChanged();
  // Set first: a cycle of bases or interfaces ends here instead of
  // recursing (the reader refuses base cycles; interfaces may still name
  // each other).
  meta->_baseMethodsInherited = true;
  if (meta->_methods != nullptr) {
    const int capacity = meta->_methods->getCapacity();
    for (int i = 0; i < capacity; ++i) {
      if (!meta->_methods->isValid(i)) continue;
      // Every own method, not only the chain's head: a base method that an
      // overload of the same name follows is still a key that derived
      // classes' overrides must reach.
      DotNetMethodDefinition* head = meta->_methods->getValues()[i].get();
      // Own methods are mapped before the bases are merged in, while the chain still holds what
      // was entered for this class.
      mapMethod(meta, head, head);
      for (DotNetMethodDefinition* m = head != nullptr ? head->_next : nullptr; m != nullptr; m = m->_next) {
        // Definitions that belong to another class are left out here; inheritMethods maps them
        // through the base's table.
        if (declaringScriptMeta(m) == meta) mapMethod(meta, m, m);
      }
    }
  }
  // Base first, then interfaces in list order: each chain is appended behind the earlier ones, so
  // this order decides which inherited definition wins a tie.
  inheritMethods(resolver, meta, asScriptMeta(meta->_parent));
  if (meta->_interfaces != nullptr) {
    for (int i = 0; i < meta->_interfaces->getCount(); ++i) inheritMethods(resolver, meta, meta->_interfaces->getAt(i));
  }
  auto* spec = dynamic_cast<kwDotNetTypeSpecMetaObject*>(meta);
  if (spec == nullptr || meta->_methods == nullptr || meta->_vTable == nullptr) return;
  // A generic instantiation leads each chain with a copy that reports the
  // instantiation as its declaring type.
  Core::kwMemoryPool* pool = meta->getMemoryPool();
  NameDotNetMethodDefinitionHashTable* methods = NameDotNetMethodDefinitionHashTable::instantiateFromPool(pool);
  DotNetVTable* table = DotNetVTable::instantiateFromPool(pool);
  // The new tables are filled on the side, so if either cannot be made the class keeps its merged
  // tables without the leading copies.
  if (methods == nullptr || table == nullptr) {
    Core::kwObjectRelease(methods);
    Core::kwObjectRelease(table);
    return;
  }
  methods->setCapacity(meta->_methods->getCapacity());
  table->setCapacity(meta->_vTable->getCapacity());
  const int capacity = meta->_methods->getCapacity();
  for (int i = 0; i < capacity; ++i) {
    if (!meta->_methods->isValid(i)) continue;
    const Core::kwName name = meta->_methods->getKeys()[i];
    DotNetMethodDefinition* head = meta->_methods->getValues()[i].get();
    DotNetMethodDefinition* copy = copyMethodDefinition(head, head->getMemoryPool());
    if (copy == nullptr) continue;
    // The original stays in the chain behind its copy, and this link keeps it alive once the old
    // table is released.
    setNext(copy, head);
    copy->_declaringType = DotNetType(meta, kElementTypeObject);
    methods->insert(name, MethodPointer(copy), nameHash(name));
    copy->release();
  }
  NameDotNetMethodDefinitionHashTable* oldMethods = meta->_methods;
  DotNetVTable* oldTable = meta->_vTable;
  // Swap before the loop below: findMethod and mapMethod reach the tables through meta and would
  // otherwise read and fill the old ones.
  meta->_methods = methods;
  meta->_vTable = table;
  const int slots = oldTable->getCapacity();
  for (int i = 0; i < slots; ++i) {
    if (!oldTable->isValid(i)) continue;
    // Keys remain the definitions that calls name; only the values can become copies. For a method
    // H the chain is now its copy, then H, so when both score the same, key H maps to the copy.
    DotNetMethodDefinition* key = oldTable->getKeys()[i];
    if (DotNetMethodDefinition* found = findMethod(meta, key->_name.c_str(), key)) mapMethod(meta, key, found);
  }
  // Released last, since the loop above still reads its keys from the old table.
  oldMethods->release();
  oldTable->release();
}

}  // namespace DotNet
