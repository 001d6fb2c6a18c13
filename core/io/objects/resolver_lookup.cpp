/*
 * Translates between objects and their namespace-and-name pairs by asking the reference resolvers
 * held in a set. From object to name it walks the table slot by slot, because the table is keyed
 * by namespace and not by object; from name to object it makes one keyed lookup and then asks that
 * resolver. The functions keep no state of their own, and a null set gives the not-found answer.
 */
#include "core/io/objects/resolver_lookup.h"

#include "core/object/fields/reference_resolver.h"

namespace Core {

kwReferenceResolverSet* kwGetGlobalResolverSet() {
  kwExternalReferenceSystem* system = kwExternalReferenceSystem::getInstance();
  return system != nullptr ? system->getGlobalReferenceResolverSet() : nullptr;
}

// nameSpace and name are written together just before the 0 is returned, so on 1 the caller's
// strings are unchanged.
int kwFindReferenceName(kwReferenceResolverSet* set, kwObject* object, kwStringRef& nameSpace, kwStringRef& name) {
  // An empty set names nothing (its slots need no walk).
  if (set == nullptr || object == nullptr || set->_hashItemCount <= 0) return 1;
  // The set's own slot tests (no subclass changes them), called directly.
  const int capacity = set->kwStringObjectHashTable::getCapacity();
  for (int slot = 0; slot < capacity; ++slot) {
    if (!set->kwStringObjectHashTable::isValid(slot)) continue;
    kwObject* value = set->getValues()[slot].get();
    if (value == nullptr || !value->isOfType(kwReferenceResolver::_classMeta)) continue;
    kwReferenceResolver* resolver = static_cast<kwReferenceResolver*>(value);
    kwStringRef answer;
    resolver->getReferenceName(answer, object);
    // An empty answer counts as no answer, like a null one, and the walk goes on.
    if (answer.get() == nullptr || answer.get()[0] == '\0') continue;
    nameSpace = resolver->getName();
    name = answer;
    return 0;
  }
  return 1;
}

bool kwResolverSetMayName(kwReferenceResolverSet* set, kwObject* object) {
  if (set == nullptr || object == nullptr || set->_hashItemCount <= 0) return false;
  const int capacity = set->kwStringObjectHashTable::getCapacity();
  for (int slot = 0; slot < capacity; ++slot) {
    if (!set->kwStringObjectHashTable::isValid(slot)) continue;
    kwObject* value = set->getValues()[slot].get();
    if (value == nullptr || !value->isOfType(kwReferenceResolver::_classMeta)) continue;
    if (static_cast<kwReferenceResolver*>(value)->mayNameObjectsOfClassOf(object)) return true;
  }
  return false;
}

kwObject* kwFindObjectInResolverSet(kwReferenceResolverSet* set, const kwHandleName& name) {
  // The namespace is the lookup key, so a handle name without one is turned away before the table
  // is asked.
  if (set == nullptr || set->getCapacity() == 0 || name._namespace.getText() == nullptr) return nullptr;
  kwSmartPointer<kwObject> found;
  if (!set->lookup(name._namespace.getString(), found) || found.get() == nullptr) return nullptr;
  if (!found->isOfType(kwReferenceResolver::_classMeta)) return nullptr;
  kwObject* object = nullptr;
  static_cast<kwReferenceResolver*>(found.get())->resolveReference(object, name._name.getText());
  // resolveReference hands over a reference; the callers here add their own.
  kwObject* result = object;
  kwObjectRelease(object);
  return result;
}

}  // namespace Core
