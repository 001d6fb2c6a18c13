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
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/runtime/threads/mutex.h"
#include "core/runtime/threads/semaphore.h"
#include "core/object/registration/core_enums.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

// Registration of the storage classes: devices, files, descriptors, paths,
// work items and the file context.
//
// The field lists name the members whose storage matches a kind the object
// model has now. Still to join, in their registered places:
//   kwPhysicalStorageDevice: _scheduler, _workList (a list held by value here,
//     a constructed reference when registered), _bufferItem, _unbufferedItem
//     (constructed references; activate makes them today).
//   kwOsxStorageDevice: _asyncThread, _itemInQueue (a queue held by value
//     here), _ioSignal, _writePathPool.
//   kwMemoryStorageDevice: _pool, _entryList, _entryListLock.
//   kwBufferedFile: _buffer (a memory block).
//   kwFilePath: the eight path buffers (struct fields whose construction
//     callback builds the buffer in place).
//   kwFileScheduler: _workList; _lock is registered without the construct
//     flags (create() makes it active).
//   kwFileContext: _devices, _sortedSearchDevices, _masterLock, the three
//     object pools (fixed pools when registered).
// Until then every one of them keeps its value from the class's own
// initialisers.

namespace Core {

KW_REGISTER_CLASS(kwStorageDevice, KW_FIELDS_kwStorageDevice, kwAbstract{})
KW_REGISTER_CLASS(kwPhysicalStorageDevice, KW_FIELDS_kwPhysicalStorageDevice, kwAbstract{},
                  kwInstantiateAs<kwOsxStorageDevice>{})
KW_REGISTER_CLASS(kwOsxStorageDevice, KW_FIELDS_kwOsxStorageDevice)
KW_REGISTER_CLASS(kwMemoryStorageDevice, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVirtualStorageDevice, KW_FIELDS_kwVirtualStorageDevice)
KW_REGISTER_CLASS(kwFile, KW_FIELDS_kwFile)
KW_REGISTER_CLASS(kwBufferedFile, KW_FIELDS_kwBufferedFile)
KW_REGISTER_CLASS(kwFileDescriptor, KW_FIELDS_kwFileDescriptor)
KW_REGISTER_CLASS(kwFilePath, KW_NO_FIELDS, kwInstantiateAs<kwOsxFilePath>{})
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
