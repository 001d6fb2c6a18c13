#pragma once

#include "core/io/archive/archive.h"
#include "core/io/archive/archive_block_cache.h"
#include "core/io/archive/archive_block_tasks.h"
#include "core/io/file_work_item_list.h"
#include "core/io/memory_storage_entry_list.h"
#include "core/io/storage_device.h"
#include "core/object/containers/object_list.h"

// The reflected lists of the storage classes, each a kwObjectList of one
// element class. The two that the devices hold (work items, memory entries)
// have headers of their own.

namespace Core {

KW_TYPED_OBJECT_LIST(kwArchiveList, kwArchive)
KW_TYPED_OBJECT_LIST(kwArchiveBlockList, kwArchiveBlock)
KW_TYPED_OBJECT_LIST(kwArchiveWorkItemList, kwArchiveWorkItem)
KW_TYPED_OBJECT_LIST(kwArchiveBlockTaskList, kwArchiveBlockTask)
KW_TYPED_OBJECT_LIST(kwStorageDeviceList, kwStorageDevice)

}  // namespace Core
