/*
 * Compares the live class registry with a hand-kept table and then examines the storage classes
 * more closely. The fixture registers the storage catalogue before each test, after which metas
 * can be found by name or through getClassMetaSafe. One test walks the table for parents and
 * abstract marks; the others create objects through metas to see which class really comes out and
 * which defaults it carries, or read field descriptions directly. The table is the expected side
 * throughout, so a deliberate change to a class's parent or abstract mark has to be made there as
 * well.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/io/darwin/darwin_file_path.h"
#include "core/io/darwin/darwin_storage_device.h"
#include "core/io/file_context.h"
#include "core/io/file_descriptor.h"
#include "core/io/file_path.h"
#include "core/io/physical_storage_device.h"
#include "core/io/storage_catalogue.h"
#include "core/io/storage_device.h"
#include "core/object/containers/data_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/core_enums.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

// One expected registration. Rows are looked up by name, so their order carries no meaning:
// kwObjectList stands near the top while its parent kwDataList is the last row. A new class can be
// added anywhere, as long as the expected total in the first test is raised with it.
struct CatalogueRow {
  const char* name;
  // The immediate parent only, as registered. Longer chains follow from several rows:
  // kwOsxStorageDevice names kwPhysicalStorageDevice, which names kwStorageDevice, which names
  // kwObject.
  const char* parent;
  // Describes the mark on the class itself, which does not settle whether createInstance gives an
  // object. kwPhysicalStorageDevice is marked abstract here, yet a later test creates a device
  // through its meta because a platform class takes its place.
  bool isAbstract;
};

// The Core's classes: name, registered parent, registered abstract.
constexpr CatalogueRow kCatalogue[] = {
    {"kwObject", "__internalObjectBase", false},
    {"kwBaseMeta", "kwObject", false},
    {"kwMetaObject", "kwBaseMeta", false},
    {"kwDynamicMetaObject", "kwMetaObject", false},
    {"kwDynamicObject", "kwObject", false},
    {"kwMetaEnum", "kwBaseMeta", false},
    {"kwMetaFunction", "kwObject", false},
    {"kwMetaField", "kwObject", true},
    {"kwNamedObject", "kwObject", false},
    {"kwContext", "kwObject", false},
    {"kwSingleton", "kwObject", false},
    {"kwContainer", "kwObject", true},
    {"kwRuntimeAttribute", "kwObject", false},
    {"kwDataInheritanceAttribute", "kwObject", false},
    {"kwCapacityAttribute", "kwObject", false},
    {"kwObjectList", "kwDataList", false},
    {"kwSmartHandleList", "kwHandleList", false},
    {"kwBitMask", "kwUnsignedIntList", false},
    {"kwPool", "kwObject", true},
    {"kwIntPool", "kwPool", false},
    {"kwObjectPool", "kwPool", false},
    {"kwHandlesPool", "kwPool", false},
    {"kwHandleRedirectPool", "kwPool", false},
    {"kwInternalHandleMemoryPool", "kwPool", false},
    {"kwInternalLockableHandleMemoryPool", "kwPool", false},
    {"kwSampleProfilerNodePool", "kwPool", false},
    {"kwStatisticPool", "kwPool", false},
    {"kwIndexPool", "kwObject", false},
    {"kwPoolBucket", "kwObject", false},
    {"kwHandlePool", "kwDataList", false},
    {"kwUnsignedIntHandlePool", "kwHandlePool", false},
    {"kwMemoryPoolHandlePool", "kwHandlePool", false},
    {"kwHandleRedirect", "kwObject", false},
    {"kwObjectHandleManager", "kwSingleton", false},
    {"kwMemoryHandleContext", "kwSingleton", false},
    {"kwRefMetaField", "kwMetaField", true},
    {"kwBoolMetaField", "kwMetaField", false},
    {"kwCharMetaField", "kwMetaField", false},
    {"kwIntMetaField", "kwMetaField", false},
    {"kwIntPtrMetaField", "kwMetaField", false},
    {"kwLongMetaField", "kwMetaField", false},
    {"kwFloatMetaField", "kwMetaField", false},
    {"kwEnumMetaField", "kwMetaField", false},
    {"kwBoolArrayMetaField", "kwBoolMetaField", false},
    {"kwCharArrayMetaField", "kwCharMetaField", false},
    {"kwIntArrayMetaField", "kwIntMetaField", false},
    {"kwFloatArrayMetaField", "kwFloatMetaField", false},
    {"kwEnumArrayMetaField", "kwEnumMetaField", false},
    {"kwShortMetaField", "kwMetaField", false},
    {"kwUnsignedShortMetaField", "kwMetaField", false},
    {"kwUnsignedCharMetaField", "kwMetaField", false},
    {"kwUnsignedIntMetaField", "kwMetaField", false},
    {"kwUnsignedLongMetaField", "kwMetaField", false},
    {"kwUnsignedIntPtrMetaField", "kwMetaField", false},
    {"kwSizeTypeMetaField", "kwMetaField", false},
    {"kwStructMetaField", "kwMetaField", false},
    {"kwTimeOfDayMetaField", "kwMetaField", false},
    {"kwShortArrayMetaField", "kwShortMetaField", false},
    {"kwUnsignedShortArrayMetaField", "kwUnsignedShortMetaField", false},
    {"kwUnsignedCharArrayMetaField", "kwUnsignedCharMetaField", false},
    {"kwUnsignedIntArrayMetaField", "kwUnsignedIntMetaField", false},
    {"kwStructArrayMetaField", "kwStructMetaField", false},
    {"kwBitFieldMetaField", "kwMetaField", false},
    {"kwCompoundMetaField", "kwMetaField", true},
    {"kwNameMetaField", "kwCompoundMetaField", false},
    {"kwSpinLockMetaField", "kwCompoundMetaField", false},
    {"kwKWXUnresolvedEntryMetaField", "kwCompoundMetaField", false},
    {"ExternalDirectoryInfoMetaField", "kwCompoundMetaField", false},
    {"kwCustomKWZSaverMetaField", "kwMetaField", true},
    {"kwMemoryRefMetaField", "kwRefMetaField", false},
    {"kwMemoryRefHandleMetaField", "kwRefMetaField", false},
    {"kwMemoryRefArrayMetaField", "kwMemoryRefMetaField", false},
    {"kwHandleMetaField", "kwRefMetaField", false},
    {"kwHandleArrayMetaField", "kwHandleMetaField", false},
    {"kwObjectRefMetaField", "kwRefMetaField", false},
    {"kwRawRefMetaField", "kwRefMetaField", false},
    {"kwObjectRefArrayMetaField", "kwObjectRefMetaField", false},
    {"kwRawRefArrayMetaField", "kwRawRefMetaField", false},
    {"kwStringMetaField", "kwRefMetaField", false},
    {"kwStringArrayMetaField", "kwStringMetaField", false},
    {"kwPropertyFieldMetaField", "kwMetaField", false},
    {"kwStaticMetaField", "kwMetaField", false},
    {"kwVectorMetaField", "kwRefMetaField", false},
    {"kwVectorArrayMetaField", "kwVectorMetaField", false},
    {"kwStatHandleMetaField", "kwIntMetaField", false},
    {"kwMemoryPool", "kwObject", true},
    {"kwHeapMemoryPool", "kwMemoryPool", false},
    {"kwBinMemoryPool", "kwMemoryPool", true},
    {"kwBidirectionalMemoryPool", "kwBinMemoryPool", true},
    {"kwBidirectionalHeapMemoryPool", "kwBidirectionalMemoryPool", false},
    {"kwBlockMemoryPool", "kwBidirectionalMemoryPool", false},
    {"kwAliasMemoryPool", "kwMemoryPool", false},
    {"kwFixedMemoryPool", "kwMemoryPool", false},
    {"kwStackMemoryPool", "kwMemoryPool", false},
    {"kwSystemMemoryPool", "kwMemoryPool", true},
    {"kwOsxSystemMemoryPool", "kwSystemMemoryPool", false},
    {"kwPtrMemoryPool", "kwObject", false},
    {"kwMemoryContext", "kwContext", false},
    {"kwMemoryPoolFrame", "kwObject", false},
    {"kwMemoryPoolFrameManager", "kwObject", false},
    {"kwMemoryPoolConfig", "kwObject", false},
    {"kwAliasMemoryPoolConfig", "kwMemoryPoolConfig", false},
    {"kwHeapMemoryPoolConfig", "kwMemoryPoolConfig", false},
    {"kwSystemMemoryPoolConfig", "kwMemoryPoolConfig", false},
    {"kwMemoryFrameConfig", "kwObject", false},
    {"kwLogHandler", "kwSingleton", false},
    {"kwMemoStack", "kwObject", false},
    {"kwStringPool", "kwObject", false},
    {"kwRegistry", "kwObject", false},
    {"kwXmlDocument", "kwObject", false},
    {"kwMutex", "kwNamedObject", true},
    {"kwSemaphore", "kwNamedObject", true},
    {"kwSignal", "kwNamedObject", true},
    {"kwOsxMutex", "kwMutex", false},
    {"kwOsxSemaphore", "kwSemaphore", false},
    {"kwOsxSignal", "kwSignal", false},
    {"kwReadWriteLock", "kwObject", false},
    {"kwThread", "kwNamedObject", false},
    {"kwSystemTime", "kwObject", false},
    {"kwTimer", "kwObject", false},
    {"kwRegularExpression", "kwObject", false},
    {"kwBinaryEncoder", "kwObject", false},
    {"kwQueue", "kwObject", false},
    {"kwStream", "kwObject", false},
    {"kwSampleProfiler", "kwObject", false},
    {"kwOsxSampleProfiler", "kwSampleProfiler", false},
    {"kwSampleProfilerWorkData", "kwObject", false},
    {"kwSampleProfilerNode", "kwObject", false},
    {"kwStatistic", "kwObject", false},
    {"kwStatisticThreadContext", "kwObject", false},
    {"kwStatisticContext", "kwSingleton", false},
    {"kwProgramSymbolContext", "kwSingleton", false},
    {"kwExceptionContext", "kwSingleton", false},
    {"kwOsxSymbolContext", "kwProgramSymbolContext", false},
    {"kwOsxExceptionContext", "kwExceptionContext", false},
    {"kwStorageDevice", "kwObject", true},
    {"kwPhysicalStorageDevice", "kwStorageDevice", true},
    {"kwOsxStorageDevice", "kwPhysicalStorageDevice", false},
    {"kwMemoryStorageDevice", "kwPhysicalStorageDevice", false},
    {"kwMemoryStorageEntry", "kwNamedObject", false},
    {"kwVirtualStorageDevice", "kwStorageDevice", false},
    {"kwArchive", "kwVirtualStorageDevice", false},
    {"kwArchiveBlock", "kwObject", false},
    {"kwArchiveBlockManager", "kwObject", false},
    {"kwArchiveWorkItem", "kwObject", false},
    {"kwArchiveBlockTask", "kwObject", false},
    {"kwFileContext", "kwSingleton", false},
    {"kwFile", "kwObject", false},
    {"kwBufferedFile", "kwFile", false},
    {"kwFileDescriptor", "kwObject", false},
    {"kwFilePath", "kwObject", false},
    {"kwOsxFilePath", "kwFilePath", false},
    {"kwFileScheduler", "kwObject", false},
    {"kwFileWorkItem", "kwObject", false},
    {"kwFolder", "kwObject", false},
    {"kwReferenceResolver", "kwNamedObject", false},
    {"kwMetaFieldReferenceResolver", "kwReferenceResolver", false},
    {"kwMetaObjectReferenceResolver", "kwReferenceResolver", false},
    {"kwReferenceResolverContext", "kwObject", false},
    {"kwExternalReferenceSystem", "kwSingleton", false},
    {"kwInfo", "kwReferenceResolver", false},
    {"kwNamedObjectInfo", "kwInfo", false},
    {"kwObjectDirectoryKWBInfo", "kwInfo", false},
    {"kwObjectDirectory", "kwObject", false},
    {"kwObjectStreamManager", "kwSingleton", false},
    {"kwDirectory", "kwObjectList", false},
    {"kwDirEntry", "kwNamedObject", false},
    {"kwObjectDirEntry", "kwDirEntry", false},
    {"kwMemoryDirEntry", "kwDirEntry", false},
    {"kwExternalDirEntry", "kwDirEntry", false},
    {"kwExternalIndexedEntry", "kwDirEntry", false},
    {"kwExternalInfoEntry", "kwDirEntry", false},
    {"kwExternalObjectEntry", "kwDirEntry", false},
    {"kwKWBFile", "kwDirectory", false},
    {"kwKWXFile", "kwObject", false},
    {"kwKWZLoader", "kwObject", false},
    {"kwKWZSaverFile", "kwObject", false},
    {"kwObjectLoader", "kwObject", true},
    {"kwKWBObjectLoader", "kwObjectLoader", false},
    {"kwKWXObjectLoader", "kwObjectLoader", false},
    {"kwKWZObjectLoader", "kwObjectLoader", false},
    {"kwObjectSaver", "kwObject", true},
    {"kwKWBObjectSaver", "kwObjectSaver", false},
    {"kwKWXObjectSaver", "kwObjectSaver", false},
    {"kwObjectLoaderMetaObject", "kwMetaObject", false},
    {"kwObjectSaverMetaObject", "kwMetaObject", false},
    {"kwResource", "kwObject", false},
    {"kwThumbnailSet", "kwObject", false},
    {"kwBoolList", "kwDataList", false},
    {"kwCharList", "kwDataList", false},
    {"kwIntList", "kwDataList", false},
    {"kwUnsignedIntList", "kwDataList", false},
    {"kwUnsignedShortList", "kwDataList", false},
    {"kwShortList", "kwDataList", false},
    {"kwUnsignedCharList", "kwDataList", false},
    {"kwFloatList", "kwDataList", false},
    {"kwRawRefList", "kwDataList", false},
    {"kwNameList", "kwDataList", false},
    {"kwMemoryList", "kwDataList", false},
    {"kwHandleList", "kwDataList", false},
    {"kwHandleMemoryList", "kwDataList", false},
    {"kwStringRefList", "kwDataList", false},
    {"kwNonRefCountedObjectList", "kwDataList", false},
    {"kwKWXUnresolvedEntryList", "kwDataList", false},
    {"kwFreeBlockMemoryDescriptorList", "kwDataList", false},
    {"kwMetaObjectPoolNamePairList", "kwDataList", false},
    {"kwShortListList", "kwObjectList", false},
    {"kwRawRefListList", "kwObjectList", false},
    {"kwBaseMetaList", "kwObjectList", false},
    {"kwMetaObjectList", "kwObjectList", false},
    {"kwMetaFieldList", "kwObjectList", false},
    {"kwNamedObjectList", "kwObjectList", false},
    {"kwArchiveList", "kwObjectList", false},
    {"kwArchiveBlockList", "kwObjectList", false},
    {"kwArchiveWorkItemList", "kwObjectList", false},
    {"kwArchiveBlockTaskList", "kwObjectList", false},
    {"kwFileWorkItemList", "kwObjectList", false},
    {"kwMemoryStorageEntryList", "kwObjectList", false},
    {"kwStorageDeviceList", "kwObjectList", false},
    {"kwInfoList", "kwObjectList", false},
    {"kwDirectoryList", "kwObjectList", false},
    {"kwObjectDirectoryList", "kwObjectList", false},
    {"kwMemoryPoolList", "kwObjectList", false},
    {"kwMemoryPoolFrameList", "kwObjectList", false},
    {"kwMemoryFrameConfigList", "kwObjectList", false},
    {"kwMemoryPoolConfigList", "kwObjectList", false},
    {"kwThreadList", "kwObjectList", false},
    {"kwSampleProfilerNodeList", "kwObjectList", false},
    {"kwStatisticThreadContextList", "kwObjectList", false},
    {"kwPoolHandleTable", "kwMemoryPoolList", false},
    {"kwNonRefCountedMemoryPoolList", "kwNonRefCountedObjectList", false},
    {"kwHashTable", "kwContainer", false},
    {"kwIntIntHashTable", "kwHashTable", false},
    {"kwIntIntPassThroughHashTable", "kwHashTable", false},
    {"kwUnsignedIntStringHashTable", "kwHashTable", false},
    {"kwStringIntHashTable", "kwHashTable", false},
    {"kwStringObjectHashTable", "kwHashTable", false},
    {"kwStringStringHashTable", "kwHashTable", false},
    {"kwNonRefStringObjectHashTable", "kwHashTable", false},
    {"kwStringInsensitiveNonRefObjectHashTable", "kwHashTable", false},
    {"kwStringInsensitiveIntHashTable", "kwHashTable", false},
    {"kwNameNonRefObjectHashTable", "kwHashTable", false},
    {"kwHandleObjectHashTable", "kwHashTable", false},
    {"kwNamespaceHashHandleTable", "kwHashTable", false},
    {"kwObjectHandleTable", "kwHashTable", false},
    {"kwObjectSaverTable", "kwHashTable", false},
    {"kwReferenceResolverSet", "kwStringObjectHashTable", false},
    {"kwObjectLoaderTable", "kwStringObjectHashTable", false},
    {"kwBlockMemoryDescriptorList", "kwDataList", false},
    {"kwInvFuncPairList", "kwDataList", false},
    {"kwPoolNamePairList", "kwDataList", false},
    {"kwMetaFunctionPairList", "kwDataList", false},
    {"kwDataList", "kwContainer", false},
};

// Registered abstract by the object model although the catalogue lists it
// concrete: objects of run-time classes are created through their dynamic
// metas, never as the base class itself.
const std::set<std::string> kRegisteredAbstractByDesign = {"kwDynamicObject"};

class Catalogue : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so when several run in one process the call is repeated
  // and registration has to put up with that. The tests depend on it: some use the result of
  // kwFindMetaObject at once without a null check, which would crash on a class that is not
  // registered yet.
  void SetUp() override { kwRegisterStorageCatalogue(); }
};

// Walks the table and not the registry. A row without a registered class fails, but a class
// registered without a row goes unnoticed, so new classes must be entered by hand to be covered.
// The number 253 is written out twice, once for the table size and once for the classes found;
// both have to change when a row is added or removed.
TEST_F(Catalogue, EveryRegisteredClassHasItsParentAndAbstractMark) {
  ASSERT_EQ(std::size(kCatalogue), 253u);
  std::set<std::string> names;
  // insert reports false in second when the name is already present. Without this check a repeated
  // row could stand in for a lost one: 253 rows with one name listed twice would still pass the
  // size check while covering only 252 classes.
  for (const CatalogueRow& row : kCatalogue) EXPECT_TRUE(names.insert(row.name).second) << row.name;

  int registered = 0;
  for (const CatalogueRow& row : kCatalogue) {
    kwMetaObject* meta = kwFindMetaObject(row.name);
    // A fatal check, because the lines below use the meta. It leaves the whole test at the first
    // missing class, so rows after that one are not examined in the same run; the streamed name
    // tells which row stopped it.
    ASSERT_NE(meta, nullptr) << row.name;
    ++registered;
    // This holds for kwObject too. Its registered parent is __internalObjectBase, which has no row
    // of its own, so the root of the table still has a parent to compare and needs no special
    // case.
    ASSERT_NE(meta->getParent(), nullptr) << row.name;
    EXPECT_STREQ(meta->getParent()->_name.c_str(), row.parent) << row.name;
    // The set overrides the table in one direction only: it can turn an expected false into true,
    // never the reverse. For kwDynamicObject the row says false and count gives 1, so the expected
    // mark is true. For kwFile it is false with count 0, hence false; for kwPool the row alone
    // makes it true.
    EXPECT_EQ(meta->isAbstract(), row.isAbstract || kRegisteredAbstractByDesign.count(row.name) != 0) << row.name;
  }
  EXPECT_EQ(registered, 253);
}

// Creation through a portable class's meta must yield the platform's subclass, which lets portable
// code ask for a file path or a device without naming the platform. The meta of the created object
// is compared and not merely its non-null result, since kwFilePath is registered concrete and
// could otherwise be created as itself unnoticed.
TEST_F(Catalogue, PlatformClassesAreCreatedInsteadOfTheirPortableClasses) {
  kwObject* path = kwFindMetaObject("kwFilePath")->createInstance(nullptr);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->getMeta(), kwOsxFilePath::getClassMetaSafe());
  path->release();

  // Here the requested class is registered abstract, so the replacement is what makes creation
  // possible at all. kwMemoryStorageDevice is a concrete child of the same parent, yet the
  // platform's device must be the one chosen.
  kwObject* device = kwPhysicalStorageDevice::getClassMetaSafe()->createInstance(nullptr);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->getMeta(), kwOsxStorageDevice::getClassMetaSafe());
  device->release();

  // Having concrete descendants is not enough to get an object. kwVirtualStorageDevice derives
  // directly from kwStorageDevice and is concrete, but the base stays abstract without a
  // replacement, and creation then returns null and not some subclass. Callers that create through
  // a meta have to expect that null.
  EXPECT_EQ(kwStorageDevice::getClassMetaSafe()->createInstance(nullptr), nullptr);
}

TEST_F(Catalogue, StorageClassesRegisterTheirDefaults) {
  // Registered defaults, read back from objects the metas create.
  auto* device = static_cast<kwPhysicalStorageDevice*>(kwPhysicalStorageDevice::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(device, nullptr);
  // The same value is expected of a fresh kwArchive in the archive class tests, so archives and
  // physical devices start out with equal priority until something sets it.
  EXPECT_EQ(device->_priority, 1000);
  // An alignment of 1 asks nothing of the caller, since any offset or address is a multiple of 1.
  // A device with stricter needs has to raise these values itself.
  EXPECT_EQ(device->_readMediaAlignment, 1);
  EXPECT_EQ(device->_writeMediaAlignment, 1);
  EXPECT_EQ(device->_memoryAlignment, 1);
  EXPECT_EQ(device->_optimalTransferSize, 1);
  // Fatal because the next line casts without a check. _useWritePath belongs to
  // kwOsxStorageDevice, and reading it through an object of another class would touch memory that
  // is not that field.
  ASSERT_EQ(device->getMeta(), kwOsxStorageDevice::getClassMetaSafe());
  EXPECT_TRUE(static_cast<kwOsxStorageDevice*>(device)->_useWritePath);
  device->release();

  kwMetaObject* descriptor = kwFileDescriptor::getClassMetaSafe();
  kwMetaField* id = descriptor->getMetaFieldByName("_id");
  kwMetaField* handle = descriptor->getMetaFieldByName("_handle");
  ASSERT_NE(id, nullptr);
  ASSERT_NE(handle, nullptr);
  // The two values are read straight out of the object's memory, at the offset each field
  // registered, and not through members. That tests two things together: the default was applied
  // to the new object, and the recorded offset leads to the place where it was stored. A wrong
  // offset would normally show up as a wrong value below.
  kwObject* file = descriptor->createInstance(nullptr);
  ASSERT_NE(file, nullptr);
  // Starting at zero keeps the check honest, because the expected id has all 32 bits set and can
  // only come from the copy. memcpy is used since the field is reached as raw bytes, where a cast
  // pointer dereference would depend on type and alignment.
  uint32_t idValue = 0;
  std::memcpy(&idValue, reinterpret_cast<char*>(file) + id->_offset, sizeof idValue);
  uintptr_t handleValue = 0;
  // Copies as many bytes as a pointer has, so the field must be pointer-sized. With 8-byte
  // pointers and a field of only 4 bytes, the upper half would come from whatever lies next to it.
  std::memcpy(&handleValue, reinterpret_cast<char*>(file) + handle->_offset, sizeof handleValue);
  EXPECT_EQ(idValue, 0xFFFFFFFFu);
  // No handle: every bit of the pointer-sized handle set.
  EXPECT_EQ(handleValue, static_cast<uintptr_t>(kwFileDescriptor::kNoHandle));
  // Released only after both copies are taken, because the reads above go into the object's own
  // memory.
  file->release();

  // Saving and copying a file leaves out its descriptor.
  kwMetaField* fileField = kwFindMetaObject("kwFile")->getMetaFieldByName("_file");
  // The descriptor field must exist and still be marked as not persistent. Checking the flag alone
  // would not do: a renamed field makes the lookup return null, and the fatal check reports that
  // before the flag is read.
  ASSERT_NE(fileField, nullptr);
  EXPECT_FALSE(fileField->isPersistent());

  // The descriptor's device is held by its own code, not by the field.
  auto* deviceField = static_cast<kwObjectRefMetaField*>(descriptor->getMetaFieldByName("_device"));
  ASSERT_NE(deviceField, nullptr);
  // An uncounted field neither adds nor drops a reference on the device by itself. Switching the
  // flag on while the descriptor's own code still manages the reference would count the same
  // device twice.
  EXPECT_FALSE(deviceField->_refCounted);
  // Only the presence of these two names is checked, not their kind or default, so renaming either
  // one fails here while a change of type does not.
  EXPECT_NE(descriptor->getMetaFieldByName("_position"), nullptr);
  EXPECT_NE(descriptor->getMetaFieldByName("_size"), nullptr);

  // Enum fields and the file context's search policy default.
  auto* mode = static_cast<kwEnumMetaField*>(kwFindMetaObject("kwFile")->getMetaFieldByName("_mode"));
  ASSERT_NE(mode, nullptr);
  // An enum field stores a function that returns its meta enum, not the enum itself. Comparing the
  // function pointers therefore ties the field to the right enum without calling the getter, and
  // tells apart two enums that happen to have equal values.
  EXPECT_EQ(mode->_getMetaEnumFunction, &getFileModeMetaEnum);
  auto* policy = static_cast<kwEnumMetaField*>(kwFileContext::getClassMetaSafe()->getMetaFieldByName("_archiveSearchPolicy"));
  ASSERT_NE(policy, nullptr);
  EXPECT_EQ(policy->_getMetaEnumFunction, &getFileContextArchiveSearchPolicyMetaEnum);
  // getDefault hands back an untyped pointer to the default kept by the field, so the reader has
  // to know the width. Four bytes are copied here, matching an enum stored as a 32-bit integer. No
  // file context is created for this: the value comes from the registration alone, unlike the
  // device defaults above, which are read from a live object.
  const void* policyDefault = policy->getDefault();
  ASSERT_NE(policyDefault, nullptr);
  int32_t policyValue = 0;
  std::memcpy(&policyValue, policyDefault, sizeof policyValue);
  EXPECT_EQ(policyValue, kwFileContext::kSearchArchivesFirst);
  EXPECT_NE(kwPhysicalStorageDevice::getClassMetaSafe()->getMetaFieldByName("_mediaPosition"), nullptr);
}

// Order is part of what is pinned, so moving a registration fails even when the set of fields
// stays the same. Index 0 must be _name, which also means that nothing from kwObject is listed
// ahead of the device's own fields.
TEST_F(Catalogue, StorageDeviceFieldsKeepTheirRegistrationOrder) {
  kwMetaObject* meta = kwStorageDevice::getClassMetaSafe();
  const char* expected[] = {"_name", "_path", "_internalNativePath", "_nativePath", "_nativeMedia", "_priority"};
  // Must stay fatal and ahead of the loop: with fewer than six fields the loop would ask for an
  // index past the end. An added field is caught here too, since the loop compares just the first
  // six names.
  ASSERT_EQ(meta->getMetaFieldCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(meta->getMetaField(i)->_fieldName.c_str(), expected[i]);
}

}  // namespace
