#include <cstdint>

#include "core/io/archive/archive.h"
#include "core/io/archive/archive_block_cache.h"
#include "core/io/archive/archive_block_tasks.h"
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
#include "core/io/physical_storage_device.h"
#include "core/io/storage_device.h"
#include "core/io/storage_lists.h"
#include "core/io/memory_storage_entry.h"
#include "core/io/virtual_storage_device.h"
#include "core/object/fields/memory_ref_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/runtime/threads/mutex.h"
#include "core/runtime/threads/semaphore.h"
#include "core/runtime/threads/signal.h"
#include "core/runtime/threads/thread.h"
#include "core/object/registration/core_enums.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

// Registration of the storage classes: devices, files, descriptors, paths,
// work items and the file context.
//
// The field lists name the members whose storage matches a kind. The
// devices' work lists, auxiliary work items, transfer queue, signal,
// write-path pool, entry list and entry lock, and the scheduler's lock and
// list, are constructed with their owners (inactive where they have a state)
// and activated by the owners' activation; the plain constructors make them
// the same way. The memory entry's block and the buffered file's buffer are
// memory references. A device's scheduler stays a plain counted reference
// that activation makes.
//
// kwFileContext registers all its fields: the two device lists, its master
// lock and its three fixed pools are constructed with it and made anew when
// null is stored; its start-up sets up (or makes) what they hold and
// activates the lock.
//
// The archive registers its whole table: the table of contents as a memory
// reference it owns, the names and modification times as counted
// references to the lists it makes when names are loaded; a cached archive
// block's memory is a memory reference the block manager gives back.

namespace Core {

namespace {

// A path buffer built in place, and emptied in place (the object's C++
// destructor ends it afterwards).
void constructPathBuffer(void* value) { ::new (value) kwFilePathBuffer(); }
void emptyPathBuffer(void* value) {
  auto* buffer = static_cast<kwFilePathBuffer*>(value);
  buffer->~kwFilePathBuffer();
  ::new (value) kwFilePathBuffer();
}
void pathBufferCallbacks(kwStructMetaField* field) {
  field->_cppConstructor = &constructPathBuffer;
  field->_cppDestructor = &emptyPathBuffer;
}

}  // namespace

// The settings of the eight path buffer fields.
#define KW_FILE_PATH_BUFFER_SETTINGS                                                            \
  kwStructOf<kwFilePathBuffer>(), kwFieldStep<kwStructMetaField>{&pathBufferCallbacks}, \
      kwNotPersistent(), kwShallowCopy{kwCopySkip}, kwDeepCopy{kwCopySkip}

KW_REGISTER_CLASS(kwStorageDevice, KW_FIELDS_kwStorageDevice, kwAbstract{})
KW_REGISTER_CLASS(kwPhysicalStorageDevice, KW_FIELDS_kwPhysicalStorageDevice, kwAbstract{},
                  kwInstantiateAs<kwOsxStorageDevice>{})
KW_REGISTER_CLASS(kwOsxStorageDevice, KW_FIELDS_kwOsxStorageDevice)
KW_REGISTER_CLASS(kwMemoryStorageDevice, KW_FIELDS_kwMemoryStorageDevice)
KW_REGISTER_CLASS(kwVirtualStorageDevice, KW_FIELDS_kwVirtualStorageDevice)
KW_REGISTER_CLASS(kwFile, KW_FIELDS_kwFile)
KW_REGISTER_CLASS(kwBufferedFile, KW_FIELDS_kwBufferedFile)
KW_REGISTER_CLASS(kwFileDescriptor, KW_FIELDS_kwFileDescriptor)
KW_REGISTER_CLASS(kwFilePath, KW_FIELDS_kwFilePath, kwInstantiateAs<kwOsxFilePath>{})
KW_REGISTER_CLASS(kwOsxFilePath, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwFileScheduler, KW_FIELDS_kwFileScheduler)
KW_REGISTER_CLASS(kwFileWorkItem, KW_FIELDS_kwFileWorkItem)
KW_REGISTER_CLASS(kwFolder, KW_FIELDS_kwFolder)
KW_REGISTER_CLASS(kwFileContext, KW_FIELDS_kwFileContext)
KW_REGISTER_CLASS(kwMemoryStorageEntry, KW_FIELDS_kwMemoryStorageEntry)
KW_REGISTER_CLASS(kwArchive, KW_FIELDS_kwArchive)
KW_REGISTER_CLASS(kwArchiveBlock, KW_FIELDS_kwArchiveBlock)
KW_REGISTER_CLASS(kwArchiveBlockManager, KW_FIELDS_kwArchiveBlockManager)
KW_REGISTER_CLASS(kwArchiveWorkItem, KW_FIELDS_kwArchiveWorkItem)
KW_REGISTER_CLASS(kwArchiveBlockTask, KW_FIELDS_kwArchiveBlockTask)
KW_REGISTER_CLASS(kwArchiveList, KW_NO_FIELDS, kwHolds<kwArchive>{})
KW_REGISTER_CLASS(kwArchiveBlockList, KW_NO_FIELDS, kwHolds<kwArchiveBlock>{})
KW_REGISTER_CLASS(kwArchiveWorkItemList, KW_NO_FIELDS, kwHolds<kwArchiveWorkItem>{})
KW_REGISTER_CLASS(kwArchiveBlockTaskList, KW_NO_FIELDS, kwHolds<kwArchiveBlockTask>{})
KW_REGISTER_CLASS(kwFileWorkItemList, KW_NO_FIELDS, kwHolds<kwFileWorkItem>{})
KW_REGISTER_CLASS(kwMemoryStorageEntryList, KW_NO_FIELDS, kwHolds<kwMemoryStorageEntry>{})
KW_REGISTER_CLASS(kwStorageDeviceList, KW_NO_FIELDS, kwHolds<kwStorageDevice>{})

}  // namespace Core
