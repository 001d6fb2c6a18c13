/*
 * Turns live meta data objects into the names object files use for them, and such names back into
 * objects. Each of the two concrete resolvers enters the process-wide set once its class has
 * registered and is taken out under the same name at shut-down. The two directions have to agree
 * on the format of a name, since what a save writes is what a load looks up.
 */
#include "core/object/fields/reference_resolver.h"

#include <cstring>
#include <typeinfo>

#include "core/object/containers/object_list.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/string_buf.h"

namespace Core {

namespace {

constexpr size_t kClassNameLimit = 256;  // a class part this long or longer is no class name
constexpr unsigned kInitialResolverSlots = 8;

// The name has to be set first, since addResolver refuses a resolver without one and uses it as
// the key. The set then holds its own reference, so release gives up only the creation reference;
// without a system to take the resolver, that release drops the one reference install was given.
void install(kwReferenceResolver* resolver, const char* name) {
  if (resolver == nullptr) return;
  resolver->setName(name);
  kwExternalReferenceSystem* system = kwExternalReferenceSystem::getInstance();
  if (system != nullptr) system->addResolver(resolver);
  resolver->release();
}

void installMetaFieldResolver() {
  install(kwMetaFieldReferenceResolver::instantiateFromPool(kwGetMemoryPool(kwPoolIdStatic)), "metafield");
}
void installMetaObjectResolver() {
  install(kwMetaObjectReferenceResolver::instantiateFromPool(kwGetMemoryPool(kwPoolIdStatic)), "metaobject");
}
void uninstallMetaFieldResolver() { kwExternalReferenceSystem::removeResolver("metafield"); }
void uninstallMetaObjectResolver() { kwExternalReferenceSystem::removeResolver("metaobject"); }

void holdResult(kwObject*& out, kwObject* object) {
  kwObjectAddRef(object);
  out = object;
}

}  // namespace

KW_REGISTER_CLASS(kwReferenceResolver, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwReferenceResolverContext, KW_FIELDS_kwReferenceResolverContext)
KW_REGISTER_CLASS(kwExternalReferenceSystem, KW_FIELDS_kwExternalReferenceSystem)
KW_REGISTER_CLASS(kwMetaFieldReferenceResolver, KW_NO_FIELDS, kwPostRegistration{&installMetaFieldResolver},
                  kwShutdownCallback{&uninstallMetaFieldResolver})
KW_REGISTER_CLASS(kwMetaObjectReferenceResolver, KW_NO_FIELDS, kwPostRegistration{&installMetaObjectResolver},
                  kwShutdownCallback{&uninstallMetaObjectResolver})

// ---- Base ----

void kwReferenceResolver::getReferenceName(kwStringRef& out, kwObject*) { out = kwStringRef(); }
void kwReferenceResolver::resolveReference(kwObject*& out, const char*) { out = nullptr; }
bool kwReferenceResolver::mayNameObjectsOfClassOf(kwObject*) { return true; }

namespace {

// dynamic_cast<T*>, with the last class found not to be a T remembered per
// thread: the save asks both resolvers about every object it writes, and a
// failing cast walks the whole class tree each time.
template <class T>
T* castOrNull(kwObject* object) {
  // One entry per thread and per T, holding misses only. A run of 1000 objects of one unrelated
  // class costs a single failing cast and 999 type comparisons, but two unrelated classes in turn
  // replace each other's entry and cast every time.
  static thread_local const std::type_info* lastMiss = nullptr;
  if (object == nullptr) return nullptr;
  const std::type_info& type = typeid(*object);
  if (lastMiss != nullptr && type == *lastMiss) return nullptr;
  T* cast = dynamic_cast<T*>(object);
  if (cast == nullptr) lastMiss = &type;
  return cast;
}

}  // namespace

// ---- "metafield" ----

void kwMetaFieldReferenceResolver::getReferenceName(kwStringRef& out, kwObject* object) {
  auto* field = castOrNull<kwMetaField>(object);
  if (field == nullptr) {
    out = kwStringRef();
    return;
  }
  // A name without "::" sends resolveReference to the prototype lookup, so the class that owns
  // such a field is not part of the name.
  if (field->_offset == 0) {
    out.assign(field->getTypeName());
    return;
  }
  kwMetaObject* owner = field->getParentMetaObject();
  kwStackStringBuf<256> text;
  text.format("%s::%s", owner != nullptr ? owner->getName().c_str() : "", field->_fieldName.c_str());
  out = kwStringRef(text);
}

void kwMetaFieldReferenceResolver::resolveReference(kwObject*& out, const char* name) {
  out = nullptr;
  if (name == nullptr) return;
  const char* separator = std::strstr(name, "::");
  if (separator == nullptr) {
    holdResult(out, kwFindMetaFieldPrototype(name));
    return;
  }
  // For "Node::_next" the length is 4, className becomes "Node" and the field is looked up from
  // separator + 2 as "_next".
  const size_t length = static_cast<size_t>(separator - name);
  if (length >= kClassNameLimit) return;
  char className[kClassNameLimit];
  std::memcpy(className, name, length);
  className[length] = '\0';
  kwMetaObject* meta = kwFindMetaObject(className);
  if (meta == nullptr) return;
  holdResult(out, meta->getMetaFieldByName(separator + 2));
}

bool kwMetaFieldReferenceResolver::mayNameObjectsOfClassOf(kwObject* object) {
  return object != nullptr && dynamic_cast<kwMetaField*>(object) != nullptr;
}

// ---- "metaobject" ----

void kwMetaObjectReferenceResolver::getReferenceName(kwStringRef& out, kwObject* object) {
  auto* meta = castOrNull<kwMetaObject>(object);
  // The name is given only when looking it up leads back to this very object; a meta object that
  // merely shares a registered name would otherwise be read back as the other one.
  if (meta != nullptr && !meta->getName().isEmpty() && kwFindMetaObject(meta->getName().c_str()) == meta) {
    out = meta->getName();
    return;
  }
  out = kwStringRef();
}

void kwMetaObjectReferenceResolver::resolveReference(kwObject*& out, const char* name) {
  out = nullptr;
  if (name == nullptr) return;
  holdResult(out, kwFindMetaObject(name));
}

// True says only that a name is possible: a meta object that is unnamed or not the registered one
// still gets the empty string.
bool kwMetaObjectReferenceResolver::mayNameObjectsOfClassOf(kwObject* object) {
  return object != nullptr && dynamic_cast<kwMetaObject*>(object) != nullptr;
}

// ---- The resolver set ----

void kwExternalReferenceSystem::userInstantiate(bool fromFile) {
  if (_globalSet != nullptr && _globalSet->getCapacity() == 0) _globalSet->activate(kInitialResolverSlots);
  kwTSingleton<kwExternalReferenceSystem>::userInstantiate(fromFile);
}

int kwExternalReferenceSystem::addResolver(kwReferenceResolver* resolver) {
  if (resolver == nullptr || resolver->getName().isEmpty() || _globalSet == nullptr) return 1;
  const kwStringRef& name = resolver->getName();
  // Insert, remove and lookup must hash the name in the same way, or an entry would not be found
  // again.
  return _globalSet->insert(name, kwSmartPointer<kwObject>(resolver), kwHashTraits<kwStringRef>::hash(name)) ? 0 : 1;
}

void kwExternalReferenceSystem::removeResolver(const char* text) {
  kwExternalReferenceSystem* system = findInstance();
  if (system == nullptr || system->_globalSet == nullptr || text == nullptr) return;
  const kwStringRef name(text);
  system->_globalSet->remove(name, kwHashTraits<kwStringRef>::hash(name));
}

// The local smart pointer gives up its reference on return, so the result stays valid only as long
// as someone else, normally the set, holds the resolver.
kwReferenceResolver* kwExternalReferenceSystem::findResolver(const char* text) {
  kwExternalReferenceSystem* system = findInstance();
  if (system == nullptr || system->_globalSet == nullptr || text == nullptr) return nullptr;
  const kwStringRef name(text);
  kwSmartPointer<kwObject> found;
  if (!system->_globalSet->lookupWithHash(name, kwHashTraits<kwStringRef>::hash(name), found)) return nullptr;
  return static_cast<kwReferenceResolver*>(found.get());
}

}  // namespace Core
