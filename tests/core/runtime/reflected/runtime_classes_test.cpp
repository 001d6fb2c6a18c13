/*
 * Makes runtime objects through their class metadata and checks both the registered fields and
 * what happens on release. The allocator and registry tests place the objects in the environment's
 * pool, then watch a separate heap's block count or the class's instance count to see that what
 * the objects held goes with them. The last test uses a pool on the stack and reads the leak
 * warning it writes to standard error.
 */
#include <gtest/gtest.h>

#include "core/object/fields/ref_kinds.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/memory/ptr_memory_pool.h"
#include "core/runtime/memory/stack_memory_pool.h"
#include "core/runtime/memory/stream.h"
#include "core/runtime/settings/registry.h"
#include "tests/core/runtime/threads/heap_fixture.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

// The runtime classes made through their meta objects: fields registered in
// order, instances set up and torn down like plain-built ones.
TEST(RuntimeClasses, ChunkedAllocatorsAreRegisteredAndReleaseTheirChains) {
  kwMetaObject* bumpMeta = kwPtrMemoryPool::getClassMetaSafe();
  ASSERT_NE(bumpMeta, nullptr);
  // The count together with the first and last names pins both ends of the registered order.
  ASSERT_EQ(bumpMeta->getMetaFieldCount(), 9);
  EXPECT_STREQ(bumpMeta->getMetaField(0)->_fieldName.c_str(), "_thisPtr");
  EXPECT_STREQ(bumpMeta->getMetaField(8)->_fieldName.c_str(), "_outOfMemory");
  ASSERT_EQ(kwStream::getClassMetaSafe()->getMetaFieldCount(), 15);

  OwnedHeap owned(1 << 16, 1024);
  kwPtrMemoryPool* bump = kwPtrMemoryPool::instantiateFromPool(ObjectSystemEnvironment::pool);
  kwStream* stream = kwStream::instantiateFromPool(ObjectSystemEnvironment::pool);
  ASSERT_NE(bump, nullptr);
  ASSERT_NE(stream, nullptr);
  bump->initialize(&owned.heap, 1024);
  stream->initialize(&owned.heap, 1024);
  EXPECT_NE(bump->allocate(100, 8), nullptr);
  stream->allocateBlock();
  // One block belongs to each allocator. The two objects themselves lie in the environment's pool
  // and do not count here.
  EXPECT_EQ(owned.heap.GetBlocksInUse(), 2u);
  // Both are released while the heap still exists, since their blocks go back to it.
  kwObjectRelease(bump);
  kwObjectRelease(stream);
  EXPECT_EQ(owned.heap.GetBlocksInUse(), 0u);
}

TEST(RuntimeClasses, RegistryMadeThroughItsMetaHasADocument) {
  kwMetaObject* meta = kwRegistry::getClassMetaSafe();
  ASSERT_NE(meta, nullptr);
  ASSERT_EQ(meta->getMetaFieldCount(), 2);
  EXPECT_STREQ(meta->getMetaField(0)->_fieldName.c_str(), "_rootElementName");
  EXPECT_STREQ(meta->getMetaField(1)->_fieldName.c_str(), "_document");
  auto* document = static_cast<kwObjectRefMetaField*>(meta->getMetaField(1));
  ASSERT_NE(document->_metaObject, nullptr);
  EXPECT_EQ(document->_metaObject, kwXmlDocument::getClassMetaSafe());
  EXPECT_TRUE(document->_construct);
  EXPECT_TRUE(document->_reconstruct);
  EXPECT_TRUE(document->_refCounted);
  // A baseline is taken instead of expecting zero, because documents made elsewhere in the program
  // may still be alive.
  const int documentsBefore = kwXmlDocument::getClassMetaSafe()->getInstanceCount();
  kwRegistry* registry = kwRegistry::instantiateFromPool(ObjectSystemEnvironment::pool);
  ASSERT_NE(registry, nullptr);
  // The document exists before anything is loaded, as the field's _construct flag demands.
  ASSERT_NE(registry->getDocument(), nullptr);
  ASSERT_EQ(registry->load("<config><Core a='1'/></config>"), 0);
  int a = 0;
  // The path starts below the root element, so config is not part of it; 0 means the value was
  // found and written to a.
  EXPECT_EQ(registry->getInt("Core/@a", a), 0);
  EXPECT_EQ(a, 1);
  EXPECT_STREQ(registry->_rootElementName.c_str(), "config");
  kwObjectRelease(registry);
  // The field let the registry's document go with it.
  EXPECT_EQ(kwXmlDocument::getClassMetaSafe()->getInstanceCount(), documentsBefore);
}

// An unnamed pool is reported by the name of its class.
TEST(RuntimeClasses, LeakWarningOfAnUnnamedPoolNamesItsClass) {
  ASSERT_NE(kwStackMemoryPool::getClassMetaSafe(), nullptr);
  alignas(16) uint8_t memory[1024];
  kwStackMemoryPool pool;
  pool.setMemory(memory, sizeof memory);
  ASSERT_EQ(pool.activate(), 0);
  // This allocation is deliberately left open so that deactivate has a leak to report.
  ASSERT_NE(pool.allocate(10), nullptr);
  // Capturing has to begin before deactivate, which writes the warning.
  testing::internal::CaptureStderr();
  pool.deactivate();
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("*** kwStackMemoryPool ["), std::string::npos) << text;
}

}  // namespace
