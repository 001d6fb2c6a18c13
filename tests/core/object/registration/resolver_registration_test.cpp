/*
 * Checks that registering the resolver classes makes named references to meta data resolvable. The
 * external reference system is an auto instance singleton that owns a global set of resolvers,
 * created along with it when kwSingleton registers. Registering a resolver class installs one
 * resolver in that set under a name such as "metaobject", and resolve() then looks up first the
 * resolver and then the object.
 */
#include <gtest/gtest.h>

#include "core/object/containers/hash_tables.h"
#include "core/object/containers/object_list.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/reference_resolver.h"
#include "core/object/meta/meta_registry.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

// Returns null both for an unknown space and for a name that the resolver leaves unresolved. A
// found object comes with a reference that the caller has to release.
kwObject* resolve(const char* space, const char* name) {
  kwReferenceResolver* resolver = kwExternalReferenceSystem::findResolver(space);
  if (resolver == nullptr) return nullptr;
  kwObject* out = nullptr;
  resolver->resolveReference(out, name);
  return out;
}

TEST(ResolverRegistration, TheResolverSetIsAnAutoInstanceSingleton) {
  bool listed = false;
  for (kwAutoInstanceNode* node = kwGetAutoInstances(); node != nullptr; node = node->next) {
    // Compares function addresses, so the search works without registering any class. The "listed
    // ||" keeps an earlier match while the loop runs on to the end.
    listed = listed || node->getClassMetaSafe == &kwExternalReferenceSystem::getClassMetaSafe;
  }
  EXPECT_TRUE(listed);

  kwSingleton::getClassMetaSafe();  // creates the auto instances
  // findInstance() comes before getInstance() on purpose: it shows that the registration created
  // the instance, which getInstance() could otherwise have done itself.
  kwExternalReferenceSystem* system = kwExternalReferenceSystem::findInstance();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(kwExternalReferenceSystem::getInstance(), system);
  EXPECT_EQ(system->getMeta(), kwExternalReferenceSystem::_classMeta);
  EXPECT_EQ(system->getMeta()->getParent(), kwSingleton::_classMeta);
  // The set is created with the singleton and ready for entries.
  kwReferenceResolverSet* set = system->getGlobalReferenceResolverSet();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->getMeta(), kwReferenceResolverSet::_classMeta);
  EXPECT_GT(set->getCapacity(), 0);
  auto* field = static_cast<kwObjectRefMetaField*>(kwExternalReferenceSystem::_globalSetMetaField);
  EXPECT_TRUE(field->_construct);
  EXPECT_TRUE(field->_reconstruct);
}

TEST(ResolverRegistration, ResolverClassesInstallTheirResolversOnce) {
  kwMetaFieldReferenceResolver::getClassMetaSafe();
  kwMetaObjectReferenceResolver::getClassMetaSafe();
  kwReferenceResolver* fields = kwExternalReferenceSystem::findResolver("metafield");
  kwReferenceResolver* classes = kwExternalReferenceSystem::findResolver("metaobject");
  ASSERT_NE(fields, nullptr);
  ASSERT_NE(classes, nullptr);
  EXPECT_EQ(fields->getMeta(), kwMetaFieldReferenceResolver::_classMeta);
  EXPECT_EQ(classes->getMeta(), kwMetaObjectReferenceResolver::_classMeta);
  EXPECT_STREQ(fields->getName().c_str(), "metafield");
  EXPECT_EQ(kwReferenceResolver::_classMeta->getParent(), kwNamedObject::_classMeta);

  // Registering again installs nothing more.
  kwMetaFieldReferenceResolver::getClassMetaSafe();
  kwMetaObjectReferenceResolver::getClassMetaSafe();
  // Equal pointers show that the second request neither replaced the resolver nor added another
  // under the same name.
  EXPECT_EQ(kwExternalReferenceSystem::findResolver("metafield"), fields);
  EXPECT_EQ(kwExternalReferenceSystem::findResolver("metaobject"), classes);
  EXPECT_EQ(kwExternalReferenceSystem::findResolver("nothing"), nullptr);

  // Names of the meta data resolve through the set.
  kwMetaObject* context = kwReferenceResolverContext::getClassMetaSafe();
  kwObject* found = resolve("metaobject", "kwReferenceResolverContext");
  EXPECT_EQ(found, context);
  kwObjectRelease(found);
  // A field is named by its class and its field name, joined by "::".
  found = resolve("metafield", "kwReferenceResolverContext::_basePath");
  EXPECT_EQ(found, kwReferenceResolverContext::_basePathMetaField);
  kwObjectRelease(found);
}

TEST(ResolverRegistration, ResolverContextRegistersItsFields) {
  kwMetaObject* meta = kwReferenceResolverContext::getClassMetaSafe();
  ASSERT_EQ(meta->getMetaFieldCount(), 3);
  // dynamic_cast gives null for a field of another kind, so the assertions below check kind and
  // position together.
  auto* roots = dynamic_cast<kwObjectRefMetaField*>(meta->getMetaField(0));
  auto* path = dynamic_cast<kwMemoryRefMetaField*>(meta->getMetaField(1));
  auto* data = dynamic_cast<kwObjectRefMetaField*>(meta->getMetaField(2));
  ASSERT_NE(roots, nullptr);
  ASSERT_NE(path, nullptr);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(roots->_fieldName.c_str(), "_rootObjects");
  EXPECT_EQ(roots->_metaObject, kwObjectList::_classMeta);
  EXPECT_TRUE(path->_destruct);
  EXPECT_EQ(path->_memType, kwCharMetaField::getGenericMetaFieldSafe());
  EXPECT_EQ(data->_metaObject, kwStringObjectHashTable::_classMeta);

  auto* context = kwReferenceResolverContext::instantiateFromPool(ObjectSystemEnvironment::pool);
  ASSERT_NE(context, nullptr);
  // A new context starts without either object, although both fields name a class. Unlike the
  // global set above, these references are not filled on construction.
  EXPECT_EQ(context->_rootObjects, nullptr);
  EXPECT_EQ(context->_data, nullptr);
  context->release();
}

}  // namespace
