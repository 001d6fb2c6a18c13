#pragma once

#include "core/object/containers/hash_tables.h"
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

class kwReferenceResolver : public kwNamedObject {
  KW_CLASS(kwReferenceResolver, kwNamedObject, KW_NO_FIELDS)
  kwReferenceResolver() = default;
  // The two operations resolvers add after those of kwObject. The base
  // gives the empty string and null.
  virtual void getReferenceName(kwStringRef& out, kwObject* object);
  // out holds a reference to the result (null when none).
  virtual void resolveReference(kwObject*& out, const char* name);
};

class kwMetaFieldReferenceResolver : public kwReferenceResolver {
  KW_CLASS(kwMetaFieldReferenceResolver, kwReferenceResolver, KW_NO_FIELDS)
  kwMetaFieldReferenceResolver() = default;
  void getReferenceName(kwStringRef& out, kwObject* object) override;
  void resolveReference(kwObject*& out, const char* name) override;
};

class kwMetaObjectReferenceResolver : public kwReferenceResolver {
  KW_CLASS(kwMetaObjectReferenceResolver, kwReferenceResolver, KW_NO_FIELDS)
  kwMetaObjectReferenceResolver() = default;
  void getReferenceName(kwStringRef& out, kwObject* object) override;
  void resolveReference(kwObject*& out, const char* name) override;
};

// The process-wide set of resolvers by namespace name.
//
// First form: a plain holder of `_globalReferenceResolverSet`, created on
// first use in the Static pool and dropped when its last resolver is
// removed; it joins the singletons and named hash tables as the reflected
// external reference system.
class kwExternalReferenceSystem {
 public:
  static kwExternalReferenceSystem* getInstance();
  // Inserts (or replaces) the resolver under its name; 1 on failure.
  int addResolver(kwReferenceResolver* resolver);
  // Removes the entry of that namespace; the holder goes with its last one.
  static void removeResolver(const char* name);
  // The resolver of a namespace, or null (no reference added).
  static kwReferenceResolver* findResolver(const char* name);

  kwReferenceResolverSet _globalReferenceResolverSet;

 private:
  explicit kwExternalReferenceSystem(kwMemoryPool* pool) : _globalReferenceResolverSet(pool) {}
  static kwExternalReferenceSystem* _instance;
  int _resolverCount = 0;  // entries of the set
};

}  // namespace Core
