#pragma once

#include "core/object/containers/hash_tables.h"
#include "core/object/containers/memory_block.h"
#include "core/object/containers/singleton.h"
#include "core/object/meta/named_object.h"

// Reference resolvers: how object files name objects that live outside any
// file. A resolver serves one namespace (its `_name`); the text object
// files write "namespace.name" and hand the name part back to the resolver
// of that namespace. Two resolvers name meta data:
//  - "metafield": "Class::field" for a field of a registered class, or the
//    kind's class name for a field at offset 0 (the registered prototypes
//    and first struct members);
//  - "metaobject": the name of a registered class.
// Unknown names resolve to null without a report; a class part of 256
// characters or more is not a class name.

namespace Core {

class kwObjectList;

class kwReferenceResolver : public kwNamedObject {
  KW_CLASS(kwReferenceResolver, kwNamedObject, KW_NO_FIELDS)
  kwReferenceResolver() = default;
  // The two operations resolvers add after those of kwObject. The base
  // gives the empty string and null.
  virtual void getReferenceName(kwStringRef& out, kwObject* object);
  // out holds a reference to the result (null when none).
  virtual void resolveReference(kwObject*& out, const char* name);
  // False only when getReferenceName gives the empty string for every
  // object of object's dynamic class (the answer depends on that class
  // alone, so a save may remember it per class). The base may name any
  // object.
  virtual bool mayNameObjectsOfClassOf(kwObject* object);
};

class kwMetaFieldReferenceResolver : public kwReferenceResolver {
  KW_CLASS(kwMetaFieldReferenceResolver, kwReferenceResolver, KW_NO_FIELDS)
  kwMetaFieldReferenceResolver() = default;
  void getReferenceName(kwStringRef& out, kwObject* object) override;
  void resolveReference(kwObject*& out, const char* name) override;
  bool mayNameObjectsOfClassOf(kwObject* object) override;
};

class kwMetaObjectReferenceResolver : public kwReferenceResolver {
  KW_CLASS(kwMetaObjectReferenceResolver, kwReferenceResolver, KW_NO_FIELDS)
  kwMetaObjectReferenceResolver() = default;
  void getReferenceName(kwStringRef& out, kwObject* object) override;
  void resolveReference(kwObject*& out, const char* name) override;
  bool mayNameObjectsOfClassOf(kwObject* object) override;
};

// The context handed to resolvers during one resolution: the root objects
// of the file being resolved, its base path (characters) and a table of
// named data.
#define KW_FIELDS_kwReferenceResolverContext(F)                                 \
  F(_rootObjects, kwObjectRefMetaField, kwRefersTo<kwObjectList>())             \
  F(_basePath, kwMemoryRefMetaField, kwElementsOf<kwCharMetaField>(), kwDestruct()) \
  F(_data, kwObjectRefMetaField, kwRefersTo<kwStringObjectHashTable>())

class kwReferenceResolverContext : public kwObject {
  KW_CLASS(kwReferenceResolverContext, kwObject, KW_FIELDS_kwReferenceResolverContext)
  kwReferenceResolverContext() = default;

  kwObjectList* _rootObjects = nullptr;    // counted
  kwMemory _basePath;                      // characters of the base path
  kwStringObjectHashTable* _data = nullptr;  // counted
};

// The process-wide set of resolvers by namespace name: a singleton (one of
// the auto instances, created when kwSingleton registers) whose `_globalSet`
// is created with it and again whenever it is set to null. Each resolver
// class installs its resolver when it finishes registering and removes it
// again at shut-down.
#define KW_FIELDS_kwExternalReferenceSystem(F) \
  F(_globalSet, kwObjectRefMetaField, kwRefersTo<kwReferenceResolverSet>(), kwConstruct(), kwReconstruct())

class kwExternalReferenceSystem : public kwTSingleton<kwExternalReferenceSystem> {
  KW_CLASS_VIA(kwExternalReferenceSystem, kwSingleton, kwTSingleton<kwExternalReferenceSystem>,
               KW_FIELDS_kwExternalReferenceSystem)
  // The set is activated (it starts without slots).
  void userInstantiate(bool fromFile) override;

  // Inserts (or replaces) the resolver under its name; 1 on failure.
  int addResolver(kwReferenceResolver* resolver);
  // Removes the entry of that namespace from the live instance's set.
  static void removeResolver(const char* name);
  // The resolver of a namespace in the live instance's set, or null (no
  // reference added).
  static kwReferenceResolver* findResolver(const char* name);
  kwReferenceResolverSet* getGlobalReferenceResolverSet() const { return _globalSet; }

  kwReferenceResolverSet* _globalSet = nullptr;  // counted
};

}  // namespace Core
