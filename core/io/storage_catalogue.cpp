/*
 * Asks every class of one macro list for its class meta object through getClassMetaSafe and drops
 * the result, since the calls are made for their registering effect. The core classes come first,
 * then the list in its written order, then the object-file and KWZ classes through functions of
 * their own.
 */
#include "core/io/storage_catalogue.h"

#include "core/io/storage_lists.h"
#include "core/io/buffered_file.h"
#include "core/io/darwin/darwin_file_path.h"
#include "core/io/darwin/darwin_storage_device.h"
#include "core/io/file.h"
#include "core/io/file_context.h"
#include "core/io/file_descriptor.h"
#include "core/io/file_path.h"
#include "core/io/file_scheduler.h"
#include "core/io/file_work_item.h"
#include "core/io/folder.h"
#include "core/io/memory_storage_device.h"
#include "core/io/objects/object_file_services.h"
#include "core/io/physical_storage_device.h"
#include "core/io/storage_device.h"
#include "core/io/kwb/kwb_file.h"
#include "core/io/kwb/kwb_object_loader.h"
#include "core/io/kwx_files/kwx_object_loader.h"
#include "core/io/kwz/kwz_loader.h"
#include "core/io/kwz/kwz_saver.h"
#include "core/io/thumbnails/thumbnail_set.h"
#include "core/io/virtual_storage_device.h"
#include "core/object/registration/core_catalogue.h"

// The storage classes of the catalogue, after the core library's.

namespace Core {

// The list takes a macro X and applies it to each class name, so X(kwFile) turns into whatever the
// caller's macro makes of kwFile. A class added here needs its full declaration from the includes
// above, because the expansion calls a static member of it.
#define KW_STORAGE_CATALOGUE_CLASSES(X) \
  X(kwStorageDevice) \
  X(kwPhysicalStorageDevice) \
  X(kwOsxStorageDevice) \
  X(kwMemoryStorageDevice) \
  X(kwVirtualStorageDevice) \
  X(kwFileContext) \
  X(kwFile) \
  X(kwBufferedFile) \
  X(kwFileDescriptor) \
  X(kwFilePath) \
  X(kwOsxFilePath) \
  X(kwFileScheduler) \
  X(kwFileWorkItem) \
  X(kwFolder) \
  X(kwThumbnailSet) \
  X(kwKWBFile) \
  X(kwKWBObjectLoader) \
  X(kwKWBObjectSaver) \
  X(kwKWZLoader) \
  X(kwKWZSaverFile) \
  X(kwKWZObjectLoader) \
  X(kwKWXObjectLoader) \
  X(kwKWXObjectSaver) \
  X(kwMemoryStorageEntry) \
  X(kwArchive) \
  X(kwArchiveBlock) \
  X(kwArchiveBlockManager) \
  X(kwArchiveWorkItem) \
  X(kwArchiveBlockTask) \
  X(kwArchiveList) \
  X(kwArchiveBlockList) \
  X(kwArchiveWorkItemList) \
  X(kwArchiveBlockTaskList) \
  X(kwFileWorkItemList) \
  X(kwMemoryStorageEntryList) \
  X(kwStorageDeviceList)

void kwRegisterStorageCatalogue() {
  kwRegisterCoreCatalogue();
// For kwFolder this expands to the statement kwFolder::getClassMetaSafe(); the semicolon belongs
// to the macro, as the list puts none between its entries.
#define KW_FORCE_REGISTRATION(X) X::getClassMetaSafe();
  KW_STORAGE_CATALOGUE_CLASSES(KW_FORCE_REGISTRATION)
#undef KW_FORCE_REGISTRATION
  kwRegisterObjectFileClasses();
  kwRegisterKWZClasses();  // with the project's KWZ saver, which is not a catalogue class
}

}  // namespace Core
